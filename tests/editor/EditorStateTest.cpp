// The editor state on the recording device with scripted mouse and keys: a
// whole editing session (every kind created by mouse, a move, a scale, a
// delete, undo to the start and redo to the end, save, load, a play-test and
// back) checked against the world lists and the file on disk, a level loaded
// and textures picked through the file dialogs by mouse, and the rules of the
// editing step that a session alone would not show.
#include "EditorStateSupport.h"
#include "EditorTestSupport.h"

#include "app/StateMachine.h"
#include "app/screens/Menu.h"

#include "editor/CursorWnd.h"
#include "editor/EditorCamera.h"
#include "editor/EditorLevel.h"
#include "editor/EditorObjects.h"
#include "editor/EditorSnap.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorUndo.h"
#include "editor/LevelDataWnd.h"
#include "editor/LevelEditor.h"
#include "editor/LevelWriter.h"
#include "editor/MessageBox.h"
#include "editor/ObjectDataWnd.h"
#include "graphics/resources/Texture.h"
#include "gui/FileList.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "platform/input/DikCodes.h"
#include "platform/input/PlatformInput.h"
#include "scene/Mesh.h"
#include "scene/WorldResources.h"
#include "tests/graphics/resources/PictureFiles.h"
#include "world/FieldObjects.h"
#include "world/Level.h"
#include "world/Wall.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kStartLevel = "ball 2 0 0.3\nfinish 3 -2 0.5 1\n";

// The objects' level fields, list by list, without the editing flags and
// handles (which follow the selection).
std::string DescribeObjects()
{
    std::ostringstream out;
    for (const CLevelObject* obj : Test_WorldObjects()) {
        out << obj->GetType() << ":";
        for (const ObjectField& field : Test_ObjectFields(obj)) {
            const std::string& n = field.name;
            // The ball's turn is run state, set anew by every reset of the run;
            // a mesh part is built for drawing and kept until the object goes.
            if (n[0] == 'b' || n[0] == 'h' || n == "pActiveHandle" || n == "dwOutlineColor" || n == "mRot" ||
                n == "pMesh")
                continue;
            char szValue[64];
            std::snprintf(szValue, sizeof szValue, "%a", field.value);
            out << " " << n << "=" << szValue;
        }
        out << "\n";
    }
    return out.str();
}

int CountKind(int kind)
{
    int count = 0;
    for (const CLevelObject* obj : g_EditorObjects)
        if (obj->GetType() == kind && !obj->bBorder)
            ++count;
    return count;
}

CLevelObject* LastOfKind(int kind)
{
    CLevelObject* last = nullptr;
    for (CLevelObject* obj : g_EditorObjects)
        if (obj->GetType() == kind)
            last = obj;
    return last;
}

struct CreateCase {
    int nButton;  // toolbar index
    int nKind;
    std::vector<Vec3> clicks;  // table points, clicked in turn until the object is complete
};

class EditorSession : public EditorStateTest {
protected:
    // Clicks a tool, then the points until the object is made.
    void Create(const CreateCase& c)
    {
        ClickWindow(g_EditorToolbar.m_Buttons[c.nButton]);
        ASSERT_EQ(editorMode, CEditorToolbar::ToolOfButton(c.nButton));
        const int before = CountKind(c.nKind);
        for (const Vec3& point : c.clicks) {
            ClickTable(point.x, point.y);
            if (!g_pCreating)
                break;
        }
        EXPECT_EQ(g_pCreating, nullptr) << "kind " << c.nKind << " is still being made";
        EXPECT_EQ(captureMode, kCaptureNone);
        EXPECT_EQ(CountKind(c.nKind), before + 1) << "kind " << c.nKind;
    }
    void Park()
    {
        MoveTo(400, 595);  // off the table, over no object and no window
    }
    // The middle of a visible row of an open list.
    void RowPoint(const CFileList& list, int index, int* pX, int* pY) const
    {
        const CListBody& body = list.m_Body;
        *pX = (body.m_rcScreen.x1 + body.m_rcScreen.x2) / 2;
        *pY = body.RowsTop() + index * body.m_nRowHeight + body.m_nRowHeight / 2;
    }
    void ClickRow(const CFileList& list, int index)
    {
        int x = 0, y = 0;
        RowPoint(list, index, &x, &y);
        ClickAt(x, y);
    }
    // Two presses on a row a frame apart.
    void DoubleClickRow(const CFileList& list, int index)
    {
        ClickRow(list, index);
        Click();
    }
    static std::vector<std::string> Rows(const CFileList& list)
    {
        std::vector<std::string> out;
        for (const FileListEntry& e : list.m_aEntries)
            out.push_back(e.bFolder ? "[" + std::string(e.szName) + "]" : e.szName);
        return out;
    }
};

}  // namespace

