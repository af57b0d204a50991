// The flat object list, cloning, deleting, creation, selection and the moves.
#include "EditorTestSupport.h"

#include "editor/EditorSnap.h"
#include "world/FieldObjects.h"
#include "world/Wall.h"

#include <vector>

namespace {

// Exercises the flat list g_EditorObjects together with the per-kind lists such as g_Walls and
// g_Balls, which hold the same objects. The fixture parses a level with every kind and then builds
// the flat list from it. A newly created object belongs to nobody until AddToLevelLists enters it
// in both places, and deleting has to take it out of both again. Selection is a flag on the object
// itself, and deleting, handle drags, moves and scaling act on whatever carries that flag.
class CUnknownObject : public CLevelObject {
public:
    int GetType() const override { return 42; }
};

// Reduces the flat list to its kinds in list order, so that the whole order can be compared in one
// expectation.
std::vector<int> EditorKinds()
{
    std::vector<int> kinds;
    for (const CLevelObject* obj : g_EditorObjects)
        kinds.push_back(obj->GetType());
    return kinds;
}

class EditorObjectsTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ParseLevelText(kEveryKindLevel);
        // The flat list is built from the per-kind lists, so the level has to be parsed first.
        RebuildEditorList();
    }
};

TEST_F(EditorObjectsTest, EditorOrderIsWallsFinishesBallsMagnetsSpringsHolesWinds)
{
    // Nine walls lead: the border's four lines, then the level's own line, lineex, arc, arcex and
    // circle. Mushrooms come after magnets, which is the "springs" of the test's name.
    const std::vector<int> expected = {
        kObjectLine,   kObjectLine,   kObjectLine,     kObjectLine,   kObjectLine, kObjectLineEx, kObjectArc,
        kObjectArcEx,  kObjectCircle, kObjectFinish,   kObjectBall,   kObjectBall, kObjectMagnet, kObjectMushroom,
        kObjectHole,   kObjectWind,
    };
    EXPECT_EQ(EditorKinds(), expected);

    const Vec3 point{1.0f, 2.0f, 0.0f};
    // AddToLevelLists returns the object it has entered, so creating and adding can be nested. The
    // new ball becomes g_Balls[2], next to the other two, but in the flat list it lands behind the
    // wind; the grouping by kind describes a fresh rebuild, not a list that has been added to.
    CLevelObject* ball = AddToLevelLists(EditorMode_CreateObject(kModeBall, &point));
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(g_EditorObjects[g_EditorObjects.GetCount() - 1], ball) << "added objects follow at the end";
    EXPECT_EQ(g_Balls.GetCount(), 3u);
    EXPECT_EQ(static_cast<CLevelObject*>(g_Balls[2]), ball);
}

TEST_F(EditorObjectsTest, UnknownKindsAreNeitherListedNorCloned)
{
    // An object on the stack will do because it is refused: if it were listed, the lists would
    // keep a dangling pointer after the test.
    CUnknownObject unknown;
    const uint32_t before = g_EditorObjects.GetCount();
    EXPECT_EQ(AddToLevelLists(&unknown), nullptr);
    EXPECT_EQ(g_EditorObjects.GetCount(), before);
    EXPECT_EQ(CloneObject(&unknown), nullptr);
    EXPECT_EQ(CloneObject(nullptr), nullptr);
}

