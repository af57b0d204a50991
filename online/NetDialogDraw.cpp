// The net dialog's picture: the darkened screen behind it, its frame, the
// status line, the progress bar and the turning finish icon. Thread: main.
#include "online/NetDialog.h"

#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "gui/Skin.h"
#include "gui/Tooltip.h"

#include <algorithm>

namespace {

constexpr uint32_t kShadeRgb = 0x004872;
constexpr float kShadeOpacity = 0.9f;
constexpr float kIconTurnRate = 8.0f;    // radians a second of game time
constexpr float kIconRadius = 65.25f;    // px from the centre to a corner
constexpr int32_t kIconOffset = 32;      // px right of and below the top-left corner
constexpr int32_t kBarHalfWidth = 128;   // px
constexpr float kBarFillWidth = 256.0f;  // px at full progress

}  // namespace

void CNetDialog::Draw()
{
    ResetTooltipTimer();
    const float shade = g_fNetFade.load() * kShadeOpacity;
    if (shade != 0.0f) {
        const auto alpha = static_cast<uint32_t>(shade * 255.0f);
        DrawFilledRect(0.0f, 0.0f, static_cast<float>(g_dwScreenWidth), static_cast<float>(g_dwScreenHeight),
                       (alpha << 24) | kShadeRgb);
    }
    const GuiRect& r = m_rcScreen;
    g_skinFrame.Draw(static_cast<float>(r.x1), static_cast<float>(r.y1), static_cast<float>(r.x2),
                     static_cast<float>(r.y2), 0);
    const int32_t cx = (r.x1 + r.x2) / 2;
    const int32_t cy = (r.y1 + r.y2) / 2;

    char szStatus[256];
    GetStatus(szStatus, sizeof szStatus);
    g_FontBig.SetAlign(1);
    g_FontBig.DrawText(szStatus, static_cast<float>(cx + 16), static_cast<float>(cy) - g_FontBig.GetLineHeight(), 0);
    g_FontBig.SetAlign(0);

    UpdateProgress(g_FrameDelta);
    g_skinTrack.Draw(static_cast<float>(cx - kBarHalfWidth), static_cast<float>(cy),
                     static_cast<float>(cx + kBarHalfWidth), static_cast<float>(cy + 13), 0);
    if (bShowBar.load()) {
        const float shown = std::min(m_Progress.GetShown(), 1.0f);
        const auto fill = static_cast<int32_t>(kBarFillWidth * shown);
        g_skinBarFill.Draw(static_cast<float>(cx - kBarHalfWidth + 1), static_cast<float>(cy + 4),
                           static_cast<float>(cx - kBarHalfWidth - 1 + fill), static_cast<float>(cy + 17), 0);
    }
    if (pFinishTexture && pFinishTexture->m_pD3DTexture)
        DrawTextureRotated(pFinishTexture, static_cast<float>(r.x1 + kIconOffset),
                           static_cast<float>(r.y1 + kIconOffset), kIconRadius, g_GameTime * kIconTurnRate);
}