TEST_F(EditorSession, ScriptedEditingRun)
{
    WriteLevel(kStartLevel);
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    Park();
    const std::string start = DescribeObjects();
    ASSERT_EQ(CountKind(kObjectBall), 1);
    ASSERT_EQ(undo, 0);

    const CreateCase cases[] = {
        {3, kObjectBall, {{-4, 4, 0}, {-3.5f, 4, 0}}},
        {4, kObjectLine, {{-4, -4, 0}, {-2, -4, 0}}},
        {5, kObjectLineEx, {{-4, -3, 0}, {-2, -3, 0}, {-2, -2.5f, 0}}},
        {6, kObjectArc, {{0, -3.5f, 0}, {1, -3.5f, 0}, {0, -2.5f, 0}, {-1, -3.5f, 0}}},
        {7, kObjectArcEx, {{3, -3, 0}, {4, -3, 0}, {3, -2, 0}, {2, -3, 0}, {2.5f, -3, 0}}},
        {8, kObjectCircle, {{-1, 1, 0}, {-0.5f, 1, 0}}},
        {9, kObjectHole, {{1, 1, 0}, {1.5f, 1, 0}}},
        {10, kObjectFinish, {{3, 3, 0}, {3.75f, 3, 0}}},
        {11, kObjectMagnet, {{-3, 0, 0}, {-3, 1, 0}}},
        {12, kObjectMushroom, {{0, 3, 0}, {0.5f, 3, 0}}},
    };
    for (const CreateCase& c : cases)
        ASSERT_NO_FATAL_FAILURE(Create(c));
    const int created = static_cast<int>(sizeof cases / sizeof cases[0]);
    EXPECT_EQ(undo, created);
    auto* circle = static_cast<CWallCircle*>(LastOfKind(kObjectCircle));
    ASSERT_NE(circle, nullptr);
    EXPECT_FLOAT_EQ(circle->vCenter.x, -1.0f);
    EXPECT_FLOAT_EQ(circle->vCenter.y, 1.0f);
    EXPECT_FLOAT_EQ(circle->R, 0.5f);

    // Modify: a click on the circle's edge selects it alone.
    TapKey(DIK_SPACE);
    ASSERT_EQ(editorMode, kModeModify);
    EXPECT_EQ(g_EditorToolbar.m_Buttons[kToolbarModify].m_bChecked, 1u);
    ClickTable(-1.0f, 1.5f);
    ASSERT_EQ(circle->bSelected, 1);
    EXPECT_EQ(Editor_CountSelected(), 1);
    EXPECT_EQ(g_pCurrentObject, circle);

    // Shift-drag moves the selection with the mouse.
    MoveToTable(-1.0f, 1.5f);
    SetKey(DIK_LSHIFT, true);
    SetLeft(true);
    Frame();
    EXPECT_EQ(captureMode, kCaptureMove);
    SetKey(DIK_LSHIFT, false);
    MoveToTable(0.0f, 1.5f);
    MoveToTable(0.0f, 1.5f);
    SetLeft(false);
    Frame();
    EXPECT_EQ(captureMode, kCaptureNone);
    EXPECT_NEAR(circle->vCenter.x, 0.0f, 0.03f);
    EXPECT_NEAR(circle->vCenter.y, 1.0f, 0.03f);
    EXPECT_EQ(undo, created + 1);

    // Alt-drag scales about the pressed point: 0.4 units up is a factor 1.1.
    MoveToTable(circle->vCenter.x, circle->vCenter.y);
    const Vec3 pivot = g_vSnapCursor;
    SetKey(DIK_LMENU, true);
    SetLeft(true);
    Frame();
    EXPECT_EQ(captureMode, kCaptureScale);
    SetKey(DIK_LMENU, false);
    MoveToTable(pivot.x, pivot.y + 0.4f);
    Frame();
    SetLeft(false);
    Frame();
    EXPECT_EQ(captureMode, kCaptureNone);
    EXPECT_NEAR(circle->R, 0.55f, 0.01f);
    EXPECT_EQ(undo, created + 2);

    // A click on the magnet's ring selects it; Delete takes it out of the level.
    auto* magnet = static_cast<CMagnet*>(LastOfKind(kObjectMagnet));
    ASSERT_NE(magnet, nullptr);
    ClickTable(magnet->vPos.x + std::fabs(magnet->strength), magnet->vPos.y);
    ASSERT_EQ(magnet->bSelected, 1);
    EXPECT_EQ(circle->bSelected, 0);
    TapKey(DIK_DELETE);
    EXPECT_EQ(CountKind(kObjectMagnet), 0);
    EXPECT_EQ(g_Magnets.GetCount(), 0u);
    const int steps = created + 3;
    EXPECT_EQ(undo, steps);

    Park();
    const std::string end = DescribeObjects();
    // Undo to the start: every step back, the level as it was loaded.
    for (int i = 0; i < steps; ++i)
        TapKey(DIK_U);
    EXPECT_EQ(undo, 0);
    Park();
    EXPECT_EQ(DescribeObjects(), start);
    // Redo to the end: fresh clones of every snapshot, the level as it was left.
    for (int i = 0; i < steps; ++i)
        TapKey(DIK_R);
    EXPECT_EQ(undo, steps);
    Park();
    EXPECT_EQ(DescribeObjects(), end);
    EXPECT_EQ(CountKind(kObjectMagnet), 0);

    // F2 saves the file; F3 reads it again and the objects are the same.
    TapKey(DIK_F2);
    const std::string file = ReadLevel();
    for (const char* szLine : {"\nball ", "\nline ", "\nlineex ", "\narc ", "\narcex ", "\ncircle ", "\nhole ",
                               "\nfinish ", "\nmushroom "})
        EXPECT_NE(file.find(szLine), std::string::npos) << szLine;
    EXPECT_EQ(file.find("\nmagnet "), std::string::npos);
    EXPECT_NE(file.find("\r\n"), std::string::npos);
    TapKey(DIK_F3);
    EXPECT_EQ(undo, 1);
    Park();
    const std::string reloaded = DescribeObjects();
    EXPECT_EQ(CountKind(kObjectBall), 2);
    EXPECT_EQ(CountKind(kObjectFinish), 2);
    EXPECT_EQ(CountKind(kObjectCircle), 1);
    TapKey(DIK_U);  // one undo brings back the objects before the reload
    EXPECT_EQ(undo, 0);
    TapKey(DIK_R);
    Park();
    EXPECT_EQ(DescribeObjects(), reloaded);

    // Play-test: every mesh built, the run going; back: meshes gone, balls home.
    auto* ball = static_cast<CBall*>(LastOfKind(kObjectBall));
    ASSERT_NE(ball, nullptr);
    const Vec3 home = ball->vStart;
    ClickWindow(g_PlayTestButton);
    ASSERT_EQ(g_nEditorState, kEditorStatePlayTest);
    EXPECT_STREQ(g_PlayTestButton.m_szText, "<< Editor ");
    EXPECT_EQ(g_EditorToolbar.m_bVisible, 0u);
    EXPECT_EQ(g_PlayTestButton.m_bVisible, 1u);
    // One mesh for each wall and each spring's ring, the table frame, the ground.
    ASSERT_EQ(g_Mushrooms.GetCount(), 1u);
    EXPECT_EQ(g_WallMeshes.GetCount(), g_Walls.GetCount() + g_Mushrooms.GetCount());
    EXPECT_TRUE(g_GroundMesh.bBuilt);
    EXPECT_TRUE(g_TableRimMesh.bBuilt);
    ASSERT_EQ(g_Holes.GetCount(), 1u);
    ASSERT_NE(g_Holes[0]->pMesh, nullptr);
    for (int i = 0; i < 20; ++i)
        Frame();
    ClickWindow(g_PlayTestButton);
    ASSERT_EQ(g_nEditorState, kEditorStateEdit);
    EXPECT_STREQ(g_PlayTestButton.m_szText, "Play >>");
    EXPECT_EQ(g_EditorToolbar.m_bVisible, 1u);
    EXPECT_EQ(g_WallMeshes.GetCount(), 0u);
    EXPECT_FALSE(g_GroundMesh.bBuilt);
    EXPECT_FLOAT_EQ(ball->vPos.x, home.x);
    EXPECT_FLOAT_EQ(ball->vPos.y, home.y);
    Park();
    EXPECT_EQ(DescribeObjects(), reloaded);

    // The toolbar's Save writes the level as it now is.
    ASSERT_EQ(std::remove(("Levels/Edited Levels/editor.lev")), 0);
    ClickWindow(g_EditorToolbar.m_Buttons[1]);
    LevelAssetNames names;
    LevelWriter_NamesFromWorld(&names);
    EXPECT_EQ(ReadLevel(), FormatEditorLevel(names));
}

