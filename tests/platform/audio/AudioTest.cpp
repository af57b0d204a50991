// The mixer, rendered offline: volumes, pan, frequency, voice take-over,
// streams that loop without a click, and the user file's calls.
#include "platform/audio/PlatformAudio.h"

#include "tests/platform/audio/AudioTestSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Runs the mixer without a device, so that a test pulls an exact number of frames and compares
// them with computed values. The fixture starts the mixer at 44100 Hz before each test and frees
// it afterwards. Tests load a sample or open a stream, start it, call Render() and then look at
// samples and channel states. Output is interleaved stereo: frame i has its left value at out[2 *
// i] and its right value at out[2 * i + 1]. Each Render() carries on where the last one stopped,
// so the order and length of the calls decide what is heard.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100)); }
    void TearDown() override { Audio_Free(); }

    static std::vector<int16_t> Render(uint32_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        EXPECT_TRUE(Audio_Render(out.data(), frames));
        return out;
    }

    // A mono sample of one constant value.
    static AudioHandle LoadConstant(int16_t value, uint32_t frames, uint32_t max, uint32_t flags = 0,
                                    uint32_t frequency = 44100)
    {
        const std::vector<uint8_t> file = MakeWav16(frequency, 1, std::vector<int16_t>(frames, value));
        return Audio_SampleLoad(file.data(), file.size(), max, flags);
    }

    // Gets a voice, sets its attributes before it starts, then plays it from the top. The checks
    // are EXPECT because a function that returns a value can't use ASSERT, so a failure here
    // doesn't end the test.
    static AudioHandle PlayNew(AudioHandle sample, int32_t frequency, int32_t volume, int32_t pan)
    {
        const AudioHandle channel = Audio_SampleGetChannel(sample);
        EXPECT_NE(channel, 0u);
        EXPECT_TRUE(Audio_ChannelSetAttributes(channel, frequency, volume, pan));
        EXPECT_TRUE(Audio_ChannelPlay(channel, true));
        return channel;
    }
};

// A user file over bytes in memory that counts its calls.
struct MemoryUserFile {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    int nCloses = 0;

    // The mixer's callback, with pUser pointing at the MemoryUserFile given when the stream was
    // created. The meaning of param1 depends on the action: a byte count for a read, an absolute
    // offset for a seek.
    static uint32_t Proc(uint32_t action, uint32_t param1, void* param2, void* pUser)
    {
        auto* pFile = static_cast<MemoryUserFile*>(pUser);
        switch (action) {
        case kAudioFileClose:
            ++pFile->nCloses;
            return 1;
        case kAudioFileRead: {
            // Reads get cut short at the end: with 100 bytes and position 90, a request for 64
            // returns 10, and the next one returns 0.
            const size_t count = std::min<size_t>(param1, pFile->bytes.size() - pFile->position);
            std::memcpy(param2, pFile->bytes.data() + pFile->position, count);
            pFile->position += count;
            return static_cast<uint32_t>(count);
        }
        case kAudioFileLength:
            return static_cast<uint32_t>(pFile->bytes.size());
        case kAudioFileSeek:
            // Seeking exactly to the end is allowed, but not past it. This keeps position within
            // the size, so the subtraction in the read can't wrap around.
            if (param1 > pFile->bytes.size())
                return 0;
            pFile->position = param1;
            return 1;
        default:
            return 0;
        }
    }
};

}  // namespace

