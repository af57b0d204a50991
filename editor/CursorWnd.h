// The Cursor window: the snapped cursor's table position, the snapping switch
// and the grid and angle steps, typed into clamped boxes. Thread: main.
#pragma once

#include "editor/EditBox.h"
#include "gui/Button.h"
#include "gui/Window.h"

class CCursorWnd : public CWindow {
public:
    void OnCreate() override;
    // The frame; the switch shows snap and the position text the cursor.
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;

    CLabel m_CursorLabel;
    CEditBox m_Position;
    CButton m_SnapSwitch;
    CLabel m_GridLabel;
    CFloatEditBox m_GridStep;
    CLabel m_AngleLabel;
    CAngleEditBox m_AngleStep;
};

extern CCursorWnd g_CursorWnd;