// A right release that ends the camera drag keeps the capture of a left drag
// still under way, and either drag ends once its button is seen up, wherever
// its release went.
TEST_F(EditorSession, CameraDragEndLeavesNoLeftDragRunning)
{
    WriteLevel("circle 0 0 1\n");
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    ClickTable(0.0f, 1.0f);
    ASSERT_EQ(Editor_CountSelected(), 1);
    MoveToTable(0.0f, 1.0f);
    SetKey(DIK_LSHIFT, true);
    SetLeft(true);
    Frame();
    SetKey(DIK_LSHIFT, false);
    ASSERT_EQ(captureMode, kCaptureMove);
    SetRight(true);
    Frame();
    ASSERT_EQ(g_nCameraDrag, kCameraDragPan);
    SetRight(false);
    Frame();
    EXPECT_EQ(g_nCameraDrag, kCameraDragNone);
    EXPECT_EQ(captureMode, kCaptureMove);
    EXPECT_EQ(GetCaptureWnd(), desktopWnd) << "the left drag lost its capture";
    // The left release lands on the toolbar (the capture was taken away for
    // the test): the drag still ends.
    ReleaseCaptureWnd();
    MoveTo(50, 100);
    SetLeft(false);
    Frame();
    EXPECT_EQ(captureMode, kCaptureNone);
    EXPECT_EQ(GetCaptureWnd(), nullptr);
}

