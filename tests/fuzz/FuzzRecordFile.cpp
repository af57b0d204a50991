// A record file image (after the record scrambler).
#include "tests/fuzz/FuzzTarget.h"

#include "gamedata/Records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzOneInput(const uint8_t* data, size_t size)
{
    uint32_t stamp = 0;
    std::vector<RecordEntry> records;
    if (ParseRecordFile(data, size, stamp, records)) {
        // What was read must fit in what was given, and build back to a prefix of it.
        if (records.size() * 20 + 12 > size)
            __builtin_trap();
        const std::vector<uint8_t> image = BuildRecordFile(stamp, records.data(), static_cast<uint32_t>(records.size()));
        for (size_t i = 12; i < image.size(); ++i)
            if (image[i] != data[i])
                __builtin_trap();
        ChartChecksum(records.data(), static_cast<uint32_t>(records.size()));
    }
    return 0;
}
