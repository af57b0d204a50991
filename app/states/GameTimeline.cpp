// The replay timeline's scale: its width and the seconds between its marks.
#include "app/states/Game.h"

#include "gamedata/Replay.h"
#include "graphics/DXBase.h"
#include "scene/WorldScene.h"

int g_nTimelineWidth = 540;
float g_fTimelineStep = 1.0f;

namespace {

// Seconds between marks, tried in order; the last is never reached.
constexpr int kTimelineSteps[] = {1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1200, 1800, 3600};
constexpr int kLastTriedStep = 11;  // 1800 s
constexpr int kMinMarkGap = 50;     // px

}  // namespace

void gsGame::UpdateTimelineScale()
{
    g_nTimelineWidth = static_cast<int>(g_dwScreenWidth * 540 / 640);
    const float length = g_Replay.GetTime();
    for (int i = 0; i <= kLastTriedStep; ++i) {
        g_fTimelineStep = static_cast<float>(kTimelineSteps[i]);
        const int marks = static_cast<int>(length / g_fTimelineStep);
        if (marks < 1 || g_nTimelineWidth / marks >= kMinMarkGap)
            break;
    }
}

void gsGame::DrawReplayTimeline()
{
    DrawWorld();
    Game_DrawReplaySpeed();
}
