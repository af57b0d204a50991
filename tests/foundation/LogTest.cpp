/*
 * Checks the log's ring of text: what it holds, what it drops when full, and how it behaves with
 * several threads. Text goes in through LogPrintf or straight into a ring with Append, and is
 * copied out and compared. Tests that log through LogPrintf share g_LogRing, so each resets it
 * first; the boundary cases use rings of their own and so get round the cut that LogPrintf makes.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes no lock, so it may be called only while no other thread is logging.
std::string HeldText(const LogRing& ring = g_LogRing)
{
    std::vector<char> text(LogRing::kCapacity + 1);
    const size_t n = ring.CopyUnlocked(text.data(), text.size());
    return std::string(text.data(), n);
}

void AppendText(LogRing& ring, const std::string& text)
{
    ring.Append(text.data(), text.size());
}

TEST(Log, KeepsLinesInOrderWhileTheyFit)
{
    g_LogRing.ResetForTests();
    LogPrintf("FUNC:   gsGame.Init()\n");
    LogPrintf("CHUNK: %i '%s'\n", 3, "LOGIN");
    EXPECT_EQ(HeldText(), "FUNC:   gsGame.Init()\nCHUNK: 3 'LOGIN'\n");
    EXPECT_EQ(g_LogRing.GetUsed(), HeldText().size());
}

TEST(Log, DropsWholeLinesFromTheFront)
{
    g_LogRing.ResetForTests();
    for (int i = 0; i < 1000; ++i)
        LogPrintf("line %04d of the log\n", i);  // 21 bytes each
    // The total also counts what was dropped: 1000 lines of 21 bytes. The ring itself ends with
    // 243 lines, 5103 bytes, since one more would make 5124.
    EXPECT_EQ(g_LogRing.GetTotal(), 21000u);
    EXPECT_LT(g_LogRing.GetUsed(), LogRing::kCapacity);
    const std::string text = HeldText();
    EXPECT_EQ(text.rfind("line 0999 of the log\n"), text.size() - 21);
    EXPECT_EQ(text.substr(0, 5), "line ");
    EXPECT_EQ(text.size() % 21, 0u) << "only whole lines are held";
}

TEST(Log, CutsALongLineTo1024Bytes)
{
    g_LogRing.ResetForTests();
    const std::string longLine(3000, 'x');
    LogPrintf("%s", longLine.c_str());
    // The cut is made by LogPrintf, before the text reaches the ring, and it applies to the
    // formatted result.
    EXPECT_EQ(g_LogRing.GetUsed(), 1024u);
}

TEST(Log, BoolText)
{
    EXPECT_STREQ(BoolText(5), "TRUE");
    EXPECT_STREQ(BoolText(0), "false");
    // Kept across a second call, so a result held in one shared buffer would show here.
    const char* szFirst = BoolText(1);
    BoolText(0);
    EXPECT_STREQ(szFirst, "TRUE") << "an earlier result stays valid";
}

TEST(Log, RingBoundaries)
{
    const std::string line99 = std::string(98, 'a') + "\n";
    {
        // 5119 bytes still fit; the ring is never completely full.
        LogRing ring;
        // 51 lines of 99 bytes make 5049, and the 70 bytes below bring the ring to 5119.
        for (int i = 0; i < 51; ++i)
            AppendText(ring, line99);
        AppendText(ring, std::string(69, 'b') + "\n");
        EXPECT_EQ(ring.GetUsed(), 5119u);
        EXPECT_EQ(ring.GetStart(), 0u);
        AppendText(ring, "c");  // 5120 would fill it: the oldest line goes
        // One byte is needed but a whole line of 99 goes, which leaves 5021 bytes and moves the
        // start to 99.
        EXPECT_EQ(ring.GetUsed(), 5119u - 99u + 1u);
        EXPECT_EQ(ring.GetStart(), 99u);
        EXPECT_EQ(HeldText(ring).substr(0, 98), std::string(98, 'a'));
        EXPECT_EQ(HeldText(ring).back(), 'c');
    }
    {
        // After wrapping, the text reads in order across the end of the buffer.
        LogRing ring;
        std::string all;
        for (int i = 0; i < 300; ++i) {
            // The changing number of dots varies the line length, so the buffer's end falls at
            // different places within a line.
            const std::string line = "entry " + std::to_string(i) + std::string(i % 23, '.') + "\n";
            AppendText(ring, line);
            all += line;
        }
        const std::string held = HeldText(ring);
        // Whatever is held must be the end of all the text written, with no gap and no mix-up at
        // the wrap.
        EXPECT_EQ(held, all.substr(all.size() - held.size()));
        EXPECT_EQ(all[all.size() - held.size() - 1], '\n') << "the ring starts at a line";
        EXPECT_EQ(ring.GetTotal(), all.size());
    }
    {
        // Empty lines at the front go one by one; a text without '\n' goes whole.
        LogRing ring;
        AppendText(ring, "\n\n");
        AppendText(ring, std::string(5117, 'x'));
        EXPECT_EQ(ring.GetUsed(), 5119u);
        // Dropping one empty line is enough: 5118 + 1 is 5119 again.
        AppendText(ring, "y");
        EXPECT_EQ(HeldText(ring), "\n" + std::string(5117, 'x') + "y");
        // Dropping the second empty line leaves 5118, and two more bytes would make 5120, so the
        // long text without a line end has to go too.
        AppendText(ring, "zz");
        EXPECT_EQ(HeldText(ring), "zz") << "the unterminated line was dropped whole";
    }
    {
        // One text longer than the ring: only its tail is held.
        LogRing ring;
        AppendText(ring, "old\n");
        std::string huge(6000, 'h');
        huge.back() = '!';
        AppendText(ring, huge);
        EXPECT_EQ(ring.GetUsed(), LogRing::kCapacity - 1);
        EXPECT_EQ(HeldText(ring).back(), '!');
        // 4 + 6000: the total counts the part of the long text that was never held.
        EXPECT_EQ(ring.GetTotal(), 6004u);
        ring.Append(nullptr, 5);
        EXPECT_EQ(ring.GetTotal(), 6004u) << "null text is ignored";
    }
}

TEST(Log, TotalCountsDroppedText)
{
    g_LogRing.ResetForTests();
    for (int i = 0; i < 1000; ++i)
        LogPrintf("%s", "123456789\n");
    EXPECT_EQ(g_LogRing.GetTotal(), 10000u);
    EXPECT_LT(g_LogRing.GetUsed(), LogRing::kCapacity);
}

TEST(Log, AReportCopiesTheRingWhileAnotherThreadHoldsTheLock)
{
    g_LogRing.ResetForTests();
    LogPrintf("last line before the fault\n");
    // Another thread holds the lock for good, as a thread that crashed inside
    // LogPrintf would.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        auto lock = Log_HoldLockForTests();
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait the copy might run before the lock is taken, and the test would pass
    // without testing anything.
    held.get_future().wait();
    // Runs in a thread of its own, so a copy that blocks becomes a timeout and not a hanging test.
    auto copy = std::async(std::launch::async, [] {
        std::vector<char> text(LogRing::kCapacity + 1);
        const size_t n = Log_CopyForReport(text.data(), text.size());
        return std::string(text.data(), n);
    });
    const bool bReturned = copy.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released and joined before the assertion, which may leave the function: destroying a running
    // std::thread ends the program, and the future's destructor waits for a copy that could still
    // be blocked.
    release.set_value();
    holder.join();
    ASSERT_TRUE(bReturned) << "the report waited for the log lock";
    EXPECT_EQ(copy.get(), "last line before the fault\n");
}

TEST(Log, ThreadsWriteWholeLines)
{
    g_LogRing.ResetForTests();
    std::vector<std::thread> threads;
    // 2000 lines are far more than the ring holds, so lines are dropped from the front while the
    // threads write.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                LogPrintf("thread %d line %03d %s\n", t, i, BoolText(i & 1));
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<char> text(LogRing::kCapacity + 1);
    const size_t n = Log_CopyForReport(text.data(), text.size());
    const std::string held(text.data(), n);
    ASSERT_FALSE(held.empty());
    size_t begin = 0;
    while (begin < held.size()) {
        const size_t end = held.find('\n', begin);
        // Each held line must have its own line end, and its start and end are checked below; two
        // mixed lines would break one of these.
        ASSERT_NE(end, std::string::npos);
        const std::string line = held.substr(begin, end - begin);
        EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
        EXPECT_TRUE(line.ends_with(" TRUE") || line.ends_with(" false")) << line;
        begin = end + 1;
    }
}

}  // namespace
