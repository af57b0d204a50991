/*
 * Exercises the recording allocator: which pointers it accepts, how its live count and record
 * table grow and shrink, and what it reports when memory runs out. The allocator and the error
 * reporter are process-wide, so tests compare counts with a value taken at their own start instead
 * of with zero. The fixture diverts error reports into a global string and rearms the reporter
 * before each test, because a repeated failure is otherwise silent. Shortage is simulated by
 * ordering the next allocations to fail, and the fixture cancels leftover orders afterwards.
 */
#include "foundation/ErrorReport.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds only the latest report; empty means that none has arrived since the last clear. The sink
// copies the text, so it doesn't depend on the reporter's buffer.
std::string g_LastReport;
void CaptureReport(const char* szText) { g_LastReport = szText; }

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_PreviousSink = ErrorReport_SetSink(CaptureReport);
        ErrorReport_ResetForTests();
        g_LastReport.clear();
    }
    void TearDown() override
    {
        // A test that stops early at an ASSERT may leave forced failures pending, and they would
        // hit the next test's allocations.
        Mem_FailNextAllocations(0);
        ErrorReport_SetSink(m_PreviousSink);
        ErrorReport_ResetForTests();
    }
    ErrorReportSink m_PreviousSink = nullptr;
};

TEST_F(MemoryTest, FreesOnlyRecordedBlocks)
{
    const size_t liveBefore = Mem_GetLiveCount();
    void* pBlock = memAlloc(100);
    ASSERT_NE(pBlock, nullptr);
    EXPECT_TRUE(Mem_IsRecorded(pBlock));
    // A stack address must be recognised by looking it up in the records; passing it on to the
    // heap would be undefined behaviour.
    int foreign = 7;
    memFree(&foreign);  // not ours: ignored
    memFree(nullptr);
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore + 1);
    memFree(pBlock);
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore);
}

TEST_F(MemoryTest, ReallocOfUnrecordedPointerReportsOnce)
{
    // Unlike the C library's realloc, a null pointer isn't treated as a request for a new block;
    // it counts as an unrecorded pointer and fails.
    EXPECT_EQ(memRealloc(nullptr, 10), nullptr);
    EXPECT_NE(g_LastReport.find("memRealloc error"), std::string::npos);
    g_LastReport.clear();
    EXPECT_EQ(memRealloc(nullptr, 10), nullptr);
    EXPECT_TRUE(g_LastReport.empty()) << "a second failure makes no second report";
}

TEST_F(MemoryTest, FailedAllocationReportsTheSize)
{
    Mem_FailNextAllocations(1);
    EXPECT_EQ(memAlloc(1234), nullptr);
    EXPECT_EQ(g_LastReport, "memAlloc error (1234):\r\nNot enough memory.");
}

TEST_F(MemoryTest, ReallocMovesTheRecordWithTheBlock)
{
    const size_t liveBefore = Mem_GetLiveCount();
    auto* pBlock = static_cast<unsigned char*>(memAlloc(8));
    ASSERT_NE(pBlock, nullptr);
    std::memcpy(pBlock, "abcdefgh", 8);
    // Growing from 8 bytes to 1 MiB makes a move likely. The record must then follow the new
    // address, and the live count stays at one more than before because the record is replaced,
    // not added.
    auto* pGrown = static_cast<unsigned char*>(memRealloc(pBlock, 1 << 20));
    ASSERT_NE(pGrown, nullptr);
    EXPECT_EQ(std::memcmp(pGrown, "abcdefgh", 8), 0);
    EXPECT_TRUE(Mem_IsRecorded(pGrown));
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore + 1);
    memFree(pGrown);
    EXPECT_FALSE(Mem_IsRecorded(pGrown));
    EXPECT_TRUE(g_LastReport.empty());
}

