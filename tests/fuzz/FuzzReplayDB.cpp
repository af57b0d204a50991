// A replay database image (after the record scrambler).
#include "tests/fuzz/FuzzTarget.h"

#include "gamedata/ReplayDB.h"

#include <cstddef>
#include <cstdint>

int FuzzOneInput(const uint8_t* data, size_t size)
{
    ReplayDBImage image;
    if (!ParseReplayDBImage(data, size, image))
        return 0;
    // The data start lies inside the file (or is a new database's, when no
    // replay is left) and above the index that the database writes back.
    const uint64_t indexEnd = kReplayDBHeaderBytes + image.entries.size() * uint64_t{kReplayDBEntryBytes};
    if (image.dwDataStart < indexEnd ||
        (image.dwDataStart > size && !(image.entries.empty() && image.dwDataStart == kReplayDBFirstDataStart)))
        __builtin_trap();
    // Every entry kept must lie inside the file, above the index.
    for (const ReplayIndexEntry& entry : image.entries) {
        if (static_cast<uint64_t>(entry.dwOffset) + entry.dwSize > size || entry.dwOffset < indexEnd)
            __builtin_trap();
        volatile uint8_t first = entry.dwSize ? data[entry.dwOffset] : 0;
        (void)first;
    }
    return 0;
}
