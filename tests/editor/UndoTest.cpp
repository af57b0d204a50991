// Undo and redo: scripted editing runs over every kind and operation, the
// history's edges, and the loads that replace the level.
#include "EditorTestSupport.h"

#include "editor/EditorLevel.h"
#include "editor/EditorUndo.h"
#include "editor/PanelFields.h"
#include "world/FieldObjects.h"
#include "world/Wall.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// SetUp opens the level without naming a path, so this must match what g_szEditorLevel already
// holds by then; the load test compares the two directly.
constexpr const char* kLevelPath = "Levels/Edited Levels/editor.lev";
constexpr const char* kOtherPath = "Levels/Edited Levels/other.lev";
// Its single ball is what the load test counts to tell this level from the first one.
constexpr const char* kOtherLevel = "ball 1 1 0.4\nline 0 0 2 2\n";

// Keeps a text description of the level beside each history entry. As long as a test changes the
// history through Record or Create alone, m_States[i] is the level as it looked at history index
// i, so any undo or redo can be checked by comparing text.
class EditorUndoTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AddLevel(kLevelPath, kEveryKindLevel);
        AddLevel(kOtherPath, kOtherLevel);
        ASSERT_EQ(Editor_OpenLevel(), 1);
        // Entry 0 is the level as opened. Editor_OpenLevel has already put that state in the
        // history, so nothing is pushed here; a push would shift m_States against the history by
        // one.
        m_States.push_back(Test_DescribeLevel());
    }
    // Records the change, as the editor does after every editing step.
    void Record()
    {
        // The push and the description must stay paired with no change between them, or the
        // recorded text would no longer describe the entry at its index.
        PushUndo();
        m_States.push_back(Test_DescribeLevel());
    }
    // Drags out an object of the mode: a press, a drag frame, until complete.
    void Create(int mode, float x, float y)
    {
        const Vec3 start{x, y, 0.0f};
        // The object joins the level lists before its first step, so a half-made object is already
        // part of the live level while it is being dragged out.
        g_pCreating = AddToLevelLists(EditorMode_CreateObject(mode, &start));
        ASSERT_NE(g_pCreating, nullptr);
        g_pCurrentObject = g_pCreating;
        captureMode = kCaptureCreate;
        float cursorX = x;
        // The first press lands on the starting point. A nonzero result means the kind needs more
        // input, and the loop below supplies it.
        int stillCreating = g_pCreating->CreateStep(cursorX, y, 0.0f, 1);
        // Each round moves the cursor 0.75 to the right, sends one frame without a press (last
        // argument 0) and then one with it (1). Five rounds bound the loop, so a kind that never
        // completes ends at x + 3.75 and fails the check below instead of hanging.
        for (int press = 0; stillCreating && press < 5; ++press) {
            cursorX += 0.75f;
            g_pCreating->CreateStep(cursorX, y + 0.5f, 0.0f, 0);
            stillCreating = g_pCreating->CreateStep(cursorX, y + 0.5f, 0.0f, 1);
        }
        // A failed ASSERT leaves only this helper; the calling test carries on, with the creation
        // state still set.
        ASSERT_EQ(stillCreating, 0) << "mode " << mode;
        // The creation state is cleared before recording because Undo and Redo cancel whatever
        // g_pCreating still points to.
        g_pCreating = nullptr;
        g_pCurrentObject = nullptr;
        captureMode = kCaptureNone;
        Record();
    }
    // Replaces the selection rather than adding to it, so an empty list simply deselects
    // everything. Border walls are skipped even when their kind is listed.
    void SelectKinds(std::initializer_list<int> kinds)
    {
        DeselectAll();
        for (CLevelObject* obj : g_EditorObjects)
            for (int kind : kinds)
                if (obj->GetType() == kind && !obj->bBorder)
                    obj->bSelected = 1;
    }
    std::vector<std::string> m_States;
};