// The editor keys act only when no window has the key focus and no modal box
// is open; the message box closes by its buttons, by Enter and, without
// buttons, by a press on it.
TEST_F(EditorSession, KeysWaitForFocusAndModalBoxes)
{
    WriteLevel(kStartLevel);
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    const int before = g_bShowInfo;
    ClickWindow(g_EditorToolbar.m_Buttons[15]);  // Help
    ASSERT_EQ(modalWnd, &g_MessageBox);
    EXPECT_TRUE(g_MessageBox.m_Ok.m_bCreated && g_MessageBox.m_Cancel.m_bCreated);
    TapKey(DIK_I);
    TapKey(DIK_S);
    EXPECT_EQ(g_bShowInfo, before);
    EXPECT_EQ(snap, 1);
    ClickWindow(g_MessageBox.m_Cancel);
    EXPECT_EQ(modalWnd, nullptr);
    EXPECT_FALSE(g_MessageBox.m_bCreated);
    TapKey(DIK_S);
    EXPECT_EQ(snap, 0);

    for (int buttons : {0, 3, -1}) {
        g_MessageBox.Show("Note", "No buttons", buttons);
        ASSERT_EQ(modalWnd, &g_MessageBox) << buttons;
        EXPECT_FALSE(g_MessageBox.m_Ok.m_bCreated);
        ClickWindow(g_MessageBox);
        EXPECT_FALSE(g_MessageBox.m_bCreated) << buttons;
        EXPECT_EQ(modalWnd, nullptr);
    }
    g_MessageBox.Show("Note", "Enter closes", 1);
    PressVirtualKey(13);
    EXPECT_FALSE(g_MessageBox.m_bCreated);

    // A focused edit box takes the keys: S types into it, snap stays.
    ClickWindow(g_CursorWnd.m_GridStep);
    ASSERT_EQ(keyFocusWnd, &g_CursorWnd.m_GridStep);
    TapKey(DIK_S);
    EXPECT_EQ(snap, 0);
}

// A lost focus stops the input devices: the frames until it comes back
// repeat neither a key's nor a press's editing step.
TEST_F(EditorSession, FocusLossRepeatsNoStep)
{
    WriteLevel(kStartLevel);
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    ClickWindow(g_EditorToolbar.m_Buttons[3]);  // Ball
    ClickTable(-2.0f, 2.0f);
    ClickTable(-1.5f, 2.0f);
    ClickTable(2.0f, 2.0f);
    ClickTable(2.5f, 2.0f);
    ASSERT_EQ(undo, 2);
    SetKey(DIK_U, true);
    Frame();
    ASSERT_EQ(undo, 1);
    g_Input.Activate(0);  // the window lost the focus with U held
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(undo, 1);
    SetKey(DIK_U, false);
    g_Input.Activate(1);
    Frame();
    TapKey(DIK_R);
    ASSERT_EQ(undo, 2);

    // A press on the Undo button, then the focus goes: one undo only.
    const GuiRect& button = g_EditorToolbar.m_Buttons[kToolbarUndo].m_rcScreen;
    MoveTo((button.x1 + button.x2) / 2, (button.y1 + button.y2) / 2);
    SetLeft(true);
    Frame();
    ASSERT_EQ(undo, 1);
    g_Input.Activate(0);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(undo, 1);
    SetLeft(false);
    g_Input.Activate(1);
}

// A second start builds no second window, starts from a clean module state,
// and the end takes every editor window away, the play-test button too. A
// level without a background starts, play-tests and ends.
TEST_F(EditorSession, StartAndEndLeaveNothingBehind)
{
    WriteLevel(kStartLevel);
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    EXPECT_EQ(g_pBackground, nullptr);  // the pack with the pictures is not mounted
    ClickWindow(g_PlayTestButton);
    ASSERT_EQ(g_nEditorState, kEditorStatePlayTest);
    ClickWindow(g_PlayTestButton);
    ASSERT_EQ(g_nEditorState, kEditorStateEdit);
    // Leave a capture, a camera drag and a current object behind.
    ClickWindow(g_EditorToolbar.m_Buttons[8]);  // Circle
    ClickTable(1.0f, 1.0f);
    ASSERT_NE(g_pCreating, nullptr);
    SetRight(true);
    Frame();
    ASSERT_EQ(g_nCameraDrag, kCameraDragPan);
    // While an object is half made there is no play-test.
    ClickWindow(g_PlayTestButton);
    EXPECT_EQ(g_nEditorState, kEditorStateEdit);
    EXPECT_STREQ(g_PlayTestButton.m_szText, "Play >>");
    LeaveEditor();
    SetRight(false);
    Frame();
    EXPECT_FALSE(g_PlayTestButton.m_bCreated);
    EXPECT_FALSE(g_EditorToolbar.m_bCreated);
    EXPECT_EQ(desktopWnd->m_Children.GetCount(), 0u);
    EXPECT_EQ(g_pBackground, nullptr);

    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    EXPECT_EQ(captureMode, kCaptureNone);
    EXPECT_EQ(g_nCameraDrag, kCameraDragNone);
    EXPECT_EQ(g_pCreating, nullptr);
    EXPECT_EQ(g_pCurrentObject, nullptr);
    EXPECT_EQ(editorMode, kModeModify);
    EXPECT_EQ(g_ObjectDataWnd.GetPanel(), nullptr);
    g_LevelEditor.Init();  // a second start over a running one
    Frame();
    int toolbars = 0;
    for (CWindow* child : desktopWnd->m_Children)
        if (child == &g_EditorToolbar)
            ++toolbars;
    EXPECT_EQ(toolbars, 1);
    EXPECT_EQ(desktopWnd->m_Children.GetCount(), 5u);
}