TEST_F(EditorObjectsTest, ModesCreateTheirKindAtThePoint)
{
    const Vec3 point{1.5f, -2.0f, 0.0f};
    const struct {
        int mode;
        int kind;
        const char* szName;
    } cases[] = {
        {kModeLine, kObjectLine, "NEW LINE"},         {kModeLineEx, kObjectLineEx, "NEW LINEEX"},
        {kModeArc, kObjectArc, "NEW ARC"},            {kModeArcEx, kObjectArcEx, "NEW ARCEX"},
        {kModeCircle, kObjectCircle, "NEW CIRCLE"},   {kModeBall, kObjectBall, "NEW BALL"},
        {kModeFinish, kObjectFinish, "NEW FINISH"},   {kModeMagnet, kObjectMagnet, "NEW MAGNET"},
        {kModeMushroom, kObjectMushroom, "NEW MUSHROOM"}, {kModeHole, kObjectHole, "NEW HOLE"},
    };
    for (const auto& c : cases) {
        // The object is in no list yet, so the test owns it and has to delete it.
        CLevelObject* obj = EditorMode_CreateObject(c.mode, &point);
        ASSERT_NE(obj, nullptr) << c.szName;
        EXPECT_EQ(obj->GetType(), c.kind) << c.szName;
        EXPECT_STREQ(EditorMode_GetName(c.mode), c.szName);
        delete obj;
    }
    EXPECT_STREQ(EditorMode_GetName(kModeModify), "MODIFY");
    // The modify mode creates nothing, and kModeCount, one past the last mode, is turned down as
    // well. Its name is an empty string rather than null, so a caller can print it without a
    // check.
    EXPECT_EQ(EditorMode_CreateObject(kModeModify, &point), nullptr);
    EXPECT_EQ(EditorMode_CreateObject(kModeCount, &point), nullptr);
    EXPECT_STREQ(EditorMode_GetName(kModeCount), "");

    // The remaining checks pin the defaults of new objects: a ball of weight 1 without magnetism,
    // a bowl five times as wide as the hole's opening, a finish that needs one ball and a spring
    // of strength 1.
    CBall* ball = static_cast<CBall*>(EditorMode_CreateObject(kModeBall, &point));
    EXPECT_EQ(ball->vPos.x, 1.5f);
    EXPECT_EQ(ball->fWeight, 1.0f);
    EXPECT_EQ(ball->fMagnet, 0.0f);
    delete ball;
    CHole* hole = static_cast<CHole*>(EditorMode_CreateObject(kModeHole, &point));
    EXPECT_EQ(hole->fBowlRatio, 5.0f);
    delete hole;
    CFinish* finish = static_cast<CFinish*>(EditorMode_CreateObject(kModeFinish, &point));
    EXPECT_EQ(finish->balls, 1);
    delete finish;
    CMushroom* spring = static_cast<CMushroom*>(EditorMode_CreateObject(kModeMushroom, &point));
    EXPECT_EQ(spring->strength, 1.0f);
    delete spring;
}

TEST_F(EditorObjectsTest, ClonesCopyEveryFieldOntoTheirOwnHandles)
{
    // Selected, handles shown and one handle active, so that every editor
    // field and the handle list carry something.
    for (CLevelObject* obj : g_EditorObjects) {
        obj->bSelected = 1;
        obj->bShowHandles = 1;
        obj->bHover = 1;
        obj->DrawOutline(0xFF102030u, 0.0f);
        obj->RebuildHandles();
        // The index below is the count minus one, which would wrap around for an empty list, so
        // the test stops here first.
        ASSERT_GT(obj->handles.GetCount(), 0u) << obj->GetType();
        const EditHandle* last = obj->handles[obj->handles.GetCount() - 1];
        // Picking exactly at a handle's own position is a hit at distance zero, so some handle
        // becomes active whatever the pick radius is.
        ASSERT_EQ(obj->PickHandle(last->x, last->y, last->z), 1) << obj->GetType();
    }
    for (CLevelObject* obj : g_EditorObjects) {
        SCOPED_TRACE(obj->GetType());
        CLevelObject* clone = CloneObject(obj);
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, obj);
        Test_ExpectSameObject(obj, clone);
        ASSERT_NE(clone->pActiveHandle, nullptr);
        // The active handle has to be translated to the clone's matching handle. A plain copy of
        // the pointer would leave the clone dragging a handle of its source.
        EXPECT_NE(clone->pActiveHandle, obj->pActiveHandle);
        for (const EditHandle* handle : clone->handles) {
            // Handles are members of their object, as &a->hCenter shows further down, so the
            // clone's list must point into the clone's own memory. The test accepts addresses
            // within 1024 bytes of its start.
            const char* begin = reinterpret_cast<const char*>(clone);
            const char* at = reinterpret_cast<const char*>(handle);
            EXPECT_TRUE(at >= begin && at < begin + 1024) << "a handle of another object";
        }
        // Cloning the clone and comparing with the first source shows that nothing gets lost from
        // one generation to the next.
        CLevelObject* second = CloneObject(clone);
        Test_ExpectSameObject(obj, second);
        delete second;
        delete clone;
    }
}

