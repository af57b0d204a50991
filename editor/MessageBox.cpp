// The message box.
#include "editor/MessageBox.h"

#include "graphics/DXBase.h"
#include "graphics/resources/Font.h"
#include "gui/WindowManager.h"

#include <algorithm>

// Sizes a window around a measured text, centres it on the screen and holds it as the modal window
// until a click or key closes it. Show works from the inside out: text size, button strip, frame,
// then the window and its children. Afterwards everything arrives through OnMessage, including
// presses that the text label passes on. One global box serves every caller, so showing it again
// first closes the one still open.
CMessageBox g_MessageBox;

namespace {

constexpr uint32_t kBoxStyle = 0x901;
constexpr uint32_t kTextStyle = 0x402;
constexpr uint32_t kButtonStyle = 0x10002;
constexpr int32_t kButtonWidth = 70;
constexpr int32_t kVkEnter = 13;
constexpr int32_t kVkEscape = 27;

}  // namespace

void AddStyleAllowance(uint32_t style, int32_t* pWidth, int32_t* pHeight)
{
    int32_t add = 0;
    if (style & 0x100)
        add = 10;
    else if (style & 0x200)
        add = 2;
    else if (style & 0x400)
        add = 6;
    *pWidth += add;
    *pHeight += add;
    if (style & 0x800)
        *pHeight += 12;
}

int CMessageLabel::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    // Without this, a press on the text would stop at the label and a box without buttons would
    // not close there.
    if (message == GM_LBUTTONDOWN && m_pParent)
        return m_pParent->OnMessage(message, p1, p2);
    return 0;
}

void CMessageBox::Show(const char* szTitle, const char* szText, int buttons)
{
    if (m_bCreated)
        Close();
    m_nButtons = buttons == 1 || buttons == 2 ? buttons : 0;
    int32_t size[2] = {0, 0};
    if (m_pFont)
        m_pFont->MeasureText(szText ? szText : "", size);
    int32_t tw = size[0];
    int32_t th = size[1];
    AddStyleAllowance(kTextStyle, &tw, &th);
    // Two buttons of 70 with a gap of 5 need 145.
    const int32_t minimum = m_nButtons == 1 ? kButtonWidth : (m_nButtons == 2 ? 145 : 0);
    const int32_t strip = m_nButtons ? 20 : 0;
    // The spare 10 leaves 5 above and below the button strip. A text of 100 by 16 with two buttons
    // becomes 106 by 22 with its frame, then 155 by 52 here, and 165 by 74 with the box's own
    // frame.
    int32_t w = std::max(tw, minimum) + 10;
    int32_t h = th + strip + 10;
    AddStyleAllowance(kBoxStyle, &w, &h);
    const int32_t sw = static_cast<int32_t>(g_dwScreenWidth);
    const int32_t sh = static_cast<int32_t>(g_dwScreenHeight);
    Create((sw - w) / 2, (sh - h) / 2, (sw + w) / 2, (sh + h) / 2, nullptr, kBoxStyle);
    SetText(szTitle);
    // Read after Create, because the children are placed in the client area, not in the outer
    // width w.
    const int32_t cw = m_rcClient.x2 - m_rcClient.x1;
    const int32_t left = (cw - tw) / 2;
    m_Text.Create(left, 0, left + tw, th, this, kTextStyle);
    m_Text.SetText(szText);
    const int32_t x = (cw - minimum) / 2;
    if (m_nButtons >= 1) {
        m_Ok.Create(x, th + 5, x + kButtonWidth, th + 25, this, kButtonStyle);
        m_Ok.SetText("Ok");
    }
    if (m_nButtons == 2) {
        m_Cancel.Create(x + 75, th + 5, x + 145, th + 25, this, kButtonStyle);
        m_Cancel.SetText("Cancel");
    }
    modalWnd = this;
    (void)SetFocus(1);
}

void CMessageBox::Close()
{
    Destroy();  // the buttons and the text go with it; the modal state ends
}

int CMessageBox::OnMessage(uint32_t message, uint32_t p1, uint32_t /*p2*/)
{
    switch (message) {
    case GM_CHILDCLICKED: {
        CWindow* child = GuiWindowFromParam(p1);
        if (child == &m_Ok || child == &m_Cancel)
            Close();
        return 1;
    }
    case GM_KEYDOWN:
        if (p1 == kVkEnter || p1 == kVkEscape)
            Close();
        return 1;
    case GM_LBUTTONDOWN:
        if (m_nButtons == 0)
            Close();
        return 1;
    default:
        return 0;
    }
}
