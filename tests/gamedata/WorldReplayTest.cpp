// The recorder on the real physics: a run recorded through the world's replay
// hook, stored, loaded and played back re-simulates bit for bit.
#include "GameDataTestUtil.h"

#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "gamedata/WorldLink.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"

#include <array>
#include <cstring>

namespace {

// Six floats without padding, so memcmp on whole arrays compares the exact bits. Unlike ==, it
// tells 0 from -0.
struct BallBits {
    float v[6];
};

std::vector<BallBits> Balls()
{
    std::vector<BallBits> balls;
    for (const CBall* pBall : g_Balls)
        balls.push_back({{pBall->vPos.x, pBall->vPos.y, pBall->vPos.z, pBall->vVel.x, pBall->vVel.y, pBall->vVel.z}});
    return balls;
}

}  // namespace

class WorldReplayTest : public CGameDataTest {
protected:
    // The hook is taken out first, so that the world no longer calls the recorder while the level
    // is cleared or in a later test.
    void TearDown() override
    {
        World_SetReplay(nullptr);
        ClearLevel();
        CGameDataTest::TearDown();
    }
};

TEST_F(WorldReplayTest, RecordedRunReplaysBitForBit)
{
    ParseLevelText("ball -1 0 0.3\nball 1 0.5 0.3 2\nline -3 3 3 3\nmushroom 0 2 0.4\n");
    ASSERT_EQ(g_Balls.GetCount(), 2u);
    GameData_InstallReplayHook();
    CLevel level;
    level.GetReplayDB().Open((User() + "run.replayDB").c_str(), 0);
    AddPlayer("Ann", 0);

    constexpr int kTicks = 1600;
    ResetRun();
    g_Replay.SetOwner(&level, g_pCurrentPlayer);
    g_Replay.StartRecording();
    std::vector<std::vector<BallBits>> trail;
    std::vector<std::array<int8_t, 2>> samples;
    for (int tick = 0; tick < kTicks; ++tick) {
        // The mouse input changes on every fifth tick and runs through -8 to 8 and -5 to 5. The
        // cycle lengths 17 and 11 share no factor, so a pair of values returns only after 187
        // changes, or 935 ticks.
        if (tick % 5 == 0) {
            g_fMouseDX = static_cast<float>((tick / 5) % 17) - 8.0f;
            g_fMouseDY = static_cast<float>((tick / 5) % 11) - 5.0f;
        }
        ASSERT_EQ(SimulatePhysicsTick(0.004f), 1);
        ++g_nTick;
        trail.push_back(Balls());
        samples.push_back({g_TiltSample[0], g_TiltSample[1]});
    }
    g_Replay.Finish();
    // Without movement the comparison during playback would pass whatever the replay did.
    ASSERT_NE(std::memcmp(trail.front().data(), trail.back().data(), 2 * sizeof(BallBits)), 0) << "the balls rolled";
    EXPECT_EQ(g_Replay.GetTimeMs(), kTicks * 4u);
    ASSERT_EQ(g_Replay.Save(), 1);
    const RecordKey key = g_Replay.GetKey();

    // Playback has to start from the same state as the recording, so the run is reset before the
    // stored replay is loaded.
    ResetRun();
    g_Replay.Stop();
    ASSERT_EQ(g_Replay.Load(key), 1);
    g_Replay.Rewind();
    int tick = 0;
    // During playback the tick returns 0 once the recording is used up, which ends the loop. The
    // tilt is compared before the balls, so a failure shows whether the input or the physics
    // differs.
    while (SimulatePhysicsTick(0.004f)) {
        ++g_nTick;
        ASSERT_LT(tick, kTicks);
        ASSERT_EQ(g_TiltSample[0], samples[tick][0]) << tick;
        ASSERT_EQ(g_TiltSample[1], samples[tick][1]) << tick;
        const std::vector<BallBits> now = Balls();
        ASSERT_EQ(std::memcmp(now.data(), trail[tick].data(), now.size() * sizeof(BallBits)), 0) << tick;
        ++tick;
    }
    EXPECT_EQ(tick, kTicks);
    EXPECT_TRUE(g_Replay.IsFinished());
}
