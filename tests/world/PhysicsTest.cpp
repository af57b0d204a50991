// The 250 Hz tick: input quantisation, rest, contacts, collisions and guards.
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Most tests here step the physics through Tick, which leaves out the countdown and the rules that
// end a run. Those that need them call AdvanceSimulation instead.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        World_ResetForTest();
        World_SetInput(&m_Input);
    }
    void TearDown() override { World_ResetForTest(); }

    // One tick as AdvanceSimulation runs it.
    void Tick()
    {
        // The clock and the counter move only after a step that reports success, and only after it
        // has run, so the first tick sees time 0 and tick 0. The sampling tests depend on both
        // values.
        if (SimulatePhysicsTick(0.004f)) {
            g_fRunTime += 0.004f;
            ++g_nTick;
        }
    }
    CScriptedInput m_Input;
};

// A NaN or an infinity in one coordinate soon spreads to the others, so all three are tested.
bool Finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The byte follows a square root, which gives small tilts finer steps: 0.1 is a third of the limit
// 0.3, and 127 * sqrt(1/3) is about 73. Larger tilts saturate at 127 and NaN becomes 0.
TEST_F(PhysicsTest, TiltQuantiser)
{
    const struct {
        float value;
        int byte;
    } cases[] = {{0.0f, 0}, {0.1f, 73}, {-0.1f, -73}, {0.3f, 127}, {-0.3f, -127}, {0.5f, 127}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Physics_QuantiseTilt(c.value), c.byte) << c.value;
    EXPECT_FLOAT_EQ(Physics_DequantiseTilt(127), 0.3f);
    EXPECT_FLOAT_EQ(Physics_DequantiseTilt(-127), -0.3f);
    // Going back squares the fraction: (73 / 127)^2 * 0.3 is about 0.0991, so a round trip returns
    // nearly 0.1 but not exactly.
    EXPECT_NEAR(Physics_DequantiseTilt(73), 0.0991f, 1e-4f);
    EXPECT_EQ(Physics_DequantiseTilt(0), 0.0f);
}

TEST_F(PhysicsTest, MouseTiltIsLimitedAndSampledEveryFifthTick)
{
    ParseLevelText("");
    g_fMouseDX = -1000.0f;  // far beyond the limit
    Tick();
    EXPECT_NEAR(std::sqrt(g_vTiltTarget.x * g_vTiltTarget.x + g_vTiltTarget.y * g_vTiltTarget.y), 0.3f, 1e-6f);
    // The target is a unit vector. With a horizontal length of 0.3, its height is sqrt(1 - 0.09),
    // about 0.95394.
    EXPECT_EQ(g_vTiltTarget.z, 0.9539392f);
    EXPECT_EQ(g_TiltSample[0], 127);
    EXPECT_EQ(g_fMouseDX, 0.0f) << "a sample consumes the mouse movement";
    g_fMouseDX = 1000.0f;
    Tick();  // not a sample tick
    EXPECT_EQ(g_TiltSample[0], 127);
    // Between samples the movement stays stored for the next sample tick; clearing it here would
    // lose input.
    EXPECT_EQ(g_fMouseDX, 1000.0f);
    EXPECT_GT(g_vTableTilt.x, 0.0f) << "the table follows the input";

    // Space levels the target by 0.92 a tick.
    const float before = g_vTiltTarget.x;
    m_Input.m_nKeyDown = 0x39;
    Tick();
    EXPECT_FLOAT_EQ(g_vTiltTarget.x, before * 0.92f);
}

TEST_F(PhysicsTest, ControllerTiltIsReadAtMostEvery20Ms)
{
    ParseLevelText("");
    // Index 0 already counts as a controller, and the tilt then comes from its axes instead of the
    // mouse.
    m_Input.m_nController = 0;
    m_Input.m_fControllerX = 0.5f;
    Tick();
    const float first = g_vTiltTarget.x;
    EXPECT_LT(first, 0.0f);
    EXPECT_EQ(g_fLastControllerRead, 0.0f);
    m_Input.m_fControllerX = -0.5f;
    // The test moves the last read to 10 ms by hand, so that the next sample tick falls inside the
    // 20 ms limit.
    g_fLastControllerRead = 0.01f;
    for (int i = 0; i < 5; ++i)
        Tick();  // the sample at 20 ms comes only 10 ms after that read
    EXPECT_EQ(g_vTiltTarget.x, first);
    EXPECT_EQ(g_fLastControllerRead, 0.01f);
    // These five ticks reach the sample at 40 ms, which is 30 ms after the recorded read, so the
    // new axis value is taken and the target changes sign.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_GT(g_vTiltTarget.x, 0.0f);
    m_Input.m_nKeyDown = 0x39;
    const float held = g_vTiltTarget.x;
    Tick();
    EXPECT_EQ(g_vTiltTarget.x, held) << "no brake with a controller";
}

