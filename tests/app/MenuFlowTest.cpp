// The program run in this process on the recording device, from start-up to its
// end, with scripted mouse input and a frame clock of 16 ms a frame: a first
// run shows the welcome panel and the first-player page; with a profile the
// main menu comes, and "Exit", "Yes" ends the program with 0 and the settings
// saved, while a press on the "Yes" row beside the answer does nothing.
#include "app/Main.h"
#include "app/MainFrame.h"
#include "app/StateMachine.h"
#include "app/screens/MainMenu.h"
#include "app/screens/Menu.h"
#include "app/screens/LevelSelect.h"
#include "app/screens/PlayerScreens.h"
#include "app/screens/Quit.h"
#include "app/screens/Welcome.h"
#include "app/states/Intro.h"
#include "foundation/Folders.h"
#include "foundation/Timer.h"
#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "graphics/DXBase.h"
#include "graphics/Resource.h"
#include "graphics/resources/Texture.h"
#include "gui/Screen.h"
#include "input/Input.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"
#include "platform/input/PlatformInput.h"
#include "platform/window/PlatformWindow.h"
#include "platform/os/Clock.h"
#include "online/NetDialog.h"
#include "online/NetTasks.h"
#include "tests/app/InProcessRun.h"
#include "tests/support/TestScratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One step of a script: run every frame until it answers true.
using Step = std::function<bool()>;

std::vector<Step> g_aScript;
size_t g_nStep = 0;
int g_nFrames = 0;
uint64_t g_nClockMs = 1000;
// Where the script holds the pointer: set again every frame, since the
// window's timer reads the system's cursor meanwhile.
int32_t g_nPointerX = 0;
int32_t g_nPointerY = 0;
constexpr int kMaxFrames = 2500;  // 40 s of frames: the run is stuck

void RunScript()
{
    g_nClockMs += 16;
    ++g_nFrames;
    g_Input.SetMousePosition(g_nPointerX, g_nPointerY);
    if (g_nStep < g_aScript.size() && g_aScript[g_nStep]())
        ++g_nStep;
    if (g_nFrames == kMaxFrames)
        Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0);
}

// Steps: wait for a condition; let frames pass; move the pointer and press.
Step WaitFor(std::function<bool()> condition)
{
    return condition;
}

Step Frames(int count)
{
    auto left = std::make_shared<int>(count);
    return [left] { return --*left <= 0; };
}

// The pointer to the centre of the rectangle, then a left press and release
// over the next frames.
std::vector<Step> ClickAt(std::function<GuiRect()> rect)
{
    return {
        [rect] {
            const GuiRect r = rect();
            g_nPointerX = (r.x1 + r.x2) / 2;
            g_nPointerY = (r.y1 + r.y2) / 2;
            return true;
        },
        Frames(2),
        [] {
            InputScript_SetMouseButton(0, true);
            return true;
        },
        Frames(2),
        [] {
            InputScript_SetMouseButton(0, false);
            return true;
        },
    };
}

void Append(std::vector<Step> steps)
{
    for (Step& step : steps)
        g_aScript.push_back(std::move(step));
}

// An answer of the quit page in screen pixels.
GuiRect QuitLabel(int label)
{
    const GuiRect r = g_QuitScreen.m_Labels[static_cast<uint32_t>(label)].m_rcRect;
    const int32_t x = g_QuitScreen.RowOriginX();
    const int32_t y = g_QuitScreen.RowOriginY();
    return GuiRect{r.x1 + x, r.y1 + y, r.x2 + x, r.y2 + y};
}

// The menus are shown and take input: the menu state is current, no fade runs.
bool MenusReady()
{
    return g_pCurState == &g_Menu && !IsFading() && g_pPanel;
}

class MenuFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sDataDir = TestScratch_Make("zenthar-flow-").string();
        ASSERT_NO_FATAL_FAILURE(InProcessRun_SetUp(m_sDataDir, m_sOldCwd, [] { return g_nClockMs; }, RunScript));
        g_aScript.clear();
        g_nStep = 0;
        g_nFrames = 0;
        g_nPointerX = g_nPointerY = 0;
    }

    void TearDown() override
    {
        InProcessRun_TearDown(m_sOldCwd);
        TestScratch_Remove(m_sDataDir);
    }

    // The whole program, as started with "/w"; what Main_Run returned.
    int RunProgram()
    {
        return InProcessRun_Main();
    }

    // A settings file with one local profile, as an earlier run left it; with
    // daily synchronisation, last done that long ago.
    void WriteProfileSettings(uint64_t ftSinceSync = 0)
    {
        ResetConfig();
        if (ftSinceSync) {
            g_Options.nAutoSync = 1;
            g_Options.ftLastSync = Os_FileTimeNow() - ftSinceSync;
        }
        AddPlayer("Tester", 1000);  // saves
        ResetConfig();
    }

    std::string m_sDataDir;
    std::string m_sOldCwd;
};

