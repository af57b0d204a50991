// Closest points of every wall kind, the physics' only question to a wall.
#include "WorldTestSupport.h"

#include "world/Wall.h"
#include "world/WorldMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

struct ClosestCase {
    const char* szWhat;
    Vec3 point;
    float threshold;
    Vec3 expected;
};

void ExpectClosest(CWall* wall, const ClosestCase& c, float tolerance = 2e-6f)
{
    Vec3 out{99.0f, 99.0f, 99.0f};
    const float distance = wall->ClosestPoint(c.point.x, c.point.y, c.point.z, c.threshold, &out);
    EXPECT_NEAR(out.x, c.expected.x, tolerance) << c.szWhat;
    EXPECT_NEAR(out.y, c.expected.y, tolerance) << c.szWhat;
    EXPECT_EQ(out.z, c.point.z) << c.szWhat << ": the result keeps the query's height";
    EXPECT_NEAR(distance, Vec3Distance(&c.point, &out), 1e-6f) << c.szWhat;
}

Vec3 At(float radius, float angle, float z = 0.0f)
{
    return Vec3{radius * std::cos(angle), radius * std::sin(angle), z};
}

TEST(WallClosestPoint, Line)
{
    const Vec3 p1{0.0f, 0.0f, 0.0f};
    const Vec3 p2{2.0f, 0.0f, 0.0f};
    CWallLine line(&p1, &p2);
    const ClosestCase cases[] = {
        {"above the middle", {1.0f, 1.0f, 0.0f}, 0.3f, {1.0f, 0.0f, 0.0f}},
        {"at ball height", {1.5f, -0.5f, 0.3f}, 0.3f, {1.5f, 0.0f, 0.0f}},
        {"before the start", {-1.0f, 1.0f, 0.0f}, 0.3f, {0.0f, 0.0f, 0.0f}},
        {"on the extension beyond the end", {3.0f, 0.0f, 0.0f}, 0.3f, {2.0f, 0.0f, 0.0f}},
        {"exactly on the wall", {0.5f, 0.0f, 0.0f}, 0.3f, {0.5f, 0.0f, 0.0f}},
    };
    for (const ClosestCase& c : cases)
        ExpectClosest(&line, c);

    const Vec3 same{1.0f, 1.0f, 0.0f};
    CWallLine point(&same, &same);
    ExpectClosest(&point, {"zero-length segment gives p1", {2.0f, 1.0f, 0.0f}, 0.3f, {1.0f, 1.0f, 0.0f}});
}

TEST(WallClosestPoint, ThickLine)
{
    const Vec3 p1{0.0f, 0.0f, 0.0f};
    const Vec3 p2{4.0f, 0.0f, 0.0f};
    CWallLineEx wall(&p1, &p2, 1.0f);
    const ClosestCase cases[] = {
        {"outside, beside the middle", {2.0f, 2.0f, 0.0f}, 0.3f, {2.0f, 0.5f, 0.0f}},
        {"inside the band", {2.0f, 0.2f, 0.0f}, 0.3f, {2.0f, 0.5f, 0.0f}},
        {"inside, at ball height", {1.0f, -0.1f, 0.3f}, 0.3f, {1.0f, -0.5f, 0.0f}},
        {"beyond the end: the rounded cap", {6.0f, 0.0f, 0.0f}, 0.3f, {4.5f, 0.0f, 0.0f}},
        {"diagonal off the start cap", {-1.0f, -1.0f, 0.0f}, 0.3f,
         {-0.5f * 0.70710678f, -0.5f * 0.70710678f, 0.0f}},
        {"on the centre line: out along the normal", {2.0f, 0.0f, 0.0f}, 0.3f, {2.0f, 0.5f, 0.0f}},
    };
    for (const ClosestCase& c : cases)
        ExpectClosest(&wall, c);

    const Vec3 same{1.0f, 1.0f, 0.0f};
    CWallLineEx dot(&same, &same, 0.4f);
    ExpectClosest(&dot, {"zero-length thick line is a round post", {1.0f, 3.0f, 0.0f}, 0.3f, {1.0f, 1.2f, 0.0f}});
    ExpectClosest(&dot, {"its centre", {1.0f, 1.0f, 0.0f}, 0.3f, {1.0f, 1.2f, 0.0f}});
}