TEST_F(AudioTest, VolumesMultiplyAndPanAttenuatesTheOtherSide)
{
    const AudioHandle sample = LoadConstant(10000, 4000, 4);
    ASSERT_NE(sample, 0u);
    // Expected values are 10000 x volume / 100 x globalVolume / 100, and pan then lowers only the
    // side it points away from. Pan 50 leaves the right at 10000 and halves the left to 5000; pan
    // -100 silences the right.
    const struct {
        int32_t volume;
        uint32_t globalVolume;
        int32_t pan;
        int expectedLeft;
        int expectedRight;
    } cases[] = {
        {100, 100, 0, 10000, 10000}, {50, 100, 0, 5000, 5000}, {50, 50, 0, 2500, 2500},
        {100, 100, -100, 10000, 0},  {100, 100, 50, 5000, 10000}, {0, 100, 0, 0, 0},
        {100, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Audio_SetConfig(kAudioConfigSampleVolume, c.globalVolume));
        const AudioHandle channel = PlayNew(sample, 44100, c.volume, c.pan);
        const std::vector<int16_t> out = Render(100);
        // Indexes 100 and 101 are the left and right of frame 50, the middle of the block.
        EXPECT_NEAR(out[100], c.expectedLeft, 1) << c.volume << " " << c.globalVolume << " " << c.pan;
        EXPECT_NEAR(out[101], c.expectedRight, 1) << c.volume << " " << c.globalVolume << " " << c.pan;
        // Only 100 of the 4000 frames have played, so the voice is still busy. Without the stop,
        // the fifth case would find all four voices taken and get no channel.
        Audio_ChannelStop(channel);
    }
}

TEST_F(AudioTest, FrequencySetsHowFastTheSamplePlays)
{
    // 1000 frames of a ramp recorded at 22050 Hz.
    std::vector<int16_t> ramp(1000);
    for (int i = 0; i < 1000; ++i)
        ramp[i] = static_cast<int16_t>(i * 10);
    const std::vector<uint8_t> file = MakeWav16(22050, 1, ramp);
    const AudioHandle sample = Audio_SampleLoad(file.data(), file.size(), 1, 0);
    AudioSampleInfo info{};
    ASSERT_TRUE(Audio_SampleGetInfo(sample, &info));
    EXPECT_EQ(info.dwFrequency, 22050u);
    EXPECT_EQ(info.dwFrames, 1000u);

    const struct {
        int32_t frequency;
        // Output frames until the sample ends: 1000 x 44100 / frequency, so 22050 gives 2000 and
        // 88200 gives 500.
        uint32_t framesPlayed;
    } cases[] = {{22050, 2000}, {44100, 1000}, {88200, 500}};
    for (const auto& c : cases) {
        const AudioHandle channel = PlayNew(sample, c.frequency, 100, 0);
        // Longer than the slowest case, so every voice runs out and frees the sample's single slot
        // for the next case.
        const std::vector<int16_t> out = Render(2100);
        // Halfway through, the ramp is at its middle (interpolated between frames).
        EXPECT_NEAR(out[(c.framesPlayed / 2) * 2], 5000, 10) << c.frequency;
        // The two checks bracket the end: two frames before it the ramp still sounds, one frame
        // after it there is silence.
        EXPECT_NE(out[(c.framesPlayed - 2) * 2], 0) << c.frequency;
        EXPECT_EQ(out[(c.framesPlayed + 1) * 2], 0) << c.frequency;
        EXPECT_EQ(Audio_ChannelGetState(channel), kAudioStopped) << c.frequency;
    }
}

TEST_F(AudioTest, AFullSampleTakesOverItsQuietestVoiceOnlyWithTheFlag)
{
    const AudioHandle shared = LoadConstant(1000, 44100, 2, kAudioSampleOverVolume);
    const AudioHandle loud = PlayNew(shared, 44100, 80, 0);
    const AudioHandle quiet = PlayNew(shared, 44100, 30, 0);
    EXPECT_EQ(Audio_SampleGetChannels(shared, nullptr), 2);
    // Both voices are busy, so this third request has to take one, and volume 30 loses to 80.
    const AudioHandle taken = Audio_SampleGetChannel(shared);
    ASSERT_NE(taken, 0u);
    EXPECT_EQ(Audio_ChannelGetState(loud), kAudioPlaying);
    EXPECT_FALSE(Audio_ChannelPlay(quiet, true)) << "the taken-over voice's handle is gone";
    EXPECT_EQ(Audio_ChannelGetState(taken), kAudioStopped);
    // Only the loud voice counts, because the channel just taken over has not been played yet.
    EXPECT_EQ(Audio_SampleGetChannels(shared, nullptr), 1);

    const AudioHandle strict = LoadConstant(1000, 44100, 1, 0);
    const AudioHandle only = PlayNew(strict, 44100, 10, 0);
    // Without a take-over flag a full sample gives 0 and leaves its playing voice alone, however
    // quiet it is.
    EXPECT_EQ(Audio_SampleGetChannel(strict), 0u);
    EXPECT_EQ(Audio_ChannelGetState(only), kAudioPlaying);
    // A voice that ended frees its slot.
    Render(44200);
    EXPECT_NE(Audio_SampleGetChannel(strict), 0u);
}

