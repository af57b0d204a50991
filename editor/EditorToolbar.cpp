// The toolbar, the play-test button and the editor windows' layout.
#include "editor/EditorToolbar.h"

#include "editor/CursorWnd.h"
#include "editor/EditorHandOver.h"
#include "editor/EditorLevel.h"
#include "editor/EditorObjects.h"
#include "editor/EditorUndo.h"
#include "editor/LevelDataWnd.h"
#include "editor/LevelEditor.h"
#include "editor/LevelWriter.h"
#include "editor/MessageBox.h"
#include "editor/ObjectDataWnd.h"
#include "foundation/Log.h"
#include "graphics/DXBase.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"

#include <cmath>

// Builds the editor's windows, places them as frames are drawn and turns clicks on their buttons
// into editor actions. A toolbar click reaches OnMessage as the address of the button, which is
// matched to an index; kButtons then tells whether that index selects a tool or runs a command.
// The play-test button switches g_nEditorState through SetEditorState, which in turn calls
// ShowEditorWindows to hide or show the panels. CreateEditorWindows gives the windows their first
// rectangles, and LayoutEditorWindows later replaces them with ones slid by the fade level.
CEditorToolbar g_EditorToolbar;
CPlayTestButton g_PlayTestButton;

namespace {

constexpr uint32_t kPanelStyle = 0x901;
constexpr uint32_t kPushStyle = 0x10002;
constexpr uint32_t kToolStyle = 0x40002;
constexpr uint32_t kPlayTestStyle = 0x10000;

struct ToolbarButton {
    const char* szText;
    int nTool;  // -1: not a tool
};

// The order is fixed by other code: kToolbarModify to kToolbarSpring must frame exactly the
// entries that have a tool, and OnMessage answers 0, 1, 15 and 16 by number. Moving an entry means
// changing those too.
const ToolbarButton kButtons[kToolbarButtons] = {
    {"Load", -1},        {"Save", -1},          {"Modify", kModeModify}, {"Ball", kModeBall},
    {"Line", kModeLine}, {"LineEx", kModeLineEx}, {"Arc", kModeArc},   {"ArcEx", kModeArcEx},
    {"Circle", kModeCircle}, {"Hole", kModeHole}, {"Finish", kModeFinish}, {"Magnet", kModeMagnet},
    {"Spring", kModeMushroom}, {"Undo", -1},    {"Redo", -1},          {"Help", -1},
    {"Exit", -1},
};

// The buttons after which a 10-pixel gap with a separator follows.
bool GapAfter(int index)
{
    return index == 1 || index == kToolbarSpring || index == kToolbarRedo;
}

int ScreenWidth()
{
    return static_cast<int>(g_dwScreenWidth);
}

int ScreenHeight()
{
    return static_cast<int>(g_dwScreenHeight);
}

void PlaceWindow(CWindow& window, const GuiRect& rect)
{
    // SlideRect starts from the resting rectangle each time, so the offset of one frame never adds
    // to that of the frame before.
    const GuiRect slid = SlideRect(rect, Editor_GetFadeLevel(), ScreenWidth(), ScreenHeight());
    window.SetRect(slid.x1, slid.y1, slid.x2, slid.y2);
}

}  // namespace

// ---- CEditorToolbar

int CEditorToolbar::ToolOfButton(int index)
{
    if (index < 0 || index >= kToolbarButtons)
        return -1;
    return kButtons[index].nTool;
}

void CEditorToolbar::OnCreate()
{
    const int32_t width = m_rcClient.x2 - m_rcClient.x1;
    int32_t y = 0;
    for (int i = 0; i < kToolbarButtons; ++i) {
        const uint32_t style = kButtons[i].nTool >= 0 ? kToolStyle : kPushStyle;
        m_Buttons[i].Create(0, y, width, y + 20, this, style);
        m_Buttons[i].SetText(kButtons[i].szText);
        // y is the top of the next button: 20 pixels on, or 30 where a gap follows. Load lies at
        // 0, Save at 20 and, after the gap, Modify at 50.
        y += GapAfter(i) ? 30 : 20;
    }
    // The tool buttons form one chain with open ends, so that checking one can uncheck the others;
    // the command buttons stay outside it.
    for (int i = kToolbarModify; i <= kToolbarSpring; ++i) {
        m_Buttons[i].m_pGroupPrev = i > kToolbarModify ? &m_Buttons[i - 1] : nullptr;
        m_Buttons[i].m_pGroupNext = i < kToolbarSpring ? &m_Buttons[i + 1] : nullptr;
    }
    CheckModify();
}

