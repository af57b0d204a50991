// Sound effects and music on the offline mixer: loading through the file
// system, the volumes the mixer gets, StopAll's limit, and the music's pause,
// resume and switch rules.
#include "sound/Sound.h"

#include "foundation/FileSystem.h"
#include "tests/platform/audio/AudioTestSounds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The process id in the name keeps two test processes running in the same working directory off
// each other's files. A failed open only records a test failure and the path is still returned, so
// the caller carries on and its load then finds no file.
std::string WriteTestFile(const char* szName, const std::vector<uint8_t>& bytes)
{
    const std::string path = std::string("sound_test_") + std::to_string(getpid()) + "_" + szName;
    FILE* pFile = std::fopen(path.c_str(), "wb");
    EXPECT_NE(pFile, nullptr);
    if (pFile) {
        std::fwrite(bytes.data(), 1, bytes.size(), pFile);
        std::fclose(pFile);
    }
    return path;
}

class SoundTest : public ::testing::Test {
protected:
    // The volumes are global and keep what the previous test left, so each test begins from full
    // volume on a mixer opened without a real device.
    void SetUp() override
    {
        ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
        SetSoundVolume(1.0f);
        SetMusicVolume(1.0f);
    }
    // The music goes first, while the mixer that owns its stream still runs. Clearing the name
    // matters because g_Music outlives the test and Play compares names to decide whether to keep
    // the current music. The files are removed last, once nothing holds them open.
    void TearDown() override
    {
        g_Music.Release();
        g_Music.m_szName[0] = '\0';
        SoundFree();
        for (const std::string& path : m_Files)
            std::remove(path.c_str());
    }

    // Hands the path straight back so that it can wrap WriteTestFile inside a larger expression.
    std::string Keep(const std::string& path)
    {
        m_Files.push_back(path);
        return path;
    }

    // The output is interleaved stereo: frame i has its left sample at 2 * i and its right one at
    // 2 * i + 1. Each call moves the mixer on by that many frames, so successive calls return
    // successive stretches of sound.
    static std::vector<int16_t> Render(uint32_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        EXPECT_TRUE(Audio_Render(out.data(), frames));
        return out;
    }

    std::string MusicFile(const char* szName, uint32_t periods)
    {
        return Keep(WriteTestFile(szName, MakeOgg(44100, 1, MakeSine(22050, periods, 0.5f))));
    }

    std::vector<std::string> m_Files;
};

}  // namespace

TEST_F(SoundTest, LoadedSoundPlaysWithItsOwnVolumeFrequencyAndPan)
{
    CSound sound;
    const std::string path = Keep(WriteTestFile("click.wav", MakeWav16(22050, 1, std::vector<int16_t>(2000, 8000))));
    sound.Load(path.c_str(), 4);
    ASSERT_NE(sound.m_hSample, 0u);
    EXPECT_EQ(sound.m_nFrequency, 22050);
    sound.SetVolume(0.5f);
    sound.m_nPan = -100;
    sound.Play();
    AudioHandle channel = 0;
    ASSERT_EQ(Audio_SampleGetChannels(sound.m_hSample, &channel), 1);
    int32_t frequency = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    ASSERT_TRUE(Audio_ChannelGetAttributes(channel, &frequency, &volume, &pan));
    EXPECT_EQ(frequency, 22050);
    EXPECT_EQ(volume, 50);
    EXPECT_EQ(pan, -100);
    // Set after Play on purpose: the overall volume has to reach a channel that is already
    // playing.
    SetSoundVolume(0.5f);
    const std::vector<int16_t> out = Render(100);
    // 8000 times the sound's 0.5 times the overall 0.5 gives 2000. Index 100 is the left sample of
    // frame 50, and pan -100 is fully left, so its right neighbour at 101 is silent.
    EXPECT_NEAR(out[100], 2000, 1);
    EXPECT_EQ(out[101], 0);
    sound.Free();
    EXPECT_EQ(sound.m_hSample, 0u);
    // The 2000 samples at 22050 Hz last about 4000 output frames and only 100 were rendered, so
    // silence here means that Free cut the playback off.
    EXPECT_EQ(Render(10)[0], 0);
}

