// The level catalogue: level information, the tree and the unlock rule.
#include "GameDataTestUtil.h"

#include "gamedata/IconTextures.h"
#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Memory.h"

#include <cstdio>
#include <cstring>

class LevelTest : public CGameDataTest {
protected:
    static std::string LevelText(uint32_t id)
    {
        char szLine[64];
        std::snprintf(szLine, sizeof(szLine), "# level\r\nlevelID 0x%08x\r\nball 0 0 0.3\r\n", id);
        return szLine;
    }

    void WritePack(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files)
    {
        WriteFile(path, BuildPackImage(files));
    }

    static std::string TreeText(const CLevelPackNode* pNode)
    {
        std::string text = "[";
        for (const CLevelPackNode* pChild : pNode->children) {
            text += pChild->szName;
            text += pChild->bFolder ? "/" + TreeText(pChild) + " " : " ";
        }
        return text + "]";
    }

    static size_t OpenFileCount()
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    }

    // Writes a level file below the test folder and returns its catalogue path.
    std::string MakeLevelFile(const std::string& folder, const std::string& name, uint32_t id)
    {
        char szLine[64];
        std::snprintf(szLine, sizeof(szLine), "levelID 0x%08x\n", id);
        WriteText(Path(folder + "/" + name + ".lev"), std::string("# level\n") + szLine + "ball 0 0 0.3\n");
        std::string path = folder + "/" + name + ".lev";
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }

    CLevelPackNode* AddNode(CLevelPackNode* pParent, const char* szName, CLevel* pLevel)
    {
        auto* pNode = new CLevelPackNode();
        pNode->pParent = pParent;
        pNode->pLevel = pLevel;
        pNode->bFolder = pLevel ? 0 : 1;
        std::snprintf(pNode->szName, sizeof(pNode->szName), "%s", szName);
        g_PackNodes.Add(pNode);
        if (pParent)
            pParent->children.Add(pNode);
        return pNode;
    }

    // A root with one folder "P" of the given items: 'L' a level, 'F' a folder.
    CLevelPackNode* MakeFolder(const char* szItems)
    {
        g_pPackRoot = AddNode(nullptr, "", nullptr);
        CLevelPackNode* pFolder = AddNode(g_pPackRoot, "P", nullptr);
        for (int i = 0; szItems[i]; ++i) {
            if (szItems[i] == 'F') {
                AddNode(pFolder, ("Sub" + std::to_string(i)).c_str(), nullptr);
                continue;
            }
            auto* pLevel = new CLevel();
            const std::string path = MakeLevelFile("Levels/P", "l" + std::to_string(i), 0x100 + i);
            EXPECT_TRUE(pLevel->LoadInfo(path.c_str()));
            g_Levels.Add(pLevel);
            AddNode(pFolder, pLevel->GetName(), pLevel);
        }
        SetCurrentFolder("P");
        return pFolder;
    }

    std::string OpenPattern(const CLevelPackNode* pFolder)
    {
        std::string pattern;
        for (const CLevelPackNode* pItem : pFolder->children)
            pattern += pItem->bFolder ? 'F' : (IsLevelUnlocked(pItem->pLevel) ? '1' : '0');
        return pattern;
    }
};

TEST_F(LevelTest, LoadInfoReadsNameFolderIdAndIconName)
{
    const std::string path = MakeLevelFile("Levels/Pack", "Intro1", 0x1a2b);
    CLevel level;
    ASSERT_TRUE(level.LoadInfo(path.c_str()));
    EXPECT_STREQ(level.GetName(), "Intro1");
    EXPECT_STREQ(level.GetDirectory(), "Levels\\Pack\\");
    EXPECT_EQ(level.GetID(), 0x1a2bu);
    EXPECT_STREQ(level.GetIconPath(), "Levels\\Pack\\Intro1Icon.jpg");
    EXPECT_EQ(level.GetIcon(), nullptr);
    EXPECT_EQ(std::string(level.GetRecords().GetGlobalPath()), User() + "Records\\Pack_Intro1-[00001a2b].grec");
    EXPECT_EQ(std::string(level.GetReplayDB().GetPath()), User() + "Records\\Pack_Intro1-[00001a2b].replayDB");
}

TEST_F(LevelTest, LevelFilesWithoutAUsableIdAreRefused)
{
    WriteText(Path("Levels/a.lev"), "ball 0 0 1\n");
    WriteText(Path("Levels/b.lev"), "LEVELID 0x00000000\n");
    WriteText(Path("Levels/c.lev"), "levelid 12\n");
    WriteText(Path("Levels/d.lev"), "# x\nLevelID 0x0000abcd trailing\nlevelID 0x1\n");
    for (const char* szPath : {"Levels\\a.lev", "Levels\\b.lev", "Levels\\c.lev", "Levels\\missing.lev"}) {
        CLevel level;
        EXPECT_FALSE(level.LoadInfo(szPath)) << szPath;
    }
    CLevel level;
    ASSERT_TRUE(level.LoadInfo("Levels\\d.lev"));
    EXPECT_EQ(level.GetID(), 0xabcdu) << "the first levelID line wins";
    const std::string longPath = "Levels\\" + std::string(60, 'x') + ".lev";
    EXPECT_FALSE(CLevel().LoadInfo(longPath.c_str())) << "a path beyond 63 characters";
}

