// Where the game data meets the playfield: the replay recorder as the physics'
// replay hook, and the chart and replay steps after a finished run, which the
// playing state's game hooks take from here.
#pragma once

#include "world/WorldHooks.h"

// The physics' replay calls go to g_Replay from now on.
void GameData_InstallReplayHook();

// The game hooks' chart part: the current level's global chart cut to the cap,
// the run's replay stored, the level's records read anew. The playing state
// derives its game hooks from this and adds the cursor and the timer.
class CGameDataWorldGame : public IWorldGame {
public:
    void TruncateGlobalRecords() override;
    void SaveReplay() override;
    void RefreshRecords() override;
};
