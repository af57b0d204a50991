// The online tasks end to end against the test server, each checking what the
// game holds and what is on disk afterwards; and the same tasks with their
// dialog on screen, cancelled by a click or by Escape.
#include "OnlineFixture.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "graphics/DXBase.h"
#include "gui/Screen.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "online/NetGuiLock.h"
#include "online/NetTasks.h"
#include "tests/gui/GuiFrameDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <cstring>
#include <thread>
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
                                  "goodreplay 257 5999 70500 28000000 4000\n"));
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

    int StartReplayDownloadAndWait(const RecordKey& key)
    {
        g_NetReplay.replayKey = key;
        return RunTask(g_NetReplay);
    }

    // Forgets everything in memory and loads it again from the files on disk,
    // as the next start of the game would.
    void ReloadFromDisk()
    {
        ResetOnlineGlobals();
        g_FileSystem.CloseAll();
        (void)LoadConfig();
        LoadUpdatesFile();
        MakeLevels({{"Alpha", kLevelA}, {"Beta", kLevelB}});
    }

    uint32_t m_dwAlice = 0;
    std::vector<uint8_t> m_Pack;
};

// The paths of every file below the folder.
std::set<std::string> FileNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(entry.path().string());
    return names;
}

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

    // The task's counters reached the options block once it finished.
    EXPECT_GT(g_Options.nBytesSent, 0u);
    EXPECT_GT(g_Options.nBytesReceived, 0u);
    EXPECT_GT(g_Options.syncCount, 0u);
    EXPECT_EQ(g_Options.nSyncCounters[0], 1u);
    EXPECT_EQ(g_Options.nSyncCounters[1], 1u);

    // On disk: the settings, the update list and the record files hold it all.
    const uint32_t install = installUID, game = gameUID, alice = pAlice->dwPlayerUID;
    const Options counted = g_Options;
    EXPECT_TRUE(Exists(Common() + "updates.dat"));
    ReloadFromDisk();
    EXPECT_EQ(g_Options.ftLastSync, counted.ftLastSync);
    EXPECT_EQ(g_Options.syncCount, counted.syncCount);
    EXPECT_EQ(g_Options.nBytesSent, counted.nBytesSent);
    EXPECT_EQ(g_Options.nBytesReceived, counted.nBytesReceived);
    EXPECT_EQ(g_Options.nSyncCounters[1], 1u);
    EXPECT_EQ(installUID, install);
    EXPECT_EQ(gameUID, game);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, alice);
    EXPECT_TRUE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
    EXPECT_NE(FindGlobal(kLevelA, kBob), nullptr);
    EXPECT_STREQ(GetUpdateFolder(7), "Seven.dat");
}

TEST_F(SyncTest, AChecksumMismatchRerequestsTheChartInPhase1B)
{
    MakeFreshInstall();
    ASSERT_EQ(Sync(), kNetResultOk);
    ASSERT_TRUE(m_Server.Seed("record 257 5999 70500 28100000 3000\n"));
    const auto requestsBefore = DumpLines("requests ");
    ASSERT_TRUE(m_Server.Script(1, "crc-mismatch"));
    EXPECT_EQ(Sync(), kNetResultOk);
    // PHASE 1 and PHASE 1_B; nothing else was left to send.
    EXPECT_EQ(DumpLines("requests ")[0], "requests " + std::to_string(std::stoi(requestsBefore[0].substr(9)) + 2));
    const RecordEntry* pBest = FindLevelByID(kLevelA)->GetRecords().GetRecord(kGlobalChart, 0);
    ASSERT_NE(pBest, nullptr);
    EXPECT_EQ(pBest->dwTime, 3000u);
    uint32_t first = 0, second = 0;
    EXPECT_EQ(GetSyncTriple(kLevelA, &first, &second), 1);
    EXPECT_EQ(second, 2u) << "the triple comes from the checked chart of PHASE 1_B";

    ReloadFromDisk();
    ASSERT_NE(FindLevelByID(kLevelA)->GetRecords().GetRecord(kGlobalChart, 0), nullptr);
    EXPECT_EQ(FindLevelByID(kLevelA)->GetRecords().GetRecord(kGlobalChart, 0)->dwTime, 3000u) << "on disk";
    EXPECT_EQ(GetSyncTriple(kLevelA, &first, &second), 1);
    EXPECT_EQ(second, 2u);
}