TEST_F(EditorUndoTest, UndoAllAndRedoAllPassThroughEveryRecordedState)
{
    // Relies on the mode constants running without gaps from kModeLine to kModeHole. Each mode
    // starts 0.5 further right and records one state of its own.
    for (int mode = kModeLine; mode <= kModeHole; ++mode)
        Create(mode, -4.0f + 0.5f * static_cast<float>(mode), 1.0f);

    SelectKinds({kObjectLine, kObjectArcEx, kObjectBall, kObjectHole, kObjectWind, kObjectMagnet});
    const Vec3 delta{0.5f, -0.25f, 0.0f};
    Editor_TranslateSelection(&delta);
    Record();

    SelectKinds({kObjectLineEx, kObjectArc, kObjectCircle, kObjectFinish, kObjectMushroom, kObjectBall});
    const Vec3 pivot{0.0f, 0.0f, 0.0f};
    // Two scalings share one Record, so a single undo has to take back both.
    Editor_ScaleSelection(&pivot, 1.5f);
    Editor_ScaleSelection(&pivot, 0.8f);
    Record();

    // A handle drag on one line.
    SelectKinds({});
    // The border takes the first four walls, so index 4 is the first wall that came from the
    // level. The cast is unchecked and needs that wall to be a CWallLine.
    CWallLine* line = static_cast<CWallLine*>(g_Walls[4]);
    line->bSelected = 1;
    Editor_SyncHandles();
    line->RebuildHandles();
    // Picking at p1 itself puts the grab exactly on the line's end, so no pick distance matters
    // here.
    ASSERT_TRUE(Editor_PickHandles(&line->p1));
    const Vec3 to{-2.0f, -1.5f, 0.0f};
    Editor_MoveHandles(&to);
    Editor_ReleaseHandles();
    Record();

    // Typed values, one per panel kind that has one.
    for (CLevelObject* obj : g_EditorObjects) {
        // Border objects and kinds without a panel layout are passed over; each remaining object
        // gets its own write and its own history step.
        if (obj->bBorder || !PropertyPanel_GetLayout(obj->GetType()))
            continue;
        ASSERT_TRUE(PropertyPanel_WriteField(obj, 0, 1, 2.5f)) << obj->GetType();
        Record();
    }

    SelectKinds({kObjectWind, kObjectHole, kObjectLine});
    g_Walls[0]->bSelected = 1;  // a border wall too
    DeleteSelectedObjects();
    Record();
    DeselectAll();
    DeleteSelectedObjects();  // Delete with nothing selected still records a step
    Record();

    // Equal counts are what allow m_States[i] to stand for history index i in the loops below.
    ASSERT_EQ(static_cast<size_t>(g_UndoHistory.GetCount()), m_States.size());
    const int last = static_cast<int>(m_States.size()) - 1;
    ASSERT_EQ(undo, last);
    // Undoing from index i must land on state i - 1, so the walk ends on the opened level after
    // exactly last steps.
    for (int i = last; i > 0; --i) {
        ASSERT_EQ(Undo(), 1) << i;
        ASSERT_EQ(Test_DescribeLevel(), m_States[static_cast<size_t>(i - 1)]) << "undo to " << i - 1;
    }
    // At the oldest entry Undo returns 0 and leaves the index alone, so the redo walk starts from
    // 0.
    EXPECT_EQ(Undo(), 0);
    EXPECT_EQ(undo, 0);
    for (int i = 1; i <= last; ++i) {
        ASSERT_EQ(Redo(), 1) << i;
        ASSERT_EQ(Test_DescribeLevel(), m_States[static_cast<size_t>(i)]) << "redo to " << i;
    }
    EXPECT_EQ(Redo(), 0);
    EXPECT_EQ(undo, last);
}

TEST_F(EditorUndoTest, ANewChangeAfterAnUndoDropsTheRedoTail)
{
    g_Balls[0]->bSelected = 1;
    const Vec3 delta{1.0f, 0.0f, 0.0f};
    Editor_TranslateSelection(&delta);
    Record();
    Editor_TranslateSelection(&delta);
    Record();
    ASSERT_EQ(Undo(), 1);
    // The states are 0 as opened, 1 after the first move and 2 after the second, so one undo lands
    // on 1.
    EXPECT_EQ(Test_DescribeLevel(), m_States[1]);
    // The restore replaced the objects, so the ball is fetched from the list and selected again
    // instead of relying on anything held from before.
    g_Balls[0]->bSelected = 1;
    Editor_TranslateSelection(&delta);
    // PushUndo is called directly because m_States still holds the dropped state 2. The push at
    // index 1 discards old entry 2 and adds a new one, so the count stays 3 and the index becomes
    // 2.
    PushUndo();
    EXPECT_EQ(g_UndoHistory.GetCount(), 3u);
    EXPECT_EQ(undo, 2);
    EXPECT_EQ(Redo(), 0);
}