// With two places, the volumes 90, 20 and 60 arrive in that order. Quietest gives up the 20 and
// leaves 60 and 90; Oldest gives up the 90 and leaves 20 and 60. Nothing is rendered in between,
// so no playback ends by itself.
TEST_F(SoundTest, TheTakeOverRuleDecidesWhichBusyPlaybackANewOneReplaces)
{
    const std::string path = Keep(WriteTestFile("hit.wav", MakeWav16(44100, 1, std::vector<int16_t>(44100, 100))));
    // Two playbacks at a time; played loud, soft, then middling.
    const struct {
        ESoundTakeOver rule;
        std::vector<int32_t> volumesLeft;
    } cases[] = {{ESoundTakeOver::Quietest, {60, 90}}, {ESoundTakeOver::Oldest, {20, 60}}};
    for (const auto& c : cases) {
        CSound sound;
        sound.Load(path.c_str(), 2, c.rule);
        for (float volume : {0.9f, 0.2f, 0.6f}) {
            sound.SetVolume(volume);
            sound.Play();
        }
        AudioHandle channels[2] = {};
        ASSERT_EQ(Audio_SampleGetChannels(sound.m_hSample, channels), 2);
        std::vector<int32_t> volumes;
        for (AudioHandle channel : channels) {
            int32_t frequency = 0;
            int32_t volume = 0;
            int32_t pan = 0;
            ASSERT_TRUE(Audio_ChannelGetAttributes(channel, &frequency, &volume, &pan));
            volumes.push_back(volume);
        }
        // Sorted so that the check doesn't depend on the order in which the mixer lists its
        // channels.
        std::sort(volumes.begin(), volumes.end());
        EXPECT_EQ(volumes, c.volumesLeft);
        sound.Free();
    }
}

TEST_F(SoundTest, FreeingTheSoundReleasesTheMusicFirst)
{
    const std::string path = MusicFile("ending.ogg", 55);
    g_Music.Play(path.c_str(), 0);
    ASSERT_NE(g_Music.m_hStream, 0u);
    ASSERT_NE(g_Music.m_pFile, nullptr);
    SoundFree();
    // Nothing is left for the music's own release at program end, which comes
    // after the mixer is gone.
    EXPECT_EQ(g_Music.m_hStream, 0u);
    EXPECT_EQ(g_Music.m_pFile, nullptr);
    // A mixer started again plays the same music again when asked.
    ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
    SetMusicVolume(1.0f);
    // Unforced and with the same name as before, so this starts only if released music no longer
    // counts as the one playing.
    g_Music.Play(path.c_str(), 0);
    ASSERT_NE(g_Music.m_hStream, 0u);
    EXPECT_EQ(Audio_ChannelGetState(g_Music.m_hStream), kAudioPlaying);
}

TEST_F(SoundTest, MissingOrDamagedFilesLeaveTheSoundEmpty)
{
    CSound missing;
    missing.Load("no such sound.wav", 2);
    EXPECT_EQ(missing.m_hSample, 0u);
    EXPECT_EQ(missing.m_nFrequency, -1);
    // With a zero sample handle these three calls must simply do nothing.
    missing.Play();
    missing.StopAll();
    missing.Free();

    CSound damaged;
    // The file exists, but 64 letters R make no WAV header, so this fails in decoding rather than
    // in opening. The temporary string behind c_str() lives until the whole statement ends, which
    // covers the Load call.
    damaged.Load(Keep(WriteTestFile("damaged.wav", std::vector<uint8_t>(64, 'R'))).c_str(), 2);
    EXPECT_EQ(damaged.m_hSample, 0u);
    damaged.Play();
}

