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

} // namespace jpeg
