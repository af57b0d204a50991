// Handles, drag-creation, editing and outlines of the level objects.
#include "WorldTestSupport.h"

#include "world/WorldMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records the outline and icon calls.
class CRecordingDraw : public IWorldDraw {
public:
    // Only the start height of a line is kept, so the length of lineHeights doubles as the count
    // of lines drawn.
    void DrawLine3D(const Vec3* from, const Vec3* /*to*/, uint32_t /*colour*/) override { lineHeights.push_back(from->z); }
    // Restarting the count here makes points describe the latest polyline alone, while polylines
    // keeps adding up over the whole test.
    void BeginPolyline() override { points = 0; }
    void AddPolylinePoint(float /*x*/, float /*y*/, float z, uint32_t /*colour*/) override
    {
        ++points;
        lastZ = z;
    }
    void DrawPolyline(int bClosed) override { closed = bClosed; ++polylines; }
    std::vector<float> lineHeights;
    int points = 0;
    int polylines = 0;
    // The start value -1 differs from both 0 and 1, so a test can tell an open polyline from none
    // drawn.
    int closed = -1;
    float lastZ = 0.0f;
};

class CRecordingEditor : public IWorldEditor {
public:
    // The click positions in the tests are chosen around this reach: 0.5 from a handle must miss
    // and 0.4 must hit.
    float GetPickRadius() override { return 0.5f; }
    void SetCursorSnap(int bOn) override { snapCalls.push_back(bOn); }
    // Move and scale icons share one list in call order, so an index into icons is the position of
    // the handle among those drawn.
    void DrawMoveIcon(float, float, float, uint32_t colour) override { icons.push_back(colour); }
    void DrawScaleIcon(float, float, float, float, uint32_t colour) override { icons.push_back(colour); }
    void DrawHandleLabel(const char* szText, const Vec3*, uint32_t) override { labels.push_back(szText); }
    std::vector<int> snapCalls;
    std::vector<uint32_t> icons;
    std::vector<std::string> labels;
};

// The fakes are members, so each test starts with empty recordings. They are installed after the
// reset, so that nothing the reset does can undo the installation.
class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        World_ResetForTest();
        World_SetEditor(&m_Editor);
        World_SetDraw(&m_Draw);
    }
    void TearDown() override { World_ResetForTest(); }
    CRecordingEditor m_Editor;
    CRecordingDraw m_Draw;
};