TEST(WallClosestPoint, Arc)
{
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    CWallArc arc(&centre, 2.0f, 0.0f, kTrigHalfPi);  // a quarter from +x to +y
    const float q = 0.78539816f;
    const ClosestCase cases[] = {
        {"inside the sweep", At(2.1f, q), 0.3f, At(2.0f, q)},
        {"inside the circle, in the sweep", At(1.8f, 0.3f), 0.3f, At(2.0f, 0.3f)},
        {"near the circle before the start", At(2.1f, -q), 0.3f, {2.0f, 0.0f, 0.0f}},
        {"near the circle past the end", At(1.9f, 3.0f * q), 0.3f, {0.0f, 2.0f, 0.0f}},
        {"far off the circle: no clamp to the sweep", At(3.0f, -2.0f), 0.3f, At(2.0f, -2.0f)},
        {"centre", {0.0f, 0.0f, 0.0f}, 0.3f, {2.0f, 0.0f, 0.0f}},
    };
    for (const ClosestCase& c : cases)
        ExpectClosest(&arc, c);
}

TEST(WallClosestPoint, ArcWithAStartAngleAbovePi)
{
    // 600 degrees is 240: the arc runs from 240 to 300 degrees. Unwrapped, the
    // clamp's single 2 pi step misjudged a point at 270 degrees as before the
    // start and answered the 240-degree end.
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    const float start = 600.0f * 0.017453292f;
    const float sweep = 60.0f * 0.017453292f;
    CWallArc arc(&centre, 2.0f, start, sweep);
    EXPECT_GE(arc.ang0, -kTrigPi);
    EXPECT_LE(arc.ang0, kTrigPi);
    EXPECT_NEAR(arc.ang0, -2.0943951f, 1e-5f);
    EXPECT_NEAR(arc.angEnd, arc.ang0 + sweep, 1e-6f);
    EXPECT_EQ(arc.dang, sweep);
    ExpectClosest(&arc, {"the middle of the sweep", {0.0f, -2.1f, 0.0f}, 0.3f, {0.0f, -2.0f, 0.0f}}, 1e-5f);
    ExpectClosest(&arc, {"before the start", At(2.0f, 3.5f), 0.3f, At(2.0f, start)}, 1e-5f);

    CWallArcEx thick(&centre, 2.0f, start, sweep, 0.4f);
    EXPECT_NEAR(thick.ang0, -2.0943951f, 1e-5f);
    ExpectClosest(&thick, {"thick: the middle of the sweep", {0.0f, -2.1f, 0.0f}, 0.3f, {0.0f, -2.2f, 0.0f}}, 1e-5f);

    // Arcs whose start already lies in [-pi, pi] keep their exact values.
    CWallArc plain(&centre, 2.0f, -kTrigPi, 1.0f);
    EXPECT_EQ(plain.ang0, -kTrigPi);
    EXPECT_EQ(plain.angEnd, -kTrigPi + 1.0f);
}

TEST(WallClosestPoint, ArcsMeasureTheReachInTheTablePlane)
{
    // A resting ball's centre is a radius above the table. Just outside an
    // arc's circle and beyond its sweep, the ball is near the circle in the
    // plane, so the clamp to the sweep applies and the nearest point is the
    // arc's end, out of the ball's reach; counting the height skipped the
    // clamp, and the rest of the circle stopped the ball in open space.
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    const float start = -60.0f * 0.017453292f;
    const float sweep = 200.0f * 0.017453292f;  // from -60 to 140 degrees
    const float beyond = 144.0f * 0.017453292f;
    const float r = 0.3f;
    CWallArc arc(&centre, 4.0f, start, sweep);
    ExpectClosest(&arc, {"thin arc", At(4.0f + r - 0.003f, beyond, r), r, At(4.0f, start + sweep)}, 1e-5f);
    CWallArcEx thick(&centre, 4.0f, start, sweep, 0.4f);
    const Vec3 ball = At(4.2f + r - 0.003f, beyond, r);
    Vec3 out;
    EXPECT_GE(thick.ClosestPoint(ball.x, ball.y, ball.z, r, &out), r) << "thick arc: only its rounded end is near";

    // Inside the sweep the ball still meets the arc.
    const Vec3 onSweep = At(4.0f + r - 0.01f, 90.0f * 0.017453292f, r);
    EXPECT_LT(arc.ClosestPoint(onSweep.x, onSweep.y, onSweep.z, r, &out), r);
}

