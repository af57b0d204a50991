// WAVE decoding: the formats read, and damaged files refused or cut to what is present.
#include "platform/audio/WavReader.h"

#include "tests/platform/audio/AudioTestSounds.h"

#include <gtest/gtest.h>

#include <cstring>

// Feeds small files built in memory to Wav_Decode and checks the samples or the refusal that comes
// back. Good files must give 16-bit samples whatever their stored format. Other chunks are passed
// over, a short data chunk loses its incomplete frame, and files with missing parts or unsupported
// fields must fail.
TEST(WavReader, DecodesEachFormatToSixteenBits)
{
    WavSound sound;
    // 47 is the 44-byte header plus three samples, and the temporary file lives until the call has
    // returned. Unsigned bytes are centred on 128, so 255 becomes 127 x 256 = 32512.
    ASSERT_TRUE(Wav_Decode(MakeWavRaw(1, 1, 8000, 8, {0, 128, 255}).data(), 47, sound));
    EXPECT_EQ(sound.dwFrequency, 8000u);
    EXPECT_EQ(sound.aSamples, (std::vector<int16_t>{-32768, 0, 32512}));

    const std::vector<uint8_t> stereo = MakeWav16(22050, 2, {1, -2, 300, -32768});
    ASSERT_TRUE(Wav_Decode(stereo.data(), stereo.size(), sound));
    EXPECT_EQ(sound.dwChannels, 2u);
    EXPECT_EQ(sound.aSamples, (std::vector<int16_t>{1, -2, 300, -32768}));

    std::vector<uint8_t> floats(12);
    const float values[3] = {0.5f, -2.0f, 1.0f};
    std::memcpy(floats.data(), values, sizeof(values));
    const std::vector<uint8_t> floatFile = MakeWavRaw(3, 1, 44100, 32, floats);
    ASSERT_TRUE(Wav_Decode(floatFile.data(), floatFile.size(), sound));
    // 0.5 x 32767 is cut to 16383, and -2.0 is held at the lowest value.
    EXPECT_EQ(sound.aSamples, (std::vector<int16_t>{16383, -32768, 32767}));
}

TEST(WavReader, SkipsOtherChunksAndKeepsWholeFramesOfACutDataChunk)
{
    std::vector<uint8_t> file = MakeWav16(11025, 2, {10, 20, 30, 40, 50, 60});
    // A "LIST" chunk of odd length (padded) between the format and the data.
    const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // The data chunk starts at byte 36, after 12 bytes of RIFF header and 24 of format chunk.
    file.insert(file.begin() + 36, list.begin(), list.end());
    WavSound sound;
    ASSERT_TRUE(Wav_Decode(file.data(), file.size(), sound));
    EXPECT_EQ(sound.aSamples.size(), 6u);
    // Cut in the middle of the third frame: two frames stay.
    ASSERT_TRUE(Wav_Decode(file.data(), file.size() - 3, sound));
    // Nine of the twelve data bytes are left, and a stereo frame takes four.
    EXPECT_EQ(sound.aSamples, (std::vector<int16_t>{10, 20, 30, 40}));
}

TEST(WavReader, RefusesWhatItCannotPlay)
{
    const std::vector<uint8_t> good = MakeWav16(44100, 1, {1, 2, 3});
    std::vector<uint8_t> noData(good.begin(), good.begin() + 36);
    std::vector<uint8_t> notRiff = good;
    notRiff[0] = 'X';
    const struct {
        const char* szWhat;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", {good.begin(), good.begin() + 12}},
        {"no data chunk", noData},
        {"not RIFF", notRiff},
        {"three channels", MakeWavRaw(1, 3, 44100, 16, {0, 0, 0, 0, 0, 0})},
        {"no rate", MakeWavRaw(1, 1, 0, 16, {0, 0})},
        {"12-bit", MakeWavRaw(1, 1, 44100, 12, {0, 0})},
        {"compressed", MakeWavRaw(2, 1, 44100, 4, {0, 0})},
        {"no channels", MakeWavRaw(1, 0, 44100, 16, {0, 0})},
    };
    for (const auto& c : cases) {
        WavSound sound;
        EXPECT_FALSE(Wav_Decode(c.bytes.data(), c.bytes.size(), sound)) << c.szWhat;
    }
}