// CreateStep takes the cursor position and a last argument that is 1 for a click and 0 for a drag.
// It returns 1 while the object still needs input and 0 once the closing click has finished it.
TEST_F(ObjectsTest, ArcCreationMakesASixtyDegreeArcThenFollowsTheEnd)
{
    const Vec3 origin{0.0f, 0.0f, 0.0f};
    CWallArc arc(&origin, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(arc.CreateStep(1.0f, 1.0f, 0.0f, 1), 1);  // the centre
    EXPECT_EQ(arc.vCenter.x, 1.0f);
    EXPECT_EQ(arc.CreateStep(3.0f, 1.0f, 0.0f, 0), 1);  // the radius, dragged
    // The cursor at (3, 1) is 2 away from the centre at (1, 1). Until an end is chosen the sweep
    // is 1.0471976, which is 60 degrees, and angEnd has to stay equal to ang0 plus dang.
    EXPECT_FLOAT_EQ(arc.R, 2.0f);
    EXPECT_FLOAT_EQ(arc.dang, 1.0471976f);
    EXPECT_FLOAT_EQ(arc.angEnd, arc.ang0 + 1.0471976f);
    EXPECT_EQ(arc.CreateStep(3.0f, 1.0f, 0.0f, 1), 1);
    EXPECT_EQ(arc.CreateStep(1.0f, 3.0f, 0.0f, 0), 1);  // the end
    // The point (1, 3) lies straight above the centre, at 90 degrees, and the arc starts at 0
    // degrees, so the sweep is a quarter turn.
    EXPECT_NEAR(arc.dang, kTrigHalfPi, 1e-6f);
    EXPECT_EQ(arc.CreateStep(1.0f, 3.0f, 0.0f, 1), 0);
    EXPECT_EQ(arc.nCreateStage, 0);
    // Calling back() on an empty vector is undefined, so the test must stop here if no snap call
    // was recorded.
    ASSERT_FALSE(m_Editor.snapCalls.empty());
    EXPECT_EQ(m_Editor.snapCalls.back(), 0) << "angles are dragged without grid snapping";

    // The thick arc takes one step more than the thin one: after centre, radius and end, the
    // cursor also sets the width.
    CWallArcEx thick(&origin, 0.0f, 0.0f, 0.0f, 0.0f);
    thick.CreateStep(0.0f, 0.0f, 0.0f, 1);
    thick.CreateStep(2.0f, 0.0f, 0.0f, 1);
    // The radius was clicked with no drag before it, and the sweep then stands at 0.1 rather than
    // at 60 degrees.
    EXPECT_FLOAT_EQ(thick.dang, 0.1f);
    thick.CreateStep(0.0f, 2.0f, 0.0f, 1);
    EXPECT_EQ(thick.CreateStep(0.0f, 2.4f, 0.0f, 0), 1);
    // The width is twice the cursor's distance from the circle: 2.4 from the centre less the
    // radius 2 is 0.4, which gives 0.8. The click at 9 below would give 14 and is cut to 3.
    EXPECT_NEAR(thick.width, 0.8f, 1e-5f);
    EXPECT_EQ(thick.CreateStep(0.0f, 9.0f, 0.0f, 1), 0);
    EXPECT_FLOAT_EQ(thick.width, 3.0f) << "clamped";
}

TEST_F(ObjectsTest, ThickLineFromOneClickPairIsAtLeastMinimumWidth)
{
    const Vec3 origin{0.0f, 0.0f, 0.0f};
    // Both ends coincide and the width is 0, so the minimum of 0.05 has to come from CreateStep
    // itself.
    CWallLineEx line(&origin, &origin, 0.0f);
    EXPECT_EQ(line.CreateStep(0.0f, 0.0f, 0.0f, 1), 1);
    EXPECT_FLOAT_EQ(line.width, 0.05f);
    EXPECT_EQ(line.CreateStep(2.0f, 0.0f, 0.0f, 1), 1);
    // The third click sets the width. It falls on the line, at distance 0, so without the lower
    // limit the finished wall would have no width.
    EXPECT_EQ(line.CreateStep(2.0f, 0.0f, 0.0f, 1), 0);
    EXPECT_FLOAT_EQ(line.width, 0.05f);
    EXPECT_EQ(line.p2.x, 2.0f);
    // The points are held to [-10, 10] by the editor.
    line.bShowHandles = 1;
    line.RebuildHandles();
    ASSERT_EQ(line.PickHandle(2.0f, 0.0f, 0.0f), 1);
    // Each coordinate is limited on its own: 25 becomes 10 and -12 becomes -10, so the point does
    // not keep its direction from the origin.
    line.MoveHandle(25.0f, -12.0f, 0.0f);
    EXPECT_EQ(line.p2.x, 10.0f);
    EXPECT_EQ(line.p2.y, -10.0f);
}

TEST_F(ObjectsTest, DraggingTheStartPastTheEndWrapsTheSweep)
{
    const Vec3 origin{0.0f, 0.0f, 0.0f};
    CWallArc arc(&origin, 1.0f, 0.2f, 0.3f);  // end at 0.5
    arc.bShowHandles = 1;
    arc.RebuildHandles();
    // The end handle at 0.5 rad is only about 0.3 away on this unit circle, also within the pick
    // radius. The start handle wins because it is nearer, which the next check confirms.
    ASSERT_EQ(arc.PickHandle(std::cos(0.2f), std::sin(0.2f), 0.0f), 1);
    EXPECT_EQ(arc.pActiveHandle, &arc.hAng1);
    arc.MoveHandle(std::cos(1.0f), std::sin(1.0f), 0.0f);
    EXPECT_NEAR(arc.ang0, 1.0f, 1e-6f);
    EXPECT_NEAR(arc.angEnd, 0.5f, 1e-6f);
    // Dragging the start leaves the end at 0.5. The plain difference 0.5 - 1.0 is negative, so a
    // full turn is added and the sweep becomes about 5.78, keeping it positive.
    EXPECT_NEAR(arc.dang, kTrigTwoPi - 0.5f, 1e-5f);
    // On the centre the direction is undefined and the angle stays.
    arc.MoveHandle(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(arc.ang0, 1.0f, 1e-6f);
}

TEST_F(ObjectsTest, PickingTakesTheNearestHandleStrictlyInsideTheRadius)
{
    const Vec3 p1{0.0f, 0.0f, 0.0f};
    const Vec3 p2{1.0f, 0.0f, 0.0f};
    CWallLine line(&p1, &p2);
    EXPECT_EQ(line.PickHandle(0.0f, 0.0f, 0.0f), 0) << "handles hidden";
    line.bShowHandles = 1;
    line.RebuildHandles();
    // The count is asserted before handles[0] is read, since the index would be out of range in an
    // empty list.
    ASSERT_EQ(line.handles.GetCount(), 2u);
    EXPECT_STREQ(line.handles[0]->szName, "pos1");
    EXPECT_EQ(line.PickHandle(0.5f, 0.0f, 0.0f), 0) << "exactly at the pick radius";
    // At x = 0.6 the second handle is 0.4 away and the first 0.6, so only the second is in reach.
    EXPECT_EQ(line.PickHandle(0.6f, 0.0f, 0.0f), 1);
    EXPECT_EQ(line.pActiveHandle, &line.hPos2);
    EXPECT_EQ(line.hPos2.bSelected, 1);
    line.MoveHandle(1.0f, 2.0f, 0.0f);
    EXPECT_EQ(line.p2.y, 2.0f);
    // A new pick must clear the mark on the handle picked before, or two handles would be shown as
    // selected.
    EXPECT_EQ(line.PickHandle(0.1f, 0.0f, 0.0f), 1);
    EXPECT_EQ(line.hPos2.bSelected, 0);

    line.DrawHandles();
    ASSERT_EQ(m_Editor.icons.size(), 2u);
    EXPECT_EQ(m_Editor.icons[0], 0xFFFFFFFFu) << "the picked handle is white";
    EXPECT_EQ(m_Editor.icons[1], 0xFFC0C0C0u);
    EXPECT_EQ(m_Editor.labels, (std::vector<std::string>{"pos1", "pos2"}));
}

TEST_F(ObjectsTest, TranslateAndScaleActOnlyOnSelectedObjects)
{
    const Vec3 centre{1.0f, 1.0f, 0.0f};
    CWallCircle circle(&centre, 1.0f);
    circle.Translate(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(circle.vCenter.x, 1.0f);
    circle.bSelected = 1;
    circle.Translate(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(circle.vCenter.x, 2.0f);
    // Scaling works about the given point, here the origin: the centre moves from 2 to 4 and the
    // radius grows from 1 to 2.
    circle.Scale(0.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ(circle.vCenter.x, 4.0f);
    EXPECT_EQ(circle.R, 2.0f);
    // Scaling the radius 2 by 0.01 would give 0.02, below the limit.
    circle.Scale(0.0f, 0.0f, 0.0f, 0.01f);
    EXPECT_EQ(circle.R, 0.05f) << "a pillar keeps a radius of at least 0.05";
}

TEST_F(ObjectsTest, ConstructorsFollowTheLevelDefaults)
{
    const Vec3 at{1.0f, 2.0f, 0.0f};
    CBall ball(&at, 0.3f, 1.0f, 0.0f);
    // The constructor's mass is radius times the third argument times 3, plus 1.5: 0.3 * 1 * 3 +
    // 1.5 = 2.4.
    EXPECT_FLOAT_EQ(ball.fMass, 2.4f);
    // The given point has z = 0. The ball is raised by its radius so that it rests on the table,
    // and the start position is raised with it.
    EXPECT_EQ(ball.vPos.z, 0.3f);
    EXPECT_EQ(ball.vStart.z, 0.3f);

    // A strength of 0 is replaced by 1, while a negative strength is kept because its sign
    // reverses the force.
    EXPECT_EQ(CMagnet(&at, 0.0f).strength, 1.0f);
    EXPECT_EQ(CMagnet(&at, -2.0f).strength, -2.0f);
    EXPECT_EQ(CWind(&at, 0.5f, 0.0f).strength, 1.0f);
    // Ratios outside the range are changed: 1 becomes 2 and 20 becomes 10. The 2.5 used below is
    // kept.
    EXPECT_EQ(CHole(&at, 0.5f, 1.0f).fBowlRatio, 2.0f);
    EXPECT_EQ(CHole(&at, 0.5f, 20.0f).fBowlRatio, 10.0f);

    CHole hole(&at, 0.4f, 2.5f);
    EXPECT_FLOAT_EQ(hole.fBowlRadius, 1.0f);
    // The bowl is part of a sphere of radius 0.4 * 2.5 = 1. Its centre sits at sqrt(1 - 0.16),
    // about 0.917, so that the sphere cuts the table plane in a circle of exactly the hole's
    // radius 0.4.
    EXPECT_FLOAT_EQ(hole.vBowlCenter.z, std::sqrt(1.0f - 0.16f));
    EXPECT_NEAR(hole.fBowlRadius - hole.vBowlCenter.z, 0.209f * 0.4f, 2e-3f);

    ball.vVel = Vec3{1.0f, 0.0f, 0.0f};
    ball.vPos = Vec3{0.0f, 0.0f, 0.0f};
    // Reset takes the position from vStart, so the ball returns to (1, 2, 0.3) and loses its
    // speed. Its rotation becomes a turn of -45 degrees about the x axis, which leaves m[0][0] at
    // 1.
    ball.Reset();
    EXPECT_EQ(ball.vPos.x, 1.0f);
    EXPECT_EQ(ball.vPos.z, 0.3f);
    EXPECT_EQ(ball.vVel.x, 0.0f);
    EXPECT_NEAR(ball.mRot.m[1][1], std::cos(-0.7853982f), 1e-6f);
    EXPECT_NEAR(ball.mRot.m[1][2], std::sin(-0.7853982f), 1e-6f);
    EXPECT_EQ(ball.mRot.m[0][0], 1.0f);
}

TEST_F(ObjectsTest, CreationSequencesOfTheRoundKinds)
{
    const Vec3 origin{0.0f, 0.0f, 0.0f};
    CBall ball(&origin, 0.0f, 2.0f, 0.0f);
    EXPECT_EQ(ball.CreateStep(1.0f, 1.0f, 0.0f, 1), 1);
    EXPECT_EQ(ball.R, 0.15f);
    EXPECT_EQ(ball.CreateStep(1.5f, 1.0f, 0.0f, 0), 1);
    EXPECT_FLOAT_EQ(ball.R, 0.5f);
    EXPECT_FLOAT_EQ(ball.fMass, 0.5f * 2.0f * 3.0f) << "the editor's mass has no 1.5 added";
    // The cursor is 8 away from the centre, and the radius is held to 1.
    EXPECT_EQ(ball.CreateStep(9.0f, 1.0f, 0.0f, 1), 0);
    EXPECT_EQ(ball.R, 1.0f);

    CMagnet magnet(&origin, 1.0f);
    magnet.CreateStep(0.0f, 0.0f, 0.0f, 1);
    const struct {
        float x;
        float strength;
    } drags[] = {{0.4f, 1.0f}, {-0.2f, -1.0f}, {5.0f, 3.0f}, {0.0f, 1.0f}, {-2.5f, -2.5f}};
    // The strength is the signed x offset from the magnet, with its size held between 1 and 3:
    // -0.2 becomes -1 and 5 becomes 3. An offset of 0 counts as positive. The drags pass 0 for the
    // click, so all five act on the same step.
    for (const auto& drag : drags) {
        magnet.CreateStep(drag.x, 0.0f, 0.0f, 0);
        EXPECT_EQ(magnet.strength, drag.strength) << drag.x;
    }

    CHole hole(&origin, 1.0f, 5.0f);
    hole.CreateStep(1.0f, 0.0f, 0.0f, 1);
    EXPECT_EQ(hole.R, 0.0f);
    hole.CreateStep(1.0f, 2.0f, 0.0f, 0);
    EXPECT_FLOAT_EQ(hole.R, 2.0f);
    // The bowl follows the radius through the ratio given to the constructor: 2 * 5 = 10.
    EXPECT_FLOAT_EQ(hole.fBowlRadius, 10.0f);
    EXPECT_EQ(hole.CreateStep(1.0f, 2.0f, 0.0f, 1), 0);

    CFinish finish(&origin, 1.0f, 1);
    finish.CreateStep(0.0f, 0.0f, 0.0f, 1);
    // The first click starts the radius at its lower limit 0.1; the distance of 30 below is cut to
    // the upper limit 10.
    EXPECT_EQ(finish.R, 0.1f);
    EXPECT_EQ(finish.CreateStep(0.0f, 30.0f, 0.0f, 1), 0);
    EXPECT_EQ(finish.R, 10.0f);

    CWind wind(&origin, 0.0f, 1.0f);
    EXPECT_EQ(wind.CreateStep(0.0f, 0.0f, 0.0f, 1), 0) << "the editor creates no wind";
}

TEST_F(ObjectsTest, HandleDragsOfTheRoundKinds)
{
    const Vec3 origin{0.0f, 0.0f, 0.0f};
    CWind wind(&origin, 0.0f, 1.0f);
    wind.bShowHandles = 1;
    wind.RebuildHandles();
    // The tip handle stands at the wind's strength along its direction, here (1, 0). The drag to
    // (0, 2) therefore sets both values: length 2 and a quarter turn, while vDir stays a unit
    // vector.
    ASSERT_EQ(wind.PickHandle(1.0f, 0.0f, 0.0f), 1);
    wind.MoveHandle(0.0f, 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(wind.strength, 2.0f);
    EXPECT_FLOAT_EQ(wind.angle, kTrigHalfPi);
    EXPECT_FLOAT_EQ(wind.vDir.y, 1.0f);

    const Vec3 raised{0.0f, 0.0f, 0.0f};
    CBall ball(&raised, 0.3f, 1.0f, 0.0f);
    ball.bShowHandles = 1;
    ball.RebuildHandles();
    EXPECT_EQ(ball.vPos.z, 0.0f) << "a handle rebuild puts the ball on the table plane";
    ASSERT_EQ(ball.PickHandle(0.3f, 0.0f, 0.0f), 1);
    ball.MoveHandle(0.2f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(ball.R, 0.2f);
    // The mass still belongs to the old radius 0.3. This differs from CreateStep, where the mass
    // follows the radius.
    EXPECT_FLOAT_EQ(ball.fMass, 0.3f * 3.0f + 1.5f) << "a radius drag keeps the mass";

    CHole hole(&origin, 1.0f, 2.5f);
    hole.bShowHandles = 1;
    ASSERT_EQ(hole.PickHandle(0.0f, 0.0f, 0.0f), 1);
    hole.MoveHandle(2.0f, 1.0f, 0.0f);
    EXPECT_EQ(hole.vPos.x, 2.0f);
    EXPECT_EQ(hole.vBowlCenter.x, 2.0f);
    // Moving the centre must carry the radius handle along: 2 plus the radius 1 is 3. Left behind,
    // it would no longer sit on the rim.
    EXPECT_EQ(hole.hRadius.x, 3.0f);
}

TEST_F(ObjectsTest, OutlinesFloatAtTheirHeights)
{
    const Vec3 origin{0.0f, 0.0f, 0.0f};
    CFinish finish(&origin, 1.0f, 1);
    finish.DrawOutline(0xFF00FF00u, 0.5f);
    // The finish is drawn as 16 separate lines rather than as a polyline, and at height 0.1
    // although 0.5 is passed.
    ASSERT_EQ(m_Draw.lineHeights.size(), 16u);
    EXPECT_EQ(m_Draw.lineHeights[0], 0.1f);
    EXPECT_EQ(finish.dwOutlineColor, 0u) << "the finish does not store its colour";

    CWallCircle circle(&origin, 1.0f);
    circle.DrawOutline(0xFFFFFFFFu, 0.25f);
    // The stored colour has a quarter of the alpha, 0xFF becoming 0x3F, and unchanged colour
    // channels.
    EXPECT_EQ(circle.dwOutlineColor, 0x3FFFFFFFu);
    EXPECT_EQ(m_Draw.closed, 1);
    // A closed polyline joins its last point to the first, so a full circle needs as many points
    // as segments, without repeating the start.
    EXPECT_EQ(m_Draw.points, m_Draw.GetArcSegments(1.0f, kTrigTwoPi));
    EXPECT_EQ(m_Draw.GetArcSegments(1.0f, kTrigTwoPi), 27);
    EXPECT_EQ(m_Draw.lastZ, 0.25f);

    const Vec3 p1{0.0f, 0.0f, 0.0f};
    const Vec3 p2{2.0f, 0.0f, 0.0f};
    CWallLineEx line(&p1, &p2, 0.5f);
    line.DrawOutline(0xFFFFFFFFu, 0.0f);
    // The outline is two half circles of radius 0.25, half the width. Each has both of its ends,
    // hence one point more than its segments, and joining the two halves draws the straight sides.
    EXPECT_EQ(m_Draw.points, 2 * (m_Draw.GetArcSegments(0.25f, kTrigPi) + 1));
}

}  // namespace