TEST_F(PhysicsTest, ABallAtRestStaysExactlyStill)
{
    ParseLevelText("ball 1 -2 0.3\nball -2 2 0.5 3\n");
    ResetRun();
    const Vec3 start0 = g_Balls[0]->vPos;
    const Vec3 start1 = g_Balls[1]->vPos;
    // This is 8 simulated seconds, long enough for a tiny drift in each tick to show.
    for (int i = 0; i < 2000; ++i)
        Tick();
    // The comparison is on the bytes, so even a change in the last bit of a coordinate fails.
    EXPECT_EQ(std::memcmp(&g_Balls[0]->vPos, &start0, sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(&g_Balls[1]->vPos, &start1, sizeof(Vec3)), 0);
    EXPECT_EQ(g_Balls[0]->vVel.x, 0.0f);
    EXPECT_EQ(g_Balls[0]->vVel.z, 0.0f);
    EXPECT_EQ(g_vTableTilt.z, 1.0f);
    // On a level table gravity has to point straight down; a sideways part would set the balls
    // rolling.
    EXPECT_EQ(g_vGravity.z, -7.81f);
}

TEST_F(PhysicsTest, EqualBallsMeetingHeadOnExchangeMostOfTheirSpeed)
{
    ParseLevelText("ball -1 0 0.3\nball 1 0 0.3\n");
    ResetRun();
    CBall* a = g_Balls[0];
    CBall* b = g_Balls[1];
    // The centres are 0.58 apart while the radii add up to 0.6, so the balls overlap by 0.02 and
    // CollideBalls has to act. Both lie on the x axis, which keeps the whole exchange in x.
    a->vPos.x = -0.29f;
    b->vPos.x = 0.29f;
    a->vVel.x = 1.0f;
    b->vVel.x = -1.0f;
    CollideBalls(a, b);
    EXPECT_NEAR(b->vPos.x - a->vPos.x, 0.6f, 1e-6f) << "separated exactly by their radii";
    // The balls close at speed 2 and part at 0.6 of that, 1.2, shared equally as -0.6 and 0.6. A
    // further factor of 0.9995 takes a little from both.
    EXPECT_NEAR(a->vVel.x, -0.6f * 0.9995f, 1e-5f);
    EXPECT_NEAR(b->vVel.x, 0.6f * 0.9995f, 1e-5f);
    const Vec3 va = a->vVel;
    CollideBalls(b, a);  // the reverse pair: apart and moving apart, nothing changes
    EXPECT_EQ(a->vVel.x, va.x);
}

TEST_F(PhysicsTest, WallsPushOutAndReflect)
{
    ParseLevelText("ball 0 0 0.3\nline 1 -2 1 2\n");
    ResetRun();
    CBall* ball = g_Balls[0];
    // The wall stands at x = 1, so the ball of radius 0.3 reaches 0.1 into it and must be moved
    // back to 0.7.
    ball->vPos.x = 0.8f;
    ball->vVel.x = 2.0f;
    CollideBallWalls(ball);
    EXPECT_NEAR(ball->vPos.x, 0.7f, 1e-6f);
    // The impact takes away 1.4 times the speed towards the wall, which turns 2 into -0.8, and the
    // factor 0.997 leaves about -0.798.
    EXPECT_NEAR(ball->vVel.x, 2.0f * (1.0f - 1.4f) * 0.997f, 1e-5f);
}

TEST_F(PhysicsTest, ABallResistsClimbingOutOfAHole)
{
    ParseLevelText("ball 0.1 0 0.2\nhole 0 0 0.6\n");
    ResetRun();
    CBall* ball = g_Balls[0];
    // Two simulated seconds let the ball settle before its height is checked. On the flat table
    // its centre would be at exactly R.
    for (int i = 0; i < 500; ++i)
        Tick();
    EXPECT_LT(ball->vPos.z, ball->R) << "the ball sinks into the bowl";
    EXPECT_LT(std::fabs(ball->vPos.x), 0.6f);
    Vec3 contact;
    Vec3 normal;
    // The contact is asserted first, because the vectors have no value of their own before the
    // call.
    ASSERT_EQ(TestHoleContact(ball, &contact, &normal), 1);
    EXPECT_LT(contact.z, 0.0f);
    // Pushed sideways it stays in the hole.
    ball->vVel.x = 1.0f;
    for (int i = 0; i < 1000; ++i)
        Tick();
    EXPECT_LT(std::fabs(ball->vPos.x), 0.6f);
}

TEST_F(PhysicsTest, DegenerateGeometryStaysFinite)
{
    // A centre exactly on a thin wall, two coincident balls, a ball on a
    // spring's centre, a ball of no radius and a hole of no radius.
    ParseLevelText("line -1 0 1 0\n"
                   "ball 0 0 0.3\n"
                   "ball 2 2 0.3\nball 2 2 0.3\n"
                   "mushroom -2 -2 0.4\nball -2 -2 0.3\n"
                   "ball 3 -3 0\n"
                   "hole -3 3 0\nball -3 3 0.3\n");
    ResetRun();
    for (int i = 0; i < 500; ++i)
        Tick();
    // The balls stand in the order of the level text: 0 is on the wall, 1 and 2 coincide, 3 is on
    // the spring, 4 has no radius and 5 is over the hole. The index checks below rely on it.
    for (const CBall* ball : g_Balls) {
        EXPECT_TRUE(Finite(ball->vPos));
        EXPECT_TRUE(Finite(ball->vVel));
    }
    // Coincident centres give no direction to separate along. The check looks at x alone, so the
    // fallback direction must have a clear x part.
    EXPECT_GT(std::fabs(g_Balls[1]->vPos.x - g_Balls[2]->vPos.x), 0.5f) << "coincident balls move apart";
    EXPECT_GT(Vec3Distance(&g_Balls[3]->vPos, &g_Mushrooms[0]->vPos), 0.6f) << "pushed off the spring";
}

TEST_F(PhysicsTest, MagnetsPullWindPushesSpringsKick)
{
    ParseLevelText("ball 0 0 0.3\nmagnet 1 0 2\n");
    ResetRun();
    Tick();
    EXPECT_GT(g_Balls[0]->vForce.x, 0.0f);
    EXPECT_GT(g_Balls[0]->vVel.x, 0.0f);

    // Each parse has to replace the level before it, since the checks read index 0 again and would
    // otherwise see the old ball.
    ParseLevelText("ball 0 0 0.3\nmagnet 1 0 -2\n");
    ResetRun();
    Tick();
    EXPECT_LT(g_Balls[0]->vVel.x, 0.0f) << "a negative magnet pushes even an uncharged ball";

    // The wind blows at angle 0, along +x, so a ball on that side is driven further away.
    ParseLevelText("ball 1 0 0.3\nwind 0 0 0 3\n");
    ResetRun();
    Tick();
    EXPECT_GT(g_Balls[0]->vVel.x, 0.0f);

    // The distance 0.6 is less than the radii 0.5 and 0.3 together, so the ball already touches
    // the spring on the first tick.
    ParseLevelText("ball 0.6 0 0.3\nmushroom 0 0 0.5 1\n");
    ResetRun();
    g_Balls[0]->vVel.x = -0.5f;
    Tick();
    // The ball came in at only 0.5, so a speed above 3 must come from the spring's own kick and
    // not from a bounce.
    EXPECT_GT(g_Balls[0]->vVel.x, 3.0f);
    // The hit is stamped with the run clock, which is still 0 while the first tick runs.
    EXPECT_EQ(g_Mushrooms[0]->fHitTime, 0.0f);
}

TEST_F(PhysicsTest, AOneSecondFrameRunsAbout250Ticks)
{
    ParseLevelText("ball 0 0 0.3\nfinish 4 4 0.5 1\n");  // a level without circles ends at once
    ResetRun();
    g_fStartCountdown = 0.0f;
    AdvanceSimulation(1.0f);
    // A second holds 250 steps of 0.004, but that step has no exact float value, so the last one
    // may be left over for the next frame.
    EXPECT_GE(g_nTick, 249);
    EXPECT_LE(g_nTick, 250);
    EXPECT_NEAR(g_fRunTime, g_nTick * 0.004f, 1e-4f);
}

TEST_F(PhysicsTest, TheFloatRunClockReachesTheLimitEarly)
{
    // The run clock adds 0.004 s in float each tick; its rounding makes it
    // reach 600 s at tick 149,905 rather than 150,000. Kept as it is: the hold
    // rule and the timeout are defined on this clock.
    ParseLevelText("finish 4 4 0.5 1\n");
    ResetRun();
    g_fStartCountdown = 0.0f;
    // The circle asks for a ball and the level has none, so only the timeout can end this run. The
    // tick limit keeps the test from looping forever if it does not.
    while (!g_bRunOver && g_nTick < 160000)
        AdvanceSimulation(0.004f);
    EXPECT_EQ(g_bTimeout, 1);
    EXPECT_EQ(g_nTick, 149905);
    EXPECT_EQ(g_fFinalTime, 600.0f);
}

TEST_F(PhysicsTest, TableMatrixAndShadowFollowTheTilt)
{
    ParseLevelText("");
    ResetRun();
    g_fStartCountdown = 0.0f;
    g_fMouseDY = 200.0f;
    AdvanceSimulation(0.2f);
    EXPECT_NE(g_vTableTilt.y, 0.0f);
    Vec3 normal{0.0f, 0.0f, 1.0f};
    Vec3 world;
    // Carrying the table's own up direction into world space must give g_vTableTilt. This ties the
    // drawn matrix to the tilt the physics uses.
    InverseRotateVector(&g_matTable, &normal, &world);
    EXPECT_NEAR(world.x, g_vTableTilt.x, 1e-6f);
    EXPECT_NEAR(world.y, g_vTableTilt.y, 1e-6f);
    EXPECT_TRUE(Finite(g_vShadowOffset));
}

}  // namespace

