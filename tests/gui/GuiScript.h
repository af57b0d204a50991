// Scripted GUI frames for the widget tests: the real root window, widgets that
// log what they are sent into the shared log before handling it, one frame of
// the window manager per script step with the pending click of that frame, and
// the log split per window.
#pragma once

#include "GuiTestSupport.h"

#include "foundation/Timer.h"
#include "gui/ClickSounds.h"
#include "gui/WindowManager.h"
#include "input/Input.h"

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// A real widget whose messages are logged (under its name) before it handles them.
template <class TWidget>
class CLogged : public TWidget {
public:
    explicit CLogged(std::string name) : m_Name(std::move(name)) {}
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override
    {
        g_GuiLog.push_back({m_Name, message, p1, p2});
        return TWidget::OnMessage(message, p1, p2);
    }
    std::string m_Name;
};

inline void PrintTo(const GuiEvent& e, std::ostream* os)
{
    *os << "{" << e.window << ", " << e.message << ", " << e.p1 << ", " << e.p2 << "}";
}

// The messages each window got, by name, in order.
using GuiLogByWindow = std::map<std::string, std::vector<uint32_t>>;

inline GuiLogByWindow TakeLogByWindow()
{
    GuiLogByWindow out;
    for (const GuiEvent& e : g_GuiLog)
        out[e.window].push_back(e.message);
    g_GuiLog.clear();
    return out;
}

inline bool g_bScriptOsCapture = true;

class GuiScriptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GuiLog.clear();
        g_pfnGuiHasOsCapture = [] { return g_bScriptOsCapture; };
        g_bScriptOsCapture = true;
        g_GameTime = 10.0f;
        g_FrameDelta = 0.25f;
        g_fLastClickTime = -100.0f;
        g_pLastClickWnd = nullptr;
        desktopWnd = &m_Desk;
        m_Desk.Create(0, 0, 800, 600, nullptr, 0);
        Frame(-1, -1);
        g_GuiLog.clear();
    }
    void TearDown() override
    {
        m_Desk.Destroy();
        desktopWnd = nullptr;
        modalWnd = keyFocusWnd = hoverWnd = captureWnd = g_pLastClickWnd = nullptr;
        uint32_t type = 0, value = 0;
        while (g_Input.PopInputEvent(&type, &value)) {
        }
        ClearGuiSound();
        g_FrameDelta = 1.0f / 60.0f;
        g_GameTime = 0.0f;
        EXPECT_EQ(g_GuiObjects.GetCount(), 0u);
    }
    // One frame with the cursor at (x, y): 'L'/'l' left down/up, 'R'/'r' right,
    // 'm' moved, 'w' one wheel notch up, 'W' one down. Returns the click the
    // frame asked for, as the state's frame step would play it. Game time
    // advances by g_FrameDelta first (a quarter second unless a test sets
    // another step, so that presses on consecutive frames are no double click).
    static int Frame(int x, int y, const char* what = "")
    {
        g_GameTime += g_FrameDelta;
        SetMouse(x, y, what);
        ClearGuiSound();
        GuiFrameMove();
        return g_nGuiSound;
    }
    static void SetMouse(int x, int y, const char* what)
    {
        g_Input.nCursorX = x;
        g_Input.nCursorY = y;
        g_Input.fMouseDX = g_Input.fMouseDY = g_Input.fMouseWheel = 0.0f;
        for (int b = 0; b < 2; ++b)
            g_Input.bMousePressed[b] = g_Input.bMouseReleased[b] = 0;
        for (const char* c = what; *c; ++c) {
            switch (*c) {
            case 'L': g_Input.bMousePressed[0] = g_Input.bMouseDown[0] = 1; break;
            case 'l': g_Input.bMouseReleased[0] = 1; g_Input.bMouseDown[0] = 0; break;
            case 'R': g_Input.bMousePressed[1] = g_Input.bMouseDown[1] = 1; break;
            case 'r': g_Input.bMouseReleased[1] = 1; g_Input.bMouseDown[1] = 0; break;
            case 'm': g_Input.fMouseDX = 0.01f; break;
            case 'w': g_Input.fMouseWheel = 120.0f * kMouseScale; break;
            case 'W': g_Input.fMouseWheel = -120.0f * kMouseScale; break;
            }
        }
    }
    CDesktop m_Desk;
};
