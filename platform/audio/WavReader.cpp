// RIFF WAVE decoding with every length checked against the bytes present.
#include "platform/audio/WavReader.h"

#include <cstring>

namespace {

// Turns a WAVE image into interleaved 16-bit samples. Wav_Decode walks the chunks until it has a
// format and the data after it, accepts only the supported layouts, then converts sample by sample
// through the helpers. The caller's sound is written only at the end, so a false return leaves it
// as it was.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kMaxSamples = size_t{1} << 27;  // 128 M samples: far beyond any game sound

uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

int16_t FloatToSample(float value)
{
    // The negated test catches NaN too, since every comparison with NaN is false; NaN becomes
    // silence, and -1.0 or below the minimum.
    if (!(value > -1.0f))  // also NaN
        return value != value ? 0 : -32768;
    if (value >= 1.0f)
        return 32767;
    return static_cast<int16_t>(value * 32767.0f);
}

}  // namespace

bool Wav_IsWave(const uint8_t* pData, size_t size)
{
    return pData && size >= 12 && std::memcmp(pData, "RIFF", 4) == 0 && std::memcmp(pData + 8, "WAVE", 4) == 0;
}

bool Wav_Decode(const uint8_t* pData, size_t size, WavSound& sound)
{
    if (!Wav_IsWave(pData, size))
        return false;
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t frequency = 0;
    uint16_t bits = 0;
    bool bHaveFormat = false;
    const uint8_t* pSamples = nullptr;
    size_t sampleBytes = 0;
    size_t offset = 12;
    while (offset + 8 <= size) {
        const uint8_t* pChunk = pData + offset;
        const size_t chunkSize = ReadU32(pChunk + 4);
        const size_t available = size - offset - 8;
        const size_t present = chunkSize < available ? chunkSize : available;
        if (std::memcmp(pChunk, "fmt ", 4) == 0) {
            if (present < 16)
                return false;
            format = ReadU16(pChunk + 8);
            channels = ReadU16(pChunk + 10);
            frequency = ReadU32(pChunk + 12);
            bits = ReadU16(pChunk + 22);
            // With a body under 40 bytes the format stays extensible and is refused below.
            if (format == kFormatExtensible && present >= 40)
                format = ReadU16(pChunk + 32);  // the sub-format's first two bytes
            bHaveFormat = true;
        } else if (std::memcmp(pChunk, "data", 4) == 0 && bHaveFormat) {
            // A data chunk met before the format is skipped like an unknown one.
            pSamples = pChunk + 8;
            sampleBytes = present;
            break;
        }
        // Past this check the chunk lies within size, so the offset can overshoot the end by the
        // pad byte at most, which ends the loop.
        if (chunkSize > available)
            break;
        offset += 8 + chunkSize + (chunkSize & 1);  // chunks are padded to even lengths
    }
    if (!bHaveFormat || !pSamples)
        return false;
    if (channels < 1 || channels > 2 || frequency < 1000 || frequency > 192000)
        return false;
    const bool bPcm8 = format == kFormatPcm && bits == 8;
    const bool bPcm16 = format == kFormatPcm && bits == 16;
    const bool bFloat = format == kFormatFloat && bits == 32;
    if (!bPcm8 && !bPcm16 && !bFloat)
        return false;
    const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
    // Division drops a partial frame: 10 bytes of 16-bit stereo give 2 frames. Empty data gives 0
    // frames and still succeeds.
    const size_t frames = sampleBytes / frameBytes;
    const size_t count = frames * channels;
    if (count > kMaxSamples)
        return false;
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        if (bPcm8) {
            // 8-bit samples are unsigned around 128: 0 becomes -32768, 255 becomes 32512.
            samples[i] = static_cast<int16_t>((static_cast<int>(pSamples[i]) - 128) * 256);
        } else if (bPcm16) {
            samples[i] = static_cast<int16_t>(ReadU16(pSamples + 2 * i));
        } else {
            const uint32_t word = ReadU32(pSamples + 4 * i);
            float value;
            std::memcpy(&value, &word, sizeof(value));
            samples[i] = FloatToSample(value);
        }
    }
    sound.dwFrequency = frequency;
    sound.dwChannels = channels;
    sound.aSamples = std::move(samples);
    return true;
}