TEST_F(AudioTest, AFullSampleTakesOverItsOldestVoiceWithThatFlag)
{
    // Started loud, soft, middling; a paused and resumed voice keeps its age.
    const struct {
        uint32_t flags;
        // An index into voices, whose volumes are 90, 20 and 50. By volume that is voice 1, by age
        // voice 0, and with both flags set age decides.
        int nTaken;  // which of the three voices a fourth playback takes over
    } cases[] = {{kAudioSampleOverVolume, 1}, {kAudioSampleOverOldest, 0},
                 {kAudioSampleOverOldest | kAudioSampleOverVolume, 0}};
    for (const auto& c : cases) {
        const AudioHandle sample = LoadConstant(1000, 44100, 3, c.flags);
        const AudioHandle voices[3] = {PlayNew(sample, 44100, 90, 0), PlayNew(sample, 44100, 20, 0),
                                       PlayNew(sample, 44100, 50, 0)};
        // If resuming counted as a fresh start, voice 1 would become the oldest and the two age
        // cases would fail.
        ASSERT_TRUE(Audio_ChannelPause(voices[0]));
        ASSERT_TRUE(Audio_ChannelPlay(voices[0], false));
        ASSERT_NE(Audio_SampleGetChannel(sample), 0u) << c.flags;
        // The replaced voice's old handle reports stopped, while the other two must play on
        // untouched.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Audio_ChannelGetState(voices[i]), i == c.nTaken ? kAudioStopped : kAudioPlaying)
                << c.flags << " voice " << i;
        Audio_SampleFree(sample);
    }
}

TEST_F(AudioTest, PausedVoicesResumeWhereTheyStoppedAndCountAsBusy)
{
    std::vector<int16_t> ramp(2000);
    // Each frame's value is its own index, so an output sample directly shows the position in the
    // source.
    for (int i = 0; i < 2000; ++i)
        ramp[i] = static_cast<int16_t>(i);
    const std::vector<uint8_t> file = MakeWav16(44100, 1, ramp);
    const AudioHandle sample = Audio_SampleLoad(file.data(), file.size(), 3, 0);
    const AudioHandle channel = PlayNew(sample, 44100, 100, 0);
    Render(500);
    ASSERT_TRUE(Audio_ChannelPause(channel));
    EXPECT_EQ(Audio_ChannelGetState(channel), kAudioPaused);
    // The paused voice gives silence and must not advance during these 100 frames, or the resume
    // below would start at 600 instead of 500.
    EXPECT_EQ(Render(100)[0], 0);
    AudioHandle channels[3] = {};
    EXPECT_EQ(Audio_SampleGetChannels(sample, channels), 1);
    EXPECT_EQ(channels[0], channel);
    ASSERT_TRUE(Audio_ChannelPlay(channel, false));
    // Frames 0 to 499 were played before the pause, so the next one is 500.
    EXPECT_EQ(Render(1)[0], 500);
    // With true, a voice that is still playing jumps back to frame 0.
    ASSERT_TRUE(Audio_ChannelPlay(channel, true));
    EXPECT_EQ(Render(1)[0], 0);
}

