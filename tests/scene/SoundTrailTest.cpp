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

#include <string>
#include <vector>

namespace {

constexpr int kTicks = 5000;

class SoundTrail : public ::testing::Test {
protected:
    void SetUp() override
    {
        World_ResetForTest();
        m_pPack = g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler);
        ASSERT_NE(m_pPack, nullptr);
        ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
        LoadLevelSounds();
        WorldResources_Install();
    }
    void TearDown() override
    {
        FreeLevelSounds();
        World_ResetForTest();
        Audio_Free();
        g_FileSystem.CloseAll();
    }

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
        EXPECT_TRUE(World_LoadSourceLevel("tests/world/data/golden.lev"));
        std::string tiltText;
        EXPECT_TRUE(Test_ReadFile(Test_SourcePath("tests/world/data/golden_tilt.bin"), &tiltText));
        const std::vector<int8_t> tilt(tiltText.begin(), tiltText.end());
        *pStarted = 0;
        return World_PlayTilt(tilt, kTicks, [pStarted] { *pStarted += StartedAndStop(); });
    }

    static std::vector<uint64_t> Golden()
    {
        std::vector<uint64_t> expected;
        EXPECT_TRUE(World_ReadTrail(Test_SourcePath("tests/world/data/golden_trail.txt"), &expected));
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
    for (size_t tick = 0; tick < trail.size(); ++tick)
        ASSERT_EQ(trail[tick], expected[tick]) << "the physics diverged at tick " << tick;
    EXPECT_GT(started, 0) << "the run's impacts played no sample";

    g_bSilentSim = 1;
    const std::vector<uint64_t> silent = Run(&started);
    g_bSilentSim = 0;
    EXPECT_EQ(started, 0) << "a re-simulation made a sound";
    EXPECT_EQ(silent, expected);
}

}  // namespace
