// Tables shared by the JPEG decoder's files.
#pragma once

#include <cstdint>

namespace jpeg {

// Natural (row-major) position of each zigzag index, with 16 guard entries so that
// a run that overshoots by a little still indexes inside the table.
extern const uint8_t kNaturalOrder[64 + 16];

inline int16_t Product16(int value, unsigned factor)
{
    // The stored coefficient is the low 16 bits of the product (wraps on damaged data).
    return static_cast<int16_t>(static_cast<uint32_t>(value) * factor);
}

// The integer inverse DCT of one block of dequantised coefficients (natural
// order) into 8 x 8 samples: the plain two passes, told that coefficient rows
// after nLastRow are 0, and (on SSE2 machines) the same on eight lanes at once,
// which gives the same samples for every input.
void IdctScalar(const int16_t* pCoef, uint8_t* pSamples, int nLastRow);
#if defined(__SSE2__)
void IdctEightLanes(const int16_t* pCoef, uint8_t* pSamples);
// Eight pixels of red, green, blue, 0 from eight luminance samples and eight
// chroma samples of each kind, or four of each serving two pixels (bShared).
void ConvertEightLanes(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, bool bShared, uint8_t* pOut);
#endif

} // namespace jpeg