TEST_F(AudioTest, LoopingStreamRunsOnWithoutAClickAtTheSeam)
{
    // Half a second of a 441 Hz sine: 220.5 periods would click, so 220 whole ones over 22050 frames.
    const uint32_t frames = 22050;
    MemoryUserFile file;
    file.bytes = MakeOgg(44100, 1, MakeSine(frames, 220, 0.5f));
    const AudioHandle stream = Audio_StreamCreateFileUser(1, kAudioStreamLoop, MemoryUserFile::Proc, &file);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(Audio_ChannelPlay(stream, true));
    // Three passes of the file contain two seams, at frames 22050 and 44100.
    const std::vector<int16_t> out = Render(frames * 3);
    EXPECT_EQ(Audio_ChannelGetState(stream), kAudioPlaying);
    // The steepest step of the sine is 2 pi 220 / 22050 x 0.5 x 32767 = 1027 a frame.
    int largestStep = 0;
    int peak = 0;
    for (size_t i = 2; i + 2 < out.size(); i += 2) {
        // Compares neighbouring left values; the right ones lie between them and are skipped.
        largestStep = std::max(largestStep, std::abs(out[i + 2] - out[i]));
        peak = std::max(peak, std::abs(static_cast<int>(out[i])));
    }
    // The limit leaves some room above 1027 for the lossy codec, while a jump at a seam would
    // stand out. The peak check keeps silence from passing: the full amplitude is about 16383.
    EXPECT_LT(largestStep, 1150);
    EXPECT_GT(peak, 15000);
    // Around the seams the signal goes on like the sine itself.
    for (uint32_t seam : {frames, frames * 2})
        for (uint32_t i = seam - 3; i < seam + 3; ++i)
            EXPECT_NEAR(out[i * 2], 0.5 * 32767 * std::sin(2.0 * M_PI * 220 * (i % frames) / frames), 400) << i;

    EXPECT_TRUE(Audio_StreamFree(stream));
    EXPECT_EQ(file.nCloses, 1);
}

TEST_F(AudioTest, StreamWithoutLoopStopsAtTheEndAndRestartsFromTheTop)
{
    MemoryUserFile file;
    // 4410 stereo frames of a constant 0.25, which last 0.2 seconds at 22050 Hz.
    file.bytes = MakeOgg(22050, 2, std::vector<float>(2 * 4410, 0.25f));
    const AudioHandle stream = Audio_StreamCreateFileUser(1, 0, MemoryUserFile::Proc, &file);
    ASSERT_NE(stream, 0u);
    int32_t frequency = 0;
    ASSERT_TRUE(Audio_ChannelGetAttributes(stream, &frequency, nullptr, nullptr));
    EXPECT_EQ(frequency, 22050);
    ASSERT_TRUE(Audio_SetConfig(kAudioConfigStreamVolume, 50));
    ASSERT_TRUE(Audio_ChannelPlay(stream, true));
    std::vector<int16_t> out = Render(4000);
    // Index 4000 is the left of frame 2000, well inside the sound; the expected value is about
    // 4096.
    EXPECT_NEAR(out[4000], 0.25 * 0.5 * 32767, 300) << "at the stream volume";
    out = Render(6000);  // the 0.2 s of the file last 8820 output frames
    EXPECT_EQ(Audio_ChannelGetState(stream), kAudioStopped);
    // Frame 5000 of this block is frame 9000 since the start, past the end at 8820.
    EXPECT_EQ(out[5000 * 2], 0);
    // No restart is asked for, yet a stream that has ended begins at the top again.
    ASSERT_TRUE(Audio_ChannelPlay(stream, false));
    out = Render(100);
    EXPECT_NEAR(out[100], 0.25 * 0.5 * 32767, 300);
    // Freed here rather than left to TearDown(), so that the close can be counted while the user
    // file still exists.
    Audio_Free();
    EXPECT_EQ(file.nCloses, 1) << "freeing the mixer closes the stream's file";
}

