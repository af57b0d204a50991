// The application-data folders, pointed at a scratch folder through the
// platform's override.
#include "FilesTestUtil.h"

#include "foundation/Folders.h"
#include "foundation/FileSystem.h"

#include <cstdlib>

namespace {

class FoldersTest : public CScratchFolderTest {
protected:
    void SetUp() override
    {
        CScratchFolderTest::SetUp();
        const char* szOld = std::getenv("ZENTHAR_DATA_DIR");
        m_bHadOverride = szOld != nullptr;
        m_Saved = szOld ? szOld : "";
        Folders_ResetForTests();
    }
    void TearDown() override
    {
        if (m_bHadOverride)
            ::setenv("ZENTHAR_DATA_DIR", m_Saved.c_str(), 1);
        else
            ::unsetenv("ZENTHAR_DATA_DIR");
        Folders_ResetForTests();
        CScratchFolderTest::TearDown();
    }

    bool m_bHadOverride = false;
    std::string m_Saved;
};

}  // namespace

TEST_F(FoldersTest, OverrideGivesTheProductFolderBelowIt)
{
    const std::string base = (m_Root / "appdata").string();
    ::setenv("ZENTHAR_DATA_DIR", base.c_str(), 1);
    const std::string expected = base + "\\NERUX Interactive\\Zenthar\\";
    EXPECT_EQ(GetUserDataFolder(), expected);
    EXPECT_EQ(GetCommonDataFolder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(m_Root / "appdata" / "NERUX Interactive" / "Zenthar"));
    // The write test leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(m_Root / "appdata" / "NERUX Interactive" / "Zenthar" / "_"));
    // Cached: a changed environment is not seen during the run.
    ::setenv("ZENTHAR_DATA_DIR", (m_Root / "elsewhere").string().c_str(), 1);
    EXPECT_EQ(GetUserDataFolder(), expected);
    // A path under the folder works with the game's separators.
    EXPECT_EQ(1, g_FileSystem.SaveFile((expected + "Zenthar.cfg").c_str(), "x", 1));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_Root / "appdata" / "NERUX Interactive" / "Zenthar" / "Zenthar.cfg"));
}

TEST_F(FoldersTest, UnusableFolderFallsBackToTheCurrentFolder)
{
    WriteFile("plain", "a file where a folder should be");
    ::setenv("ZENTHAR_DATA_DIR", (m_Root / "plain").string().c_str(), 1);
    EXPECT_STREQ(GetUserDataFolder(), ".\\");
    EXPECT_STREQ(GetCommonDataFolder(), ".\\");
    char szFolder[kFolderPathSize];
    GetSpecialFolder(12345, 54321, szFolder);  // no such shell folders
    EXPECT_STREQ(szFolder, ".\\");
}

// Saves killed between creating their temporary file and the rename leave
// "name~XXXXXX" files; the first use of the data folder removes them, and only
// them: a download's part file "name~d" stays so that the download resumes.
TEST_F(FoldersTest, FirstUseRemovesTheLeftoversOfKilledSaves)
{
    const std::string base = (m_Root / "appdata").string();
    ::setenv("ZENTHAR_DATA_DIR", base.c_str(), 1);
    const std::string product = "appdata/NERUX Interactive/Zenthar/";
    const char* leftovers[] = {"Zenthar.cfg~Q7bx0a", "Zenthar.cfg.bak~000000", "updates.dat~zZ9yY8",
                               "Records/Pack_lev-[00000001].grec~abcDEF",
                               "Records/Pack_lev-[00000001].replayDB~a1b2c3"};
    const char* kept[] = {"Zenthar.cfg", "Zenthar.cfg.bak", "Levels/Pack.dat~d", "Pack.dat~d", "Records/x.grec",
                          "Records/Stale/Pack_lev-[00000001].grec", "notes~1"};
    for (const char* szName : leftovers)
        WriteFile(product + szName, "half a save");
    for (const char* szName : kept)
        WriteFile(product + szName, "kept");
    GetUserDataFolder();
    for (const char* szName : leftovers)
        EXPECT_FALSE(FileExists(product + szName)) << szName;
    for (const char* szName : kept)
        EXPECT_EQ(ReadFile(product + szName), "kept") << szName;

    // The same folder is not cleaned again in this run: a save may be under way.
    WriteFile(product + "Zenthar.cfg~inprog", "a save of this run");
    GetCommonDataFolder();
    GetUserDataFolder();
    EXPECT_TRUE(FileExists(product + "Zenthar.cfg~inprog"));
}