TEST_F(EditorUndoTest, EveryRestoreReportsTheReplacement)
{
    const Vec3 point{0.0f, 0.0f, 0.0f};
    AddToLevelLists(EditorMode_CreateObject(kModeCircle, &point));
    Record();
    const unsigned generation = g_nObjectsGeneration;
    const int replacements = m_Host.replacements;
    // Points at a live object so the test can see Undo clear it; after the replacement the pointer
    // would refer to an object no longer in the level.
    g_pCurrentObject = g_EditorObjects[0];
    EXPECT_EQ(Undo(), 1);
    EXPECT_EQ(g_pCurrentObject, nullptr);
    EXPECT_EQ(Redo(), 1);
    // One for the undo and one for the redo. Code that caches object pointers can compare this
    // number to learn that they are stale.
    EXPECT_EQ(g_nObjectsGeneration, generation + 2);
    EXPECT_EQ(m_Host.replacements, replacements + 2);
    EXPECT_EQ(Redo(), 0);
    EXPECT_EQ(g_nObjectsGeneration, generation + 2) << "no step, no replacement";
}

TEST_F(EditorUndoTest, UndoAndRedoCancelAHalfMadeObject)
{
    const Vec3 point{1.0f, 1.0f, 0.0f};
    AddToLevelLists(EditorMode_CreateObject(kModeFinish, &point));
    Record();

    // The first pass undoes from state 1 to 0 and the second redoes back to 1, so both directions
    // meet an unfinished line.
    for (int step = 0; step < 2; ++step) {
        // This line is never recorded, so neither expected state contains it, and the redo entry
        // survives the first cancel.
        g_pCreating = AddToLevelLists(EditorMode_CreateObject(kModeLine, &point));
        g_pCurrentObject = g_pCreating;
        captureMode = kCaptureCreate;
        const int releases = m_Host.releases;
        ASSERT_EQ(step == 0 ? Undo() : Redo(), 1);
        EXPECT_EQ(g_pCreating, nullptr);
        EXPECT_EQ(g_pCurrentObject, nullptr);
        EXPECT_EQ(captureMode, kCaptureNone);
        EXPECT_EQ(m_Host.releases, releases + 1);
        EXPECT_EQ(Test_DescribeLevel(), m_States[step == 0 ? 0 : 1]);
    }
}

TEST_F(EditorUndoTest, OneUndoAfterALoadBringsBackTheOldObjectsAndTheirFile)
{
    g_Balls[0]->bSelected = 1;
    const Vec3 delta{1.0f, 0.0f, 0.0f};
    Editor_TranslateSelection(&delta);
    Record();
    const std::string edited = Test_DescribeLevel();

    ASSERT_EQ(Editor_LoadLevelFile(kOtherPath), 1);
    EXPECT_STREQ(g_szEditorLevel, kOtherPath);
    EXPECT_EQ(g_Balls.GetCount(), 1u);
    // The count was also 2 before the load, but the entries differ: now they are the objects just
    // before the load and the loaded level. The opened state is gone, which is why a second Undo
    // below returns 0.
    EXPECT_EQ(g_UndoHistory.GetCount(), 2u);
    EXPECT_EQ(undo, 1);
    const std::string loaded = Test_DescribeLevel();

    ASSERT_EQ(Undo(), 1);
    EXPECT_EQ(Test_DescribeLevel(), edited);
    // The path travels with the objects in both directions.
    EXPECT_STREQ(g_szEditorLevel, kLevelPath) << "a save now goes to the file these objects came from";
    EXPECT_EQ(Undo(), 0);
    ASSERT_EQ(Redo(), 1);
    EXPECT_EQ(Test_DescribeLevel(), loaded);
    EXPECT_STREQ(g_szEditorLevel, kOtherPath);
}

