// Decodes arbitrary bytes as an LZHUF block into a buffer of exactly the size
// its header claims, and round-trips the same bytes through the encoder. The
// claim is capped as the callers cap it, by what an honest block of that size
// can hold: a block cut short decodes (from zeros) to its full claimed size, so
// a large claim only makes each run slow without reaching other code.
#include "tests/fuzz/FuzzTarget.h"

#include "foundation/Lzhuf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMaxDecodedSize = 1u << 16;
// LZHUF gives at most 60 bytes for a match of at least 10 bits.
constexpr uint64_t kMaxExpansion = 64;
constexpr size_t kMaxRoundTrip = 1u << 16;

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const uint32_t decodedSize = LzhufDecodedSize(data, size);
    if (decodedSize <= kMaxDecodedSize && decodedSize <= kMaxExpansion * size) {
        std::vector<uint8_t> out(decodedSize);
        size_t consumed = 0;
        const size_t written = LzhufDecode(data, size, out.data(), out.size(), &consumed);
        if (written != (size >= kLzhufHeaderSize ? decodedSize : 0))
            std::abort();
        if (size >= kLzhufHeaderSize && consumed < kLzhufHeaderSize)
            std::abort();
        if (decodedSize > 0 && LzhufDecode(data, size, out.data(), decodedSize - 1) != 0)
            std::abort();
    }

    if (size <= kMaxRoundTrip) {
        // A literal costs at most a few bytes even with the longest codes.
        std::vector<uint8_t> block(size * 4 + 64);
        const size_t blockSize = LzhufEncode(data, size, block.data(), block.size());
        if (blockSize < kLzhufHeaderSize)
            std::abort();
        std::vector<uint8_t> back(size);
        size_t consumed = 0;
        if (LzhufDecode(block.data(), blockSize, back.data(), back.size(), &consumed) != size)
            std::abort();
        if (consumed != blockSize)
            std::abort();
        if (size && std::memcmp(back.data(), data, size) != 0)
            std::abort();
    }
    return 0;
}
