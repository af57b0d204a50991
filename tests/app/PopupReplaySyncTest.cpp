// "Replay" in the finished pop-up after a synchronisation with the test server
// read the level's charts anew: the pop-up offers the run by its own copy of
// the key, so the replay starts from the database and nothing of the charts
// read before the synchronisation is used after it (the sanitizer build checks
// this).
#include "OnlineFixture.h"
#include "tests/app/PlayTestSupport.h"

#include "app/screens/LevelComplete.h"
#include "app/screens/MainMenu.h"
#include "app/screens/PopupMenus.h"
#include "app/screens/RecordsChart.h"
#include "app/states/Game.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Pack.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "gui/ClickSounds.h"
#include "gui/GameScreen.h"
#include "gui/Screen.h"
#include "online/NetTasks.h"
#include "world/Run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kLevelA = 0x101;

class PopupReplaySync : public COnlineTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(COnlineTest::SetUp());
        m_Rig.SetUp();
        MainMenu_InstallNetHooks();
    }

    void TearDown() override
    {
        m_Rig.TearDown();
        COnlineTest::TearDown();
    }

    // The game's pack with one level whose ball rests in its finish circle.
    void MakeRestingLevel()
    {
        PackSourceEntry entry;
        entry.name = "Levels\\Alpha.lev";
        const std::string text = RestingLevelText(kLevelA);
        entry.data.assign(text.begin(), text.end());
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(Pack_Build({entry}, {}, image, error)) << error;
        WriteText(Path("Zenthar.dat"), std::string(image.begin(), image.end()));
        ASSERT_NE(g_FileSystem.Mount(Path("Zenthar.dat").c_str(), nullptr, &g_PackScrambler), nullptr);
        RescanLevels();
        SetCurrentFolder("");
    }

    CPlayTestRig m_Rig;
};

TEST_F(PopupReplaySync, ReplayFromTheFinishedPopupAfterASyncReadTheChartsAnew)
{
    ASSERT_NO_FATAL_FAILURE(MakeRestingLevel());
    (void)MakeProfile("Alice");
    ASSERT_EQ(RunTask(g_NetSync), kNetResultOk) << "registers the account";
    ASSERT_NE(gameUID, 0u);

    CPlayTestRig::Enter(kLevelA, kGameModePlay);
    ASSERT_GT(CPlayTestRig::FramesUntilPopup(200), 0) << "the run never ended";
    ASSERT_EQ(GetPanel(), &g_FinishedPopup);
    ASSERT_NE(g_pReplayRecord, nullptr);
    const RecordKey run = *g_pReplayRecord;
    CLevel* pLevel = FindLevelByID(kLevelA);
    ASSERT_NE(pLevel->GetRecords().FindRecord(kLocalChart, run), nullptr);
    const uint32_t ownBefore = g_Options.nOwnReplaysWatched;

    // The synchronisation uploads the run and reads both charts anew.
    ASSERT_EQ(RunTask(g_NetSync), kNetResultOk) << Status(g_NetSync);
    bool bServerHasIt = false;
    for (const std::string& line : DumpLines("record "))
        bServerHasIt = bServerHasIt || line.find(" " + std::to_string(run.dwTime)) != std::string::npos;
    EXPECT_TRUE(bServerHasIt) << m_Server.Dump();
    ASSERT_NE(pLevel->GetRecords().FindRecord(kGlobalChart, run), nullptr) << "the global chart the server sent";
    ASSERT_EQ(GetPanel(), &g_FinishedPopup) << "the pop-up is still up";

    // "Replay": the run's replay from the level's database.
    ClearGuiSound();
    (void)g_FinishedPopup.OnItemChosen(0);
    EXPECT_NE(g_nGuiSound, kGuiSoundCancel) << "not refused";
    ASSERT_TRUE(g_bWatchingReplay);
    ASSERT_TRUE(g_Replay.IsPlaying());
    ASSERT_NE(g_pReplayRecord, nullptr);
    EXPECT_EQ(*g_pReplayRecord, run);
    EXPECT_EQ(g_Replay.GetTimeMs(), run.dwTime);
    EXPECT_EQ(g_Game.m_nMode, kGameModeReplayNoTutorial);
    EXPECT_EQ(g_Options.nOwnReplaysWatched, ownBefore + 1);
    // It plays to its end beside the records chart.
    ASSERT_GT(CPlayTestRig::FramesUntilPopup(200), 0);
    EXPECT_EQ(GetPanel(), &g_ReplayEndPopup);
    EXPECT_EQ(GetScreen(), &g_RecordsChart);
    EXPECT_EQ(g_Options.nRunsFinished, 1u) << "a replay files nothing";
}

}  // namespace