TEST_F(LevelTest, UnlockRuleTable)
{
    AddPlayer("Ann", 0);  // 1000
    AddPlayer("Bob", 0);  // 1001, current
    const uint32_t ann = g_LocalPlayers[0]->dwPlayerUID;
    const uint32_t bob = g_LocalPlayers[1]->dwPlayerUID;
    const struct {
        const char* szItems;
        std::vector<std::pair<int, uint32_t>> records;  // item index, player
        const char* szExpected;
    } cases[] = {
        {"LLLLL", {}, "11100"},
        {"LLLLL", {{0, bob}}, "11110"},
        {"LLLLL", {{0, ann}}, "11100"},
        {"LLLLL", {{0, bob}, {1, bob}}, "11111"},
        {"LLLLL", {{3, bob}}, "11100"},
        {"FLLLL", {}, "F1110"},
        {"LFLLLL", {}, "1F1100"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szItems);
        ClearLevels();
        std::filesystem::remove_all(User() + "Records");
        CLevelPackNode* pFolder = MakeFolder(c.szItems);
        for (const auto& [index, player] : c.records) {
            CLevel* pLevel = pFolder->children[static_cast<uint32_t>(index)]->pLevel;
            pLevel->GetRecords().InsertRecord(kLocalChart, MakeRecord(pLevel->GetID(), gameUID, player, 1, 100));
        }
        EXPECT_EQ(OpenPattern(pFolder), c.szExpected);
    }
}

TEST_F(LevelTest, CollectUnlockedCountsRecordsOfAnyPlayer)
{
    AddPlayer("Ann", 0);
    AddPlayer("Bob", 0);
    CLevelPackNode* pFolder = MakeFolder("LLLLL");
    CLevel* pFirst = pFolder->children[0]->pLevel;
    pFirst->GetRecords().InsertRecord(kLocalChart, MakeRecord(pFirst->GetID(), 0, 1000, 1, 100));
    EXPECT_EQ(OpenPattern(pFolder), "11100") << "Ann's record does not open a level for Bob";
    TArray<uint32_t> ids;
    EXPECT_EQ(CollectUnlockedLevels(ids), 4);
    EXPECT_EQ(ids[3], 0x103u);
}

TEST_F(LevelTest, NextLevelFollowsTheFolderOrder)
{
    CLevelPackNode* pFolder = MakeFolder("LLLFL");
    SetCurrentLevel(pFolder->children[0]->pLevel);
    EXPECT_EQ(GetNextLevel(), pFolder->children[1]->pLevel);
    SetCurrentLevel(pFolder->children[2]->pLevel);
    EXPECT_EQ(GetNextLevel(), nullptr) << "a folder follows";
    SetCurrentLevel(pFolder->children[4]->pLevel);
    EXPECT_EQ(GetNextLevel(), nullptr);
    EXPECT_EQ(FindLevelByID(0x104), pFolder->children[4]->pLevel);
    EXPECT_EQ(FindLevelByID(0x999), nullptr);
}

TEST_F(LevelTest, SetCurrentFolderWalksExactNames)
{
    CLevelPackNode* pFolder = MakeFolder("LFL");
    EXPECT_EQ(GetCurrentPackNode(), pFolder);
    EXPECT_STREQ(GetCurrentFolderPath(), "P");
    EXPECT_EQ(GetFolderItemCount(), 3);
    EXPECT_EQ(GetFolderItem(3), nullptr);
    EXPECT_EQ(GetFolderItem(-1), nullptr);
    SetCurrentFolder("P\\Sub1");
    EXPECT_EQ(GetCurrentPackNode(), pFolder->children[1]);
    EXPECT_EQ(GetCurrentPackNode()->GetDepth(), 2);
    SetCurrentFolder("p");
    EXPECT_EQ(GetCurrentPackNode(), g_pPackRoot) << "letter case counts";
    EXPECT_STREQ(GetCurrentFolderPath(), "");
}