TEST_F(SyncTest, AResendRequestRestartsOnceAndFailsTheSecondTime)
{
    MakeFreshInstall();
    ASSERT_EQ(Sync(), kNetResultOk);
    ASSERT_TRUE(m_Server.Script(1, "resend"));
    EXPECT_EQ(Sync(), kNetResultOk);
    EXPECT_EQ(Status(g_NetSync), "Ok");
    EXPECT_TRUE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered) << "registered again after the restart";

    const uint64_t lastSync = g_Options.ftLastSync;
    ASSERT_TRUE(m_Server.Script(1, "resend"));
    ASSERT_TRUE(m_Server.Script(2, "resend"));
    EXPECT_EQ(Sync(), kNetResultFailed);
    EXPECT_EQ(Status(g_NetSync), "Failed");
    EXPECT_EQ(g_NetSync.bSuccess.load(), 0u);
    EXPECT_EQ(g_Options.ftLastSync, lastSync);

    // On disk: the last-sync time stands; the resend request's own effect, the
    // profiles' registration given up, was saved.
    const uint32_t game = gameUID;
    ReloadFromDisk();
    EXPECT_EQ(g_Options.ftLastSync, lastSync);
    EXPECT_EQ(gameUID, game);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_FALSE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
}

TEST_F(SyncTest, ADuplicatedNameEndsTheSyncWithTheRejectedName)
{
    MakeFreshInstall();
    ASSERT_TRUE(m_Server.Seed("player 70600 6000 alice 0 0 0 0\n"));
    int shownResult = 0;
    static int* s_pShown;
    static std::thread::id s_ShownOn;
    s_pShown = &shownResult;
    NetScreenHooks hooks;
    hooks.pShowResultScreen = [](int result) {
        *s_pShown = result;
        s_ShownOn = std::this_thread::get_id();
    };
    NetGui_SetScreenHooks(hooks);
    EXPECT_EQ(Sync(), kNetResultDuplicatedName);
    NetGui_SetScreenHooks({});
    EXPECT_EQ(Status(g_NetSync), "Duplicated name");
    EXPECT_EQ(shownResult, kNetResultDuplicatedName);
    EXPECT_EQ(s_ShownOn, std::this_thread::get_id()) << "the screen switch runs on the main thread";
    EXPECT_STREQ(g_NetSync.szRejectedName, "Alice");
    EXPECT_EQ(g_NetSync.dwRejectedUID, m_dwAlice);
    EXPECT_FALSE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
    EXPECT_EQ(FindGlobal(kLevelA, kBob), nullptr) << "nothing of PHASE 1 came in";

    // On disk: the login's ids stay, the profile is still unregistered, no chart came in.
    const uint32_t game = gameUID;
    ASSERT_NE(game, 0u);
    ReloadFromDisk();
    EXPECT_EQ(gameUID, game);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_FALSE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
    EXPECT_EQ(FindGlobal(kLevelA, kBob), nullptr);
    EXPECT_EQ(g_Options.ftLastSync, 0u);
}

