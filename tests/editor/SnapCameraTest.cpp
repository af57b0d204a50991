// Grid and angle snapping, the edit camera, the cursor and the camera controls.
#include "EditorTestSupport.h"

#include "editor/EditorCamera.h"
#include "editor/EditorSnap.h"
#include "world/Run.h"

#include <cmath>
#include <limits>

namespace {

// Checks the globals that the editor's mouse input rests on. Snapping rounds values to g_fGridStep
// or to the angle step while snap is on. The camera goes through fixed stages each frame: eye,
// projection, then an update that derives the view axes, the view width and the pick radius.
// ScreenToTable and the cursor use these results to turn pixels into points on the table. The
// settings outlive a test, so the tests begin with a reset.
TEST(EditorSnap, RoundsToTheNearestStepWithHalvesAwayFromZero)
{
    EditorSnap_Reset();
    // A value is divided by the step, rounded and multiplied back: 1.3 / 0.25 is 5.2, which rounds
    // to 5 and gives 1.25. A half goes away from zero on both sides, so 0.125 and -0.125 land on
    // 0.25 and -0.25.
    const struct {
        float step;
        float value;
        float expected;
    } cases[] = {
        {0.25f, 0.125f, 0.25f},
        {0.25f, -0.125f, -0.25f},
        {0.25f, 0.124f, 0.0f},
        {0.25f, 1.3f, 1.25f},
        {0.25f, 0.0f, 0.0f},
        {0.25f, -4.99f, -5.0f},
        // The float 0.1 is a little above a tenth, so 0.25 is just below 2.5 steps.
        {0.1f, 0.25f, 0.2f},
        // Just below a half step: float arithmetic (v / step + 0.5 in float)
        // rounds this up to 1; the rounding in double does not.
        {1.0f, 0.49999997f, 0.0f},
        {1.0f, -0.49999997f, 0.0f},
        {0.5f, 0.24999999f, 0.0f},
        {5.0f, 12.5f, 15.0f},
        {0.01f, 0.015f, 0.02f},
    };
    for (const auto& c : cases) {
        g_fGridStep = c.step;
        float value = c.value;
        SnapScalar(&value);
        EXPECT_FLOAT_EQ(value, c.expected) << c.value << " on step " << c.step;
    }
}

TEST(EditorSnap, AnglesUseTheAngleStep)
{
    EditorSnap_Reset();
    // The step after a reset is 15 degrees, or 0.2617994. Half of it is about 0.1309, so 0.14 goes
    // up to one step and 0.13 down to zero; -1.0 is about 3.8 steps and becomes -4.
    const struct {
        float value;
        float expected;
    } cases[] = {
        {0.14f, 0.2617994f}, {-0.14f, -0.2617994f}, {0.13f, 0.0f}, {3.1415927f, 3.1415927f}, {-1.0f, -1.0471976f},
    };
    for (const auto& c : cases) {
        float angle = c.value;
        SnapAngle(&angle);
        EXPECT_NEAR(angle, c.expected, 1e-6) << c.value;
    }
}

TEST(EditorSnap, LeavesValuesAloneWhenOffOrWhenTheyCannotBeRounded)
{
    EditorSnap_Reset();
    snap = 0;
    float value = 0.13f;
    float angle = 0.14f;
    Vec3 point{0.3f, -0.7f, 0.1f};
    SnapScalar(&value);
    SnapAngle(&angle);
    SnapVec3(&point);
    EXPECT_EQ(value, 0.13f);
    EXPECT_EQ(angle, 0.14f);
    EXPECT_EQ(point.x, 0.3f);
    EXPECT_EQ(point.y, -0.7f);
    EXPECT_EQ(point.z, 0.1f);

    snap = 1;
    // Infinity and NaN have no nearest step, and 3.0e38 divided by 0.25 is past the range of a
    // float. All three come back as they were.
    const float odd[] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 3.0e38f};
    for (float v : odd) {
        float snapped = v;
        SnapScalar(&snapped);
        // NaN is not equal even to itself, so it needs a check of its own.
        if (std::isnan(v))
            EXPECT_TRUE(std::isnan(snapped));
        else
            EXPECT_EQ(snapped, v);
    }
    g_fGridStep = 0.0f;
    value = 0.13f;
    SnapScalar(&value);
    EXPECT_EQ(value, 0.13f) << "a zero step leaves values alone";
}

