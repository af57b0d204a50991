// A packed replay blob, checked against its own key and ball count (so the
// fuzzer gets past the key test) and unpacked into the stream buffer. Blobs
// whose LZHUF block claims more than an honest block of its size can hold
// are left out: a block cut short decodes (from zeros) to its full claimed
// size, up to the whole stream buffer, which only makes each run slow.
#include "tests/fuzz/FuzzTarget.h"

#include "gamedata/Bytes.h"
#include "gamedata/Replay.h"
#include "foundation/Lzhuf.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kMaxClaimed = 1u << 16;
// LZHUF gives at most 60 bytes for a match of at least 10 bits.
constexpr uint64_t kMaxExpansion = 64;

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> stream(kReplayStreamBytes);
    if (size < kReplayHeaderBytes)
        return 0;
    const RecordKey key = {GetU32LE(data + 4), GetU32LE(data + 8), GetU32LE(data + 12), GetU32LE(data + 16),
                           GetU32LE(data + 20)};
    const uint32_t claimed = LzhufDecodedSize(data + kReplayHeaderBytes, size - kReplayHeaderBytes);
    if (claimed > kMaxClaimed || claimed > kMaxExpansion * (size - kReplayHeaderBytes))
        return 0;
    const int balls = static_cast<int>(GetU32LE(data + 24) & 0xFF);
    uint32_t frames = 0;
    const int64_t unpacked = UnpackReplay(data, size, key, balls, stream.data(), &frames);
    if (unpacked > static_cast<int64_t>(kReplayStreamBytes))
        __builtin_trap();
    return 0;
}
