// Sound files built in memory for the audio tests: WAV files and Ogg Vorbis
// files encoded from the given frames.
#pragma once

#include <cstdint>
#include <vector>

// A RIFF WAVE file with 16-bit PCM frames (interleaved when stereo).
std::vector<uint8_t> MakeWav16(uint32_t frequency, uint16_t channels, const std::vector<int16_t>& samples);
// A RIFF WAVE file with the given format fields and raw data bytes.
std::vector<uint8_t> MakeWavRaw(uint16_t format, uint16_t channels, uint32_t frequency, uint16_t bits,
                                const std::vector<uint8_t>& data);
// An Ogg Vorbis file of the frames (floats -1..1, interleaved when stereo).
std::vector<uint8_t> MakeOgg(uint32_t frequency, int channels, const std::vector<float>& samples);
// A sine of `periods` whole periods over `frames` frames, mono, amplitude 0..1.
std::vector<float> MakeSine(uint32_t frames, uint32_t periods, float amplitude);