TEST_F(AudioTest, DamagedInputIsRefusedAndTheFileClosed)
{
    MemoryUserFile file;
    // Starts with an Ogg page's capture pattern but breaks off inside the page header.
    file.bytes = {'O', 'g', 'g', 'S', 1, 2, 3};
    EXPECT_EQ(Audio_StreamCreateFileUser(1, kAudioStreamLoop, MemoryUserFile::Proc, &file), 0u);
    // A refused stream still closes its user file, so the caller must not close it again.
    EXPECT_EQ(file.nCloses, 1);
    const std::vector<uint8_t> garbage(100, 0x55);
    EXPECT_EQ(Audio_SampleLoad(garbage.data(), garbage.size(), 1, 0), 0u);
    std::vector<uint8_t> ogg = MakeOgg(44100, 1, MakeSine(4410, 10, 0.5f));
    ogg.resize(ogg.size() / 2);
    const AudioHandle cut = Audio_SampleLoad(ogg.data(), ogg.size(), 1, 0);
    if (cut != 0) {  // a cut file may keep what decodes; it must not play beyond it
        AudioSampleInfo info{};
        ASSERT_TRUE(Audio_SampleGetInfo(cut, &info));
        EXPECT_LT(info.dwFrames, 4410u);
    }
    EXPECT_EQ(Audio_SampleLoad(garbage.data(), garbage.size(), 0, 0), 0u);
}

TEST_F(AudioTest, OggSamplesDecodeAtTheirOwnRate)
{
    const std::vector<uint8_t> ogg = MakeOgg(32000, 1, MakeSine(3200, 32, 0.5f));
    const AudioHandle sample = Audio_SampleLoad(ogg.data(), ogg.size(), 1, 0);
    AudioSampleInfo info{};
    ASSERT_TRUE(Audio_SampleGetInfo(sample, &info));
    EXPECT_EQ(info.dwFrequency, 32000u);
    // Samples are stored unconverted: resampled to the mixer's 44100 Hz, the count would be 4410.
    EXPECT_EQ(info.dwFrames, 3200u);
    EXPECT_EQ(info.dwChannels, 1u);
}

// A plain TEST without the fixture, because the first half needs the mixer not to be running.
TEST(AudioLifecycle, CallsFailQuietlyWithoutTheMixerAndTheDummyDriverStarts)
{
    // The file is valid, so the refusal below comes from the stopped mixer and not from the data.
    const std::vector<uint8_t> file = MakeWav16(44100, 1, {1, 2, 3});
    EXPECT_EQ(Audio_SampleLoad(file.data(), file.size(), 1, 0), 0u);
    EXPECT_FALSE(Audio_SetConfig(kAudioConfigSampleVolume, 50));
    EXPECT_EQ(Audio_ChannelGetState(12345), kAudioStopped);
    int16_t out[4];
    EXPECT_FALSE(Audio_Render(out, 2));
    MemoryUserFile user;
    EXPECT_EQ(Audio_StreamCreateFileUser(1, 0, MemoryUserFile::Proc, &user), 0u);
    // The file is closed even when there is no mixer to open the stream.
    EXPECT_EQ(user.nCloses, 1);

    // ctest runs with SDL's dummy audio driver: a real device opens without a sound card.
    ASSERT_TRUE(Audio_Init(kAudioDeviceDefault, 44100));
    EXPECT_FALSE(Audio_Init(kAudioDeviceDefault, 44100)) << "already running";
    EXPECT_FALSE(Audio_Render(out, 2)) << "a real device mixes on its own";
    const AudioHandle sample = Audio_SampleLoad(file.data(), file.size(), 1, 0);
    EXPECT_NE(sample, 0u);
    // No TearDown() stands behind this test, so it has to stop the mixer itself.
    Audio_Free();
    EXPECT_FALSE(Audio_IsStarted());
}