TEST_F(SoundTest, StopAllStopsUpToThirtyTwoChannels)
{
    const std::string path = Keep(WriteTestFile("many.wav", MakeWav16(44100, 1, std::vector<int16_t>(44100, 100))));
    for (int playing : {32, 33}) {
        CSound sound;
        // The limit of 40 lies above both counts, so no playback replaces another and all 32 or 33
        // are alive at once.
        sound.Load(path.c_str(), 40);
        for (int i = 0; i < playing; ++i)
            sound.Play();
        ASSERT_EQ(Audio_SampleGetChannels(sound.m_hSample, nullptr), playing);
        sound.StopAll();
        // Past the limit it's all or nothing: with 33 playing, StopAll stops none of them rather
        // than the first 32.
        EXPECT_EQ(Audio_SampleGetChannels(sound.m_hSample, nullptr), playing == 32 ? 0 : 33) << playing;
        sound.Free();
    }
}

TEST_F(SoundTest, VolumesReachTheMixerAsWholePercent)
{
    SetSoundVolume(0.555f);
    // 0.555 is 55.5 percent, and the fraction is cut off, not rounded up to 56. The global float
    // keeps the exact value.
    EXPECT_EQ(Audio_GetConfig(kAudioConfigSampleVolume), 55u);
    EXPECT_FLOAT_EQ(g_fSoundVolume, 0.555f);
    SetMusicVolume(0.555f);
    EXPECT_EQ(Audio_GetConfig(kAudioConfigStreamVolume), 55u);
    EXPECT_EQ(Audio_GetConfig(kAudioConfigMusicVolume), 55u);
    // Resume after focus loss sets both again.
    Audio_SetConfig(kAudioConfigSampleVolume, 100);
    Audio_SetConfig(kAudioConfigStreamVolume, 100);
    // The direct writes above changed only the mixer, so the 55s below can come only from the
    // volumes the sound code remembers.
    ApplyVolumes();
    EXPECT_EQ(Audio_GetConfig(kAudioConfigSampleVolume), 55u);
    EXPECT_EQ(Audio_GetConfig(kAudioConfigStreamVolume), 55u);
    CSound sound;
    sound.SetVolume(0.555f);
    EXPECT_EQ(sound.m_nVolume, 55);
}

TEST_F(SoundTest, MusicVolumeZeroPausesAndRaisingItResumesWhereItStopped)
{
    const std::string path = MusicFile("theme.ogg", 110);
    g_Music.Play(path.c_str(), 0);
    ASSERT_NE(g_Music.m_hStream, 0u);
    EXPECT_EQ(Audio_ChannelGetState(g_Music.m_hStream), kAudioPlaying);
    // The reference: the first 6000 frames played without a break, to compare with the interrupted
    // run below.
    const std::vector<int16_t> straight = Render(6000);

    g_Music.Play(path.c_str(), 1);  // forced: from the start again
    Render(3000);
    SetMusicVolume(0.0f);
    EXPECT_EQ(Audio_ChannelGetState(g_Music.m_hStream), kAudioPaused);
    EXPECT_EQ(Render(500)[400], 0);
    SetMusicVolume(1.0f);
    EXPECT_EQ(Audio_ChannelGetState(g_Music.m_hStream), kAudioPlaying);
    // The pause came after 3000 frames, so frame i here must equal frame 3000 + i of the
    // reference. Had the 500 silent frames used up music, it would match 3500 + i instead.
    const std::vector<int16_t> resumed = Render(3000);
    for (uint32_t i = 0; i < 3000; i += 97)
        EXPECT_EQ(resumed[i * 2], straight[(3000 + i) * 2]) << i;
}

TEST_F(SoundTest, TheSameMusicIsKeptUnlessForcedAndAMissingFileStopsTheOld)
{
    const std::string path = MusicFile("level.ogg", 55);
    g_Music.Play(path.c_str(), 0);
    // Copied because a later Play overwrites m_hStream, and the old handle is still needed to see
    // that its stream stopped.
    const AudioHandle first = g_Music.m_hStream;
    ASSERT_NE(first, 0u);
    Render(1000);
    std::string upper = path;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    g_Music.Play(upper.c_str(), 0);  // letter case ignored: nothing happens
    EXPECT_EQ(g_Music.m_hStream, first);
    g_Music.Play(path.c_str(), 1);
    EXPECT_NE(g_Music.m_hStream, first);
    EXPECT_EQ(Audio_ChannelGetState(first), kAudioStopped);

    g_Music.Play("missing music.ogg", 0);
    EXPECT_EQ(g_Music.m_hStream, 0u);
    EXPECT_EQ(g_Music.m_pFile, nullptr);
    // The name is taken over even though the file couldn't be opened.
    EXPECT_STREQ(g_Music.m_szName, "missing music.ogg");
    EXPECT_EQ(Render(100)[50], 0);
}

