/*
 * Draws one text or skin frame with settings for that call alone, then puts the shared font or
 * global highlight to fixed defaults, so a caller's own earlier setting is lost.
 */
#include "app/screens/ScreenDraw.h"

#include "graphics/resources/Font.h"
#include "gui/Skin.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kNoSpecular = 0xFF000000;

}  // namespace

void ScreenDraw_Text(CFont& font, const char* szText, int32_t x, int32_t y, uint32_t align, uint32_t colour)
{
    // Pixel snapping stays on afterwards; alignment and colour are reset.
    font.SetPixelSnap(1);
    font.SetAlign(align);
    font.SetColor(colour);
    font.DrawText(szText, static_cast<float>(x), static_cast<float>(y), 0);
    font.SetAlign(0);
    font.SetColor(kWhite);
}

void ScreenDraw_TintedFrame(const CSkinFrame& frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            uint32_t specular)
{
    g_dwSkinHighlight = specular;
    frame.Draw(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2), 0);
    g_dwSkinHighlight = kNoSpecular;
}
