// A packed replay blob, checked against its own key and ball count (so the
// fuzzer gets past the key test) and unpacked into the stream buffer.
#include "gamedata/Bytes.h"
#include "gamedata/Replay.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> stream(kReplayStreamBytes);
    if (size < kReplayHeaderBytes)
        return 0;
    const RecordKey key = {GetU32LE(data + 4), GetU32LE(data + 8), GetU32LE(data + 12), GetU32LE(data + 16),
                           GetU32LE(data + 20)};
    const int balls = static_cast<int>(GetU32LE(data + 24) & 0xFF);
    uint32_t frames = 0;
    const int64_t unpacked = UnpackReplay(data, size, key, balls, stream.data(), &frames);
    if (unpacked > static_cast<int64_t>(kReplayStreamBytes))
        __builtin_trap();
    return 0;
}