TEST_F(MemoryTest, FailedReallocKeepsTheOldBlockUnrecorded)
{
    auto* pBlock = static_cast<unsigned char*>(memAlloc(16));
    ASSERT_NE(pBlock, nullptr);
    std::memset(pBlock, 0x5A, 16);
    Mem_FailNextAllocations(1);
    EXPECT_EQ(memRealloc(pBlock, 4096), nullptr);
    // The address in the text differs from run to run, so the report is checked in two parts: a
    // prefix match, then the size and message after the comma.
    EXPECT_EQ(g_LastReport.rfind("memRealloc error (0x", 0), 0u) << g_LastReport;
    EXPECT_NE(g_LastReport.find(",4096):\r\nNot enough memory."), std::string::npos) << g_LastReport;
    EXPECT_FALSE(Mem_IsRecorded(pBlock));
    EXPECT_EQ(pBlock[15], 0x5A) << "the old block is still valid";
    memFree(pBlock);  // unrecorded: ignored, not freed
    EXPECT_EQ(pBlock[0], 0x5A);
    // The failed realloc dropped the record but not the memory, so memFree no longer accepts the
    // block and the test must release it itself. This relies on memAlloc blocks coming from the C
    // heap.
    std::free(pBlock);
}

TEST_F(MemoryTest, ZeroSizes)
{
    void* pBlock = memAlloc(0);
    EXPECT_NE(pBlock, nullptr) << "a block of size 0 is still a valid block";
    EXPECT_TRUE(Mem_IsRecorded(pBlock));
    memFree(pBlock);
    unsigned char bytes[4] = {1, 2, 3, 4};
    memZero(bytes, 0);
    EXPECT_EQ(bytes[0], 1);
    // Clearing three bytes covers indexes 0 to 2; index 3 keeps its 4, which shows that nothing
    // past the length is written.
    memZero(bytes, 3);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_TRUE(g_LastReport.empty());
}

TEST_F(MemoryTest, SecondTableBlockComesAndGoes)
{
    const size_t blocksBefore = Mem_GetTableBlockCount();
    std::vector<void*> blocks;
    // Enough live records, on top of those already present, to force at least one more table
    // block.
    for (int i = 0; i < 4097; ++i)
        blocks.push_back(memAlloc(8));
    EXPECT_GT(Mem_GetTableBlockCount(), blocksBefore);
    // Free in an interleaved order; every other record stays findable.
    for (size_t i = 0; i < blocks.size(); i += 2)
        memFree(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        EXPECT_TRUE(Mem_IsRecorded(blocks[i]));
    for (size_t i = 1; i < blocks.size(); i += 2)
        memFree(blocks[i]);
    // The table must give its extra block back once the records are gone, not just mark it empty.
    EXPECT_EQ(Mem_GetTableBlockCount(), blocksBefore);
}

TEST_F(MemoryTest, ThreadsAllocateAndFreeTogether)
{
    const size_t liveBefore = Mem_GetLiveCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run.
        threads.emplace_back([t] {
            std::vector<void*> mine;
            for (int i = 0; i < 2000; ++i) {
                void* pBlock = memAlloc(16 + (i % 7));
                ASSERT_NE(pBlock, nullptr);
                // The thread's number marks the block, so a block shared between threads or lost
                // in the realloc below would show a wrong first byte.
                static_cast<unsigned char*>(pBlock)[0] = static_cast<unsigned char>(t);
                mine.push_back(pBlock);
                if (i % 3 == 0) {
                    void* pGrown = memRealloc(mine.back(), 64);
                    ASSERT_NE(pGrown, nullptr);
                    EXPECT_EQ(static_cast<unsigned char*>(pGrown)[0], t);
                    mine.back() = pGrown;
                }
                // Every even round frees the oldest block, so 1000 of the 2000 go here, mixed with
                // other threads' calls, and 1000 are left for the final loop.
                if (i % 2 == 0) {
                    memFree(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (void* pBlock : mine)
                memFree(pBlock);
        });
    }
    // The count is only meaningful once all threads have finished, and destroying a thread that is
    // still joinable would end the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore);
}

}  // namespace
