// Any bytes as a level text: the parser must build a bounded, finite level, and
// the physics must tick it without undefined behaviour.
#include "tests/fuzz/FuzzTarget.h"

#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseLevelText(text.c_str());
    if (g_Balls.GetCount() > static_cast<uint32_t>(kLevelMaxBalls)
        || g_Walls.GetCount() > static_cast<uint32_t>(kLevelMaxWalls))
        std::abort();
    ResetRun();
    g_fStartCountdown = 0.0f;
    for (int tick = 0; tick < 25; ++tick)
        AdvanceSimulation(0.004f);
    char szTime[32];
    FormatTime(szTime, g_fRunTime);
    ClearLevel();
    return 0;
}