namespace {

// Every level the game ships parses within the file limits (no value needed
// clamping) and runs two seconds of wandering tilt with finite balls.
TEST(ShippedLevels, ParseAndRunFinite)
{
    namespace fs = std::filesystem;
    const fs::path folder = Test_SourcePath("data/levels");
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no level sources";
    // Counting the levels makes a folder without any .lev file fail at the end instead of passing
    // unnoticed.
    int levels = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".lev")
            continue;
        std::string text;
        ASSERT_TRUE(Test_ReadFile(entry.path().string(), &text));
        World_ResetForTest();
        CFakeReplay replay;
        std::vector<int8_t> tilt;
        // The remainder lies between 0 and 254, so the values lie between -127 and 127 and fit an
        // int8_t. The pair for i = 1 is -90 and -74. The different factors make the two axes
        // wander apart.
        for (int i = 0; i < 200; ++i) {
            tilt.push_back(static_cast<int8_t>((i * 37) % 255 - 127));
            tilt.push_back(static_cast<int8_t>((i * 53) % 255 - 127));
        }
        World_SetReplay(&replay);
        ParseLevelText(text.c_str());
        for (const CBall* ball : g_Balls) {
            // The comparisons are strict because a clamped value would sit exactly on its limit
            // and so be caught.
            EXPECT_LT(std::fabs(ball->vPos.x), 5.0f) << entry.path();
            EXPECT_LT(ball->R, kLevelMaxBallRadius) << entry.path();
        }
        ResetRun();
        replay.StartPlaying(tilt, 500);
        for (int tick = 0; tick < 500; ++tick) {
            // The step is called directly and its result ignored, so the finish rule cannot cut
            // the 500 ticks short.
            SimulatePhysicsTick(0.004f);
            ++g_nTick;
        }
        for (const CBall* ball : g_Balls)
            EXPECT_TRUE(Finite(ball->vPos) && Finite(ball->vVel)) << entry.path();
        ++levels;
    }
    World_ResetForTest();
    EXPECT_GT(levels, 0);
}

}  // namespace
