// The editor state on the recording device with scripted mouse and keys: a
// whole editing session (every kind created by mouse, a move, a scale, a
// delete, undo to the start and redo to the end, save, load, a play-test and
// back) checked against the world lists and the file on disk, and the rules
// of the editing step that a session alone would not show.
#include "EditorStateSupport.h"
#include "EditorTestSupport.h"

#include "editor/CursorWnd.h"
#include "editor/EditorCamera.h"
#include "editor/EditorLevel.h"
#include "editor/EditorObjects.h"
#include "editor/EditorSnap.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorUndo.h"
#include "editor/LevelEditor.h"
#include "editor/LevelWriter.h"
#include "editor/MessageBox.h"
#include "editor/ObjectDataWnd.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "platform/input/DikCodes.h"
#include "platform/input/PlatformInput.h"
#include "scene/Mesh.h"
#include "scene/WorldResources.h"
#include "world/FieldObjects.h"
#include "world/Level.h"
#include "world/Wall.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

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
