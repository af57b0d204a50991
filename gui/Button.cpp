#include "gui/Button.h"

#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"
#include "input/Input.h"

namespace {

constexpr uint32_t kTextColor = 0xFFFFFFFF;
constexpr uint32_t kPlainHighlight = 0xFF000000;
constexpr uint32_t kHoverHighlight = 0xFF404040;
constexpr int32_t kSkinnedWiden = 5;    // px the button sprite reaches past the right edge
constexpr int32_t kMenuButtonWiden = 8;
constexpr float kPlainShadowOffset = 5.0f;
constexpr float kPlainBorder = 6.0f;

bool Inside(const GuiRect& r, int32_t x, int32_t y)
{
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

// Whole-number half of the font's line height, as the text placement uses it.
int32_t HalfLineHeight(const CFont* font)
{
    return static_cast<int32_t>(font->GetLineHeight()) / 2;
}

// Unchecks the buttons reached from start along one direction of the group.
// The walk ends at the end of a chain, back at the checked button when the
// group is a ring, and on any other loop (a second pointer at half speed meets
// the first) so that a badly linked group cannot hang it.
void UncheckAlong(CButton* checked, CButton* CButton::*link)
{
    CButton* slow = checked;
    bool bStepSlow = false;
    for (CButton* b = checked->*link; b && b != checked; b = b->*link) {
        b->m_bChecked = 0;
        if (bStepSlow) {
            slow = slow->*link;
            if (slow == b)
                break;
        }
        bStepSlow = !bStepSlow;
    }
}

}  // namespace

void CButton::OnCreate()
{
    m_bChecked = 0;
    m_pGroupNext = nullptr;
    m_pGroupPrev = nullptr;
    if (m_dwStyle & GBS_SKINNED)
        m_pFont = &g_FontBig;
}

void CButton::SetChecked(int on)
{
    m_bChecked = on ? 1 : 0;
    if (!on)
        return;
    UncheckAlong(this, &CButton::m_pGroupNext);
    UncheckAlong(this, &CButton::m_pGroupPrev);
}

int CButton::OnMessage(uint32_t message, uint32_t, uint32_t)
{
    switch (message) {
    case GM_LBUTTONDOWN: {
        if (hoverWnd != this)
            return 1;
        if (m_dwStyle & GBS_RADIO)
            SetChecked(1);
        else if (m_dwStyle & GBS_TOGGLE)
            m_bChecked = m_bChecked ? 0 : 1;
        // Either handler may destroy or delete this button (a dialog that closes
        // on its own button): from here on only the ids are trusted.
        const uint32_t self = GuiParam(this);
        const uint32_t parent = GuiParam(m_pParent);
        SendGuiMessage(this, GM_CLICKED, 0, 0);
        if (GuiWindowFromParam(self) != this)
            return 1;
        SendGuiMessage(GuiWindowFromParam(parent), GM_CHILDCLICKED, self, 0);
        return 1;
    }
    case GM_LBUTTONUP:
        ReleaseCaptureWnd();
        return 1;
    default:
        return 0;
    }
}

void CButton::Paint()
{
    int pressed = m_bChecked ? 1 : 0;
    if (captureWnd == this && Inside(m_rcScreen, g_Input.nCursorX, g_Input.nCursorY) &&
        !((m_dwStyle & GBS_RADIO) && m_bChecked))
        pressed = !pressed;
    DrawState(pressed, hoverWnd == this ? 1 : 0);
}

void CButton::DrawState(int pressed, int hover)
{
    const GuiRect& r = m_rcScreen;
    CFont* font = m_pFont;
    if (m_dwStyle & GBS_SKINNED) {
        const int state = m_bChecked ? 2 : (hover ? 1 : 0);
        g_skinButton.Draw(static_cast<float>(r.x1), static_cast<float>(r.y1), static_cast<float>(r.x2 + kSkinnedWiden),
                          static_cast<float>(r.y2), state);
        if (font) {
            font->SetAlign(1);
            font->DrawText(m_szText, static_cast<float>((r.x1 + r.x2) / 2),
                           static_cast<float>((r.y1 + r.y2) / 2 - HalfLineHeight(font) + 3), 0);
            font->SetAlign(0);
        }
        return;
    }
    const uint32_t highlight = hover ? kHoverHighlight : kPlainHighlight;
    g_dwSkinHighlight = highlight;
    DrawPanel(r, pressed ? g_texClientEdgeIn : g_texClientEdgeOut, kPlainBorder, 0xFFFFFFFF,
              (m_dwStyle & GWS_NOEDGE) ? nullptr : g_texWinEdgeSh, kPlainShadowOffset);
    g_dwSkinHighlight = kPlainHighlight;
    if (!font)
        return;
    const int32_t shift = pressed ? 1 : 0;
    font->SetAlign(1);
    font->SetColor(kTextColor);
    font->SetColor2(highlight);
    font->DrawText(m_szText, static_cast<float>((r.x1 + r.x2) / 2 + shift),
                   static_cast<float>((r.y1 + r.y2) / 2 - HalfLineHeight(font) + shift), 0);
    font->SetAlign(0);
    font->SetColor(kTextColor);
    font->SetColor2(kPlainHighlight);
}

int CMenuButton::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    const bool bHoverChange = message == GM_MOUSEENTER || message == GM_MOUSELEAVE;
    if (bHoverChange)
        RequestGuiSound(kGuiSoundHover);
    const int handled = CButton::OnMessage(message, p1, p2);
    return bHoverChange ? 1 : handled;
}

void CMenuButton::DrawState(int pressed, int hover)
{
    const GuiRect& r = m_rcScreen;
    const int state = pressed ? 2 : (hover ? 1 : 0);
    g_skinButton.Draw(static_cast<float>(r.x1), static_cast<float>(r.y1), static_cast<float>(r.x2 + kMenuButtonWiden),
                      static_cast<float>(r.y2), state);
    CFont* font = m_pFont;
    if (!font)
        return;
    const int32_t shift = pressed ? 1 : 0;
    const uint32_t snap = font->m_bPixelSnap;
    font->SetPixelSnap(1);
    font->SetAlign(1);
    font->DrawText(m_szText, static_cast<float>((r.x1 + r.x2) / 2 + shift),
                   static_cast<float>((r.y1 + r.y2) / 2 + 3 - HalfLineHeight(font) + shift), 0);
    font->SetAlign(0);
    font->SetPixelSnap(snap);
}