// The info text names the windows in 64 bits.
TEST_F(EditorSession, InfoTextPrintsWholeWindowIdentities)
{
    WriteLevel(kStartLevel);
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    MoveTo(50, 30);
    ASSERT_NE(hoverWnd, nullptr);
    char szExpected[64];
    std::snprintf(szExpected, sizeof szExpected, "hoverWnd = 0x%016" PRIxPTR "\n", reinterpret_cast<uintptr_t>(hoverWnd));
    const std::string info = Editor_InfoText();
    EXPECT_NE(info.find(szExpected), std::string::npos) << info;
    EXPECT_NE(info.find("captureWnd = 0x0000000000000000\n"), std::string::npos) << info;
}

// The panel follows the current object; a panel destroyed while one of its
// boxes is hovered and has the key focus leaves no pointer to it behind. A
// typed value goes into the object with an undo step per changed keystroke.
TEST_F(EditorSession, PanelDestroyedWhileHoveredOrFocused)
{
    WriteLevel("circle 0 0 1\nwind 3 3 0 1\ncircle -3 -3 0.5\n");
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    ClickTable(0.0f, 1.0f);
    CPropertyPanel* panel = g_ObjectDataWnd.GetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(g_ObjectDataWnd.m_szText, "< Circle >");
    CEditBox* radius = panel->GetBox(1, 0);
    ASSERT_NE(radius, nullptr);
    ClickWindow(*radius);
    ASSERT_EQ(keyFocusWnd, radius);
    const int steps = undo;
    PressVirtualKey(35);  // End
    PressVirtualKey(8);   // Backspace: "1.000" -> "1.00", the same value
    TypeText("x");        // refused
    EXPECT_EQ(undo, steps + 1);
    for (int i = 0; i < 4; ++i)
        PressVirtualKey(8);
    TypeText("20");
    auto* circle = static_cast<CWallCircle*>(g_pCurrentObject);
    ASSERT_NE(circle, nullptr);
    EXPECT_FLOAT_EQ(circle->R, 10.0f);
    EXPECT_TRUE(radius->IsClamped());
    EXPECT_EQ(undo, steps + 7);
    PressVirtualKey(13);
    EXPECT_STREQ(radius->m_szText, "10.000");
    EXPECT_EQ(keyFocusWnd, nullptr);

    // Hovered and focused, then the selection goes: the panel with it.
    ClickWindow(*radius);
    ASSERT_EQ(keyFocusWnd, radius);
    ASSERT_EQ(hoverWnd, radius);
    MoveToTable(4.0f, -4.0f);  // over no object
    ClickTable(4.0f, -4.0f);
    EXPECT_EQ(g_ObjectDataWnd.GetPanel(), nullptr);
    EXPECT_EQ(keyFocusWnd, nullptr);
    EXPECT_NE(hoverWnd, radius);
    EXPECT_STREQ(g_ObjectDataWnd.m_szText, "Object Data");
    // A wind has no panel; nor has a selection of two.
    ClickTable(3.0f, 3.0f);
    EXPECT_EQ(g_ObjectDataWnd.GetPanel(), nullptr);

    // Hovered only, with the mouse still on the box when C deselects: the
    // window manager forgets the box, and the next moves tell it nothing.
    ClickTable(-3.0f, -2.5f);
    panel = g_ObjectDataWnd.GetPanel();
    ASSERT_NE(panel, nullptr);
    radius = panel->GetBox(1, 0);
    MoveTo((radius->m_rcScreen.x1 + radius->m_rcScreen.x2) / 2, (radius->m_rcScreen.y1 + radius->m_rcScreen.y2) / 2);
    ASSERT_EQ(hoverWnd, radius);
    ASSERT_EQ(keyFocusWnd, nullptr);
    TapKey(DIK_C);
    EXPECT_EQ(g_ObjectDataWnd.GetPanel(), nullptr);
    const CWindow* gone = radius;
    EXPECT_NE(hoverWnd, gone);
    EXPECT_NE(captureWnd, gone);
    EXPECT_NE(g_pLastClickWnd, gone);
    MoveTo(400, 300);
    MoveTo(700, 500);

    // Focused and last clicked, then the toolbar's Undo replaces the objects:
    // a new panel, and nothing points at the old box.
    ClickTable(-3.0f, -2.5f);
    panel = g_ObjectDataWnd.GetPanel();
    ASSERT_NE(panel, nullptr);
    radius = panel->GetBox(1, 0);
    ClickWindow(*radius);
    ASSERT_EQ(keyFocusWnd, radius);
    ASSERT_EQ(g_pLastClickWnd, radius);
    gone = radius;
    ClickWindow(g_EditorToolbar.m_Buttons[kToolbarUndo]);
    Frame();
    EXPECT_NE(keyFocusWnd, gone);
    EXPECT_NE(hoverWnd, gone);
    EXPECT_NE(captureWnd, gone);
    EXPECT_NE(g_pLastClickWnd, gone);
    TypeText("5");  // goes to no freed box
    MoveTo(400, 300);
}