TEST_F(LevelTest, RescanBuildsTheSortedTreeWithPlaceholders)
{
    // The game's own pack, mounted without a folder, holds "Levels\\...".
    WritePack(Path("Zenthar.dat"), {{"Levels\\Zeta\\z1.lev", LevelText(0x11)},
                                    {"Levels\\alpha\\a2.lev", LevelText(0x22)},
                                    {"Levels\\alpha\\a1.lev", LevelText(0x21)},
                                    {"Levels\\alpha\\dup.lev", LevelText(0x21)},  // the same id: left out
                                    {"Levels\\alpha\\Deep\\d1.lev", LevelText(0x31)},
                                    {"Levels\\top.lev", LevelText(0x41)},
                                    {"Levels\\noid.lev", "ball 0 0 1\n"}});
    ASSERT_NE(g_FileSystem.Mount(Path("Zenthar.dat").c_str(), nullptr, &g_PackScrambler), nullptr);
    // A downloaded pack in the common folder shows as the folder "Middle".
    WritePack(Common() + "Levels/Middle.dat", {{"m1.lev", LevelText(0x51)}});
    UpdateRecord* pOffered = new UpdateRecord();
    pOffered->dwID = 5;
    pOffered->dwType = kUpdateOffered;
    std::strcpy(pOffered->szFolder, "Offered.dat");
    AddUpdate(pOffered);
    auto* pInstalled = new UpdateRecord();
    pInstalled->dwID = 6;
    pInstalled->dwType = kUpdateInstalledPack;
    std::strcpy(pInstalled->szName, "Zeta");
    AddUpdate(pInstalled);

    static int s_nScanned;
    s_nScanned = 0;
    g_pfnLevelScanned = [] { ++s_nScanned; };
    RescanLevels();
    g_pfnLevelScanned = nullptr;

    EXPECT_EQ(g_Levels.GetCount(), 6u);
    EXPECT_EQ(s_nScanned, 6);
    ASSERT_NE(g_pPackRoot, nullptr);
    EXPECT_EQ(TreeText(g_pPackRoot), "[alpha/[Deep/[d1 ] a1 a2 ] Middle/[m1 ] Offered/[] Zeta/[z1 ] top ]");
    EXPECT_EQ(GetCurrentPackNode(), g_pPackRoot);
    ASSERT_NE(g_pCurrentLevel, nullptr);
    EXPECT_STREQ(FindLevelByID(0x51)->GetFilePath(), "Levels\\Middle\\m1.lev");
    EXPECT_TRUE(Storage_IsPackMounted((Common() + "Levels\\Middle.dat").c_str()));

    // Levels already known stay the same objects on a rescan that keeps them.
    SetCurrentFolder("alpha");
    CLevel* pBefore = FindLevelByID(0x22);
    WritePack(Common() + "Levels/Middle.dat", {{"m1.lev", LevelText(0x51)}, {"m2.lev", LevelText(0x52)}});
    RescanLevelsKeep();
    EXPECT_EQ(FindLevelByID(0x22), pBefore);
    EXPECT_EQ(g_Levels.GetCount(), 7u);
    EXPECT_STREQ(GetCurrentFolderPath(), "alpha");
    EXPECT_EQ(TreeText(g_pPackRoot), "[alpha/[Deep/[d1 ] a1 a2 ] Middle/[m1 m2 ] Offered/[] Zeta/[z1 ] top ]");
}

TEST_F(LevelTest, RescansCloseThePacksTheyRemount)
{
    WritePack(Common() + "Levels/Middle.dat", {{"m1.lev", LevelText(0x51)}});
    RescanLevels();
    const size_t openFiles = OpenFileCount();
    for (int i = 0; i < 5; ++i) {
        RescanLevels();
        RescanLevelsKeep();
    }
    EXPECT_EQ(OpenFileCount(), openFiles);
    EXPECT_EQ(g_Levels.GetCount(), 1u);
}

TEST_F(LevelTest, ServerIdForOneProfileNeverMergesTwoProfilesRecords)
{
    AddPlayer("Ann", 0);  // 1000
    AddPlayer("Bob", 0);  // 1001
    CLevelPackNode* pFolder = MakeFolder("L");
    CLevel* pLevel = pFolder->children[0]->pLevel;
    const uint32_t id = pLevel->GetID();
    pLevel->GetRecords().InsertRecord(kLocalChart, MakeRecord(id, 0, 1000, 1, 100));
    pLevel->GetRecords().InsertRecord(kLocalChart, MakeRecord(id, 0, 1001, 1, 200));
    const std::vector<uint8_t> replay(64, 1);
    pLevel->GetReplayDB().Add({id, 0, 1001, 1, 200}, replay.data(), 64, 1);

    // The server registers Ann under 1001, which Bob still holds as his temporary id.
    ApplyPlayerIDChange(1000, 1001);
    const uint32_t bobUID = g_LocalPlayers[1]->dwPlayerUID;
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, 1001u);
    EXPECT_NE(bobUID, 1001u);
    EXPECT_NE(bobUID, 1000u);
    const CLevelRecords& records = pLevel->GetRecords();
    ASSERT_NE(records.FindRecordByPlayer(kLocalChart, 0, 1001), nullptr);
    EXPECT_EQ(records.FindRecordByPlayer(kLocalChart, 0, 1001)->dwTime, 100u) << "Ann's record";
    ASSERT_NE(records.FindRecordByPlayer(kLocalChart, 0, bobUID), nullptr);
    EXPECT_EQ(records.FindRecordByPlayer(kLocalChart, 0, bobUID)->dwTime, 200u) << "Bob's record";
    EXPECT_TRUE(pLevel->GetReplayDB().Has({id, 0, bobUID, 1, 200})) << "Bob's replay follows him";

    ChangeGameIDInLevels(0, 33);
    EXPECT_NE(records.FindRecordByPlayer(kLocalChart, 33, 1001), nullptr);
    EXPECT_TRUE(pLevel->GetReplayDB().Has({id, 33, bobUID, 1, 200}));
}

