// Loose files: separators, case-insensitive lookup, regular files only, folder
// listing and the atomic replace.
#include "platform/os/OsFile.h"
#include "tests/support/TestScratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Runs the file layer against a real scratch folder on disk. SetUp gives each test its own root,
// Path turns a relative name into a request under it, and Write seeds files through the standard
// library, so that the layer under test has no part in preparing its own input. Results are read
// back with ReadAll or checked with std::filesystem, whose exact, case-sensitive names show which
// spelling really reached the disk. TearDown hands the root back for removal.
class OsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Root = TestScratch_Make("zenthar_os_");
        // An empty root would turn Path("x") into the plain relative name "x", in the current
        // folder. The fatal failure skips the test body, so nothing is written there.
        ASSERT_FALSE(m_Root.empty());
    }
    void TearDown() override { TestScratch_Remove(m_Root); }

    // The text is joined as it stands: backslashes and odd case reach the layer unconverted. The
    // string is a temporary, so its c_str() may be used only within the calling expression.
    std::string Path(const std::string& relative) const { return (m_Root / relative).string(); }

    void Write(const std::string& relative, const std::string& text) const
    {
        // ofstream creates no folders, so the parents come first. The unnamed stream below closes
        // at the end of its statement, which puts the text on disk before the next call.
        fs::create_directories((m_Root / relative).parent_path());
        std::ofstream(m_Root / relative, std::ios::binary) << text;
    }

    // Takes over the stream and closes it, so a caller can pass an open call straight in. The
    // stream must not be null.
    static std::string ReadAll(FILE* pStream)
    {
        std::string text;
        char buffer[256];
        size_t got;
        // Appends by count and not as a C string, so zero bytes survive and the short last block
        // adds only what was read.
        while ((got = std::fread(buffer, 1, sizeof(buffer), pStream)) > 0)
            text.append(buffer, got);
        std::fclose(pStream);
        return text;
    }

    fs::path m_Root;
};

}  // namespace

TEST_F(OsFileTest, LooksUpNamesIgnoringCaseAndSeparators)
{
    Write("Sound/Click.wav", "click");
    Write("Levels/Pack/a.lev", "level");
    const struct {
        const char* szRequest;
        const char* szExpected;
    } cases[] = {
        {"Sound/Click.wav", "click"},
        {"sound\\CLICK.WAV", "click"},
        {"SOUND/click.Wav", "click"},
        {"levels\\PACK\\A.LEV", "level"},
    };
    for (const auto& c : cases) {
        FILE* pStream = Os_OpenFile(Path(c.szRequest).c_str(), "rb");
        // Fatal, because ReadAll below needs a stream.
        ASSERT_NE(pStream, nullptr) << c.szRequest;
        EXPECT_EQ(ReadAll(pStream), c.szExpected) << c.szRequest;
    }
    EXPECT_EQ(Os_OpenFile(Path("Sound/missing.wav").c_str(), "rb"), nullptr);
}

TEST_F(OsFileTest, ExactMatchWinsOverOtherCase)
{
    // The three names differ only in case, so this needs a case-sensitive file system; elsewhere
    // the writes would land in one file. In byte order 'N' (0x4E) precedes 'n' (0x6E) and 'A'
    // (0x41) precedes 'a' (0x61), which gives NAME.txt, Name.txt, name.txt.
    Write("data/Name.txt", "upper");
    Write("data/name.txt", "lower");
    Write("data/NAME.txt", "caps");
    EXPECT_EQ(ReadAll(Os_OpenFile(Path("data/name.txt").c_str(), "rb")), "lower");
    EXPECT_EQ(ReadAll(Os_OpenFile(Path("data/NAME.txt").c_str(), "rb")), "caps");
    // No exact match: the first name in byte order is taken, whatever the listing order.
    EXPECT_EQ(ReadAll(Os_OpenFile(Path("data/nAmE.txt").c_str(), "rb")), "caps");
}

