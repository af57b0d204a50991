// The body of "updates.dat" (or of an UPDATE chunk): a count, then records.
#include "tests/fuzz/FuzzTarget.h"

#include "gamedata/Bytes.h"
#include "gamedata/Updates.h"

#include <cstddef>
#include <cstdint>

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t used = ParseUpdateRecords(GetU32LE(data), data + 4, size - 4);
    if (used > size - 4)
        __builtin_trap();
    for (uint32_t i = 0; i < g_Updates.GetCount(); ++i)
        FindUpdateIndex(g_Updates[i]->szName);
    FreeUpdates();
    return 0;
}
