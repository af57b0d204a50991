// The level-id scan of the catalogue, over any bytes of a level file: lines of
// any length, any line ends, no terminator. An id comes only from a text that
// names "levelID".
#include "tests/fuzz/FuzzTarget.h"

#include "gamedata/Level.h"

#include <cctype>
#include <cstddef>
#include <cstdint>

namespace {

bool NamesLevelId(const uint8_t* data, size_t size)
{
    static const char kWord[] = "levelid";
    for (size_t i = 0; i + 7 <= size; ++i) {
        size_t matched = 0;
        while (matched < 7 && std::tolower(data[i + matched]) == kWord[matched])
            ++matched;
        if (matched == 7)
            return true;
    }
    return false;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const uint32_t id = ScanLevelID(data, size);
    if (id != 0 && !NamesLevelId(data, size))
        __builtin_trap();
    return 0;
}
