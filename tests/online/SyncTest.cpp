// The online tasks end to end against the test server, each checking what the
// game holds and what is on disk afterwards.
#include "OnlineFixture.h"

#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "online/NetTasks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kLevelA = 0x101;
constexpr uint32_t kLevelB = 0x102;
constexpr uint32_t kOtherGame = 5999;
constexpr uint32_t kBob = 70500;

class SyncTest : public COnlineTest {
protected:
    // Two levels, one profile with a record (and its replay) on the first level;
    // the server knows Bob's better record on it, and offers pack 7.
    void MakeFreshInstall()
    {
        MakeLevels({{"Alpha", kLevelA}, {"Beta", kLevelB}});
        ASSERT_NE(FindLevelByID(kLevelA), nullptr);
        m_dwAlice = MakeProfile("Alice");
        AddLocalRecord(kLevelA, m_dwAlice, 29000000, 5000, 300);
        ASSERT_TRUE(m_Server.Seed("player 70500 5999 Bob 1 2 3 4\n"
                                  "replay 257 5999 70500 28000000 4000 120\n"));
        m_Pack = MakePack("Seven", 0x701);
        ASSERT_EQ(m_Server.Control("/_control/pack?id=7&date=20240102&folder=Seven.dat&name=Seven",
                                   std::string(m_Pack.begin(), m_Pack.end())),
                  "");
    }

    int Sync(const char* szLogin = "")
    {
        snprintf(g_NetSync.loginStr, sizeof g_NetSync.loginStr, "%s", szLogin);
        g_NetSync.dwSyncLevUID = 0;
        g_NetSync.bRequestStats = 1;
        return RunTask(g_NetSync);
    }

    uint32_t m_dwAlice = 0;
    std::vector<uint8_t> m_Pack;
};

const RecordEntry* FindGlobal(uint32_t levelID, uint32_t playerUID)
{
    CLevel* pLevel = FindLevelByID(levelID);
    if (!pLevel)
        return nullptr;
    const CLevelRecords& records = pLevel->GetRecords();
    for (uint32_t i = 0; i < records.GetRecordCount(kGlobalChart); ++i)
        if (records.GetRecord(kGlobalChart, i)->dwPlayerUID == playerUID)
            return records.GetRecord(kGlobalChart, i);
    return nullptr;
}

}  // namespace

TEST_F(SyncTest, FullSyncOnAFreshInstall)
{
    MakeFreshInstall();
    EXPECT_EQ(Sync(), kNetResultOk);
    EXPECT_EQ(g_NetSync.bSuccess.load(), 1u);
    EXPECT_EQ(Status(g_NetSync), "Ok");

    // Ids from the server, the profile registered under the server's id.
    EXPECT_NE(installUID, 0u);
    EXPECT_NE(gameUID, 0u);
    const auto installs = DumpLines("install ");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0], "install " + std::to_string(installUID) + " " + std::to_string(gameUID));
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    const PlayerProfile* pAlice = g_LocalPlayers[0];
    EXPECT_TRUE(pAlice->dwFlags & kPlayerRegistered);
    EXPECT_NE(pAlice->dwPlayerUID, m_dwAlice);
    EXPECT_EQ(DumpLines("player " + std::to_string(pAlice->dwPlayerUID) + " " + std::to_string(gameUID) + " Alice").size(), 1u);
    EXPECT_EQ(pAlice->nWorldRecords, 0u);

    // The charts: Bob's record came in, Alice's went out with its replay.
    ASSERT_NE(FindGlobal(kLevelA, kBob), nullptr);
    ASSERT_NE(FindGlobal(kLevelA, pAlice->dwPlayerUID), nullptr);
    const std::string aliceRecord = "record 257 " + std::to_string(gameUID) + " " + std::to_string(pAlice->dwPlayerUID) +
                                    " 29000000 5000";
    EXPECT_EQ(DumpLines(aliceRecord).size(), 1u);
    EXPECT_EQ(DumpLines("replay 257 " + std::to_string(gameUID) + " " + std::to_string(pAlice->dwPlayerUID) +
                        " 29000000 5000 300").size(), 1u);
    char szName[64];
    EXPECT_EQ(GetPlayerName(kOtherGame, kBob, szName), 1);
    EXPECT_STREQ(szName, "Bob");
    uint32_t first = 0, second = 0;
    EXPECT_EQ(GetSyncTriple(kLevelA, &first, &second), 1);
    EXPECT_EQ(second, 2u);
    EXPECT_NE(GetSyncPair(kLevelA), 0u);
    EXPECT_NE(g_Options.ftLastSync, 0u);

    // The pack list.
    ASSERT_STREQ(GetUpdateFolder(7), "Seven.dat");
    const UpdateRecord* pSeven = nullptr;
    for (const UpdateRecord* pRecord : g_Updates)
        if (pRecord->dwID == 7)
            pSeven = pRecord;
    ASSERT_NE(pSeven, nullptr);
    EXPECT_EQ(pSeven->dwSecondSize, m_Pack.size());

    // On disk: the settings, the update list and the record files hold it all.
    const uint32_t install = installUID, game = gameUID, alice = pAlice->dwPlayerUID;
    EXPECT_TRUE(Exists(Common() + "updates.dat"));
    ResetOnlineGlobals();
    (void)LoadConfig();
    LoadUpdatesFile();
    MakeLevels({{"Alpha", kLevelA}, {"Beta", kLevelB}});
    EXPECT_EQ(installUID, install);
    EXPECT_EQ(gameUID, game);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, alice);
    EXPECT_TRUE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
    EXPECT_NE(FindGlobal(kLevelA, kBob), nullptr);
    EXPECT_STREQ(GetUpdateFolder(7), "Seven.dat");
}