TEST_F(SyncTest, CancelDuringAStalledReplyCommitsNothing)
{
    MakeFreshInstall();
    const auto userBefore = Snapshot(User());
    const auto commonBefore = Snapshot(Common());
    ASSERT_TRUE(m_Server.Script(1, "stall"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunTaskCancelling(g_NetSync, 300), kNetResultCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Status(g_NetSync), "Cancelled");
    EXPECT_EQ(gameUID, 0u);
    EXPECT_EQ(installUID, 0u);
    EXPECT_EQ(g_Options.ftLastSync, 0u);
    EXPECT_EQ(g_NetSync.bSuccess.load(), 0u);
    EXPECT_TRUE(Snapshot(User()) == userBefore) << "a file of the user folder changed";
    EXPECT_TRUE(Snapshot(Common()) == commonBefore) << "a file of the common folder changed";
}

TEST_F(SyncTest, ATruncatedOrBrokenReplyCommitsNothing)
{
    MakeFreshInstall();
    ASSERT_EQ(Sync(), kNetResultOk);
    const auto before = Snapshot(User());
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(m_Server.Seed("record 257 5999 70500 28200000 2000\n"));
    const uint64_t lastSync = g_Options.ftLastSync;
    for (const char* szAction : {"close-early", "status500"}) {
        // The first exchange is PHASE 1; its reply is cut short or an error.
        ASSERT_TRUE(m_Server.Script(1, szAction));
        EXPECT_EQ(Sync(), kNetResultNotConnected) << szAction;
        EXPECT_EQ(Status(g_NetSync), "Not connected") << szAction;
        EXPECT_EQ(g_Options.ftLastSync, lastSync) << szAction;
        EXPECT_TRUE(Snapshot(User()) == before) << szAction << ": a file changed";
        EXPECT_EQ(FindLevelByID(kLevelA)->GetRecords().GetRecord(kGlobalChart, 0)->dwTime, 4000u) << szAction;
    }
    // Noise under status 200 cannot be told from a reply; it must only not harm.
    ASSERT_TRUE(m_Server.Script(1, "garbage"));
    const int noisy = Sync();
    EXPECT_TRUE(noisy == kNetResultOk || noisy == kNetResultFailed || noisy == kNetResultResend) << noisy;
    EXPECT_EQ(Sync(), kNetResultOk);
    EXPECT_EQ(FindLevelByID(kLevelA)->GetRecords().GetRecord(kGlobalChart, 0)->dwTime, 2000u);
}

TEST_F(SyncTest, APackDownloadInTwoRangesMountsAndListsItsLevels)
{
    MakeFreshInstall();
    ASSERT_EQ(Sync(), kNetResultOk);
    g_NetDownload.dwPackID = 7;
    EXPECT_EQ(RunTask(g_NetDownload), kNetResultOk);
    EXPECT_EQ(Status(g_NetDownload), "Ok");
    EXPECT_EQ(g_NetDownload.bSuccess.load(), 1u);
    const std::string path = Common() + "Levels/Seven.dat";
    EXPECT_EQ(ReadAll(path), std::string(m_Pack.begin(), m_Pack.end()));
    EXPECT_FALSE(Exists(path + "~d"));
    EXPECT_EQ(g_Options.nPackDownloadsFinished, 1u);
    CFileSystem* pPack = g_FileSystem.Mount(path.c_str(), "Levels\\Seven", &g_PackScrambler);
    ASSERT_NE(pPack, nullptr);
    EXPECT_FALSE(pPack->IsDamaged());
    EXPECT_EQ(g_FileSystem.Exists("Levels\\Seven\\Seven.lev"), 1) << "the pack lists its level";
}

TEST_F(SyncTest, AnInterruptedPackDownloadResumes)
{
    MakeFreshInstall();
    ASSERT_EQ(Sync(), kNetResultOk);
    g_NetDownload.dwPackID = 7;
    ASSERT_TRUE(m_Server.Script(1, "download-first-half"));
    EXPECT_EQ(RunTask(g_NetDownload), kNetResultOk);
    EXPECT_EQ(Status(g_NetDownload), "Failed");
    EXPECT_EQ(g_NetDownload.bSuccess.load(), 0u);
    const std::string path = Common() + "Levels/Seven.dat";
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(path + "~d"));

    // The second attempt gets only the other half; the part file holds the first.
    ASSERT_TRUE(m_Server.Script(1, "download-second-half"));
    EXPECT_EQ(RunTask(g_NetDownload), kNetResultOk);
    EXPECT_EQ(Status(g_NetDownload), "Ok");
    EXPECT_EQ(ReadAll(path), std::string(m_Pack.begin(), m_Pack.end()));
    EXPECT_FALSE(Exists(path + "~d"));
}

TEST_F(SyncTest, AReplayDownloadStoresTheReplay)
{
    MakeFreshInstall();
    ASSERT_EQ(Sync(), kNetResultOk);
    const RecordEntry* pBob = FindGlobal(kLevelA, kBob);
    ASSERT_NE(pBob, nullptr);
    EXPECT_FALSE(pBob->bHasReplay);
    const RecordKey key = pBob->GetKey();
    const auto served = DumpLines("replay 257 5999 70500 28000000 4000 ");
    ASSERT_EQ(served.size(), 1u);
    const uint32_t size = static_cast<uint32_t>(std::stoul(served[0].substr(served[0].rfind(' ') + 1)));
    EXPECT_EQ(StartReplayDownloadAndWait(key), kNetResultOk);
    EXPECT_EQ(Status(g_NetReplay), "Ok");
    EXPECT_EQ(g_NetReplay.bSuccess.load(), 1u);
    CLevel* pLevel = FindLevelByID(kLevelA);
    EXPECT_EQ(pLevel->GetReplayDB().GetSize(key), size);
    // It is in the replay database on disk as well.
    CReplayDB reread;
    ASSERT_TRUE(reread.Open(pLevel->GetReplayDB().GetPath(), 1));
    EXPECT_EQ(reread.GetSize(key), size);

    // A record whose replay the server does not have.
    const RecordKey missing{kLevelA, kOtherGame, kBob, 1, 1};
    EXPECT_EQ(StartReplayDownloadAndWait(missing), kNetResultOk);
    EXPECT_EQ(Status(g_NetReplay), "Missing replay!");
    EXPECT_EQ(g_NetReplay.bSuccess.load(), 0u);
}