TEST(EditorSnap, Vec3SnapsAllThreeAndTheHooksAnswerForTheObjects)
{
    EditorSnap_Reset();
    // The height snaps like x and y: 0.2 is 0.8 of a step and goes up to 0.25.
    Vec3 point{0.3f, -0.7f, 0.2f};
    SnapVec3(&point);
    EXPECT_FLOAT_EQ(point.x, 0.25f);
    EXPECT_FLOAT_EQ(point.y, -0.75f);
    EXPECT_FLOAT_EQ(point.z, 0.25f);

    // World objects reach the snapping through these hooks, which have to read and write the same
    // globals as the direct calls.
    CEditorWorldHooks hooks;
    EXPECT_FLOAT_EQ(hooks.SnapScalar(1.3f), 1.25f);
    EXPECT_NEAR(hooks.SnapAngle(0.14f), 0.2617994f, 1e-6);
    hooks.SetCursorSnap(0);
    EXPECT_EQ(g_bCursorSnap, 0);
    g_fPickRadius = 0.125f;
    EXPECT_EQ(hooks.GetPickRadius(), 0.125f);
}

class EditorCameraTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;
    void SetUp() override
    {
        EditorSnap_Reset();
        EditorCamera_Reset();
        Frame();
    }
    // The frame's camera set-up, as the edit drawing does it.
    void Frame(int bOrbit = 0, float time = 0.0f)
    {
        // The order matters: the update works from the eye and the projection, so a changed
        // distance or target has no effect until it has run again.
        EditorCamera_SetEye(bOrbit, time);
        EditorCamera_SetProjection(kEditorFieldOfView, static_cast<float>(kHeight) / kWidth);
        UpdateEditorCamera(kWidth);
    }
};