TEST_F(OsFileTest, CreatesFilesInsideExistingFoldersOfOtherCase)
{
    fs::create_directories(m_Root / "Levels" / "Edited Levels");
    FILE* pStream = Os_OpenFile(Path("levels\\edited levels\\new.lev").c_str(), "wb");
    ASSERT_NE(pStream, nullptr);
    std::fputs("x", pStream);
    std::fclose(pStream);
    // Checked by exact spelling: a second "levels" tree beside the existing one would fail here.
    // Only the missing last part takes its spelling from the request.
    EXPECT_TRUE(fs::is_regular_file(m_Root / "Levels" / "Edited Levels" / "new.lev"));
}

TEST_F(OsFileTest, OpensOnlyRegularFiles)
{
    fs::create_directories(m_Root / "folder");
    EXPECT_EQ(Os_OpenFile(Path("folder").c_str(), "rb"), nullptr);
    EXPECT_EQ(Os_OpenFile(Path("folder").c_str(), "wb"), nullptr);
    // A plain fopen would open this device, so the null shows that the kind of file is checked,
    // not just whether it can be opened.
    EXPECT_EQ(Os_OpenFile("/dev/null", "rb"), nullptr);
    EXPECT_FALSE(Os_IsRegularFile(Path("folder").c_str()));
    EXPECT_TRUE(Os_IsFolder(Path("FOLDER").c_str()));
    EXPECT_EQ(Os_OpenFile(Path("x").c_str(), "q"), nullptr);
}

TEST_F(OsFileTest, ListsFoldersSorted)
{
    // Created out of order, so that a listing in creation order would not pass by chance.
    Write("list/b.txt", "");
    Write("list/a.txt", "");
    Write("list/sub/c.txt", "");
    std::vector<OsFolderItem> items;
    ASSERT_TRUE(Os_ListFolder(Path("LIST").c_str(), items));
    // Three and not four: c.txt lies inside sub, and the listing does not go down into folders.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "a.txt");
    EXPECT_EQ(items[1].name, "b.txt");
    EXPECT_EQ(items[2].name, "sub");
    EXPECT_FALSE(items[0].bFolder);
    EXPECT_TRUE(items[2].bFolder);
    EXPECT_FALSE(Os_ListFolder(Path("missing").c_str(), items));
}

TEST_F(OsFileTest, FolderOperations)
{
    EXPECT_TRUE(Os_CreateFolders(Path("a/b/c").c_str()));
    EXPECT_TRUE(Os_CreateFolder(Path("a/b/c").c_str()));  // existing is fine
    // The first two parts resolve to the existing a/b, so only d is new; the next line would fail
    // if a separate A/B had been made.
    EXPECT_TRUE(Os_CreateFolder(Path("A\\B\\d").c_str()));
    EXPECT_TRUE(fs::is_directory(m_Root / "a" / "b" / "d"));
    Write("a/b/c/file.txt", "x");
    EXPECT_FALSE(Os_DeleteFile(Path("a/b").c_str()));  // not a file
    EXPECT_TRUE(Os_CopyFile(Path("a/b/c/file.txt").c_str(), Path("a/copy.txt").c_str()));
    EXPECT_EQ(ReadAll(Os_OpenFile(Path("a/copy.txt").c_str(), "rb")), "x");
    EXPECT_TRUE(Os_RenameFile(Path("a/copy.txt").c_str(), Path("a/moved.txt").c_str()));
    EXPECT_FALSE(fs::exists(m_Root / "a" / "copy.txt"));
    EXPECT_TRUE(Os_DeleteFile(Path("A/MOVED.TXT").c_str()));
    EXPECT_TRUE(Os_DeleteFile(Path("a/moved.txt").c_str()));  // already gone
    // The folder still holds b/c/file.txt and b/d here, so this also shows that deletion takes the
    // whole tree.
    EXPECT_TRUE(Os_DeleteFolder(Path("a").c_str()));
    EXPECT_FALSE(fs::exists(m_Root / "a"));
}

