// The playing screen's helpers: the cursor in full screen while a run is
// recorded under each setting of the option, the switch to the level-complete
// window and the tutorial replay check.
#include "foundation/Timer.h"
#include "gamedata/Options.h"
#include "gamedata/Replay.h"
#include "graphics/Cursor.h"
#include "graphics/DXBase.h"
#include "gui/GameScreen.h"
#include "gui/Screen.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "world/Run.h"

#include <gtest/gtest.h>

namespace {

class GameCursor : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        CDXBase::m_bWindowed = false;
        g_bSimPaused = 0;
        g_nPanelState = kPanelClosed;
        g_Options.bFullscreenCursor = 0;
        g_Replay.StartRecording();
        ASSERT_TRUE(g_Replay.IsRecording());
        SetCursorVisible(true);
        ResetGameCursorIdle();
    }
    void TearDown() override
    {
        g_Replay.Stop();
        CDXBase::m_bWindowed = true;
        g_nPanelState = kPanelClosed;
        SetCursorVisible(true);
        g_dwScreenWidth = g_dwScreenHeight = 0;
    }
    // Frames of 0.05 s with the cursor at (x, y); whether it shows afterwards.
    static bool Frames(int count, int x, int y)
    {
        g_Input.nCursorX = x;
        g_Input.nCursorY = y;
        for (int i = 0; i < count; ++i) {
            g_FrameDelta = 0.05f;
            UpdateGameCursor();
        }
        return g_bCursorVisible;
    }
};

}  // namespace

TEST_F(GameCursor, TheOptionDecidesOnlyInFullScreenWhileARunIsRecorded)
{
    g_Options.bFullscreenCursor = 2;
    EXPECT_FALSE(Frames(1, 10, 590)) << "2 hides it";
    g_Options.bFullscreenCursor = 1;
    EXPECT_TRUE(Frames(1, 700, 10)) << "1 shows it";
    g_Options.bFullscreenCursor = 2;
    CDXBase::m_bWindowed = true;
    EXPECT_TRUE(Frames(1, 700, 10)) << "in a window it shows";
    CDXBase::m_bWindowed = false;
    g_Replay.Stop();
    EXPECT_TRUE(Frames(1, 700, 10)) << "without a recording it shows";
    g_Replay.StartRecording();
    SetCursorVisible(false);
    g_bSimPaused = 1;
    EXPECT_FALSE(Frames(1, 700, 10)) << "paused, the pause decides";
}

TEST_F(GameCursor, HidesItselfAwayFromTheCornerAndAfterIdlingNearIt)
{
    // Near the bottom-left corner it fades over half a second.
    EXPECT_TRUE(Frames(9, 50, 550));
    EXPECT_FALSE(Frames(1, 50, 550));
    // A menu brings it back once the visibility is full (0.1 s).
    g_nPanelState = kPanelOpen;
    EXPECT_FALSE(Frames(1, 400, 300));
    EXPECT_TRUE(Frames(1, 400, 300));
    // Back in play, 200 pixels or more from the corner it goes at once.
    g_nPanelState = kPanelClosed;
    EXPECT_FALSE(Frames(1, 200, 600));
    ResetGameCursorIdle();
    EXPECT_TRUE(Frames(1, 199, 600));
}

TEST(GameScreen, LevelCompleteAndTheTutorialReplay)
{
    GuiInit(800, 600);
    CScreen complete;
    g_pLevelCompleteScreen = &complete;
    g_bShowCongratulations = true;
    EXPECT_EQ(ShowLevelComplete(), 1);
    EXPECT_FALSE(g_bShowCongratulations);
    EXPECT_EQ(GetScreen(), &complete);
    EXPECT_TRUE(complete.m_bCreated);
    SwitchScreen(nullptr);
    g_pLevelCompleteScreen = nullptr;
    GuiShutdown();

    RecordKey other{};
    g_pReplayRecord = &other;
    EXPECT_FALSE(IsTutorialReplay());
    g_pReplayRecord = &g_TutorialRecord;
    EXPECT_TRUE(IsTutorialReplay());
    g_pReplayRecord = nullptr;
}
