/*
 * Places a caption button around an anchor point, tests the cursor against it and draws it with a
 * brightness that follows the hover. Init ends in Layout, which sets the rectangle that both
 * Update and Draw rely on, and Update leaves the hover flag and fade that Draw turns into sprite
 * state and alpha.
 */
#include "gui/TextButton.h"

#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "gui/Skin.h"
#include "input/Input.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int32_t kTextMargin = 44;  // px around the text
constexpr int32_t kHeight = 44;
constexpr int32_t kSkinWiden = 8;
constexpr float kFadeRate = 10.0f;  // per second

}  // namespace

void CTextButton::Init(int32_t x, int32_t y, const char* szText, uint32_t alignment, uint32_t bFade)
{
    snprintf(m_szText, sizeof m_szText, "%s", szText ? szText : "");
    m_nAlignment = alignment;
    m_bFade = bFade ? 1 : 0;
    m_bHover = 0;
    m_fHoverFade = 0.0f;
    Layout(x, y);
}

void CTextButton::Layout(int32_t x, int32_t y)
{
    const int32_t width = static_cast<int32_t>(g_FontBig.GetLineWidth(m_szText)) + kTextMargin;
    // The right edge is left edge plus width, so an odd width loses no pixel: width 101 at x 200
    // gives 150 to 251, and left alignment then shifts it by 50 to 200 to 301.
    m_rcRect = {x - width / 2, y - kHeight / 2, x - width / 2 + width, y - kHeight / 2 + kHeight};
    int32_t shift = 0;
    if (m_nAlignment == kTextButtonLeft)
        shift = width / 2;
    else if (m_nAlignment == kTextButtonRight)
        shift = -(width / 2);
    m_rcRect.x1 += shift;
    m_rcRect.x2 += shift;
}

void CTextButton::Update(float frameSeconds)
{
    const int32_t x = g_Input.nCursorX, y = g_Input.nCursorY;
    m_bHover = x >= m_rcRect.x1 && x <= m_rcRect.x2 && y >= m_rcRect.y1 && y <= m_rcRect.y2 ? 1 : 0;
    const float step = kFadeRate * frameSeconds;
    m_fHoverFade = std::clamp(m_fHoverFade + (m_bHover ? step : -step), 0.0f, 1.0f);
}

void CTextButton::Draw() const
{
    uint32_t colour = kWhite;
    if (m_bFade) {
        // The floor of 0.3 keeps an idle button readable: alpha runs from 76 at fade 0 to 255 at
        // fade 1.
        const auto alpha = static_cast<uint32_t>((m_fHoverFade * 0.7f + 0.3f) * 255.0f);
        colour = (alpha << 24) | 0x00FFFFFF;
    }
    const uint32_t specular = g_DrawSpecularColor;
    SetDrawColor(colour, specular);
    // Only the sprite is widened; hover test and caption keep to m_rcRect.
    g_skinButton.Draw(static_cast<float>(m_rcRect.x1), static_cast<float>(m_rcRect.y1),
                      static_cast<float>(m_rcRect.x2 + kSkinWiden), static_cast<float>(m_rcRect.y2),
                      m_bHover ? 1 : 0);
    g_FontBig.SetColor(colour);
    g_FontBig.SetAlign(1);
    g_FontBig.DrawText(m_szText, static_cast<float>((m_rcRect.x1 + m_rcRect.x2) / 2),
                       static_cast<float>((m_rcRect.y1 + m_rcRect.y2) / 2 - 12), 0);
    g_FontBig.SetAlign(0);
    g_FontBig.SetColor(kWhite);
    SetDrawColor(kWhite, specular);
}
