// Wildcard matching and searches over a scratch tree and mounted packs.
#include "FilesTestUtil.h"

#include "foundation/FileFilter.h"
#include "foundation/FileFind.h"
#include "foundation/FileSystem.h"

namespace {

// Runs one search to its end and returns the names in the order found. When pFolders is given it
// gets one flag per name, at the same index.
std::vector<std::string> FindAll(const char* szPath, uint32_t flags, std::vector<bool>* pFolders = nullptr)
{
    CFileFind find;
    find.Find(szPath, flags);
    std::vector<std::string> names;
    char szName[256];
    while (find.Next(szName)) {
        names.emplace_back(szName);
        if (pFolders)
            pFolders->push_back(find.IsFolder() != 0);
        // The entry Next has just returned is also the current one, so both must give the same
        // name.
        EXPECT_STREQ(find.GetCurrent()->szName, szName);
    }
    return names;
}

class FileFindTest : public CScratchFolderTest {};

}  // namespace

TEST(FileFindPattern, MatchesLikeTheGameExpects)
{
    // The match covers the whole name and respects case. '?' needs a character, except after a '*'
    // on an empty name, and '*' does not cross a backslash. '*' never retries: for "*ab" against
    // "xabab" it stops at the first "ab", and the two letters left over make the match fail.
    const struct {
        const char* szPattern;
        const char* szName;
        bool bMatch;
    } cases[] = {
        {"*.lev", "a.lev", true},
        {"*.lev", "a.lev.bak", false},
        {"*.lev", "a.LEV", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*", "anything.at.all", true},
        {"*.*", "noextension", true},
        {"*", "", true},
        {"*", "dir\\name", false},
        {"*ab", "xab", true},
        {"*ab", "xabab", false},  // '*' binds to the first occurrence
        {"Zenthar*_*.dll", "Zenthar_x_y.dll", true},
        {"ZentharController_*.dll", "ZentharController_Pad.dll", true},
        {"ZentharController_*.dll", "ZentharController_Pad.dll.old", false},
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"*?", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileFind_MatchPattern(c.szPattern, c.szName), c.bMatch) << c.szPattern << " / " << c.szName;
    // A list matches when one of its patterns, separated by semicolons, does.
    EXPECT_TRUE(FileFind_MatchList("*.jpg;*.tga;*.bmp", "wood.tga"));
    EXPECT_FALSE(FileFind_MatchList("*.jpg;*.tga;*.bmp", "wood.png"));
    EXPECT_TRUE(FileFind_MatchList("*.jpg;", ""));  // an empty pattern matches only ""
}

TEST_F(FileFindTest, DiskSearchListsMatchingFilesAndFolders)
{
    WriteFile("Levels/b.dat", "");
    WriteFile("Levels/a.dat", "");
    WriteFile("Levels/c.txt", "");
    WriteFile("Levels/.hidden/x.dat", "");
    // Writing a file inside it makes Sub.dat a folder whose own name fits the pattern.
    WriteFile("Levels/Sub.dat/inner.lev", "");
    std::vector<bool> folders;
    // The lower-case folder still finds Levels on disk, and the results repeat the folder as the
    // caller spelled it.
    const std::vector<std::string> names = FindAll("levels\\*.dat", kFindDisk, &folders);
    // b.dat was written before a.dat, so this is not the order of creation.
    const std::vector<std::string> expected = {"levels\\Sub.dat", "levels\\a.dat", "levels\\b.dat"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(folders, (std::vector<bool>{true, false, false}));
    // The four are Sub.dat, a.dat, b.dat and c.txt.
    EXPECT_EQ(FindAll("Levels\\*.*", kFindDisk).size(), 4u);  // the dot folder is skipped
    // An absolute path with forward slashes works too, and its slashes come back unchanged.
    EXPECT_EQ(FindAll((m_Root.string() + "/Levels/*.txt").c_str(), kFindDisk),
              std::vector<std::string>{m_Root.string() + "/Levels/c.txt"});
    EXPECT_TRUE(FindAll("missing\\*.*", kFindDisk).empty());
    // A path of 300 characters gives an empty result, like a missing folder.
    EXPECT_TRUE(FindAll(std::string(300, 'x').c_str(), kFindDisk).empty());
}

TEST_F(FileFindTest, PackSearchListsOnlyDirectChildren)
{
    WriteFile("p1.dat", AsString(BuildPack({MakeFileEntry("a.lev", "1"), MakeFileEntry("b.txt", "2"),
                                            MakeFolderEntry("Sub"), MakeFileEntry("Sub\\c.lev", "3")})));
    WriteFile("p2.dat", AsString(BuildPack({MakeFileEntry("d.lev", "4")})));
    WriteFile("top.dat", AsString(BuildPack({MakeFileEntry("Levels\\e.lev", "5"), MakeFileEntry("x.lev", "6")})));
    // The first two packs are mounted below Levels, so their entries are found under those
    // folders; the third is mounted at the root and its entry names are used as they stand.
    ASSERT_NE(g_FileSystem.Mount("p1.dat", "Levels\\One", &g_PackScrambler), nullptr);
    ASSERT_NE(g_FileSystem.Mount("p2.dat", "Levels\\Two", &g_PackScrambler), nullptr);
    ASSERT_NE(g_FileSystem.Mount("top.dat", nullptr, &g_PackScrambler), nullptr);

    std::vector<bool> folders;
    // One and Two come from the mount points alone, as no pack has an entry for them. Files inside
    // them lie a level deeper and are left out.
    EXPECT_EQ(FindAll("Levels\\*.*", kFindPacks, &folders),
              (std::vector<std::string>{"Levels\\One", "Levels\\Two", "Levels\\e.lev"}));
    EXPECT_EQ(folders, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(FindAll("Levels\\One\\*.lev", kFindPacks), (std::vector<std::string>{"Levels\\One\\a.lev"}));
    // Here the folder is split between the mount point, Levels\One, and the entry name, Sub\c.lev.
    EXPECT_EQ(FindAll("Levels\\One\\Sub\\*.lev", kFindPacks),
              (std::vector<std::string>{"Levels\\One\\Sub\\c.lev"}));
    // Levels\e.lev is in the same pack but not directly at the root, so only x.lev is listed.
    EXPECT_EQ(FindAll("*.lev", kFindPacks), (std::vector<std::string>{"x.lev"}));
    // The folder part is compared byte for byte.
    EXPECT_TRUE(FindAll("levels\\one\\*.lev", kFindPacks).empty());

    // Both flags: disk results first, then the pack's; a name in both is listed twice.
    WriteFile("x.lev", "loose");
    EXPECT_EQ(FindAll("*.lev", kFindDisk | kFindPacks), (std::vector<std::string>{"x.lev", "x.lev"}));
}

TEST_F(FileFindTest, ManyResultsGrowTheArray)
{
    std::vector<PackSourceEntry> entries;
    // Numbering from 1000 keeps the names equally long, so their order is the same by name and by
    // number.
    for (int i = 0; i < 100; ++i)
        entries.push_back(MakeFileEntry("f" + std::to_string(1000 + i) + ".lev", ""));
    WriteFile("many.dat", AsString(BuildPack(entries)));
    ASSERT_NE(g_FileSystem.Mount("many.dat", nullptr, &g_PackScrambler), nullptr);
    const std::vector<std::string> names = FindAll("*.lev", kFindPacks);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "f1000.lev");
    EXPECT_EQ(names.back(), "f1099.lev");
    CFileFind find;
    EXPECT_EQ(find.Find("*.lev", kFindPacks), 100u);
    // Find only collects; there is no current entry until the first Next.
    EXPECT_EQ(find.GetCurrent(), nullptr);
    // A new search on the same object drops the earlier 100 results, so Next has nothing to
    // return.
    EXPECT_EQ(find.Find("*.none", kFindPacks), 0u);
    char szName[256];
    EXPECT_EQ(find.Next(szName), 0);
}
