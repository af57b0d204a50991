// The collision sounds ride on the physics without touching it: the committed
// golden trail comes out bit for bit with the real sound hook installed and
// the level's samples loaded, while impacts really start samples (and none
// while re-simulating).
#include "scene/WorldResources.h"

#include "tests/world/WorldTestSupport.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "platform/audio/PlatformAudio.h"
#include "sound/Sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Plays a stored tilt through the physics for 5000 steps of 0.004 s, 20 s in all, and compares the
// state hash after each step with a stored list. Run feeds the tilt in through a fake replay and,
// after each step, lets StartedAndStop count and silence what the impacts started. The test does
// this twice, first with sound and then with g_bSilentSim set, and both trails must equal the
// stored one.
constexpr int kTicks = 5000;

class SoundTrail : public ::testing::Test {
protected:
    void SetUp() override
    {
        World_ResetForTest();
        m_pPack = g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler);
        ASSERT_NE(m_pPack, nullptr);
        // The mixer has to run before the samples are added; without one they stay empty and no
        // impact could be heard.
        ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
        for (const char* szName : {"Sound/Wall1.wav", "Sound/Wall2.wav", "Sound/Wall3.wav"})
            AddCollisionSound(g_WallSounds, szName);
        for (const char* szName : {"Sound/Low1.wav", "Sound/Low2.wav", "Sound/Hi1.wav", "Sound/Hi2.wav",
                                   "Sound/Hi3.wav", "Sound/Hi4.wav"})
            AddCollisionSound(g_BallSounds, szName);
        AddCollisionSound(g_SpringSounds, "Sound/Spring1.wav");
        WorldResources_Install();
    }
    void TearDown() override
    {
        // The samples go before the mixer that holds them.
        FreeLevelSounds();
        World_ResetForTest();
        Audio_Free();
        g_FileSystem.CloseAll();
    }

    // Stopping each sample after counting makes the next call see new starts only; otherwise a
    // sound lasting many ticks would be counted at each of them.
    static int StartedAndStop()
    {
        int started = 0;
        for (TArray<CSound*>* pList : {&g_WallSounds, &g_BallSounds, &g_SpringSounds})
            for (CSound* pSound : *pList) {
                started += Audio_SampleGetChannels(pSound->m_hSample, nullptr);
                pSound->StopAll();
            }
        return started;
    }

    // Runs the golden level under the golden tilt; the per-tick hashes and how
    // many samples the impacts started.
    static std::vector<uint64_t> Run(int* pStarted)
    {
        std::string text;
        // EXPECT, not ASSERT: a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(World_ReadFile(World_SourcePath("tests/world/data/golden.lev"), &text));
        ParseLevelText(text.c_str());
        std::string tiltText;
        EXPECT_TRUE(World_ReadFile(World_SourcePath("tests/world/data/golden_tilt.bin"), &tiltText));
        // The bytes become signed, so tilts below zero keep their sign.
        const std::vector<int8_t> tilt(tiltText.begin(), tiltText.end());
        CFakeReplay replay;
        // The replay is a local, so the world's pointer to it is cleared before the function
        // returns.
        World_SetReplay(&replay);
        ResetRun();
        replay.StartPlaying(tilt, kTicks);
        std::vector<uint64_t> trail;
        *pStarted = 0;
        for (int tick = 0; tick < kTicks; ++tick) {
            // Time and tick advance only when the step reports true. The hash is stored either
            // way, so the trail has kTicks entries.
            if (SimulatePhysicsTick(0.004f)) {
                g_fRunTime += 0.004f;
                ++g_nTick;
            }
            trail.push_back(World_StateHash());
            *pStarted += StartedAndStop();
        }
        World_SetReplay(nullptr);
        return trail;
    }

    static std::vector<uint64_t> Golden()
    {
        std::string trailText;
        EXPECT_TRUE(World_ReadFile(World_SourcePath("tests/world/data/golden_trail.txt"), &trailText));
        std::vector<uint64_t> expected;
        std::istringstream lines(trailText);
        std::string line;
        while (std::getline(lines, line))
            expected.push_back(std::strtoull(line.c_str(), nullptr, 16));
        return expected;
    }

    const CFileSystem* m_pPack = nullptr;
};

TEST_F(SoundTrail, TheGoldenTrailHoldsWithTheSoundsPlaying)
{
    const std::vector<uint64_t> expected = Golden();
    ASSERT_EQ(expected.size(), static_cast<size_t>(kTicks));

    int started = 0;
    const std::vector<uint64_t> trail = Run(&started);
    ASSERT_EQ(trail.size(), expected.size());
    // Stops at the first difference, the only tick that helps to find the cause.
    for (size_t tick = 0; tick < trail.size(); ++tick)
        ASSERT_EQ(trail[tick], expected[tick]) << "the physics diverged at tick " << tick;
    EXPECT_GT(started, 0) << "the run's impacts played no sample";

    g_bSilentSim = 1;
    // Run sets the counter back to 0 itself, so the starts of the first run do not carry over.
    const std::vector<uint64_t> silent = Run(&started);
    g_bSilentSim = 0;
    EXPECT_EQ(started, 0) << "a re-simulation made a sound";
    EXPECT_EQ(silent, expected);
}

}  // namespace
