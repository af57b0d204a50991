/*
 * Checks the frame timer against a fake clock, then the random generator and the small math
 * helpers against fixed values. The timer tests run on a fixture that hands the timer two
 * functions reading g_Ticks and g_bFocus, so a test decides how much time passes and whether the
 * game has focus. Each timer test moves the counter or sets the delta directly, then reads the
 * timer's global clocks and rates. The random and math tests use none of that state.
 */
#include "foundation/MathHelpers.h"
#include "foundation/Random.h"
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

uint64_t g_Ticks = 0;  // milliseconds
bool g_bFocus = true;
uint64_t ReadTicks() { return g_Ticks; }
bool QueryFocus() { return g_bFocus; }

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts well above zero so that a negative step cannot wrap the unsigned counter.
        g_Ticks = 1000000;
        g_bFocus = true;
        // At 1000 ticks per second one tick is one millisecond. Both hooks are set before
        // TimerInit so that the first frame is measured from the fake counter.
        Timer_SetCounter(ReadTicks, 1000);
        Timer_SetFocusQuery(QueryFocus);
        TimerInit();
    }
    void TearDown() override
    {
        Timer_SetCounter(nullptr, 0);
        Timer_SetFocusQuery(nullptr);
    }
    // Advances the counter by ms (may be negative) and steps the timer.
    void Frame(int64_t ms)
    {
        g_Ticks = static_cast<uint64_t>(static_cast<int64_t>(g_Ticks) + ms);
        TimerUpdate();
    }
};

TEST_F(TimerTest, FramesMoveTheClocks)
{
    const struct {
        int64_t ms;
        bool bFocus;
        float clockStep;
        float frameDelta;
    } cases[] = {
        {50, true, 0.05f, 0.05f},
        {250, true, 0.25f, 0.09876f},   // a stall: the clocks jump, one long frame is simulated
        {2000, true, 0.5f, 0.09876f},   // the clocks move at most 0.5 s
        {100, true, 0.1f, 0.1f},
        {40, false, 0.0f, 0.0f},        // no focus: nothing moves
        {0, true, 0.0f, 0.09876f},      // no time passed
        {-30, true, 0.0f, 0.09876f},    // a counter that went back never runs the clocks back
    };
    // The cases share one running timer, so their order matters: the 0 ms case follows the 40 ms
    // without focus and shows that the missed time is not made up later.
    for (const auto& c : cases) {
        g_bFocus = c.bFocus;
        const float gameBefore = g_GameTime;
        const float totalBefore = g_TotalTime;
        Frame(c.ms);
        EXPECT_NEAR(g_GameTime - gameBefore, c.clockStep, 1e-4f) << c.ms;
        EXPECT_NEAR(g_TotalTime - totalBefore, c.clockStep, 1e-4f) << c.ms;
        EXPECT_FLOAT_EQ(g_FrameDelta, c.frameDelta) << c.ms;
        EXPECT_TRUE(std::isfinite(Timer_GetFrameRate())) << c.ms;
        EXPECT_TRUE(std::isfinite(Timer_GetSmoothedFrameRate())) << c.ms;
    }
}

TEST_F(TimerTest, ResetRestartsOnlyTheGameClock)
{
    Frame(50);
    Frame(50);
    const float totalBefore = g_TotalTime;
    TimerReset();
    EXPECT_EQ(GetGameTime(), 0.0f);
    EXPECT_EQ(g_TotalTime, totalBefore);
    g_Ticks += 5000;  // time in the background, then the next frame
    // This second reset must take a new counter reading; otherwise the 5000 ms would count in the
    // next frame and move both clocks by 0.5 s instead of 0.02 s.
    TimerReset();
    Frame(20);
    EXPECT_NEAR(GetGameTime(), 0.02f, 1e-5f);
    EXPECT_NEAR(g_TotalTime - totalBefore, 0.02f, 1e-5f);
}

TEST_F(TimerTest, FrameRates)
{
    EXPECT_EQ(Timer_GetFrameRate(), 60.0f);
    Frame(20);
    EXPECT_NEAR(Timer_GetFrameRate(), 50.0f, 1e-3f);
    // The smoothed rate keeps nine tenths of its old value: 54 + 5 = 59.
    EXPECT_NEAR(Timer_GetSmoothedFrameRate(), 0.9f * 60.0f + 0.1f * 50.0f, 1e-3f);
    Frame(0);
    EXPECT_NEAR(Timer_GetFrameRate(), 50.0f, 1e-3f) << "a zero frame keeps the last rate";
}

TEST_F(TimerTest, SetFrameDelta)
{
    const float before = g_GameTime;
    SetFrameDelta(0.004f);
    EXPECT_FLOAT_EQ(g_FrameDelta, 0.004f);
    EXPECT_NEAR(g_GameTime - before, 0.004f, 1e-6f);
    EXPECT_NEAR(Timer_GetFrameRate(), 250.0f, 1e-2f);
    SetFrameDelta(0.2f);
    EXPECT_FLOAT_EQ(g_FrameDelta, 0.09876f);
    const float beforeNegative = g_GameTime;
    // A negative delta must neither turn the clock back nor leave a zero or negative rate.
    SetFrameDelta(-1.0f);
    EXPECT_EQ(g_GameTime, beforeNegative);
    EXPECT_TRUE(std::isfinite(Timer_GetFrameRate()));
    EXPECT_GT(Timer_GetFrameRate(), 0.0f);
    g_bFocus = false;
    SetFrameDelta(0.01f);
    EXPECT_EQ(g_FrameDelta, 0.0f);
    EXPECT_EQ(g_GameTime, beforeNegative);
}

TEST(Random, ReferenceSequence)
{
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    RandSeedArray(key, 4);
    EXPECT_EQ(RandU32(), 1067595299u);
    EXPECT_EQ(RandU32(), 955945823u);
    EXPECT_EQ(RandU32(), 477289528u);
    EXPECT_EQ(RandU32(), 4107218783u);
    EXPECT_EQ(RandU32(), 4228976476u);
    // Past the first block of 624 words: the 1000th output of the reference run.
    for (int i = 5; i < 999; ++i)
        RandU32();
    // Five draws above and 994 in the loop make 999, so this is the 1000th.
    EXPECT_EQ(RandU32(), 3460025646u);

    // Seeding from a single number must replace the state left by the array seed.
    RandSeed(5489);
    EXPECT_EQ(RandU32(), 3499211612u);
}

TEST(MathHelpers, Cases)
{
    EXPECT_EQ(Sign(-0.5f), -1.0f);
    EXPECT_EQ(Sign(0.0f), 1.0f);
    EXPECT_EQ(Sign(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(WrapAngle(4.0f), 4.0f - kTwoPi);
    EXPECT_FLOAT_EQ(WrapAngle(-4.0f), -4.0f + kTwoPi);
    EXPECT_EQ(WrapAngle(3.0f), 3.0f);
    // 10 - 2π is about 3.72, still above π, because a single turn is taken off.
    EXPECT_FLOAT_EQ(WrapAngle(10.0f), 10.0f - kTwoPi) << "one step only";
    EXPECT_EQ(ClampF(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(ClampF(-5.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(ClampF(0.5f, 1.0f, 0.0f), 0.0f) << "hi wins";
    EXPECT_EQ(ClampI(7, 0, 5), 5);
    EXPECT_EQ(ClampI(-7, 0, 5), 0);
    // With crossed bounds the upper one decides: 3 gives 2, not 4.
    EXPECT_EQ(ClampI(3, 4, 2), 2);
}

}  // namespace