TEST(WallClosestPoint, ThickArc)
{
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    CWallArcEx arc(&centre, 2.0f, 0.0f, kTrigHalfPi, 0.5f);
    const float q = 0.78539816f;
    const ClosestCase cases[] = {
        {"outside the band, in the sweep", At(2.4f, q), 0.3f, At(2.25f, q)},
        {"inside the band: out along the ray through the ball", At(2.1f, q), 0.3f, At(2.25f, q)},
        {"inside the band, inner half", At(1.9f, q), 0.3f, At(1.75f, q)},
        {"deep inside the inner side", At(1.0f, -2.0f), 0.3f, At(1.75f, -2.0f)},
        {"far outside", At(3.0f, 2.5f), 0.3f, At(2.25f, 2.5f)},
        {"past the end: the rounded cap", {-0.4f, 2.0f, 0.0f}, 0.3f, {-0.25f, 2.0f, 0.0f}},
        {"on the centre line: out radially", {2.0f, 0.0f, 0.0f}, 0.3f, {2.25f, 0.0f, 0.0f}},
    };
    for (const ClosestCase& c : cases)
        ExpectClosest(&arc, c, 1e-5f);
}

TEST(WallClosestPoint, Circle)
{
    const Vec3 centre{1.0f, 1.0f, 0.0f};
    CWallCircle circle(&centre, 1.0f);
    const ClosestCase cases[] = {
        {"outside", {3.0f, 1.0f, 0.3f}, 0.3f, {2.0f, 1.0f, 0.0f}},
        {"inside", {1.0f, 1.5f, 0.0f}, 0.3f, {1.0f, 2.0f, 0.0f}},
        {"the centre itself", {1.0f, 1.0f, 0.0f}, 0.3f, {2.0f, 1.0f, 0.0f}},
    };
    for (const ClosestCase& c : cases)
        ExpectClosest(&circle, c);
    EXPECT_NEAR(circle.DistanceTo(1.0f, 4.0f, 0.0f), 2.0f, 1e-6f);
}

TEST(WallClosestPoint, BoundsHoldEveryAnswer)
{
    // The physics skips walls whose bounding disc is out of a ball's reach; every
    // closest point must lie inside that disc, wherever the query comes from.
    const Vec3 a{-1.0f, 0.5f, 0.0f};
    const Vec3 b{2.0f, -1.5f, 0.0f};
    const Vec3 c{0.5f, 0.5f, 0.0f};
    std::unique_ptr<CWall> walls[] = {
        std::make_unique<CWallLine>(&a, &b), std::make_unique<CWallLineEx>(&a, &b, 0.8f),
        std::make_unique<CWallArc>(&c, 1.5f, 2.0f, 1.0f), std::make_unique<CWallArcEx>(&c, 1.5f, -1.0f, 2.5f, 0.6f),
        std::make_unique<CWallCircle>(&c, 0.7f)};
    for (auto& wall : walls) {
        float cx = 0.0f, cy = 0.0f, radius = 0.0f;
        wall->GetBounds(&cx, &cy, &radius);
        for (int i = 0; i < 400; ++i) {
            const float x = -4.0f + 0.02f * static_cast<float>(i);
            const float y = 3.0f * std::sin(static_cast<float>(i));
            const float z = (i % 3) * 0.4f;
            Vec3 out;
            wall->ClosestPoint(x, y, z, 0.3f, &out);
            const float dx = out.x - cx;
            const float dy = out.y - cy;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy), radius + 1e-5f) << "kind " << wall->GetType() << " at " << i;
        }
    }
}

}  // namespace