TEST_F(EditorUndoTest, ReloadLeavesTheObjectsBeforeItOneUndoAway)
{
    g_Balls[0]->bSelected = 1;
    const Vec3 delta{1.0f, 0.0f, 0.0f};
    Editor_TranslateSelection(&delta);
    Record();
    const std::string edited = Test_DescribeLevel();
    ASSERT_EQ(Editor_ReloadLevel(), 1);
    EXPECT_EQ(undo, 1);
    EXPECT_EQ(g_UndoHistory.GetCount(), 2u);
    // The edit was never saved, so reading the file again gives the level as first opened.
    EXPECT_EQ(Test_DescribeLevel(), m_States[0]);
    ASSERT_EQ(Undo(), 1);
    EXPECT_EQ(Test_DescribeLevel(), edited);
}

TEST_F(EditorUndoTest, LoadsThatCannotBeDoneChangeNothing)
{
    g_Balls[0]->bSelected = 1;
    const Vec3 delta{1.0f, 0.0f, 0.0f};
    Editor_TranslateSelection(&delta);
    Record();
    const std::string before = Test_DescribeLevel();
    const uint32_t history = g_UndoHistory.GetCount();

    m_Files.unreadable["Levels/broken.lev"] = true;
    // This path is 71 characters long and its file does exist, so only the length can make the
    // load fail.
    const std::string longPath = "Levels/" + std::string(60, 'x') + ".lev";
    AddLevel(longPath.c_str(), kOtherLevel);
    const char* const paths[] = {"Levels/missing.lev", "Levels/broken.lev", longPath.c_str()};
    for (const char* szPath : paths) {
        EXPECT_EQ(Editor_LoadLevelFile(szPath), 0) << szPath;
        EXPECT_EQ(Test_DescribeLevel(), before) << szPath;
        EXPECT_EQ(g_UndoHistory.GetCount(), history) << szPath;
    }
    EXPECT_EQ(Editor_LoadLevelFile(nullptr), 0);

    // With its text gone and the path marked unreadable, the current level can no longer be read
    // back, and the reload must fail before touching the objects.
    m_Files.texts.erase(kLevelPath);
    m_Files.unreadable[kLevelPath] = true;
    EXPECT_EQ(Editor_ReloadLevel(), 0);
    EXPECT_EQ(Test_DescribeLevel(), before);
    EXPECT_EQ(g_UndoHistory.GetCount(), history);
}

TEST_F(EditorUndoTest, ASessionOnAMissingLevelStartsWithTheBorderOnly)
{
    Editor_CloseLevel();
    EXPECT_EQ(g_UndoHistory.GetCount(), 0u);
    EXPECT_EQ(g_EditorObjects.GetCount(), 0u);
    EXPECT_EQ(g_Walls.GetCount(), 0u);

    std::snprintf(g_szEditorLevel, sizeof(g_szEditorLevel), "%s", "Levels/Edited Levels/none.lev");
    // The open reports failure yet leaves a usable session: four border walls and one history
    // entry at index 0 for later changes to undo back to.
    EXPECT_EQ(Editor_OpenLevel(), 0);
    EXPECT_EQ(g_Walls.GetCount(), 4u);
    EXPECT_EQ(g_EditorObjects.GetCount(), 4u);
    EXPECT_EQ(g_UndoHistory.GetCount(), 1u);
    EXPECT_EQ(undo, 0);
}

TEST_F(EditorUndoTest, UndoOfACreationRemovesItAndRedoBringsItBack)
{
    Create(kModeMagnet, 2.0f, -2.0f);
    // Counted after the creation, so the undo must give one less and the redo the same number
    // again.
    const uint32_t magnets = g_Magnets.GetCount();
    ASSERT_EQ(Undo(), 1);
    EXPECT_EQ(g_Magnets.GetCount(), magnets - 1);
    ASSERT_EQ(Redo(), 1);
    EXPECT_EQ(g_Magnets.GetCount(), magnets);
    EXPECT_EQ(Test_DescribeLevel(), m_States.back());
}

}  // namespace