TEST_F(SyncTest, ADamagedReplayFromTheServerIsNotStored)
{
    MakeFreshInstall();
    ASSERT_TRUE(m_Server.Seed("player 70501 5999 Carol 0 0 0 0\n"
                              "player 70502 5999 Dave 0 0 0 0\n"
                              "replay 257 5999 70501 28000000 4100 500\n"
                              "replay 257 5999 70502 28000000 4200 2000000\n"));
    ASSERT_EQ(Sync(), kNetResultOk);
    const struct {
        const char* szWhat;
        uint32_t player;
        uint32_t time;
    } cases[] = {
        {"500 bytes of noise", 70501, 4100},
        {"larger than a replay can be", 70502, 4200},
    };
    for (const auto& c : cases) {
        const RecordEntry* pRecord = FindGlobal(kLevelA, c.player);
        ASSERT_NE(pRecord, nullptr) << c.szWhat;
        const RecordKey key = pRecord->GetKey();
        ASSERT_EQ(key.dwTime, c.time);
        const auto before = Snapshot(m_Root.string());
        EXPECT_EQ(StartReplayDownloadAndWait(key), kNetResultOk) << c.szWhat;
        EXPECT_EQ(Status(g_NetReplay), "Missing replay!") << c.szWhat;
        EXPECT_EQ(FindLevelByID(kLevelA)->GetReplayDB().GetSize(key), 0u) << c.szWhat;
        EXPECT_TRUE(Snapshot(m_Root.string()) == before) << c.szWhat << ": a file changed";
    }
}

TEST_F(SyncTest, HostileRepliesChangeNothing)
{
    MakeFreshInstall();
    ASSERT_EQ(Sync(), kNetResultOk);
    const uint32_t install = installUID, game = gameUID;
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    const uint32_t alice = g_LocalPlayers[0]->dwPlayerUID;
    const std::string common = Common();
    const auto namesBefore = FileNames(m_Root.string());
    const uint32_t globalBefore = FindLevelByID(kLevelA)->GetRecords().GetRecordCount(kGlobalChart);
    const std::string uploadsBefore = DumpLines("replayuploads ").at(0);
    ASSERT_TRUE(m_Server.Script(1, "hostile"));
    EXPECT_EQ(Sync(), kNetResultOk) << "a registration answer outside the registration is no rejection";
    EXPECT_EQ(installUID, install) << "a login answer outside the login is ignored";
    EXPECT_EQ(gameUID, game);
    // Registration answers outside the registration change no profile.
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, alice);
    EXPECT_STREQ(g_LocalPlayers[0]->szName, "Alice");
    EXPECT_TRUE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
    EXPECT_STREQ(g_NetSync.szRejectedName, "");
    EXPECT_EQ(GetUpdateFolder(666), nullptr);
    EXPECT_EQ(GetUpdateFolder(667), nullptr);
    CLevel* pLevel = FindLevelByID(kLevelA);
    EXPECT_EQ(pLevel->GetReplayDB().GetSize({1, 1, 1, 1, 1}), 0u);
    EXPECT_EQ(pLevel->GetRecords().GetRecordCount(kGlobalChart), globalBefore);
    ASSERT_NE(pLevel->GetRecords().FindRecordByPlayer(kGlobalChart, game, alice), nullptr) << "the records keep their player";
    char szName[64];
    ASSERT_EQ(GetPlayerName(game, 1, szName), 1);
    EXPECT_EQ(strlen(szName), 63u) << "a long name is cut to its field";
    // A replay asked for a thousand times went up once.
    const uint32_t uploads = static_cast<uint32_t>(std::stoul(DumpLines("replayuploads ").at(0).substr(14)));
    EXPECT_EQ(uploads, std::stoul(uploadsBefore.substr(14)) + 1);

    // On disk: no file was made anywhere (neither by the climbing folder names
    // nor by the stray ranges), and what is there loads with the same ids.
    EXPECT_EQ(FileNames(m_Root.string()), namesBefore);
    EXPECT_FALSE(Exists(m_Root.parent_path().string() + "/evil.dat"));
    EXPECT_FALSE(Exists("/tmp/evil.dat"));
    ReloadFromDisk();
    EXPECT_EQ(installUID, install);
    EXPECT_EQ(gameUID, game);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, alice);
    EXPECT_EQ(GetUpdateFolder(666), nullptr);
    EXPECT_EQ(GetUpdateFolder(667), nullptr);
    EXPECT_STREQ(GetUpdateFolder(7), "Seven.dat");
    EXPECT_EQ(FindLevelByID(kLevelA)->GetReplayDB().GetSize({1, 1, 1, 1, 1}), 0u);

    // The pack download under the same hostile chunks (a range past the pack's
    // end, one far outside it) still installs exactly the right pack.
    g_NetDownload.dwPackID = 7;
    ASSERT_TRUE(m_Server.Script(1, "hostile"));
    EXPECT_EQ(RunTask(g_NetDownload), kNetResultOk);
    EXPECT_EQ(Status(g_NetDownload), "Ok");
    EXPECT_EQ(ReadAll(common + "Levels/Seven.dat"), std::string(m_Pack.begin(), m_Pack.end()));
    EXPECT_EQ(FileNames(common + "Levels"), std::set<std::string>{common + "Levels/Seven.dat"});
    EXPECT_EQ(installUID, install);
    EXPECT_EQ(gameUID, game);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, alice);
}