void CEditorToolbar::CheckModify()
{
    // editorMode is not written here; HandleKeys sets it itself next to its call.
    m_Buttons[kToolbarModify].SetChecked(1);
}

void CEditorToolbar::Paint()
{
    CWindow::Paint();
    for (int i = 0; i < kToolbarButtons; ++i) {
        if (!GapAfter(i))
            continue;
        const int32_t top = m_Buttons[i].m_rcScreen.y1;
        // A button is 20 pixels high and the gap ends at 30, so a strip from 23 to 27 keeps 3
        // pixels to the button on either side. Screen coordinates make it slide along with the
        // toolbar.
        const GuiRect strip = {m_rcScreen.x1 + 5, top + 23, m_rcScreen.x2 - 5, top + 27};
        DrawPanel(strip, g_texClientEdgeIn, 2.0f, 0xFF000000, nullptr, 5.0f);
    }
}

int CEditorToolbar::OnMessage(uint32_t message, uint32_t p1, uint32_t /*p2*/)
{
    if (message == GM_DIALOGOK)
        return 1;  // the Load list reports to the Level data window
    if (message != GM_CHILDCLICKED)
        return 0;
    int index = -1;
    // p1 holds the address of the clicked child. A child that is none of these buttons leaves
    // index at -1, and its message is answered without effect.
    for (int i = 0; i < kToolbarButtons; ++i)
        if (GuiParam(&m_Buttons[i]) == p1)
            index = i;
    if (index < 0)
        return 1;
    const int tool = kButtons[index].nTool;
    if (tool >= 0) {
        // An object half made with the old tool is dropped before the mode changes; otherwise
        // UpdateCreating would go on feeding clicks to it under the new tool.
        CancelCreation();
        DeselectAll();
        editorMode = tool;
        return 1;
    }
    switch (index) {
    case 0:
        g_LevelDataWnd.OpenLevelList();
        break;
    case 1:
        if (!SaveEditorLevel(g_szEditorLevel))
            LogPrintf("Editor: '%s' could not be saved\n", g_szEditorLevel);
        break;
    case kToolbarUndo:
        (void)Undo();  // nothing to undo changes nothing
        break;
    case kToolbarRedo:
        (void)Redo();
        break;
    case 15:
        g_MessageBox.Show("Help", "Text! ezam a text haver...na jovan...", 2);
        break;
    case 16:
        Editor_RequestMenuState();
        break;
    default:
        break;
    }
    return 1;
}

// ---- CPlayTestButton

void CPlayTestButton::OnCreate()
{
    CButton::OnCreate();
    UpdateText();
}

void CPlayTestButton::UpdateText()
{
    SetText(g_nEditorState == kEditorStateEdit ? "Play >>" : "<< Editor ");
}

int CPlayTestButton::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    if (CButton::OnMessage(message, p1, p2))
        return 1;
    if (message != GM_CLICKED)
        return 0;
    if (g_nEditorState == kEditorStateEdit) {
        // A half-made object is no level object yet: the run would meet a
        // wall of length 0 or a ball without a radius.
        if (g_pCreating)
            return 1;
        SetEditorState(kEditorStatePlayTest);
    } else {
        SetEditorState(kEditorStateEdit);
    }
    UpdateText();
    return 1;
}

// ---- The set of windows

void ShowEditorWindows(int bEditing)
{
    const uint32_t visible = bEditing ? 1 : 0;
    g_EditorToolbar.m_bVisible = visible;
    g_CursorWnd.m_bVisible = visible;
    g_LevelDataWnd.m_bVisible = visible;
    g_ObjectDataWnd.m_bVisible = visible;
    // This button stays in both states because it is also what leads from the play-test back to
    // the editor.
    g_PlayTestButton.m_bVisible = 1;
}