TEST_F(EditorObjectsTest, ClonesLeaveMeshesAndTheBallsFinishBehind)
{
    CHole* hole = g_Holes[0];
    CMushroom* spring = g_Mushrooms[0];
    CBall* ball = g_Balls[0];
    CMesh* fakeMesh = reinterpret_cast<CMesh*>(&ball->vPos);  // never dereferenced by the null mesh hook
    hole->pMesh = fakeMesh;
    spring->pMesh = fakeMesh;
    ball->pFinish = g_Finishes[0];
    // These go straight into the fields, so the source's own bowl is still the one for the old
    // opening. The clone can pass only if its bowl is worked out anew: with a ratio of 5, for
    // example, an opening of 0.5 gives a bowl radius of 2.5.
    hole->vPos.x = 1.0f;
    hole->R = 0.5f;

    CHole* holeClone = static_cast<CHole*>(CloneObject(hole));
    CMushroom* springClone = static_cast<CMushroom*>(CloneObject(spring));
    CBall* ballClone = static_cast<CBall*>(CloneObject(ball));
    EXPECT_EQ(holeClone->pMesh, nullptr);
    EXPECT_EQ(springClone->pMesh, nullptr);
    EXPECT_EQ(ballClone->pFinish, nullptr);
    // The clone's bowl is computed from its opening and ratio.
    EXPECT_EQ(holeClone->fBowlRadius, hole->fBowlRatio * 0.5f);
    EXPECT_EQ(holeClone->vBowlCenter.x, 1.0f);
    EXPECT_EQ(holeClone->fBowlRatio, hole->fBowlRatio);
    // The borrowed pointers are taken out again before the level is torn down, since the meshes
    // they claim to be do not exist.
    hole->pMesh = nullptr;
    spring->pMesh = nullptr;
    ball->pFinish = nullptr;
    delete holeClone;
    delete springClone;
    delete ballClone;
}

TEST_F(EditorObjectsTest, DeletingSelectedObjectsSkipsNoneAndKeepsTheOrder)
{
    // The three walls after the border's first four: line, lineex, arc.
    CLevelObject* keepBefore = g_EditorObjects[3];
    // Index 7 is the arcex, the first object after the three that go. It must move up to index 4,
    // and g_Walls must shrink from nine to six in the same way. Neighbours are the hard case: a
    // loop that removes an entry and then steps on would miss the one that slid into its place.
    CLevelObject* keepAfter = g_EditorObjects[7];
    for (uint32_t i = 4; i <= 6; ++i)
        g_EditorObjects[i]->bSelected = 1;
    const uint32_t count = g_EditorObjects.GetCount();
    DeleteSelectedObjects();
    EXPECT_EQ(g_EditorObjects.GetCount(), count - 3);
    EXPECT_EQ(g_EditorObjects[3], keepBefore);
    EXPECT_EQ(g_EditorObjects[4], keepAfter);
    ASSERT_EQ(g_Walls.GetCount(), 6u);
    EXPECT_EQ(g_Walls[4]->GetType(), kObjectArcEx);

    // A border wall is an ordinary object; the only selected object goes.
    CLevelObject* border = g_EditorObjects[0];
    border->bSelected = 1;
    g_pCurrentObject = border;
    DeleteSelectedObjects();
    EXPECT_EQ(g_Walls.GetCount(), 5u);
    EXPECT_EQ(g_EditorObjects.Find(border), -1);
    EXPECT_EQ(g_pCurrentObject, nullptr) << "no pointer to a destroyed object is kept";
    // Deleting null does nothing.
    DeleteLevelObject(nullptr);
    EXPECT_EQ(g_Walls.GetCount(), 5u);
}