TEST_F(SyncTest, BrokenRepliesFailAndChangeNothing)
{
    MakeFreshInstall();
    ASSERT_EQ(Sync(), kNetResultOk);
    // Something for the broken replies to change: a better record of Bob's
    // that a good PHASE 1 reply would bring.
    ASSERT_TRUE(m_Server.Seed("record 257 5999 70500 28200000 2000\n"));
    const uint64_t lastSync = g_Options.ftLastSync;
    const struct {
        const char* szAction;
        const char* szStatus;
    } cases[] = {
        {"empty", "Failed"},
        {"leading-word-only", "Failed"},
        {"cut-no-length", "Failed"},
        {"chunk-overclaim", "Failed"},
        {"huge-count", "Failed"},
        {"count-overflow", "Failed"},
        {"negative-pack-count", "Failed"},
        {"no-hello-ack", "Failed"},
        {"close-early", "Not connected"},  // a body shorter than its Content-Length
    };
    for (const auto& c : cases) {
        const auto before = Snapshot(m_Root.string());
        // The first exchange is PHASE 1 (the ids are known, the profile registered).
        ASSERT_TRUE(m_Server.Script(1, c.szAction));
        EXPECT_NE(Sync(), kNetResultOk) << c.szAction;
        EXPECT_EQ(Status(g_NetSync), c.szStatus) << c.szAction;
        EXPECT_EQ(g_NetSync.bSuccess.load(), 0u) << c.szAction;
        EXPECT_EQ(g_Options.ftLastSync, lastSync) << c.szAction;
        EXPECT_TRUE(Snapshot(m_Root.string()) == before) << c.szAction << ": a file changed";
        EXPECT_EQ(FindLevelByID(kLevelA)->GetRecords().GetRecord(kGlobalChart, 0)->dwTime, 4000u) << c.szAction;
        EXPECT_STREQ(GetUpdateFolder(7), "Seven.dat") << c.szAction;
    }
    // The server itself is fine: the next synchronisation brings the record.
    EXPECT_EQ(Sync(), kNetResultOk);
    EXPECT_EQ(FindLevelByID(kLevelA)->GetRecords().GetRecord(kGlobalChart, 0)->dwTime, 2000u);
}