TEST_F(MenuFlow, AFirstRunShowsTheWelcomePanelAndTheFirstPlayerPage)
{
    bool bWelcomeSeen = false;
    g_aScript.push_back(WaitFor(MenusReady));
    g_aScript.push_back([&] {
        bWelcomeSeen = g_pPanel == &g_WelcomePanel && g_pScreen == &g_NewPlayerScreen &&
                       g_WelcomePanel.m_Item.m_bChecked;
        return true;
    });
    g_aScript.push_back([] {
        Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0);  // a close request of the user
        return true;
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(g_nStep, g_aScript.size()) << "the script ran to its end in " << g_nFrames << " frames";
    EXPECT_TRUE(bWelcomeSeen) << "without a local profile the welcome panel opens the first-player page";
    ResetConfig();
    EXPECT_EQ(LoadConfig(), EConfigSource::Main) << "the settings were saved";
}

TEST_F(MenuFlow, ExitYesEndsTheProgramWithTheSettingsSaved)
{
    WriteProfileSettings();
    bool bMainMenuSeen = false;
    bool bRowIgnored = false;
    g_aScript.push_back(WaitFor(MenusReady));
    g_aScript.push_back([&] {
        bMainMenuSeen = g_pPanel == &g_MainMenu && g_pScreen == &g_LevelSelectScreen &&
                        g_pCurrentPlayer && std::string(g_pCurrentPlayer->szName) == "Tester";
        return true;
    });
    Append(ClickAt([] { return g_MainMenu.m_aItems[4].m_rcScreen; }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_QuitScreen; }));
    // A press on the row that stood for "  Yes  ", beside the answers, does nothing.
    Append(ClickAt([] {
        const int32_t x = g_QuitScreen.RowOriginX() + g_QuitScreen.m_nListWidth - 10;
        const int32_t y = g_QuitScreen.RowOriginY() + 2 * g_QuitScreen.m_nRowHeight + g_QuitScreen.m_nRowHeight / 2;
        return GuiRect{x, y, x, y};
    }));
    g_aScript.push_back(Frames(30));
    g_aScript.push_back([&] {
        bRowIgnored = g_pScreen == &g_QuitScreen && !g_bStatePending;
        g_Options.fMusicVolume = 0.37f;  // a change that only the save at the end can keep
        return true;
    });
    Append(ClickAt([] { return QuitLabel(kQuitYes); }));
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(g_nStep, g_aScript.size()) << "the script ran to its end in " << g_nFrames << " frames";
    EXPECT_LT(g_nFrames, kMaxFrames) << "the program ended by itself";
    EXPECT_TRUE(bMainMenuSeen) << "with a profile the main menu opens the level selection";
    EXPECT_TRUE(bRowIgnored);
    ResetConfig();
    ASSERT_EQ(LoadConfig(), EConfigSource::Main);
    EXPECT_FLOAT_EQ(g_Options.fMusicVolume, 0.37f) << "the settings were saved at the end";
    EXPECT_EQ(g_LocalPlayers.GetCount(), 1u);
}

TEST_F(MenuFlow, ExitNoGoesBackToTheMainMenu)
{
    WriteProfileSettings();
    bool bBack = false;
    g_aScript.push_back(WaitFor(MenusReady));
    Append(ClickAt([] { return g_MainMenu.m_aItems[4].m_rcScreen; }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_QuitScreen; }));
    Append(ClickAt([] { return QuitLabel(kQuitNo); }));
    g_aScript.push_back(Frames(5));
    g_aScript.push_back([&] {
        bBack = g_pPanel == &g_MainMenu && g_pScreen != &g_QuitScreen && !g_MainMenu.m_aItems[4].m_bChecked &&
                !g_bStatePending;
        Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0);
        return true;
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(g_nStep, g_aScript.size()) << "the script ran to its end in " << g_nFrames << " frames";
    EXPECT_TRUE(bBack);
}

}  // namespace

namespace {

TEST_F(MenuFlow, ADueSyncWithAServerThatAnswersNotIsNotConnectedAndWaitsForItsNextPeriod)
{
    setenv("ZENTHAR_SERVER", "127.0.0.1:1", 1);  // nothing listens there
    const uint64_t ftTwoDays = 2 * 24 * 60 * kFileTimeMinute;
    WriteProfileSettings(ftTwoDays);
    std::vector<std::string> statuses;
    const auto noteStatus = [&statuses] {
        char szStatus[256];
        g_NetSync.GetStatus(szStatus, sizeof szStatus);
        if (*szStatus && (statuses.empty() || statuses.back() != szStatus))
            statuses.emplace_back(szStatus);
    };
    g_aScript.push_back(WaitFor(MenusReady));
    g_aScript.push_back(WaitFor([&] {
        noteStatus();
        return g_NetSync.bThreadEnded.load() != 0;
    }));
    g_aScript.push_back([] {
        Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0);
        return true;
    });
    const uint64_t ftStart = Os_FileTimeNow();
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(g_nStep, g_aScript.size()) << "the script ran to its end in " << g_nFrames << " frames";
    EXPECT_EQ(g_NetSync.nResult.load(), kNetResultNotConnected);
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front(), "Synchronizing...");
    EXPECT_EQ(statuses.back(), "Not connected");
    ResetConfig();
    ASSERT_EQ(LoadConfig(), EConfigSource::Main);
    EXPECT_EQ(g_LocalPlayers.GetCount(), 1u) << "nothing was lost";
    EXPECT_GE(g_Options.ftLastAutoSyncCheck, ftStart) << "the due check was recorded";
    EXPECT_LT(g_Options.ftLastSync, ftStart) << "a failed synchronisation is not a synchronisation";

    // The next run, the same day: not due again.
    g_NetSync.bThreadEnded = 0;
    g_aScript.clear();
    g_nStep = 0;
    g_nFrames = 0;
    bool bStarted = true;
    g_aScript.push_back(WaitFor(MenusReady));
    g_aScript.push_back(Frames(30));
    g_aScript.push_back([&] {
        bStarted = g_CurrentNetDialog.load() != nullptr || g_NetSync.bThreadEnded.load() != 0;
        Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0);
        return true;
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_FALSE(bStarted) << "not tried again before its next period";
    unsetenv("ZENTHAR_SERVER");
}

}  // namespace
