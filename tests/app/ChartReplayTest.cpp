// The records chart watching a replay that is not here yet: a click on its row
// starts the replay download from the test server; the download stores the
// replay, reads the level's charts anew and has the chart page reopened; the
// chart's next paint then shows the replay of the record it was clicked for.
// The clicked record is kept by its key, so that nothing of the chart read
// before the download is used after it (the sanitizer build checks this).
#include "OnlineFixture.h"

#include "online/NetMainQueue.h"
#include "app/StateMachine.h"
#include "app/screens/MainMenu.h"
#include "app/screens/RecordsChart.h"
#include "app/states/Game.h"
#include "foundation/Lzhuf.h"
#include "foundation/Timer.h"
#include "gamedata/Bytes.h"
#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "gamedata/Storage.h"
#include "graphics/DXBase.h"
#include "gui/Screen.h"
#include "gui/WindowManager.h"
#include "online/NetGuiLock.h"
#include "online/NetTasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kLevelA = 0x101;
constexpr uint32_t kDate = 29000000;  // minutes
constexpr uint32_t kTime = 7250;      // ms

void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A packed replay of the key that the replay loader takes: the header words,
// then an LZHUF block of a short stream of the length the recorder writes for
// its steps (a tilt pair every 5th, a key frame every 250th; no checksum).
std::vector<uint8_t> MakeReplayBlob(const RecordKey& key)
{
    constexpr uint32_t kSteps = 1000;
    const auto balls = static_cast<uint32_t>(Replay_GetWorld().GetBallCount());
    std::vector<uint8_t> stream(2 * (kSteps / 5) + (kSteps / 250) * (12 + 24 * balls));
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<uint8_t>((i * 7) % 23);
    std::vector<uint8_t> blob(kReplayHeaderBytes + stream.size() * 2 + 64);
    const size_t block =
        LzhufEncode(stream.data(), stream.size(), blob.data() + kReplayHeaderBytes, blob.size() - kReplayHeaderBytes);
    EXPECT_GT(block, 0u);
    blob.resize(kReplayHeaderBytes + block);
    const uint32_t words[11] = {FourCC("ZTRY"),
                                key.dwLevelID,
                                key.dwGameUID,
                                key.dwPlayerUID,
                                key.dwDate,
                                key.dwTime,
                                balls,
                                kSteps,
                                FourCC("LZHH"),
                                static_cast<uint32_t>(block),
                                0};
    for (size_t i = 0; i < 11; ++i)
        PutWord(blob, 4 * i, words[i]);
    return blob;
}

class ChartReplay : public COnlineTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(COnlineTest::SetUp());
        StateMachine_ResetForTests();
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        GuiInit(800, 600);
        MainMenu_InstallNetHooks();
        g_GameTime = 1.0f;
    }

    void TearDown() override
    {
        NetDialog_Shutdown();
        ResetGui();
        NetGui_SetScreenHooks(NetScreenHooks{});
        SetReplayRecord(nullptr);
        g_bWatchingReplay = false;
        g_nLocalChartPos = g_nGlobalChartPos = -1;
        g_nChartShown = kLocalChart;
        StateMachine_ResetForTests();
        COnlineTest::TearDown();
    }

    // One frame of the menus' main thread: the tasks' posted work, the GUI's
    // step and its paint.
    static void Frame()
    {
        g_GameTime += 0.05f;
        TickCurrentNetDialog(0.05f);
        NetDialog_ApplyFinished();
        {
            CGuiLockGuard lock;
            NetMain_RunPosted();
        }
        UpdateGuiFrame();
        GuiRender();
    }

    // Alice's record on the first level, whose replay only the server holds.
    RecordKey MakeRecordOnlyTheServerHasTheReplayOf()
    {
        MakeLevels({{"Alpha", kLevelA}});
        const uint32_t alice = MakeProfile("Alice");
        EXPECT_EQ(RunTask(g_NetSync), kNetResultOk) << "registers the account";
        EXPECT_NE(gameUID, 0u);
        const uint32_t aliceNow = g_pCurrentPlayer ? g_pCurrentPlayer->dwPlayerUID : alice;
        const RecordKey key{kLevelA, gameUID, aliceNow, kDate, kTime};
        CLevel* pLevel = FindLevelByID(kLevelA);
        const std::vector<uint8_t> blob = MakeReplayBlob(key);
        pLevel->GetReplayDB().Add(key, blob.data(), static_cast<uint32_t>(blob.size()), 1);
        RecordEntry entry{};
        entry.Set(key);
        (void)pLevel->GetRecords().InsertRecord(kLocalChart, entry);
        (void)pLevel->GetRecords().InsertRecord(kGlobalChart, entry);
        pLevel->GetRecords().SaveRecords();
        EXPECT_EQ(RunTask(g_NetSync), kNetResultOk) << "uploads the record and its replay";
        // This installation loses its copy of the replay.
        EXPECT_TRUE(Storage_Delete(pLevel->GetReplayDB().GetPath()));
        pLevel->RefreshRecords();
        return key;
    }
};