TEST_F(EditorCameraTest, LooksStraightDownOnTheTarget)
{
    EXPECT_EQ(g_vCamEye.z, 13.0f);
    EXPECT_EQ(g_vCamAt.x, 0.0f);
    // Looking along -z, the up vector has to lie in the table plane; z itself would be parallel to
    // the view and leave the right axis undefined.
    EXPECT_EQ(g_vCamUp.y, 1.0f);
    EXPECT_FLOAT_EQ(g_vCamForward.z, -1.0f);
    EXPECT_FLOAT_EQ(g_vCamRight.x, 1.0f);
    EXPECT_FLOAT_EQ(g_vCamUpDir.y, 1.0f);

    // Starts far from the expected result, so a call that returned true without writing the point
    // would fail.
    Vec3 point{9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(ScreenToTable(kWidth / 2, kHeight / 2, kWidth, kHeight, &point));
    EXPECT_NEAR(point.x, 0.0f, 1e-5);
    EXPECT_NEAR(point.y, 0.0f, 1e-5);
    EXPECT_NEAR(point.z, 0.0f, 1e-5);
    // The right edge of the screen is half the view width to the right; up on
    // the screen is +y on the table.
    ASSERT_TRUE(ScreenToTable(kWidth, kHeight / 2, kWidth, kHeight, &point));
    EXPECT_NEAR(point.x, g_fViewWidth * 0.5f, 1e-4);
    // Pixel rows count downwards, so row 0 is the top edge.
    ASSERT_TRUE(ScreenToTable(kWidth / 2, 0, kWidth, kHeight, &point));
    EXPECT_GT(point.y, 0.0f);
}

TEST_F(EditorCameraTest, PickRadiusIsSevenPixelsAndGrowsWithTheDistance)
{
    const float radius = g_fPickRadius;
    EXPECT_NEAR(radius, g_fViewWidth * 7.0f / kWidth, 1e-6);
    // Twice the distance of 13 shows twice the width, so seven pixels cover twice as much of the
    // table. The clamp is not called here, as it would cut 26 back to 24.
    g_fCamDistance = 26.0f;
    Frame();
    EXPECT_NEAR(g_fPickRadius, 2.0f * radius, 1e-5);
}

TEST_F(EditorCameraTest, CursorPointsShareTheCurrentCamera)
{
    EditorCamera_UpdateCursor(400, 300, kWidth, kHeight);
    EditorCamera_UpdateCursor(500, 300, kWidth, kHeight);
    // Moving the camera between frames does not show up as a mouse movement.
    g_vCamTarget.x = 2.0f;
    Frame();
    EditorCamera_UpdateCursor(500, 300, kWidth, kHeight);
    EXPECT_NEAR(g_vCursor.x - g_vPrevCursor.x, 0.0f, 1e-5);
    // Pixel 500 is 100 to the right of the centre, an eighth of the view width from the target.
    EXPECT_NEAR(g_vCursor.x, 2.0f + 100.0f / kWidth * g_fViewWidth, 1e-4);
}

TEST_F(EditorCameraTest, SnappedCursorFollowsTheCursorSnapFlag)
{
    // A few pixels off the centre, so that the point does not fall on the grid by chance.
    EditorCamera_UpdateCursor(413, 297, kWidth, kHeight);
    EXPECT_NE(g_vSnapCursor.x, g_vCursor.x);
    EXPECT_FLOAT_EQ(std::fmod(std::fabs(g_vSnapCursor.x), 0.25f), 0.0f);
    g_bCursorSnap = 0;
    EditorCamera_UpdateCursor(413, 297, kWidth, kHeight);
    EXPECT_EQ(g_vSnapCursor.x, g_vCursor.x);
}

TEST_F(EditorCameraTest, ARayThatMissesTheTableKeepsThePreviousCursor)
{
    EditorCamera_UpdateCursor(500, 200, kWidth, kHeight);
    const Vec3 before = g_vCursor;
    // An eye level with the table plane, looking along it: the ray through the
    // centre never meets it.
    Vec3Set(&g_vCamEye, 0.0f, -10.0f, 5.0f);
    Vec3Set(&g_vCamAt, 0.0f, 0.0f, 5.0f);
    Vec3Set(&g_vCamUp, 0.0f, 0.0f, 1.0f);
    UpdateEditorCamera(kWidth);
    // Filled with the old cursor to show that a miss leaves the output as it was.
    Vec3 point = before;
    EXPECT_FALSE(ScreenToTable(kWidth / 2, kHeight / 2, kWidth, kHeight, &point));
    EXPECT_EQ(point.x, before.x);
    EditorCamera_UpdateCursor(kWidth / 2, kHeight / 2, kWidth, kHeight);
    EXPECT_TRUE(std::isfinite(g_vCursor.x) && std::isfinite(g_vCursor.y));
    EXPECT_EQ(g_vCursor.x, before.x);
    EXPECT_EQ(g_vCursor.y, before.y);
    // Above the horizon the ray points away from the table: also kept.
    EXPECT_FALSE(ScreenToTable(kWidth / 2, 0, kWidth, kHeight, &point));
}

TEST_F(EditorCameraTest, OrbitCirclesAboveTheTable)
{
    // The eye runs round a circle of radius 5 at height 10, one radian per unit of time: on the x
    // axis at 0, on the y axis a quarter turn later.
    Frame(1, 0.0f);
    EXPECT_FLOAT_EQ(g_vCamEye.x, 5.0f);
    EXPECT_FLOAT_EQ(g_vCamEye.z, 10.0f);
    Frame(1, 3.14159265f * 0.5f);
    EXPECT_NEAR(g_vCamEye.x, 0.0f, 1e-5);
    EXPECT_NEAR(g_vCamEye.y, 5.0f, 1e-5);
    // Tries 25 pixels, with the screen's edges and corners included, since the rays at the top
    // come nearest to missing the table.
    Vec3 point{};
    for (int y = 0; y <= kHeight; y += kHeight / 4)
        for (int x = 0; x <= kWidth; x += kWidth / 4)
            EXPECT_TRUE(ScreenToTable(x, y, kWidth, kHeight, &point)) << x << ", " << y;
}

TEST_F(EditorCameraTest, WheelDragsAndClamps)
{
    // One notch of 120 adds 2.4 to the distance of 13. A hundred notches go far past either limit,
    // and the clamp brings the distance back to 24 or 3.
    EditorCamera_Wheel(120.0f);
    EXPECT_FLOAT_EQ(g_fCamDistance, 15.4f);
    EditorCamera_Wheel(120.0f * 100);
    EditorCamera_Clamp();
    EXPECT_EQ(g_fCamDistance, 24.0f);
    EditorCamera_Wheel(-120.0f * 100);
    EditorCamera_Clamp();
    EXPECT_EQ(g_fCamDistance, 3.0f);

    EditorCamera_Home();
    // A drag works on the difference between the two cursor points, here (0.5, -0.25).
    Vec3Set(&g_vPrevCursor, 1.0f, 1.0f, 0.0f);
    Vec3Set(&g_vCursor, 1.5f, 0.75f, 0.0f);
    EditorCamera_Drag();
    EXPECT_EQ(g_vCamTarget.x, 0.0f) << "no drag running";
    // The target moves against the mouse, by (-0.5, 0.25), so the table seems to follow the
    // cursor.
    EditorCamera_BeginDrag(0);
    EditorCamera_Drag();
    EXPECT_FLOAT_EQ(g_vCamTarget.x, -0.5f);
    EXPECT_FLOAT_EQ(g_vCamTarget.y, 0.25f);
    EditorCamera_EndDrag();
    // The argument chooses the kind of drag: 1 zooms, where 0 moved the target. The same mouse
    // movement now changes the distance from 13 to 13.5.
    EditorCamera_BeginDrag(1);
    EXPECT_EQ(g_nCameraDrag, kCameraDragZoom);
    EditorCamera_Drag();
    EXPECT_FLOAT_EQ(g_fCamDistance, 13.5f);

    // The target is held within 7 of the origin in x and y; its height is left alone.
    Vec3Set(&g_vCamTarget, 30.0f, -30.0f, 2.0f);
    EditorCamera_Clamp();
    EXPECT_EQ(g_vCamTarget.x, 7.0f);
    EXPECT_EQ(g_vCamTarget.y, -7.0f);
    EXPECT_EQ(g_vCamTarget.z, 2.0f);
    EditorCamera_Home();
    EXPECT_EQ(g_vCamTarget.x, 0.0f);
    EXPECT_EQ(g_fCamDistance, 13.0f);
}

}  // namespace
