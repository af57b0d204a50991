// The settings file image: "ZCFG", the LZHUF block, the three sections.
#include "tests/fuzz/FuzzTarget.h"

#include "gamedata/Config.h"
#include "gamedata/Players.h"
#include "gamedata/SyncState.h"

#include <cstddef>
#include <cstdint>

int FuzzOneInput(const uint8_t* data, size_t size)
{
    ParseConfigImage(data, size);
    ResetPlayers();
    ClearSyncLists();
    return 0;
}
