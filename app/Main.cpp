// Start-up of the program. The window and the game states are not built yet, so
// the program says what it can do so far and ends.
#include "app/Main.h"

#include "foundation/Log.h"

#include <cstdio>

int Main_Run(int /*argc*/, char** /*argv*/)
{
    LogStart();
    std::printf(
        "Zenthar (early build)\n"
        "This build has the engine foundation only: memory tracking, the log,\n"
        "files and packs, compression and the data folders. It has no window yet,\n"
        "so there is nothing to play; the test suite shows what works.\n");
    return 0;
}