namespace {

// A texture cache that hands out tokens and writes down what it was asked.
struct IconCalls {
    std::vector<std::string> files;
    std::vector<std::string> memory;  // name and bytes
    std::vector<Texture*> released;
    std::vector<std::pair<Texture*, int>> enabled;
    char tokens[16] = {};
    int next = 0;
};
// Static, so that a test that stops early still releases into it at tear-down.
IconCalls g_IconCalls;

Texture* NextToken()
{
    return reinterpret_cast<Texture*>(&g_IconCalls.tokens[g_IconCalls.next++]);
}

}  // namespace

TEST_F(LevelTest, IconsGoThroughTheTextureCalls)
{
    g_IconCalls = IconCalls();
    IconCalls& calls = g_IconCalls;
    g_IconTextureCalls.pfnLoadFile = [](const char* szPath) -> Texture* {
        g_IconCalls.files.push_back(szPath);
        return std::strstr(szPath, "Broken") ? nullptr : NextToken();
    };
    g_IconTextureCalls.pfnLoadMemory = [](const char* szName, const void* pBytes, size_t size) -> Texture* {
        g_IconCalls.memory.push_back(std::string(szName) + ":" + std::string(static_cast<const char*>(pBytes), size));
        return NextToken();
    };
    g_IconTextureCalls.pfnRelease = [](Texture* pTexture) { g_IconCalls.released.push_back(pTexture); };
    g_IconTextureCalls.pfnSetEnabled = [](Texture* pTexture, int bEnabled) {
        g_IconCalls.enabled.push_back({pTexture, bEnabled});
    };

    auto* pLevel = new CLevel();
    auto* pBroken = new CLevel();
    ASSERT_TRUE(pLevel->LoadInfo(MakeLevelFile("Levels/Pack", "Intro1", 0x1a2b).c_str()));
    ASSERT_TRUE(pBroken->LoadInfo(MakeLevelFile("Levels/Pack", "Broken", 0x1a2c).c_str()));
    g_Levels.Add(pLevel);
    g_Levels.Add(pBroken);
    EXPECT_EQ(calls.files, (std::vector<std::string>{"Levels\\Pack\\Intro1Icon.jpg", "Levels\\Pack\\BrokenIcon.jpg"}));
    Texture* pIcon = pLevel->GetIcon();
    ASSERT_NE(pIcon, nullptr);
    EXPECT_EQ(pBroken->GetIcon(), nullptr) << "an icon that fails to load leaves the level without one";
    DisableLevelIcons();
    EnableLevelIcons();
    EXPECT_EQ(calls.enabled, (std::vector<std::pair<Texture*, int>>{{pIcon, 0}, {pIcon, 1}}));

    auto* pUpdate = new UpdateRecord();
    pUpdate->dwID = 5;
    pUpdate->szFolder[0] = 'E';
    pUpdate->dwIconSize = 3;
    pUpdate->pIconImage = static_cast<uint8_t*>(memAlloc(3));
    std::memcpy(pUpdate->pIconImage, "TGA", 3);
    AddUpdate(pUpdate);
    auto* pPlain = new UpdateRecord();
    pPlain->dwID = 6;
    AddUpdate(pPlain);
    LoadUpdateIcons();
    LoadUpdateIcons();  // an icon already made is kept
    EXPECT_EQ(calls.memory, std::vector<std::string>{"E:TGA"});
    ASSERT_NE(pUpdate->pIcon, nullptr);
    EXPECT_EQ(pPlain->pIcon, nullptr);
    Texture* pUpdateIcon = pUpdate->pIcon;
    ReleaseUpdateIcons();
    EXPECT_EQ(pUpdate->pIcon, nullptr);

    ClearLevels();
    EXPECT_EQ(calls.released, (std::vector<Texture*>{pUpdateIcon, pIcon}));
}