TEST_F(OsFileTest, AtomicReplaceKeepsTheOldFileUntilTheRename)
{
    Write("save.cfg", "old contents");
    // A crash between writing the temporary file and the rename: the temporary
    // file is left behind and the old file is what a reader sees.
    std::string tempPath;
    FILE* pTemp = Os_BeginReplace(Path("save.cfg").c_str(), tempPath);
    ASSERT_NE(pTemp, nullptr);
    std::fputs("new contents, never committ", pTemp);
    // Without the flush the text could still sit in the stream's buffer, and the old contents read
    // below would prove less.
    std::fflush(pTemp);
    // The temporary file must share the target's folder, since a rename is atomic only within one
    // file system.
    EXPECT_EQ(fs::path(tempPath).parent_path(), m_Root);
    EXPECT_EQ(ReadAll(Os_OpenFile(Path("save.cfg").c_str(), "rb")), "old contents");
    // The next save still works, and the stale file does not disturb it.
    EXPECT_TRUE(Os_WriteFileAtomic(Path("SAVE.cfg").c_str(), "second", 6));
    EXPECT_EQ(ReadAll(Os_OpenFile(Path("save.cfg").c_str(), "rb")), "second");
    EXPECT_FALSE(fs::exists(m_Root / "SAVE.cfg"));  // replaced the file of other case
    // Closed without a commit, and only after the second save, so that save ran while the stale
    // file was still open.
    std::fclose(pTemp);

    // An abandoned replace removes its temporary file and keeps the old one.
    FILE* pAbort = Os_BeginReplace(Path("save.cfg").c_str(), tempPath);
    ASSERT_NE(pAbort, nullptr);
    std::fputs("junk", pAbort);
    // Stream and path are both handed over; the test does not close the stream itself afterwards.
    Os_AbortReplace(pAbort, tempPath);
    EXPECT_FALSE(fs::exists(tempPath));
    EXPECT_EQ(ReadAll(Os_OpenFile(Path("save.cfg").c_str(), "rb")), "second");
}

TEST_F(OsFileTest, MoveWithoutReplaceNeverOverwrites)
{
    Write("from.rec", "moved");
    Write("to/taken.rec", "kept");
    EXPECT_FALSE(Os_MoveFileNoReplace(Path("from.rec").c_str(), Path("to/taken.rec").c_str()));
    EXPECT_EQ(ReadAll(Os_OpenFile(Path("to/taken.rec").c_str(), "rb")), "kept");
    EXPECT_TRUE(fs::exists(m_Root / "from.rec"));
    EXPECT_TRUE(Os_MoveFileNoReplace(Path("FROM.rec").c_str(), Path("to\\free.rec").c_str()));
    EXPECT_FALSE(fs::exists(m_Root / "from.rec"));
    EXPECT_EQ(ReadAll(Os_OpenFile(Path("to/free.rec").c_str(), "rb")), "moved");
    EXPECT_FALSE(Os_MoveFileNoReplace(Path("missing").c_str(), Path("to/other.rec").c_str()));
    fs::create_directories(m_Root / "dir");
    // The target name is free, so the refusal can only come from the source being a folder.
    EXPECT_FALSE(Os_MoveFileNoReplace(Path("dir").c_str(), Path("to/dir").c_str())) << "files only";
}