TEST_F(EditorObjectsTest, CancelCreationThrowsTheHalfMadeObjectAway)
{
    CancelCreation();
    EXPECT_EQ(m_Host.releases, 0) << "nothing under creation";

    const uint32_t walls = g_Walls.GetCount();
    const uint32_t count = g_EditorObjects.GetCount();
    const Vec3 point{0.0f, 0.0f, 0.0f};
    // An object under creation is already in the level's lists, so cancelling has to take it out
    // of them as well as clear g_pCreating, g_pCurrentObject and the capture mode.
    g_pCreating = AddToLevelLists(EditorMode_CreateObject(kModeArc, &point));
    g_pCurrentObject = g_pCreating;
    captureMode = kCaptureCreate;
    EXPECT_EQ(g_pCreating->CreateStep(0.0f, 0.0f, 0.0f, 1), 1);
    EXPECT_EQ(Editor_FindCurrentObject(), g_pCreating);
    CancelCreation();
    EXPECT_EQ(g_pCreating, nullptr);
    EXPECT_EQ(g_pCurrentObject, nullptr);
    EXPECT_EQ(captureMode, kCaptureNone);
    EXPECT_EQ(g_Walls.GetCount(), walls);
    EXPECT_EQ(g_EditorObjects.GetCount(), count);
    // One release in all: the first call, with nothing under creation, must not have let go of a
    // capture.
    EXPECT_EQ(m_Host.releases, 1);
}

TEST_F(EditorObjectsTest, HoverTakesTheNearestAndKeepsTheEarlierOnATie)
{
    // Two circles of the same size at the same place: the earlier one wins.
    const Vec3 centre{0.0f, 4.0f, 0.0f};
    CLevelObject* first = AddToLevelLists(new CWallCircle(&centre, 0.5f));
    CLevelObject* second = AddToLevelLists(new CWallCircle(&centre, 0.5f));
    // The distance is measured to the ring, not to the centre: this point is 0.55 from the centre
    // and so 0.05 from the ring of radius 0.5. Both circles are equally near, and a later one must
    // be strictly nearer to win.
    const Vec3 onRing{0.55f, 4.0f, 0.0f};
    EXPECT_EQ(Editor_FindHovered(&onRing, 0.2f), first);
    second->bSelected = 1;
    // 0.3 from the centre is 0.2 from the ring, within the reach of 0.25. Selecting the second
    // circle does not break the tie in its favour.
    const Vec3 inside{0.0f, 4.3f, 0.0f};
    EXPECT_EQ(Editor_FindHovered(&inside, 0.25f), first);
    const Vec3 far{0.0f, 4.0f, 0.0f};
    EXPECT_EQ(Editor_FindHovered(&far, 0.2f), nullptr) << "the centre is 0.5 from the ring";
}

