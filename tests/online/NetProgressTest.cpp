// The progress model's arithmetic: completed steps, the in-step curve and the
// displayed value following the target.
#include "online/NetProgress.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(NetProgress, CompletedStepsAddTheirShareOfTheRest)
{
    CNetProgress progress;
    progress.AddStep(1.0f);
    progress.AddStep(3.0f);
    progress.CompleteStep();
    EXPECT_FLOAT_EQ(progress.GetBase(), 0.25f);  // 1 of 4 seconds
    progress.AddStep(3.0f);
    progress.CompleteStep();
    EXPECT_FLOAT_EQ(progress.GetBase(), 0.25f + 0.75f * 0.5f);  // 3 of the 6 seconds left
    progress.CompleteStep();
    EXPECT_FLOAT_EQ(progress.GetBase(), 1.0f);
    EXPECT_EQ(progress.GetStepCount(), 0u);
    progress.Reset();
    progress.CompleteStep();
    EXPECT_FLOAT_EQ(progress.GetBase(), 1.0f) << "with no steps the bar is full";
}

TEST(NetProgress, TheStepCurveReachesThreeQuartersAfterItsWeight)
{
    const struct {
        float weight, elapsed;
    } cases[] = {{2.0f, 2.0f}, {5.0f, 5.0f}, {1.0f, 0.25f}, {2.0f, 100.0f}};
    for (const auto& c : cases) {
        CNetProgress progress;
        progress.AddStep(c.weight);
        progress.AddStep(c.weight);  // the first step is half of the total
        progress.Update(c.elapsed, false);
        const float expected = c.weight * std::atan(c.elapsed / c.weight * 2.3561945f) * 0.63661975f / (2 * c.weight);
        EXPECT_NEAR(progress.GetTarget(), expected, 1e-6f) << c.weight << " " << c.elapsed;
        EXPECT_LT(progress.GetTarget(), 0.5f);
    }
    CNetProgress progress;
    progress.AddStep(4.0f);
    progress.Update(4.0f, false);
    EXPECT_NEAR(progress.GetTarget(), 0.75f, 0.01f);
}

TEST(NetProgress, ShownValueFollowsAndFreezesOnCancel)
{
    CNetProgress progress;
    progress.AddStep(1.0f);
    progress.AddStep(1.0f);
    progress.CompleteStep();  // target 0.5, shown moves only with frame time
    EXPECT_FLOAT_EQ(progress.GetShown(), 0.0f);
    progress.Update(0.1f, false);
    const float target = progress.GetTarget();
    EXPECT_NEAR(progress.GetShown(), target * 0.1f / 0.5f, 1e-6f);
    const float before = progress.GetShown();
    progress.Update(0.1f, true);
    EXPECT_FLOAT_EQ(progress.GetShown(), before) << "a cancelled task freezes the bar";
    progress.Update(0.6f, false);
    EXPECT_FLOAT_EQ(progress.GetShown(), progress.GetTarget()) << "a long frame jumps to the target";

    // With no steps left the bar follows the full target on a 0.1 s scale.
    progress.CompleteAll();
    EXPECT_FLOAT_EQ(progress.GetTarget(), 1.0f);
    const float start = progress.GetShown();
    progress.Update(0.016f, false);
    EXPECT_NEAR(progress.GetShown(), start + (1.0f - start) * 0.16f, 1e-6f);
    for (int i = 0; i < 30; ++i)
        progress.Update(0.016f, false);
    EXPECT_GT(progress.GetShown(), 0.99f);
}
