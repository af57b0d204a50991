// RIFF WAVE files in memory: PCM 8- and 16-bit and 32-bit float, mono or
// stereo, decoded to 16-bit frames. The chunks are walked within the bytes present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct WavSound {
    uint32_t dwFrequency = 0;
    uint32_t dwChannels = 0;
    std::vector<int16_t> aSamples;  // interleaved, dwChannels per frame
};

// True for a file of the kinds above; a data chunk cut short keeps its whole frames.
bool Wav_Decode(const uint8_t* pData, size_t size, WavSound& sound);
// True when the bytes begin like a WAVE file.
bool Wav_IsWave(const uint8_t* pData, size_t size);