// What a confirmed choice of the Level data window does: a level path that
// g_szEditorLevel cannot hold, or one that does not exist, changes nothing,
// nor does a texture or background path longer than the names can hold;
// a file that is no picture leaves the level without a background; a
// material names the texture the next save writes.
TEST_F(EditorSession, LevelDataChoicesRefuseWhatDoesNotFit)
{
    WriteLevel(kStartLevel);
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    const std::string objects = DescribeObjects();
    const int steps = static_cast<int>(g_UndoHistory.GetCount());
    const std::string longPath = "Levels/Edited Levels/" + std::string(50, 'x') + ".lev";
    {
        std::ofstream(longPath, std::ios::binary) << "ball 1 1 0.3\n";
    }
    ASSERT_GT(longPath.size(), 63u);
    EXPECT_EQ(g_LevelDataWnd.ApplyLevel(longPath.c_str()), 0);
    EXPECT_EQ(g_LevelDataWnd.ApplyLevel("Levels/Edited Levels/missing.lev"), 0);
    EXPECT_STREQ(g_szEditorLevel, "Levels/Edited Levels/editor.lev");
    EXPECT_EQ(static_cast<int>(g_UndoHistory.GetCount()), steps);
    EXPECT_EQ(DescribeObjects(), objects);

    {
        std::ofstream("Levels/Edited Levels/other.lev", std::ios::binary) << "ball 1 1 0.3\n";
        std::ofstream("notapicture.tga", std::ios::binary) << "plain text\n";
    }
    EXPECT_EQ(g_LevelDataWnd.ApplyLevel("Levels/Edited Levels/other.lev"), 1);
    EXPECT_STREQ(g_szEditorLevel, "Levels/Edited Levels/other.lev");
    EXPECT_EQ(undo, 1);
    TapKey(DIK_U);  // the level loaded before comes back with its file
    EXPECT_STREQ(g_szEditorLevel, "Levels/Edited Levels/editor.lev");
    EXPECT_EQ(DescribeObjects(), objects);

    EXPECT_EQ(g_LevelDataWnd.ApplyBackground("notapicture.tga"), 0);
    EXPECT_EQ(g_pBackground, nullptr);
    (void)g_LevelDataWnd.ApplyMaterial("Textures/Materials/wood.tga");
    LevelAssetNames names;
    LevelWriter_NamesFromWorld(&names);
    EXPECT_EQ(names.material, "wood.tga");
    EXPECT_EQ(names.background, "");
    EXPECT_STREQ(g_LevelDataWnd.m_Material.m_szText, "<default>");

    // A picked path of 64 characters is refused by every picker; 63 still fit.
    const std::string tooLong = "Textures/" + std::string(51, 'p') + ".tga";
    ASSERT_EQ(tooLong.size(), 64u);
    const Texture* ground = pGround;
    const Texture* ball = g_pBallTexture;
    const std::string ballName = g_szBallTexture;
    EXPECT_EQ(g_LevelDataWnd.ApplyMaterial(tooLong.c_str()), 0);
    EXPECT_EQ(g_LevelDataWnd.ApplyBall(tooLong.c_str()), 0);
    EXPECT_EQ(g_LevelDataWnd.ApplyBackground(tooLong.c_str()), 0);
    EXPECT_EQ(pGround, ground);
    EXPECT_EQ(g_pBallTexture, ball);
    EXPECT_STREQ(g_szGroundTexture, "wood.tga");
    EXPECT_STREQ(g_szBallTexture, ballName.c_str());
    EXPECT_STREQ(g_szBackground, "");
    EXPECT_EQ(g_LevelDataWnd.ApplyMaterial(tooLong.substr(1).c_str()), 1);
    EXPECT_STREQ(g_szGroundTexture, (std::string(51, 'p') + ".tga").c_str());
}