TEST_F(ChartReplay, WatchesTheReplayTheDownloadBroughtIn)
{
    const RecordKey key = MakeRecordOnlyTheServerHasTheReplayOf();
    ASSERT_FALSE(HasFatalFailure());
    CLevel* pLevel = FindLevelByID(kLevelA);
    ASSERT_NE(pLevel, nullptr);
    ASSERT_EQ(pLevel->GetReplayDB().GetSize(key), 0u) << "the replay is not here";
    bool bServerHasIt = false;
    for (const std::string& line : DumpLines("replay "))
        bServerHasIt = bServerHasIt || line.find(" " + std::to_string(kTime) + " ") != std::string::npos;
    ASSERT_TRUE(bServerHasIt) << m_Server.Dump();

    SetCurrentLevel(pLevel);
    g_nChartShown = kGlobalChart;
    {
        CGuiLockGuard lock;
        SetPanelOpen(1);
        SwitchScreen(&g_RecordsChart);
    }
    ASSERT_EQ(g_RecordsChart.m_nChartRows, 1);
    const RecordEntry* pRow = g_RecordsChart.GetRowEntry(0);
    ASSERT_NE(pRow, nullptr);
    EXPECT_FALSE(pRow->bHasReplay);

    // A press on the row: no replay here, so it is downloaded.
    const int32_t x = g_RecordsChart.GetListLeft() + 100;
    const int32_t y = g_RecordsChart.m_rcScreen.y1 + kChartRowsTop + g_RecordsChart.m_nRowHeight / 2;
    {
        CGuiLockGuard lock;
        (void)g_RecordsChart.OnMessage(GM_MOUSEMOVE, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        (void)g_RecordsChart.OnMessage(GM_LBUTTONDOWN, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
    ASSERT_EQ(g_CurrentNetDialog.load(), &g_NetReplay) << "the replay download runs";
    EXPECT_EQ(g_NetReplay.replayKey, key);

    const auto start = std::chrono::steady_clock::now();
    while (!g_bStatePending && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(g_NetReplay.nResult.load(), kNetResultOk);
    EXPECT_EQ(pLevel->GetReplayDB().GetSize(key) > 0, true) << "the download stored the replay";
    const RecordEntry* pReloaded = pLevel->GetRecords().FindRecord(kGlobalChart, key);
    ASSERT_NE(pReloaded, nullptr);
    EXPECT_TRUE(pReloaded->bHasReplay) << "the charts were read anew";

    ASSERT_TRUE(g_bStatePending) << "the chart started the replay";
    EXPECT_EQ(g_pPendingState, &g_Game);
    EXPECT_TRUE(g_bWatchingReplay);
    EXPECT_EQ(g_Game.m_nMode, kGameModeReplayNoTutorial);
    ASSERT_NE(g_pReplayRecord, nullptr);
    EXPECT_EQ(*g_pReplayRecord, key);
    EXPECT_EQ(g_nGlobalChartPos, 0);
    EXPECT_EQ(g_nLocalChartPos, 0);
    EXPECT_EQ(g_Replay.GetKey(), key);
    EXPECT_TRUE(g_Replay.IsPlaying());
    EXPECT_EQ(g_NetReplay.bFinished.load(), 0u) << "the chart took the outcome";
}

TEST_F(ChartReplay, AReplayThatDoesNotLoadIsDownloadedAgain)
{
    MakeLevels({{"Alpha", kLevelA}});
    MakeProfile("Alice");
    CLevel* pLevel = FindLevelByID(kLevelA);
    // The record says its replay is here, but the stored bytes are no replay.
    const RecordKey key{kLevelA, gameUID, g_pCurrentPlayer->dwPlayerUID, kDate, kTime};
    const uint8_t garbage[64] = {1, 2, 3};
    pLevel->GetReplayDB().Add(key, garbage, sizeof garbage, 1);
    RecordEntry entry{};
    entry.Set(key);
    (void)pLevel->GetRecords().InsertRecord(kLocalChart, entry);
    pLevel->RefreshRecords();
    ASSERT_TRUE(pLevel->GetRecords().GetRecord(kLocalChart, 0)->bHasReplay);
    SetCurrentLevel(pLevel);
    g_nChartShown = kLocalChart;
    {
        CGuiLockGuard lock;
        SetPanelOpen(1);
        SwitchScreen(&g_RecordsChart);
        const int32_t x = g_RecordsChart.GetListLeft() + 100;
        const int32_t y = g_RecordsChart.m_rcScreen.y1 + kChartRowsTop + g_RecordsChart.m_nRowHeight / 2;
        (void)g_RecordsChart.OnMessage(GM_MOUSEMOVE, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        (void)g_RecordsChart.OnMessage(GM_LBUTTONDOWN, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
    EXPECT_FALSE(g_bStatePending) << "nothing to watch";
    EXPECT_FALSE(g_bWatchingReplay);
    EXPECT_EQ(g_CurrentNetDialog.load(), &g_NetReplay) << "its replay is fetched instead";
    NetDialog_Shutdown();
}

}  // namespace
