// The options block, its defaults and the option stack.
#include "gamedata/Options.h"

#include "gamedata/Config.h"
#include "foundation/Buffer.h"
#include "foundation/Random.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the options block is stored as it lies in memory");

Options g_Options = {};

const Options g_DefaultOptions = {
    800, 600, 32,           // full-screen mode
    0,                      // selected profile
    0.3f, 0.6f,             // music and sound volume
    0,                      // invert y
    0.3f,                   // sensitivity
    1,                      // full screen
    1.0f,                   // detail
    0,                      // full-screen cursor
    1,                      // mirror
    2,                      // shadow mode
    0,                      // data stamp (drawn on reset)
    0,                      // HELLO count
    2,                      // weekly automatic sync
    20,                     // global chart cap
    0,                      // replay requests
    39, 100,                // loading steps
    1,                      // reserved
    {0, 0, 0, 0},           // window rectangle
    0,                      // reserved
    {2.0f, 2.0f, 5.0f, 5.0f},
    0, 0,                   // sync file times
    {0x1000000, 1},         // reserved
    0, 0, 0, 0, 0,          // usage counters
    {0, 0, 0, 0},           // sync counters
    0, 0,                   // pack downloads
    0,                      // accounts lost
    0, 0, 0,                // compactions, bytes sent and received
    "",                     // controller
};

namespace {

Options g_OptionStack[kOptionStackDepth];
int g_nOptionDepth = 0;
uint32_t (*g_pStampSource)() = nullptr;

uint32_t DrawDataStamp()
{
    if (g_pStampSource)
        return g_pStampSource();
    return RandU32();
}

}  // namespace

void ResetOptions()
{
    g_Options = g_DefaultOptions;
    g_Options.dwDataVersion = DrawDataStamp();
}

const uint8_t* ReadOptions(const uint8_t* pPayload, size_t size)
{
    if (!pPayload || size < kOptionsBytes)
        return nullptr;
    std::memcpy(&g_Options, pPayload, kOptionsBytes);
    g_Options.szController[sizeof(g_Options.szController) - 1] = 0;
    return pPayload + kOptionsBytes;
}

bool WriteOptions(DataBuffer& buffer)
{
    return buffer.Append(&g_Options, kOptionsBytes);
}

void PushOptions()
{
    if (g_nOptionDepth >= kOptionStackDepth)
        return;
    g_OptionStack[g_nOptionDepth++] = g_Options;
}

void PopOptions(int commit)
{
    if (g_nOptionDepth == 0)
        return;
    --g_nOptionDepth;
    if (commit) {
        for (int i = 0; i < g_nOptionDepth; ++i)
            g_OptionStack[i] = g_Options;
        SaveConfig();
    } else {
        g_Options = g_OptionStack[g_nOptionDepth];
    }
}

int GetOptionsDepth()
{
    return g_nOptionDepth;
}

void CountReplayDBCompaction()
{
    if (g_Options.nReplayDBCompactions < 255)
        ++g_Options.nReplayDBCompactions;
}

void Options_SetStampSourceForTests(uint32_t (*pSource)())
{
    g_pStampSource = pSource;
}