TEST_F(SyncTest, SecondTaskIsRefusedWhileOneRuns)
{
    MakeFreshInstall();
    ASSERT_TRUE(m_Server.Script(1, "stall"));
    ASSERT_EQ(g_NetSync.Start(), 1);
    EXPECT_EQ(g_NetReplay.Start(), 0);
    EXPECT_EQ(StartReplayDownload(nullptr), 0);
    g_NetSync.RequestCancel();
    while (!g_NetSync.bFinished.load()) {
        NetDialog_ApplyFinished();
        TickCurrentNetDialog(0.05f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    NetDialog_Shutdown();
    EXPECT_EQ(g_NetSync.nResult.load(), kNetResultCancelled);
}

namespace {

// The tasks with their dialog on screen: the GUI's root, its lock given to the
// tasks, and frames of the main loop that step the GUI (which updates the
// dialog) and paint it (which moves its bar).
class NetDialogOnScreen : public SyncTest {
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        g_GameTime = 1.0f;
        g_fLastClickTime = -100.0f;
        GuiInit(800, 600);
        NetGui_SetLock(GuiLock, GuiUnlock);
    }
    void TearDown() override
    {
        NetDialog_Shutdown();
        NetGui_SetLock(nullptr, nullptr);
        GuiShutdown();
        GuiTestDrainInput();
        g_dwScreenWidth = g_dwScreenHeight = 0;
        SyncTest::TearDown();
    }
    // One frame: what the task posted, the GUI's step with the mouse at (x, y), the paint.
    static void MainFrame(int x = 0, int y = 0, const char* szWhat = "")
    {
        NetDialog_ApplyFinished();
        GuiTestFrame(x, y, szWhat, 0.05f);
        GuiRender();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frames until the task has ended (or a bound); the bar's shown value at each
    // frame while the dialog is on screen goes to pShown.
    static void RunFrames(CNetDialog& dialog, std::vector<float>* pShown = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        while (!dialog.bFinished.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            MainFrame();
            if (pShown && dialog.m_bCreated)
                pShown->push_back(dialog.GetProgress().GetShown());
        }
        EXPECT_EQ(dialog.bFinished.load(), 1u) << "the task did not end in time";
    }
    // Frames until the dialog is shown and its task has had time to hang in its request.
    static void FramesUntilStalled(CNetDialog& dialog)
    {
        for (int i = 0; i < 2000 && dialog.nAnimState.load() != kNetAnimShown; ++i)
            MainFrame();
        ASSERT_EQ(dialog.nAnimState.load(), kNetAnimShown);
        for (int i = 0; i < 100; ++i)
            MainFrame();
        ASSERT_EQ(dialog.bThreadEnded.load(), 0u) << "the request was not stalled";
    }
    static void ClickCancel(CNetDialog& dialog)
    {
        const GuiRect& r = dialog.btnCancel.m_rcScreen;
        MainFrame((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, "mL");
        MainFrame((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, "l");
    }
};

}  // namespace

TEST_F(NetDialogOnScreen, TheDialogShowsTheSyncAndItsBarAdvances)
{
    MakeFreshInstall();
    g_NetSync.loginStr[0] = 0;
    g_NetSync.dwSyncLevUID = 0;
    ASSERT_EQ(g_NetSync.Start(), 1);
    // A modal window in the middle of the screen with the focus and its Cancel button.
    EXPECT_TRUE(g_NetSync.m_bCreated);
    EXPECT_EQ(modalWnd, &g_NetSync);
    EXPECT_EQ(keyFocusWnd, &g_NetSync);
    EXPECT_EQ(g_NetSync.m_pParent, desktopWnd);
    EXPECT_TRUE(g_NetSync.btnCancel.m_bCreated);
    EXPECT_STREQ(g_NetSync.btnCancel.m_szText, "Cancel");
    EXPECT_EQ(g_NetSync.m_rcScreen.x1 + g_NetSync.m_rcScreen.x2, 800);
    EXPECT_LT(g_NetSync.m_rcScreen.y2, 0) << "it starts above the screen and slides in";
    std::vector<float> shown;
    RunFrames(g_NetSync, &shown);
    EXPECT_EQ(g_NetSync.nResult.load(), kNetResultOk);
    EXPECT_EQ(Status(g_NetSync), "Ok");
    // Once shown it sat centred; it is gone with the task.
    EXPECT_FALSE(g_NetSync.m_bCreated);
    EXPECT_EQ(modalWnd, nullptr);
    EXPECT_EQ(g_CurrentNetDialog.load(), nullptr);
    EXPECT_EQ(g_pGuiTaskDialog, nullptr);
    // The bar moved forward from empty to full over many frames and never back.
    ASSERT_GT(shown.size(), 20u);
    EXPECT_LT(shown.front(), 0.05f);
    EXPECT_GT(shown.back(), 0.95f);
    int rises = 0;
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GE(shown[i], shown[i - 1] - 1e-6f) << "frame " << i;
        if (shown[i] > shown[i - 1])
            ++rises;
    }
    EXPECT_GT(rises, 10);
}

TEST_F(NetDialogOnScreen, ACancelClickWhileTheSyncStallsLeavesTheDataFolderAsItWas)
{
    MakeFreshInstall();
    const auto userBefore = Snapshot(User());
    const auto commonBefore = Snapshot(Common());
    ASSERT_TRUE(m_Server.Script(1, "stall"));  // the very first reply never comes
    ASSERT_EQ(g_NetSync.Start(), 1);
    ASSERT_NO_FATAL_FAILURE(FramesUntilStalled(g_NetSync));
    ClickCancel(g_NetSync);
    EXPECT_EQ(g_NetSync.bCancel.load(), 1u);
    EXPECT_FALSE(g_NetSync.btnCancel.m_bVisible) << "the button goes with the click";
    RunFrames(g_NetSync);
    EXPECT_EQ(g_NetSync.nResult.load(), kNetResultCancelled);
    EXPECT_EQ(Status(g_NetSync), "Cancelled");
    EXPECT_EQ(gameUID, 0u);
    EXPECT_EQ(installUID, 0u);
    NetDialog_ApplyFinished();
    EXPECT_TRUE(Snapshot(User()) == userBefore) << "a file of the user folder changed";
    EXPECT_TRUE(Snapshot(Common()) == commonBefore) << "a file of the common folder changed";
}

TEST_F(NetDialogOnScreen, ACancelledPackDownloadKeepsItsPartFileForTheResume)
{
    MakeFreshInstall();
    ASSERT_EQ(Sync(), kNetResultOk);
    // Each download refreshes the screen afterwards, on the main thread; the
    // one that completes also selects the pack's folder.
    static std::vector<std::string> s_Screens;
    static std::thread::id s_MainThread;
    s_Screens.clear();
    s_MainThread = std::this_thread::get_id();
    NetScreenHooks hooks;
    hooks.pRefreshScreen = [] { s_Screens.push_back(std::this_thread::get_id() == s_MainThread ? "refresh" : "?"); };
    hooks.pSelectPackFolder = [](const char* szFolder) { s_Screens.push_back(szFolder); };
    NetGui_SetScreenHooks(hooks);
    g_NetDownload.dwPackID = 7;
    ASSERT_TRUE(m_Server.Script(1, "download-first-half"));
    ASSERT_EQ(g_NetDownload.Start(), 1);
    RunFrames(g_NetDownload);
    ASSERT_EQ(Status(g_NetDownload), "Failed");
    const std::string path = Common() + "Levels/Seven.dat";
    const std::string part = ReadAll(path + "~d");
    ASSERT_FALSE(part.empty());

    // The next attempt hangs; Escape cancels it (a second Escape changes nothing).
    ASSERT_TRUE(m_Server.Script(1, "stall"));
    ASSERT_EQ(g_NetDownload.Start(), 1);
    ASSERT_NO_FATAL_FAILURE(FramesUntilStalled(g_NetDownload));
    g_Input.OnKeyDown(27);
    g_Input.OnKeyDown(27);
    MainFrame();
    EXPECT_EQ(g_NetDownload.bCancel.load(), 1u);
    RunFrames(g_NetDownload);
    EXPECT_EQ(g_NetDownload.nResult.load(), kNetResultCancelled);
    EXPECT_EQ(Status(g_NetDownload), "Cancelled");
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadAll(path + "~d"), part) << "the part file stays as it was";

    // The resume asks for the rest only and completes the pack.
    ASSERT_TRUE(m_Server.Script(1, "download-second-half"));
    ASSERT_EQ(g_NetDownload.Start(), 1);
    RunFrames(g_NetDownload);
    EXPECT_EQ(Status(g_NetDownload), "Ok");
    EXPECT_EQ(ReadAll(path), std::string(m_Pack.begin(), m_Pack.end()));
    EXPECT_FALSE(Exists(path + "~d"));
    NetGui_SetScreenHooks({});
    EXPECT_EQ(s_Screens, (std::vector<std::string>{"refresh", "refresh", "Seven", "refresh"}));
}
