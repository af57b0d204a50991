// The settings file image: "ZCFG", the LZHUF block, the three sections.
#include "gamedata/Config.h"
#include "gamedata/Players.h"
#include "gamedata/SyncState.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParseConfigImage(data, size);
    ResetPlayers();
    ClearSyncLists();
    return 0;
}
