// Saves by atomic replace: the old file stays readable until the new one is
// complete, and a failed or abandoned save changes nothing.
#include "FilesTestUtil.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Memory.h"
#include "platform/os/OsFile.h"

namespace {

class SaveFileTest : public CScratchFolderTest {
protected:
    size_t CountFiles() const
    {
        size_t count = 0;
        for (const auto& item : std::filesystem::directory_iterator(m_Root))
            count += item.is_regular_file() ? 1 : 0;
        return count;
    }
};

}  // namespace

TEST_F(SaveFileTest, SaveFileReplacesWholeFiles)
{
    WriteFile("Zenthar.cfg", "old settings that were longer");
    EXPECT_EQ(g_FileSystem.SaveFile("zenthar.CFG", "new", 3), 1);
    EXPECT_EQ(ReadFile("Zenthar.cfg"), "new");
    EXPECT_EQ(CountFiles(), 1u);  // no temporary file left, no second file of other case
    EXPECT_EQ(g_FileSystem.SaveFile("fresh.cfg", "", 0), 1);
    EXPECT_TRUE(FileExists("fresh.cfg"));
    EXPECT_EQ(g_FileSystem.SaveFile("nofolder\\x.cfg", "x", 1), 0);
}

TEST_F(SaveFileTest, SaveFileEncodesThroughTheFilter)
{
    EXPECT_EQ(g_FileSystem.SaveFile("Records\\..\\level.lrec", "chart", 5, &g_RecordScrambler), 0);
    std::filesystem::create_directories(m_Root / "Records");
    ASSERT_EQ(g_FileSystem.SaveFile("Records\\level.lrec", "chart", 5, &g_RecordScrambler), 1);
    std::string expected = "chart";
    RecordScrambler_Apply("level.lrec", expected.data(), 0, 5);
    EXPECT_EQ(ReadFile("Records/level.lrec"), expected);
}

TEST_F(SaveFileTest, ReplaceHandleCommitsOnClose)
{
    WriteFile("replays.db", "old database");
    CFile* pFile = g_FileSystem.OpenReplace("replays.db");
    ASSERT_NE(pFile, nullptr);
    pFile->m_pFilter = &g_RecordScrambler;
    EXPECT_EQ(pFile->Write("0123456789", 10), 10u);
    EXPECT_EQ(pFile->Seek(2, 0), 0);
    EXPECT_EQ(pFile->Write("ab", 2), 2u);  // patched in place, encoded at position 2
    // Not committed yet: readers see the old file.
    EXPECT_EQ(ReadFile("replays.db"), "old database");
    EXPECT_EQ(CountFiles(), 2u);
    EXPECT_EQ(g_FileSystem.Close(pFile), 1);
    EXPECT_EQ(CountFiles(), 1u);
    CFilePtr reader(g_FileSystem.Open("replays.db", "rb"));
    ASSERT_NE(reader, nullptr);
    reader->m_pFilter = &g_RecordScrambler;
    char text[16] = {};
    EXPECT_EQ(reader->Read(text, sizeof(text)), 10u);
    EXPECT_STREQ(text, "01ab456789");
}

TEST_F(SaveFileTest, DiscardedReplaceKeepsTheOldFile)
{
    WriteFile("updates.dat", "list");
    CFile* pFile = g_FileSystem.OpenReplace("updates.dat");
    ASSERT_NE(pFile, nullptr);
    pFile->Write("half", 4);
    g_FileSystem.Discard(pFile);
    EXPECT_EQ(ReadFile("updates.dat"), "list");
    EXPECT_EQ(CountFiles(), 1u);
}

TEST_F(SaveFileTest, CrashBeforeTheRenameLeavesThePreviousFile)
{
    WriteFile("Zenthar.cfg", "previous");
    // The process dies after writing the temporary file: simulated by leaving
    // the temporary file of an unfinished replace behind.
    std::string tempPath;
    FILE* pTemp = Os_BeginReplace("Zenthar.cfg", tempPath);
    ASSERT_NE(pTemp, nullptr);
    std::fputs("partial new sett", pTemp);
    std::fclose(pTemp);
    ASSERT_TRUE(std::filesystem::exists(tempPath));

    void* pBlock = nullptr;
    size_t size = 0;
    pBlock = memLoadFile("Zenthar.cfg", &size);
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(pBlock), size), "previous");
    memFree(pBlock);
    // The next save works beside the stale temporary file.
    EXPECT_EQ(g_FileSystem.SaveFile("Zenthar.cfg", "next", 4), 1);
    EXPECT_EQ(ReadFile("Zenthar.cfg"), "next");
}

TEST_F(SaveFileTest, ReplaceRefusesAFolder)
{
    std::filesystem::create_directories(m_Root / "Zenthar.cfg");
    EXPECT_EQ(g_FileSystem.OpenReplace("Zenthar.cfg"), nullptr);
    EXPECT_EQ(g_FileSystem.SaveFile("Zenthar.cfg", "x", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(m_Root / "Zenthar.cfg"));
}
