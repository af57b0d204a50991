// The Cursor window.
#include "editor/CursorWnd.h"

#include "editor/EditorCamera.h"
#include "editor/EditorSnap.h"
#include "editor/EditorText.h"

#include <cstdio>
#include <string>

// Connects a small panel of boxes to the editor's snapping globals. Creation copies the grid and
// angle steps in, each paint refreshes the switch and the position text, and messages from the
// children write the user's changes back. The step boxes are filled at creation only, so this code
// does not pick up a later change of those two globals.
CCursorWnd g_CursorWnd;

namespace {

// Pi / 180: an angle step typed as 90 is stored as about 1.5708 radians.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinAngleStepDegrees = 1.0f;
constexpr float kMaxAngleStepDegrees = 90.0f;

}  // namespace

void CCursorWnd::OnCreate()
{
    const int32_t w = m_rcClient.x2 - m_rcClient.x1;
    m_CursorLabel.Create(0, 0, 50, 20, this, 2);
    m_CursorLabel.SetText("Cursor:");
    // 0x200402 contains the kEditAlignCentre bit (0x200000), so the text is centred.
    m_Position.Create(55, 0, w, 20, this, 0x200402);
    m_Position.SetText("0.1, 5.2");
    m_SnapSwitch.Create(0, 20, 70, 40, this, 0x20002);
    m_SnapSwitch.SetText("Snap");
    m_GridLabel.Create(0, 40, 60, 60, this, 2);
    m_GridLabel.SetText("Snap:");
    m_GridStep.Create(60, 40, 140, 60, this, 0x200402);
    m_GridStep.SetRange(kMinGridStep, kMaxGridStep, true);
    m_GridStep.SetValue(g_fGridStep);
    m_AngleLabel.Create(0, 60, 60, 80, this, 2);
    m_AngleLabel.SetText("Angle:");
    m_AngleStep.Create(60, 60, 140, 80, this, 0x200402);
    m_AngleStep.SetRange(kMinAngleStepDegrees, kMaxAngleStepDegrees, true);
    m_AngleStep.SetRadians(g_fAngleStep);
}

void CCursorWnd::Paint()
{
    CWindow::Paint();
    m_SnapSwitch.m_bChecked = snap ? 1 : 0;
    // The position box shows the cursor unless the user is in it.
    if (keyFocusWnd != &m_Position) {
        std::string text;
        EditorText_AppendFixed(&text, g_vSnapCursor.x, 2);
        text += ", ";
        EditorText_AppendFixed(&text, g_vSnapCursor.y, 2);
        // This SetText sends no GM_CHANGED, so refreshing on every paint does not come back
        // through OnMessage.
        m_Position.SetText(text.c_str());
    }
}

int CCursorWnd::OnMessage(uint32_t message, uint32_t p1, uint32_t /*p2*/)
{
    if (message != GM_CHILDCLICKED && message != GM_CHANGED)
        return 0;
    CWindow* child = GuiWindowFromParam(p1);
    if (message == GM_CHILDCLICKED && child == &m_SnapSwitch)
        snap = m_SnapSwitch.m_bChecked ? 1 : 0;
    else if (message == GM_CHANGED && child == &m_GridStep)
        g_fGridStep = m_GridStep.GetValue();
    else if (message == GM_CHANGED && child == &m_AngleStep)
        g_fAngleStep = m_AngleStep.GetValue() * kDegreesToRadians;
    return 1;
}
