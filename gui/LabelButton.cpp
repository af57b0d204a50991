/*
 * Measures a caption once to fix a rectangle, then draws a skinned button there at an offset given
 * by the caller. Draw adds that offset to m_rcRect, while Contains uses the rectangle as stored,
 * so the caller has to take the offset off the mouse position first. SetText leaves the rectangle
 * alone, so a longer text needs Init again to get a wider button.
 */
#include "gui/LabelButton.h"

#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "gui/Skin.h"

#include <cstdio>

namespace {

constexpr uint32_t kEnabledColor = 0xFFFFFFFF;
constexpr uint32_t kDisabledColor = 0x5FFFFFFF;
constexpr uint32_t kDefaultColor2 = 0xFF000000;
constexpr int32_t kHalfHeight = 22;
constexpr int32_t kTextMargin = 44;  // px around the text
constexpr int32_t kSkinWiden = 8;    // px the sprite reaches past the right edge
constexpr int32_t kDecorInset = 13;  // px from the left end to a decoration

}  // namespace

void CLabelButton::Init(CFont* font, int32_t x, int32_t y, const char* szText)
{
    m_pFont = font;
    SetText(szText);
    m_nDecoration = kLabelDecorNone;
    m_bEnabled = 1;
    // The line width is cut to whole pixels: 101.7 gives 101 + 44 = 145. Without a font the width
    // is the margin alone.
    const int32_t width = static_cast<int32_t>(font ? font->GetLineWidth(m_szText) : 0.0f) + kTextMargin;
    // The right edge is the left edge plus the width, so an odd width loses no pixel: with x = 100
    // and width 145 the edges are 28 and 173.
    m_rcRect = {x - width / 2, y - kHalfHeight, x - width / 2 + width, y + kHalfHeight};
}

void CLabelButton::SetText(const char* szText)
{
    snprintf(m_szText, sizeof m_szText, "%s", szText ? szText : "");
}

bool CLabelButton::Contains(int32_t x, int32_t y) const
{
    return x >= m_rcRect.x1 && x <= m_rcRect.x2 && y >= m_rcRect.y1 && y <= m_rcRect.y2;
}

void CLabelButton::Draw(int32_t dx, int32_t dy, int bHover) const
{
    const uint32_t colour = m_bEnabled ? kEnabledColor : kDisabledColor;
    const uint32_t specular = g_DrawSpecularColor;
    SetDrawColor(colour, specular);
    const int32_t x1 = m_rcRect.x1 + dx, y1 = m_rcRect.y1 + dy;
    const int32_t x2 = m_rcRect.x2 + dx, y2 = m_rcRect.y2 + dy;
    const int32_t middle = (y1 + y2) / 2;
    // The added width is for the picture alone; Contains still ends at the stored right edge.
    g_skinButton.Draw(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 + kSkinWiden),
                      static_cast<float>(y2), bHover ? 1 : 0);
    if (m_pFont) {
        const float lower = m_pFont == &g_FontBig ? 2.0f : 0.0f;  // the big font sits 2 px low
        // The font may be shared with other widgets, so its snapping is remembered and put back.
        // Alignment and colours return to fixed values instead.
        const uint32_t bSnap = m_pFont->m_bPixelSnap;
        m_pFont->SetColor(colour);
        m_pFont->SetPixelSnap(1);
        m_pFont->SetAlign(1);
        m_pFont->DrawText(m_szText, static_cast<float>((x1 + x2) / 2),
                          static_cast<float>(middle) - m_pFont->GetLineHeight() * 0.5f + lower, 0);
        m_pFont->SetAlign(0);
        m_pFont->SetPixelSnap(bSnap);
    }
    if (m_nDecoration == kLabelDecorArrows) {
        g_skinLabelArrow.DrawNatural(static_cast<float>(x1 + kDecorInset), static_cast<float>(middle - 26), 0);
        g_skinLabelArrow.DrawNatural(static_cast<float>(x2 - 32), static_cast<float>(middle - 26), 0);
    } else if (m_nDecoration == kLabelDecorNetSync && g_texNetSync) {
        // The icon at its own size, vertically centred, as far in from each end as the arrows.
        const auto w = static_cast<int32_t>(g_texNetSync->m_nSourceWidth);
        const auto h = static_cast<int32_t>(g_texNetSync->m_nSourceHeight);
        // Halving the height centres the icon on the button's middle line; on the right its own
        // width is taken off as well, so the gap to the edge is equal at both ends.
        DrawTexture(g_texNetSync, static_cast<float>(x1 + kDecorInset), static_cast<float>(middle - h / 2));
        DrawTexture(g_texNetSync, static_cast<float>(x2 - kDecorInset - w), static_cast<float>(middle - h / 2));
    }
    // Undoes the faded colour of a disabled button, which would otherwise tint whatever is drawn
    // next.
    SetDrawColor(kEnabledColor, specular);
    if (m_pFont) {
        m_pFont->SetColor(kEnabledColor);
        m_pFont->SetColor2(kDefaultColor2);
    }
}
