// Determinism: the physics must give the same bits on every run and in every
// build (optimised and sanitizer builds alike), because replays, replay seeking
// and the tutorial demonstrations re-simulate runs tick by tick.
//
// The golden trail: a committed level with every object kind, a committed tilt
// byte stream, and the committed per-tick hash of every ball's position and
// velocity and the table tilt. ZENTHAR_UPDATE_GOLDEN=1 rewrites the two data
// files (only after a deliberate change of the physics).
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kGoldenTicks = 5000;

bool UpdatingGolden()
{
    const char* value = std::getenv("ZENTHAR_UPDATE_GOLDEN");
    return value && value[0] == '1';
}

void LoadFixtureLevel()
{
    ASSERT_TRUE(World_LoadSourceLevel("tests/world/data/golden.lev"));
    ASSERT_EQ(g_Balls.GetCount(), 4u);
}

// A wandering tilt that visits the limits, rests level a while and reverses.
std::vector<int8_t> MakeTiltStream()
{
    std::vector<int8_t> bytes;
    for (int sample = 0; sample < kGoldenTicks / 5; ++sample) {
        const double t = sample * 0.05;
        double x = 1.1 * std::sin(t * 0.9) + 0.3 * std::sin(t * 3.1);
        double y = 1.1 * std::cos(t * 0.7 + 1.0) - 0.25 * std::sin(t * 2.3);
        if (sample >= 400 && sample < 450)
            x = y = 0.0;
        const auto clampByte = [](double v) {
            const double scaled = std::fmax(-1.0, std::fmin(1.0, v)) * 127.0;
            return static_cast<int8_t>(scaled);
        };
        bytes.push_back(clampByte(x));
        bytes.push_back(clampByte(y));
    }
    return bytes;
}

class GoldenTrail : public ::testing::Test {
protected:
    void SetUp() override { World_ResetForTest(); }
    void TearDown() override { World_ResetForTest(); }
};

TEST_F(GoldenTrail, MatchesTheCommittedHashesBitForBit)
{
    LoadFixtureLevel();
    const std::string tiltPath = Test_SourcePath("tests/world/data/golden_tilt.bin");
    const std::string trailPath = Test_SourcePath("tests/world/data/golden_trail.txt");
    if (UpdatingGolden()) {
        const std::vector<int8_t> tilt = MakeTiltStream();
        std::ofstream(tiltPath, std::ios::binary).write(reinterpret_cast<const char*>(tilt.data()),
                                                       static_cast<std::streamsize>(tilt.size()));
        const std::vector<uint64_t> trail = World_PlayTilt(tilt, kGoldenTicks);
        std::ofstream out(trailPath);
        for (uint64_t hash : trail) {
            char line[24];
            std::snprintf(line, sizeof(line), "%016" PRIx64 "\n", hash);
            out << line;
        }
        GTEST_SKIP() << "golden trail rewritten";
    }

    std::string tiltText;
    ASSERT_TRUE(Test_ReadFile(tiltPath, &tiltText));
    const std::vector<int8_t> tilt(tiltText.begin(), tiltText.end());
    ASSERT_EQ(tilt.size(), static_cast<size_t>(kGoldenTicks / 5 * 2));

    std::vector<uint64_t> expected;
    ASSERT_TRUE(World_ReadTrail(trailPath, &expected));
    ASSERT_EQ(expected.size(), static_cast<size_t>(kGoldenTicks));

    const std::vector<uint64_t> trail = World_PlayTilt(tilt, kGoldenTicks);
    ASSERT_EQ(trail.size(), expected.size());
    for (size_t tick = 0; tick < trail.size(); ++tick)
        ASSERT_EQ(trail[tick], expected[tick]) << "the physics diverged at tick " << tick;

    // Skipping walls out of reach is only an optimisation: without it every
    // tick gives the same bits.
    Physics_SetBroadPhase(false);
    const std::vector<uint64_t> plain = World_PlayTilt(tilt, kGoldenTicks);
    Physics_SetBroadPhase(true);
    for (size_t tick = 0; tick < plain.size(); ++tick)
        ASSERT_EQ(plain[tick], expected[tick]) << "without the broad phase, tick " << tick;

    // The trail is worth guarding: the balls moved and stayed finite.
    EXPECT_GT(std::set<uint64_t>(trail.begin(), trail.end()).size(), 4000u);
    for (const CBall* ball : g_Balls)
        EXPECT_TRUE(std::isfinite(ball->vPos.x) && std::isfinite(ball->vVel.y));
}

TEST_F(GoldenTrail, TwoRunsInOneProcessAgree)
{
    LoadFixtureLevel();
    const std::vector<int8_t> tilt = MakeTiltStream();
    const std::vector<uint64_t> first = World_PlayTilt(tilt, kGoldenTicks);
    const std::vector<uint64_t> second = World_PlayTilt(tilt, kGoldenTicks);
    EXPECT_EQ(first, second);
}

TEST_F(GoldenTrail, APlaybackWithOtherFrameTimesRepeatsTheRecordedRun)
{
    LoadFixtureLevel();
    CScriptedInput input;
    CFakeReplay replay;
    World_SetInput(&input);
    World_SetReplay(&replay);

    // Record a live run steered by the mouse, with uneven frames.
    std::vector<uint64_t> recorded;
    replay.m_pTrail = &recorded;
    ResetRun();
    replay.StartRecording();
    const float recordFrames[] = {0.016f, 0.021f, 0.009f, 0.033f, 0.0167f};
    for (int frame = 0; frame < 900; ++frame) {
        g_FrameDelta = recordFrames[frame % 5];
        input.m_fMouseDX = static_cast<float>(9.0 * std::sin(frame * 0.05));
        input.m_fMouseDY = static_cast<float>(7.0 * std::cos(frame * 0.031));
        UpdateWorldFrame();
        if (g_bRunOver)
            break;
    }
    replay.Finish();
    const int frames = replay.m_nFrames;
    ASSERT_GT(frames, 1000);
    const std::vector<int8_t> bytes = replay.m_aBytes;

    // Play it back with a different frame pattern and no live input.
    std::vector<uint64_t> played;
    input.m_fMouseDX = input.m_fMouseDY = 0.0f;
    replay.m_pTrail = &played;
    replay.StartPlaying(bytes, frames);
    ResetRun();
    const float playFrames[] = {0.05f, 0.002f, 0.0171f};
    for (int frame = 0; frame < 5000 && !g_bRunOver; ++frame) {
        g_FrameDelta = playFrames[frame % 3];
        UpdateWorldFrame();
    }
    EXPECT_EQ(g_bRunOver, 1);
    ASSERT_GE(played.size(), recorded.size());
    for (size_t tick = 0; tick < recorded.size(); ++tick)
        ASSERT_EQ(played[tick], recorded[tick]) << "playback diverged at tick " << tick;
    EXPECT_GT(std::set<uint64_t>(recorded.begin(), recorded.end()).size(), 900u);
}

}  // namespace