// The toolbar's Load by mouse: the dialog opens on the edited levels, a click
// on Cancel or beside the dialog changes nothing, a double click on a level
// loads it, and the world lists then hold what the file holds; one undo
// brings back the level before with its file, a save writes the loaded file
// and leaves the other alone, and Exit hands over to the menu.
TEST_F(EditorSession, LoadDialogByMouse)
{
    WriteLevel(kStartLevel);
    const std::string other = "ball -1 -1.5 0.25\r\ncircle 2 2 1.5\r\nhole 0 3 0.4\r\nfinish -3 3 0.6 1\r\n";
    {
        std::ofstream("Levels/Edited Levels/other.lev", std::ios::binary) << other;
        std::ofstream("Levels/Edited Levels/notes.txt", std::ios::binary) << "not a level\n";
    }
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    Park();
    const std::string start = DescribeObjects();
    CFileList& list = g_LevelDataWnd.m_LevelList;

    ClickWindow(g_EditorToolbar.m_Buttons[0]);  // Load
    ASSERT_TRUE(list.m_bCreated);
    EXPECT_EQ(modalWnd, &list);
    EXPECT_EQ(list.m_pParent, &g_LevelDataWnd);
    EXPECT_STREQ(list.m_szText, "Load Level");
    EXPECT_STREQ(list.m_szRoot, "Levels\\Edited Levels");
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"editor.lev", "other.lev"}));
    // Centred on the screen, over the edit view.
    EXPECT_EQ(list.m_rcScreen.x1 + list.m_rcScreen.x2, 800);
    EXPECT_EQ(list.m_rcScreen.y1 + list.m_rcScreen.y2, 600);
    // The table beside the dialog takes no click, the editor keys wait.
    ClickWindow(g_EditorToolbar.m_Buttons[8]);  // Circle, behind the dialog
    EXPECT_EQ(editorMode, kModeModify);
    TapKey(DIK_S);
    EXPECT_EQ(snap, 1);
    ClickWindow(list.m_btnCancel);
    EXPECT_FALSE(list.m_bCreated);
    EXPECT_EQ(modalWnd, nullptr);
    Park();
    EXPECT_EQ(DescribeObjects(), start);
    EXPECT_STREQ(g_szEditorLevel, "Levels/Edited Levels/editor.lev");

    // A double click on "other.lev" acts as Ok: the level is loaded.
    ClickWindow(g_EditorToolbar.m_Buttons[0]);
    ASSERT_TRUE(list.m_bCreated);
    DoubleClickRow(list, 1);
    EXPECT_FALSE(list.m_bCreated);
    EXPECT_EQ(modalWnd, nullptr);
    EXPECT_STREQ(g_szEditorLevel, "Levels\\Edited Levels\\other.lev");
    EXPECT_EQ(undo, 1);
    ASSERT_EQ(g_Balls.GetCount(), 1u);
    EXPECT_FLOAT_EQ(g_Balls[0]->vPos.x, -1.0f);
    EXPECT_FLOAT_EQ(g_Balls[0]->vPos.y, -1.5f);
    EXPECT_FLOAT_EQ(g_Balls[0]->R, 0.25f);
    ASSERT_EQ(g_Walls.GetCount(), 5u) << "the border and the circle";
    ASSERT_EQ(CountKind(kObjectCircle), 1);
    const auto* circle = static_cast<const CWallCircle*>(LastOfKind(kObjectCircle));
    EXPECT_FLOAT_EQ(circle->vCenter.x, 2.0f);
    EXPECT_FLOAT_EQ(circle->R, 1.5f);
    ASSERT_EQ(g_Holes.GetCount(), 1u);
    EXPECT_FLOAT_EQ(g_Holes[0]->vPos.y, 3.0f);
    ASSERT_EQ(g_Finishes.GetCount(), 1u);
    EXPECT_FLOAT_EQ(g_Finishes[0]->vPos.x, -3.0f);
    EXPECT_EQ(g_Magnets.GetCount(), 0u);
    EXPECT_EQ(g_Mushrooms.GetCount(), 0u);
    EXPECT_EQ(static_cast<int>(g_EditorObjects.GetCount()), 8);
    Park();
    const std::string loaded = DescribeObjects();

    // One undo: the level before, with its file; a redo: the loaded one again.
    TapKey(DIK_U);
    EXPECT_STREQ(g_szEditorLevel, "Levels/Edited Levels/editor.lev");
    Park();
    EXPECT_EQ(DescribeObjects(), start);
    TapKey(DIK_R);
    EXPECT_STREQ(g_szEditorLevel, "Levels\\Edited Levels\\other.lev");
    Park();
    EXPECT_EQ(DescribeObjects(), loaded);

    // A save writes the loaded file; the level the session started on stays.
    TapKey(DIK_F2);
    std::ifstream in("Levels/Edited Levels/other.lev", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved, other);
    for (const char* szLine : {"\nball -1.000000 -1.500000 0.250000 ", "\ncircle 2.000000 2.000000 1.500000\r\n",
                               "\nhole 0.000000 3.000000 0.400000 ", "\nfinish -3.000000 3.000000 0.600000 1\r\n"})
        EXPECT_NE(saved.find(szLine), std::string::npos) << szLine;
    EXPECT_EQ(ReadLevel(), kStartLevel);
    TapKey(DIK_F3);  // the saved file reads back as the same objects
    Park();
    EXPECT_EQ(DescribeObjects(), loaded);

    // Exit: the screen fades out towards the menu state.
    ClickWindow(g_EditorToolbar.m_Buttons[16]);
    EXPECT_TRUE(g_bStatePending);
    EXPECT_EQ(g_pPendingState, &g_Menu);
    EXPECT_TRUE(IsFading());
}