void CreateEditorWindows()
{
    const int32_t w = ScreenWidth();
    const int32_t h = ScreenHeight();
    // Create replaces a window that still exists, so a second editor start
    // makes no second toolbar.
    g_EditorToolbar.Create(5, 5, 95, 400, nullptr, kPanelStyle);
    g_EditorToolbar.SetText("Toolbar");
    g_CursorWnd.Create(w - 155, 35, w - 5, 140, nullptr, kPanelStyle);
    g_CursorWnd.SetText("Cursor");
    g_LevelDataWnd.Create(w - 155, 150, w - 5, 280, nullptr, kPanelStyle);
    g_LevelDataWnd.SetText("Level data");
    g_ObjectDataWnd.Create(w - 155, 290, w - 5, 430, nullptr, kPanelStyle);
    g_ObjectDataWnd.SetText("Object data");
    // The window object is global and outlives an editor session, so an object remembered from the
    // last one is dropped here.
    g_ObjectDataWnd.ForgetObject();
    g_PlayTestButton.Create(5, h - 45, 95, h - 5, nullptr, kPlayTestStyle);
    ShowEditorWindows(g_nEditorState == kEditorStateEdit);
}

void DestroyEditorWindows()
{
    // The message box is in the list although CreateEditorWindows does not make it: Help opens it
    // on demand, and it may still be up when the editor closes.
    CWindow* const windows[] = {&g_PlayTestButton, &g_ObjectDataWnd, &g_LevelDataWnd, &g_CursorWnd,
                                &g_EditorToolbar, &g_MessageBox};
    for (CWindow* window : windows)
        if (window->m_bCreated)
            window->Destroy();
}

void LayoutEditorWindows()
{
    // The size is read anew on each call, so the right-hand column and the play-test button keep
    // their distance from the screen edges when the resolution changes.
    const int32_t w = ScreenWidth();
    const int32_t h = ScreenHeight();
    if (desktopWnd)
        desktopWnd->SetRect(0, 0, w, h);
    if (g_EditorToolbar.m_bCreated)
        PlaceWindow(g_EditorToolbar, {5, 5, 95, 400});
    if (g_CursorWnd.m_bCreated)
        PlaceWindow(g_CursorWnd, {w - 155, 35, w - 5, 140});
    if (g_LevelDataWnd.m_bCreated)
        PlaceWindow(g_LevelDataWnd, {w - 155, 150, w - 5, 320});
    if (g_ObjectDataWnd.m_bCreated)
        PlaceWindow(g_ObjectDataWnd, {w - 155, 330, w - 5, 470});  // then fitted to its panel
    if (g_PlayTestButton.m_bCreated)
        PlaceWindow(g_PlayTestButton, {5, h - 45, 95, h - 5});
}

GuiRect SlideRect(const GuiRect& rect, float fadeLevel, int screenWidth, int screenHeight)
{
    const int32_t cx = (rect.x1 + rect.x2) / 2;
    const int32_t cy = (rect.y1 + rect.y2) / 2;
    float dx = static_cast<float>(cx) - static_cast<float>(screenWidth) * 0.5f;
    float dy = static_cast<float>(cy) - static_cast<float>(screenHeight) * 0.5f;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0f)
        return rect;  // centred on the screen: no direction to slide in
    dx /= length;
    dy /= length;
    // The distance grows with the square of what the fade level lacks to 1: a level of 1 gives 0
    // pixels, 0.5 gives 25 and 0 gives 100.
    const float k = (1.0f - fadeLevel) * (1.0f - fadeLevel) * 100.0f;
    // Both corners get the same whole-pixel offset, so the size is kept. On an 800 x 600 screen at
    // fade level 0, {5, 5, 95, 400} has its centre at (50, 202), moves by (-96, -26) and becomes
    // {-91, -21, -1, 374}.
    const auto mx = static_cast<int32_t>(dx * k);
    const auto my = static_cast<int32_t>(dy * k);
    return {rect.x1 + mx, rect.y1 + my, rect.x2 + mx, rect.y2 + my};
}
