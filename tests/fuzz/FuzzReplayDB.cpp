// A replay database image (after the record scrambler).
#include "gamedata/ReplayDB.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReplayDBImage image;
    if (!ParseReplayDBImage(data, size, image))
        return 0;
    // Every entry kept must lie inside the file.
    for (const ReplayIndexEntry& entry : image.entries) {
        if (static_cast<uint64_t>(entry.dwOffset) + entry.dwSize > size)
            __builtin_trap();
        volatile uint8_t first = entry.dwSize ? data[entry.dwOffset] : 0;
        (void)first;
    }
    return 0;
}