// The three texture buttons by mouse: each opens its list on its own folder
// with the picture patterns; a picked file becomes the level's texture or
// background (the buttons keep "<default>"), a path too long for the names
// is refused and leaves what was there, and a list confirmed without a pick
// changes nothing.
TEST_F(EditorSession, TexturePickersByMouse)
{
    WriteLevel(kStartLevel);
    const Bytes tga = MakeSolidTga(4, 4, 0xFF336699);
    const std::string longName = std::string(46, 'w') + ".tga";
    for (const std::string& path : {std::string("Textures/Materials/wood.tga"), "Textures/Materials/" + longName,
                                     std::string("Textures/Balls/steel.tga"), std::string("Textures/Backgrounds/sky.tga")}) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tga.data()),
                                                     static_cast<std::streamsize>(tga.size()));
    }
    std::ofstream("Textures/Materials/readme.txt", std::ios::binary) << "no picture\n";
    ASSERT_NO_FATAL_FAILURE(EnterEditor());
    ASSERT_GT(std::strlen("Textures\\Materials\\") + longName.size(), kMaxChosenPath);

    const struct {
        CButton* pButton;
        CFileList* pList;
        const char* szTitle;
        const char* szRoot;
        std::vector<std::string> rows;
    } lists[] = {
        {&g_LevelDataWnd.m_Material, &g_LevelDataWnd.m_MaterialList, "Select Material", "Textures\\Materials",
         {"wood.tga", longName}},
        {&g_LevelDataWnd.m_Ball, &g_LevelDataWnd.m_BallList, "Select Ball", "Textures\\Balls", {"steel.tga"}},
        {&g_LevelDataWnd.m_Background, &g_LevelDataWnd.m_BackgroundList, "Select Background",
         "Textures\\Backgrounds", {"sky.tga"}},
    };
    for (const auto& l : lists) {
        ClickWindow(*l.pButton);
        ASSERT_TRUE(l.pList->m_bCreated) << l.szTitle;
        EXPECT_EQ(modalWnd, l.pList);
        EXPECT_STREQ(l.pList->m_szText, l.szTitle);
        EXPECT_STREQ(l.pList->m_szRoot, l.szRoot);
        EXPECT_STREQ(l.pList->m_szPattern, "*.jpg;*.tga;*.bmp");
        EXPECT_EQ(Rows(*l.pList), l.rows) << l.szTitle;
        ClickRow(*l.pList, 0);
        ClickWindow(l.pList->m_btnOk);
        EXPECT_FALSE(l.pList->m_bCreated) << l.szTitle;
        EXPECT_STREQ(l.pButton->m_szText, "<default>");
    }
    EXPECT_STREQ(g_szGroundTexture, "wood.tga");
    ASSERT_NE(pGround, nullptr);
    EXPECT_EQ(pGround->m_nSourceWidth, 4u);
    EXPECT_STREQ(g_szBallTexture, "steel.tga");
    ASSERT_NE(g_pBallTexture, nullptr);
    EXPECT_EQ(g_pBallTexture->m_nSourceWidth, 4u);
    EXPECT_STREQ(g_szBackground, "Textures\\Backgrounds\\sky.tga");
    EXPECT_NE(g_pBackground, nullptr);
    LevelAssetNames names;
    LevelWriter_NamesFromWorld(&names);
    EXPECT_EQ(names.material, "wood.tga");
    EXPECT_EQ(names.ball, "steel.tga");
    EXPECT_EQ(names.background, "Textures\\Backgrounds\\sky.tga");

    // The long name: picked and confirmed, refused; the wood stays.
    const Texture* wood = pGround;
    ClickWindow(g_LevelDataWnd.m_Material);
    ClickRow(g_LevelDataWnd.m_MaterialList, 1);
    EXPECT_STREQ(g_LevelDataWnd.m_MaterialList.GetChosenName(), ("Textures\\Materials\\" + longName).c_str());
    ClickWindow(g_LevelDataWnd.m_MaterialList.m_btnOk);
    EXPECT_FALSE(g_LevelDataWnd.m_MaterialList.m_bCreated);
    EXPECT_EQ(pGround, wood);
    EXPECT_STREQ(g_szGroundTexture, "wood.tga");

    // Ok without a pick, and Escape: nothing changes.
    ClickWindow(g_LevelDataWnd.m_Ball);
    ClickWindow(g_LevelDataWnd.m_BallList.m_btnOk);
    EXPECT_FALSE(g_LevelDataWnd.m_BallList.m_bCreated);
    ClickWindow(g_LevelDataWnd.m_Background);
    ClickRow(g_LevelDataWnd.m_BackgroundList, 0);
    PressVirtualKey(27);
    EXPECT_FALSE(g_LevelDataWnd.m_BackgroundList.m_bCreated);
    EXPECT_STREQ(g_szBallTexture, "steel.tga");
    EXPECT_STREQ(g_szBackground, "Textures\\Backgrounds\\sky.tga");

    // The editor's end with a list open takes the list away with its window.
    ClickWindow(g_LevelDataWnd.m_Material);
    ClickRow(g_LevelDataWnd.m_MaterialList, 0);
    ASSERT_NE(g_LevelDataWnd.m_MaterialList.m_pPreview, nullptr);
    LeaveEditor();
    EXPECT_FALSE(g_LevelDataWnd.m_MaterialList.m_bCreated);
    EXPECT_EQ(g_LevelDataWnd.m_MaterialList.m_pPreview, nullptr);
    EXPECT_EQ(modalWnd, nullptr);
}
