// Plays the input manager's part for one GUI frame: the cursor, the mouse
// buttons' edges, a move and the wheel, then the window manager's step.
#pragma once

#include "foundation/Timer.h"
#include "gui/WindowManager.h"
#include "input/Input.h"

// what: 'L'/'l' left down/up, 'R'/'r' right down/up, 'm' moved, 'w' one wheel
// notch towards the user (away: 'W'). Game time moves on by frameSeconds first.
inline void GuiTestFrame(int x, int y, const char* what = "", float frameSeconds = 0.05f)
{
    g_GameTime += frameSeconds;
    g_FrameDelta = frameSeconds;
    g_Input.nCursorX = x;
    g_Input.nCursorY = y;
    g_Input.fMouseDX = g_Input.fMouseDY = g_Input.fMouseWheel = 0.0f;
    for (int b = 0; b < 2; ++b)
        g_Input.bMousePressed[b] = g_Input.bMouseReleased[b] = 0;
    for (const char* c = what; *c; ++c) {
        switch (*c) {
        case 'L': g_Input.bMousePressed[0] = 1; break;
        case 'l': g_Input.bMouseReleased[0] = 1; break;
        case 'R': g_Input.bMousePressed[1] = 1; break;
        case 'r': g_Input.bMouseReleased[1] = 1; break;
        case 'm': g_Input.fMouseDX = 0.01f; break;
        case 'w': g_Input.fMouseWheel = -0.6f; break;  // 120 units of 0.005
        case 'W': g_Input.fMouseWheel = 0.6f; break;
        }
    }
    GuiFrameMove();
}

// Drops whatever the input manager still queues.
inline void GuiTestDrainInput()
{
    uint32_t type = 0, value = 0;
    while (g_Input.PopInputEvent(&type, &value)) {
    }
}