TEST_F(SoundTest, MusicStartedSilentWaitsForTheVolume)
{
    const std::string path = MusicFile("quiet.ogg", 55);
    SetMusicVolume(0.0f);
    g_Music.Play(path.c_str(), 0);
    ASSERT_NE(g_Music.m_hStream, 0u);
    // Stopped, not paused: the stream is open but has never been started, unlike music that was
    // playing when its volume fell to zero.
    EXPECT_EQ(Audio_ChannelGetState(g_Music.m_hStream), kAudioStopped);
    SetMusicVolume(0.3f);
    EXPECT_EQ(Audio_ChannelGetState(g_Music.m_hStream), kAudioPlaying);
    // A file that is not music leaves no stream and no open file.
    const std::string notMusic = Keep(WriteTestFile("text.ogg", std::vector<uint8_t>(300, 'x')));
    g_Music.Play(notMusic.c_str(), 0);
    EXPECT_EQ(g_Music.m_hStream, 0u);
    EXPECT_EQ(g_Music.m_pFile, nullptr);
}

// The ten bytes hold 1 to 10, so a value read back tells its position. Reading 3 leaves the
// position at 3, where the next byte is 4. After a seek to 8 only 9 and 10 remain, so asking for 4
// returns 2.
TEST_F(SoundTest, MusicFileProcAnswersEachAction)
{
    CMusic music;
    const std::string path = Keep(WriteTestFile("bytes.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    music.m_pFile = g_FileSystem.Open(path.c_str(), "rb");
    ASSERT_NE(music.m_pFile, nullptr);
    uint8_t buffer[4] = {};
    EXPECT_EQ(MusicFileProc(kAudioFileRead, 3, buffer, &music), 3u);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(MusicFileProc(kAudioFileLength, 0, nullptr, &music), 10u);
    EXPECT_EQ(MusicFileProc(kAudioFileRead, 1, buffer, &music), 1u);
    EXPECT_EQ(buffer[0], 4) << "the length left the position alone";
    EXPECT_EQ(MusicFileProc(kAudioFileSeek, 8, nullptr, &music), 1u);
    EXPECT_EQ(MusicFileProc(kAudioFileRead, 4, buffer, &music), 2u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(MusicFileProc(2, 0, nullptr, &music), 0u);
    EXPECT_EQ(MusicFileProc(kAudioFileClose, 0, nullptr, &music), 1u);
    EXPECT_EQ(music.m_pFile, nullptr);
    // Close cleared m_pFile, and later requests must answer 0 without a file.
    EXPECT_EQ(MusicFileProc(kAudioFileLength, 0, nullptr, &music), 0u);
    EXPECT_EQ(MusicFileProc(kAudioFileRead, 4, buffer, &music), 0u);
}

// Uses no fixture, since SoundTest's SetUp would already have started the mixer and SoundInit has
// to do that itself here.
TEST(SoundLifecycle, InitStartsOnTheDummyDriverAndAFailedInitRunsSilent)
{
    ASSERT_EQ(SoundInit(nullptr), 0);
    EXPECT_EQ(SoundInit(nullptr), kSoundInitFailed) << "already running";
    SoundFree();
    // Without a mixer every call fails quietly.
    CSound sound;
    sound.Load("anything.wav", 1);
    sound.Play();
    SetSoundVolume(0.5f);
    SetMusicVolume(0.5f);
    g_Music.Play("anything.ogg", 1);
    EXPECT_EQ(g_Music.m_hStream, 0u);
    // g_Music is shared with the other tests, so no name may carry over.
    g_Music.m_szName[0] = '\0';
}
