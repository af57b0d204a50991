// The scene's rules that need no device: the camera's field of view, the
// far-to-near order, the time warning, the missing-ball digit and the thumbnail.
#include <gtest/gtest.h>

#include <vector>

#include "scene/WorldScene.h"

namespace {

TEST(SceneRules, FieldOfViewIsWidenedOnlyForScreensNarrowerThanFourToThree)
{
    struct Case {
        uint32_t width, height;
        float fov;
    } cases[] = {
        {800, 600, 0.9f}, {1280, 720, 0.9f}, {1920, 800, 0.9f}, {1280, 1024, 1.2f * (0.7f * 0.8f + 0.225f)},
        {600, 600, 1.2f * (0.7f + 0.225f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WorldFieldOfView(c.width, c.height), c.fov, 1e-5f) << c.width << "x" << c.height;
    EXPECT_NEAR(WorldFieldOfView(1280, 1024), 0.942f, 1e-3f);
}

std::vector<int> Order(std::vector<SortEntry> entries)
{
    SortFarToNear(entries.data(), static_cast<int>(entries.size()));
    std::vector<int> order;
    for (const SortEntry& e : entries)
        order.push_back(e.index);
    return order;
}

TEST(SceneRules, SortPutsTheFarthestFirstAndLeavesEqualOnesAlone)
{
    EXPECT_EQ(Order({{0, 1.0f}, {1, 3.0f}, {2, 2.0f}}), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(Order({{0, 2.0f}, {1, 2.0f}}), (std::vector<int>{0, 1}));
    EXPECT_EQ(Order({{0, -4.0f}, {1, -4.0f}, {2, 5.0f}}), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(Order({{7, 0.0f}}), (std::vector<int>{7}));
    EXPECT_EQ(Order({}), (std::vector<int>{}));
}

TEST(SceneRules, TimeWarningBlinksOnceASecondThenTwice)
{
    struct Case {
        float t;
        int bOver;
        int tick;
        int hidden;
    } cases[] = {
        {10.0f, 0, 0, 0},     {570.0f, 0, 0, 0},      {575.5f, 0, 575, 0}, {575.7f, 0, 575, 1},
        {590.0f, 0, 590, 0},  {595.25f, 0, 1190, 0},  {595.4f, 0, 1190, 1}, {580.9f, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const TimeWarning w = ComputeTimeWarning(c.t, c.bOver);
        EXPECT_EQ(w.nTick, c.tick) << c.t;
        EXPECT_EQ(w.bHidden, c.hidden) << c.t;
    }
}

TEST(SceneRules, MissingBallDigit)
{
    EXPECT_EQ(MissingBallDigit(3, 1), 2);
    EXPECT_EQ(MissingBallDigit(3, 3), 0);
    EXPECT_EQ(MissingBallDigit(1, 2), 0);
    EXPECT_EQ(MissingBallDigit(15, 0), 9);
}

uint32_t Gradient(void*, int x, int y)
{
    // Red follows x, green the row below 90, blue is constant.
    return (static_cast<uint32_t>(x & 0xFF) << 16) | (static_cast<uint32_t>((y - 90) & 0xFF) << 8) | 0x40u;
}

TEST(SceneRules, ThumbnailIsABottomUpTgaOfSixBySixAverages)
{
    std::vector<uint8_t> tga(kThumbTgaSize);
    BuildThumbnailTga(Gradient, nullptr, tga.data());
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 64, 0, 24, 0};
    EXPECT_TRUE(std::equal(header, header + 18, tga.begin()));
    // The first stored pixel is the bottom row's first: x 0..5, y 90 + 418 .. + 5.
    EXPECT_EQ(tga[18], 0x40);                 // blue
    EXPECT_EQ(tga[19], 164);                  // green: rows 418..423 below 90
    EXPECT_EQ(tga[20], 2);                    // red: (0 + .. + 5) / 6
    // The last stored pixel is the top row's last: x 793..798, y 90..95.
    const size_t last = kThumbTgaSize - 3;
    EXPECT_EQ(tga[last + 1], 2);
    EXPECT_EQ(tga[last + 2], 27);            // x 793..798, low bytes 25..30
}

}  // namespace