TEST_F(EditorObjectsTest, EverySelectedObjectTakesAHandleDrag)
{
    World_SetEditor(nullptr);  // pick radius 0.2, no snapping
    // The circles share a centre but not a radius, so one pick at that point takes hold of the
    // centre handle of both.
    const Vec3 centre{-4.0f, -4.0f, 0.0f};
    CWallCircle* a = static_cast<CWallCircle*>(AddToLevelLists(new CWallCircle(&centre, 0.5f)));
    CWallCircle* b = static_cast<CWallCircle*>(AddToLevelLists(new CWallCircle(&centre, 0.7f)));
    a->bSelected = 1;
    b->bSelected = 1;
    // The sync shows the handles of the selected circles, and the rebuild then lists them at their
    // current places; the pick comes after both.
    Editor_SyncHandles();
    a->RebuildHandles();
    b->RebuildHandles();
    EXPECT_TRUE(Editor_PickHandles(&centre));
    EXPECT_EQ(a->pActiveHandle, &a->hCenter);
    EXPECT_EQ(b->pActiveHandle, &b->hCenter);
    const Vec3 to{-3.0f, -3.5f, 0.0f};
    Editor_MoveHandles(&to);
    EXPECT_EQ(a->vCenter.x, -3.0f);
    EXPECT_EQ(b->vCenter.y, -3.5f);
    Editor_ReleaseHandles();
    EXPECT_EQ(a->pActiveHandle, nullptr);
    EXPECT_EQ(a->hCenter.bSelected, 0);

    // An unselected object lets go of its handle and hides its handles.
    EXPECT_TRUE(Editor_PickHandles(&to));
    // Clearing the flag alone leaves the handle active; the sync afterwards drops it and hides the
    // handles.
    b->bSelected = 0;
    Editor_SyncHandles();
    EXPECT_EQ(b->pActiveHandle, nullptr);
    EXPECT_EQ(b->bShowHandles, 0);
    EXPECT_EQ(a->bShowHandles, 1);
    EXPECT_EQ(Editor_CountSelected(), 1);
    EXPECT_EQ(Editor_FindCurrentObject(), a);
    b->bSelected = 1;
    EXPECT_EQ(Editor_FindCurrentObject(), nullptr) << "two selected objects show no panel";
    DeselectAll();
    EXPECT_EQ(Editor_CountSelected(), 0);
}

// Moving or scaling a ball moves where its runs start too, so a play-test
// (which resets the balls) and a saved level keep the change.
TEST_F(EditorObjectsTest, MovedAndScaledBallsStartWhereTheyStand)
{
    CBall* ball = g_Balls[0];
    CBall* other = g_Balls[1];
    ball->bSelected = 1;
    const Vec3 delta{1.0f, 0.5f, 0.0f};
    // The ball starts at (-3, -3), so the move by (1, 0.5) takes both its position and its start
    // to (-2, -2.5).
    Editor_TranslateSelection(&delta);
    EXPECT_EQ(ball->vPos.x, -2.0f);
    EXPECT_EQ(ball->vStart.x, -2.0f);
    EXPECT_EQ(ball->vStart.y, -2.5f);
    EXPECT_EQ(other->vStart.x, 3.0f) << "unselected balls stay";

    const Vec3 pivot{0.0f, 0.0f, 0.0f};
    // Scaling by 2 about the origin doubles the distance from the pivot, giving (-4, -5), and the
    // radius, from 0.3 to 0.6. The start height follows the radius, so the larger ball still rests
    // on the table.
    Editor_ScaleSelection(&pivot, 2.0f);
    EXPECT_EQ(ball->vStart.x, -4.0f);
    EXPECT_EQ(ball->vStart.y, -5.0f);
    EXPECT_FLOAT_EQ(ball->R, 0.6f);
    EXPECT_FLOAT_EQ(ball->vStart.z, 0.6f);

    ball->vPos.x = 4.0f;  // as a run would leave it
    ball->Reset();
    EXPECT_EQ(ball->vPos.x, -4.0f);
    EXPECT_EQ(ball->vPos.y, -5.0f);
}

TEST(EditorScale, FactorPerFrameIsClamped)
{
    const struct {
        float dy;
        float factor;
    } cases[] = {{0.0f, 1.0f}, {1.0f, 1.25f}, {-1.0f, 0.75f}, {4.1f, 2.0f}, {-3.7f, 0.1f}, {-100.0f, 0.1f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Editor_ScaleFactor(c.dy), c.factor) << c.dy;
}

}  // namespace
