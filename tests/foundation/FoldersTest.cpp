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
