// The program run in this process on the recording device with a script of
// steps, one checked each frame: a frame clock of 16 ms a frame, the pointer
// held where the script puts it (with a little motion, so that lists see it
// move), presses, typed characters and keys posted as the window's messages,
// and a data folder of the test's own.
#pragma once

#include "app/Main.h"
#include "app/MainFrame.h"
#include "app/StateMachine.h"
#include "app/screens/Menu.h"
#include "app/states/Intro.h"
#include "foundation/Folders.h"
#include "foundation/Timer.h"
#include "gamedata/Config.h"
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
#include "tests/app/InProcessRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace menuscript {

// One step: run every frame until it answers true.
using Step = std::function<bool()>;

inline std::vector<Step> g_aScript;
inline size_t g_nStep = 0;
inline int g_nFrames = 0;
inline uint64_t g_nClockMs = 1000;
inline int32_t g_nPointerX = 0;
inline int32_t g_nPointerY = 0;
inline int g_nMotionFrames = 0;
constexpr int kMaxFrames = 3000;  // 48 s of frames: the run is stuck

inline void RunScript()
{
    g_nClockMs += 16;
    ++g_nFrames;
    // Set again every frame: the window's timer reads the system's cursor.
    g_Input.SetMousePosition(g_nPointerX, g_nPointerY);
    if (g_nMotionFrames > 0) {
        --g_nMotionFrames;
        InputScript_MoveMouse(1, 1, 0);
    }
    if (g_nStep < g_aScript.size() && g_aScript[g_nStep]())
        ++g_nStep;
    if (g_nFrames == kMaxFrames)
        Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0);
}

inline void Add(Step step)
{
    g_aScript.push_back(std::move(step));
}

inline void Add(std::vector<Step> steps)
{
    for (Step& step : steps)
        g_aScript.push_back(std::move(step));
}

inline Step Frames(int count)
{
    auto left = std::make_shared<int>(count);
    return [left] { return --*left <= 0; };
}

inline Step Do(std::function<void()> action)
{
    return [action] {
        action();
        return true;
    };
}

// The pointer to (x, y) and moving there for a few frames.
inline std::vector<Step> PointAt(std::function<std::pair<int32_t, int32_t>()> point)
{
    return {Do([point] {
                const auto [x, y] = point();
                g_nPointerX = x;
                g_nPointerY = y;
                g_nMotionFrames = 3;
            }),
            Frames(4)};
}

// The pointer to the point, then a left press and release over the next frames.
inline std::vector<Step> ClickAt(std::function<std::pair<int32_t, int32_t>()> point)
{
    std::vector<Step> steps = PointAt(std::move(point));
    steps.push_back(Do([] { InputScript_SetMouseButton(0, true); }));
    steps.push_back(Frames(2));
    steps.push_back(Do([] { InputScript_SetMouseButton(0, false); }));
    steps.push_back(Frames(2));
    return steps;
}

inline std::pair<int32_t, int32_t> Centre(const GuiRect& r)
{
    return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
}

// Characters as the window receives them.
inline Step Type(std::string text)
{
    return Do([text] {
        for (const char c : text)
            Window_PostMessage(g_hWnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    });
}

inline Step Key(uint32_t virtualKey)
{
    return Do([virtualKey] {
        Window_PostMessage(g_hWnd, WM_KEYDOWN, virtualKey, 0);
        Window_PostMessage(g_hWnd, WM_KEYUP, virtualKey, 0);
    });
}

// The menus are shown and take input: the menu state is current, no fade runs
// and the panel does not slide.
inline bool MenusReady()
{
    return g_pCurState == &g_Menu && !IsFading() && g_pPanel && !IsPanelMoving();
}

inline Step Close()
{
    return Do([] { Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0); });
}

class MenuScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sDataDir = ::testing::TempDir() + "zenthar-pages-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(m_sDataDir.c_str(), 0700);
        ASSERT_NO_FATAL_FAILURE(InProcessRun_SetUp(m_sDataDir, m_sOldCwd, [] { return g_nClockMs; }, RunScript));
        Menu_SetFileTimeClockForTests([] { return uint64_t{133000000000000000}; });
        g_aScript.clear();
        g_nStep = 0;
        g_nFrames = 0;
        g_nPointerX = g_nPointerY = 0;
        g_nMotionFrames = 0;
    }

    void TearDown() override
    {
        Menu_SetFileTimeClockForTests(nullptr);
        InProcessRun_TearDown(m_sOldCwd);
    }

    // The whole program, as started with "/w"; what Main_Run returned. The
    // script's frames start again from its first step.
    int RunProgram()
    {
        g_nStep = 0;
        g_nFrames = 0;
        return InProcessRun_Main();
    }

    // A settings file with one local profile, as an earlier run left it.
    static void WriteProfileSettings()
    {
        ResetConfig();
        AddPlayer("Tester", 1000);  // saves
        ResetConfig();
    }

    void ExpectScriptDone() const
    {
        EXPECT_EQ(g_nStep, g_aScript.size()) << "the script stopped at step " << g_nStep << " after " << g_nFrames
                                             << " frames";
        EXPECT_LT(g_nFrames, kMaxFrames) << "the program ended by itself";
    }

    std::string m_sDataDir;
    std::string m_sOldCwd;
};

}  // namespace menuscript
