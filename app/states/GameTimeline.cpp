// The replay timeline at the bottom of the screen while a replay is shown:
// its scale (width and the seconds between its marks), the bar with its marks
// and time labels, the filled part up to the run time with its knob, and the
// blinking replay sign.
#include "app/states/Game.h"

#include "foundation/Timer.h"
#include "gamedata/Replay.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "gui/Skin.h"
#include "scene/WorldResources.h"
#include "scene/WorldScene.h"
#include "world/Physics.h"
#include "world/Run.h"

#include <algorithm>
#include <cstdio>

int g_nTimelineWidth = 540;
float g_fTimelineStep = 1.0f;

namespace {

// Seconds between marks, tried in order; the last is never reached.
constexpr int kTimelineSteps[] = {1, 2, 5, 10, 20, 30, 60, 120, 300, 600, 1200, 1800, 3600};
constexpr int kLastTriedStep = 11;  // 1800 s
constexpr int kMinMarkGap = 50;     // px
constexpr uint32_t kLabelColour = 0xFF000000;

// "12s", "3m5s" or "1h0m0s" for whole seconds.
void FormatMark(char* szOut, size_t size, int seconds)
{
    if (seconds < 60)
        std::snprintf(szOut, size, "%is", seconds);
    else if (seconds < 3600)
        std::snprintf(szOut, size, "%im%is", seconds / 60, seconds % 60);
    else
        std::snprintf(szOut, size, "%ih%im%is", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

}  // namespace

void Timeline_FormatMark(char* szOut, size_t size, float seconds)
{
    FormatMark(szOut, size, static_cast<int>(seconds));
}

void Timeline_GetTrack(int32_t* pX0, int32_t* pLength)
{
    *pX0 = static_cast<int32_t>(g_dwScreenWidth) / 2 - g_nTimelineWidth / 2 + 15;
    *pLength = g_nTimelineWidth - 30;
}

int32_t Timeline_PositionOf(float seconds, float length)
{
    int32_t x0 = 0;
    int32_t track = 0;
    Timeline_GetTrack(&x0, &track);
    // A replay without length has no scale: everything sits at the start.
    if (!(length > 0.0f))
        return x0;
    return x0 + static_cast<int32_t>(static_cast<float>(track) * std::min(seconds, length) / length);
}

float Timeline_StepFor(int timelineWidth, float length)
{
    float step = 1.0f;
    for (int i = 0; i <= kLastTriedStep; ++i) {
        step = static_cast<float>(kTimelineSteps[i]);
        const int marks = static_cast<int>(length / step);
        if (marks < 1 || timelineWidth / marks >= kMinMarkGap)
            break;
    }
    return step;
}

void gsGame::UpdateTimelineScale()
{
    g_nTimelineWidth = static_cast<int>(g_dwScreenWidth * 540 / 640);
    g_fTimelineStep = Timeline_StepFor(g_nTimelineWidth, g_Replay.GetTime());
}

void gsGame::DrawReplayTimeline()
{
    DrawWorld();
    const auto width = static_cast<int32_t>(g_dwScreenWidth);
    const int32_t bottom = static_cast<int32_t>(g_dwScreenHeight) - 50;  // the panel's top edge
    const int32_t half = width * 300 / 640;
    int32_t x0 = 0;
    int32_t track = 0;
    Timeline_GetTrack(&x0, &track);
    const float length = g_Replay.GetTime();
    SetDrawColor(0xFFFFFFFF, 0xFF000000);
    // Only the panel's top 50 pixels lie on the screen.
    g_skinFrame.Draw(static_cast<float>(width / 2 - half), static_cast<float>(bottom),
                     static_cast<float>(width / 2 + half + 8), static_cast<float>(bottom + 128), 0);
    g_skinTimelineBar.Draw(static_cast<float>(x0 - 18), static_cast<float>(bottom + 10),
                           static_cast<float>(x0 + track + 18), static_cast<float>(bottom + 26), 0);
    if (length > 0.0f && g_fTimelineStep > 0.0f) {
        g_FontTipSnap.SetColor(kLabelColour);
        g_FontTipSnap.SetAlign(1);
        for (int mark = 0;; ++mark) {
            const float t = static_cast<float>(mark) * g_fTimelineStep;
            if (t > length)
                break;
            const int32_t x = Timeline_PositionOf(t, length);
            g_skinTimelineTick.DrawNatural(static_cast<float>(x - 2), static_cast<float>(bottom + 23), 0);
            char szLabel[32];
            FormatMark(szLabel, sizeof(szLabel), static_cast<int>(t));
            g_FontTipSnap.DrawText(szLabel, static_cast<float>(x), static_cast<float>(bottom + 32), 0);
        }
        g_FontTipSnap.SetAlign(0);
        g_FontTipSnap.SetColor(0xFFFFFFFF);
    }
    const int32_t progress = Timeline_PositionOf(g_fRunTime, length);
    g_skinTimelineFill.Draw(static_cast<float>(x0 - 15), static_cast<float>(bottom + 13), static_cast<float>(progress),
                            static_cast<float>(bottom + 23), 0);
    g_skinTimelineKnob.DrawNatural(static_cast<float>(progress - 15), static_cast<float>(bottom + 11), 0);
    if (g_pTexReplay) {
        if (static_cast<int>(g_GameTime * 2.0f) % 2 == 0)
            DrawTextureStretched(g_pTexReplay, 28.0f, 60.0f, 32.0f, 32.0f);
        else
            DrawTexture(g_pTexReplay, 25.0f, 60.0f);
    }
    Game_DrawReplaySpeed();
}