// What a killed save leaves is removed; every other name stays, the part file
// of a download among them, which lets the download resume.
TEST_F(OsFileTest, LeftoversOfInterruptedReplacesAreRemoved)
{
    std::string tempPath;
    FILE* pTemp = Os_BeginReplace(Path("Zenthar.cfg").c_str(), tempPath);
    ASSERT_NE(pTemp, nullptr);
    std::fclose(pTemp);  // a save killed before its rename
    const std::string leftover = fs::path(tempPath).filename().string();
    EXPECT_TRUE(Os_IsReplaceLeftover(leftover.c_str())) << leftover;
    // The rows fix the name rule: some name, then '~', then exactly six letters or digits at the
    // very end. Five or seven characters, a hyphen among them, nothing before the '~' or an ending
    // after them each break it.
    const struct {
        const char* szName;
        bool bNamed;    // named as a leftover
        bool bRemoved;  // and where the sweep looks
    } names[] = {
        {"updates.dat~Ab3dE9", true, true},
        {"Records/lev-[00000007].grec~zzzzzz", true, true},
        {"Records/lev-[00000007].replayDB~000000", true, true},
        {"Levels/Pack.dat~d", false, false},
        {"Pack.dat~d", false, false},
        {"Zenthar.cfg", false, false},
        {"Zenthar.cfg.bak", false, false},
        {"name~abcde", false, false},
        {"name~abcdefg", false, false},
        {"name~abc-ef", false, false},
        {"~abcdef", false, false},
        {"name~abcdef.x", false, false},
        {"Records/Stale/x~abcdef", true, false},  // only one folder down
    };
    for (const auto& n : names) {
        Write(n.szName, "data");
        EXPECT_EQ(Os_IsReplaceLeftover(fs::path(n.szName).filename().string().c_str()), n.bNamed) << n.szName;
    }
    // The folder and the link both have leftover names, yet must survive: the sweep takes regular
    // files only and must not follow the link to its target.
    fs::create_directories(m_Root / "folder~abcdef");
    fs::create_symlink(m_Root / "Zenthar.cfg.bak", m_Root / "link~abcdef");
    // Four: the three rows marked as removed plus the temporary file from Os_BeginReplace.
    EXPECT_EQ(Os_RemoveReplaceLeftovers(m_Root.string().c_str()), 4);
    EXPECT_FALSE(fs::exists(tempPath));
    for (const auto& n : names)
        EXPECT_EQ(fs::exists(m_Root / n.szName), !n.bRemoved) << n.szName;
    EXPECT_TRUE(fs::is_directory(m_Root / "folder~abcdef"));
    EXPECT_TRUE(fs::is_symlink(m_Root / "link~abcdef"));
    EXPECT_TRUE(fs::exists(m_Root / "Zenthar.cfg.bak"));
    EXPECT_EQ(Os_RemoveReplaceLeftovers(Path("missing").c_str()), 0);
}

TEST_F(OsFileTest, AtomicReplaceRefusesFoldersAndMissingParents)
{
    fs::create_directories(m_Root / "dir");
    EXPECT_FALSE(Os_WriteFileAtomic(Path("dir").c_str(), "x", 1));
    EXPECT_TRUE(fs::is_directory(m_Root / "dir"));
    // A missing parent folder makes the write fail instead of being created.
    EXPECT_FALSE(Os_WriteFileAtomic(Path("nowhere/x.cfg").c_str(), "x", 1));
}

TEST_F(OsFileTest, ShellFolderFollowsTheOverride)
{
    const char* szOld = std::getenv("ZENTHAR_DATA_DIR");
    // Copied at once, because setenv may invalidate the pointer from getenv. Afterwards szOld only
    // tells whether the variable was set at all.
    const std::string saved = szOld ? szOld : "";
    ::setenv("ZENTHAR_DATA_DIR", Path("data/home").c_str(), 1);
    std::string folder;
    EXPECT_TRUE(Os_GetShellFolder(kOsFolderAppData, folder));
    EXPECT_EQ(folder, Path("data/home"));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(Os_GetShellFolder(kOsFolderCommonAppData, folder));
    EXPECT_FALSE(Os_GetShellFolder(0, folder));
    // A folder that cannot be created (its parent is a file) gives no folder.
    Write("plain", "x");
    ::setenv("ZENTHAR_DATA_DIR", Path("plain/sub").c_str(), 1);
    EXPECT_FALSE(Os_GetShellFolder(kOsFolderAppData, folder));
    // The environment is shared by the whole process, so later tests need it back. The checks
    // above are all non-fatal, so a failure still reaches this point.
    if (szOld)
        ::setenv("ZENTHAR_DATA_DIR", saved.c_str(), 1);
    else
        ::unsetenv("ZENTHAR_DATA_DIR");
}

TEST_F(OsFileTest, PipesAreRefusedWithoutBlocking)
{
    const std::string fifo = Path("pipe");
    // Opening a pipe with no peer normally blocks, so a layer that opened first and checked the
    // type later would hang here rather than fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Os_OpenFile(fifo.c_str(), "rb"), nullptr);
    EXPECT_EQ(Os_OpenFile(fifo.c_str(), "wb"), nullptr);
    EXPECT_FALSE(Os_IsRegularFile(fifo.c_str()));
    EXPECT_FALSE(Os_WriteFileAtomic(fifo.c_str(), "x", 1));
}
