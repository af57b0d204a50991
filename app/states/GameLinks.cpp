// What the program plugs into the playing state at start-up.
#include "app/states/Game.h"

#include "gamedata/Level.h"

namespace {

void ForgetChartPlaces()
{
    g_nLocalChartPos = -1;
    g_nGlobalChartPos = -1;
}

}  // namespace

void Game_InstallHooks()
{
    Game_SetGuiCalls(GameGuiCalls{});
    g_pfnCurrentLevelChanged = ForgetChartPlaces;
}
