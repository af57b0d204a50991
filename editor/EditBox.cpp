// The edit-box windows and the label.
#include "editor/EditBox.h"

#include "foundation/Timer.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Primitives.h"
#include "gui/WindowManager.h"
#include "input/Input.h"

#include <algorithm>
#include <string>

namespace {

// Turns window messages into operations on an edit-box state and draws that state back. Mouse
// positions become character indices through the font's widths, keys and characters go straight to
// the state, and a committed change is copied into the window text before the parent hears of it.
// Focus and dragging hang on the shared keyFocusWnd and captureWnd. The value boxes reuse all of
// this and differ in the state object their constructors pass down.
constexpr uint32_t kTextColor = 0xFFFFFFFF;
constexpr uint32_t kSelectionColor = 0x80000000;
constexpr uint32_t kCaretColor = 0xFFFFFFFF;
constexpr uint32_t kClampedColor = 0xFFFF0000;
constexpr uint32_t kClampedShade = 0xFF400000;
constexpr float kCaretBlinkRate = 5.0f;  // half-periods a second: 0.2 s on, 0.2 s off

// Pixel widths through the box's font; no font measures 0.
class CFontMetrics final : public IEditTextMetrics {
public:
    explicit CFontMetrics(const CFont* pFont) : m_pFont(pFont) {}
    float GetTextWidth(const char* szText, int count) const override
    {
        float width = 0.0f;
        if (!m_pFont)
            return width;
        // The terminator also ends the sum, so a count past the text adds nothing. The unsigned
        // cast keeps byte 0xE4 at 228 where plain char is signed.
        for (int i = 0; i < count && szText[i]; ++i)
            width += m_pFont->GetCharWidth(static_cast<unsigned char>(szText[i]));
        return width;
    }

private:
    const CFont* m_pFont;
};

float ClientWidth(const CWindow& window)
{
    return static_cast<float>(window.m_rcClient.x2 - window.m_rcClient.x1);
}

float LineHeight(const CFont* pFont)
{
    return pFont ? pFont->GetLineHeight() : 0.0f;
}

void DrawOutline(const GuiRect& r, uint32_t colour)
{
    const float x1 = static_cast<float>(r.x1), y1 = static_cast<float>(r.y1);
    const float x2 = static_cast<float>(r.x2), y2 = static_cast<float>(r.y2);
    DrawLine2D(x1, y1, x2, y1, colour);
    DrawLine2D(x2, y1, x2, y2, colour);
    DrawLine2D(x1, y2, x2, y2, colour);
    DrawLine2D(x1, y1, x1, y2, colour);
}

bool ShiftHeld()
{
    return g_Input.IsKeyDown(DIK_LSHIFT) || g_Input.IsKeyDown(DIK_RSHIFT);
}

}  // namespace

// ---- CLabel

void CLabel::Paint()
{
    CWindow::Paint();
    CFont* pFont = m_pFont;
    if (!pFont)
        return;
    const GuiRect& s = m_rcScreen;
    const int32_t left = s.x1 + m_rcClient.x1;
    const int32_t right = s.x1 + m_rcClient.x2;
    // Both halves are cut to whole pixels: a client height of 20 and a line height of 15 give 10 -
    // 7, so the text starts 3 pixels below the client top.
    const float y = static_cast<float>(s.y1 + m_rcClient.y1 + (m_rcClient.y2 - m_rcClient.y1) / 2) -
                    static_cast<float>(static_cast<int32_t>(LineHeight(pFont)) / 2);
    uint32_t align = 0;
    float x = static_cast<float>(left);
    // Right is tested first and wins if both alignment bits are set.
    if (m_dwStyle & kEditAlignRight) {
        align = 2;
        x = static_cast<float>(right);
    } else if (m_dwStyle & kEditAlignCentre) {
        align = 1;
        x = static_cast<float>((left + right) / 2);
    }
    pFont->SetAlign(align);
    pFont->SetColor(kTextColor);
    pFont->DrawText(m_szText, x, y, 0);
    // The alignment stays in the font object, so it is put back to 0 for whatever draws with that
    // font next.
    pFont->SetAlign(0);
}

// ---- CEditBox

CEditBox::CEditBox() : CEditBox(std::make_unique<CEditBoxState>()) {}

// Derived boxes hand in their own state class here. Value() and Angle() downcast it without a
// check, so the type passed must match them.
CEditBox::CEditBox(std::unique_ptr<CEditBoxState> pState) : m_pState(std::move(pState))
{
    SyncText();
}

void CEditBox::OnCreate()
{
    m_pState->SetText(m_pState->GetText());  // selection and caret to the start
    m_pState->PressAt(0);
    SyncText();
}

void CEditBox::SyncText()
{
    // The base class is named on purpose: CEditBox::SetText calls SyncText, so an unqualified call
    // would recurse without end.
    CWindow::SetText(m_pState->GetText());
}

void CEditBox::SetText(const char* text)
{
    m_pState->SetText(text);
    SyncText();
}

EEditAlign CEditBox::Align() const
{
    if (m_dwStyle & kEditAlignRight)
        return EEditAlign::Right;
    if (m_dwStyle & kEditAlignCentre)
        return EEditAlign::Centre;
    return EEditAlign::Left;
}

int CEditBox::IndexAt(int32_t screenX) const
{
    const CFontMetrics metrics(m_pFont);
    // Screen to client coordinates: with the window at 100 and its client area at 2, a press at
    // 130 becomes 28.
    const float x = static_cast<float>(screenX - (m_rcScreen.x1 + m_rcClient.x1));
    return m_pState->IndexAtX(metrics, Align(), ClientWidth(*this), x);
}

void CEditBox::Committed()
{
    // Comes before the message, so a parent that reads the window text in its handler gets the new
    // one.
    SyncText();
    // The parent may destroy this box while it is told: nothing after this.
    SendGuiMessage(m_pParent, GM_CHANGED, GuiParam(this), 0);
}

int CEditBox::SetFocus(int flag)
{
    // The old owner must be told before keyFocusWnd changes: an edit box's KillFocus returns at
    // once when it no longer holds the focus, and would skip its clean-up.
    if (keyFocusWnd && keyFocusWnd != this)
        keyFocusWnd->KillFocus();
    keyFocusWnd = this;
    m_pState->GainFocus(flag != 0);
    return 1;
}

void CEditBox::KillFocus()
{
    // Without this check a call on an unfocused box would clear another window's focus.
    if (keyFocusWnd != this)
        return;
    m_pState->LoseFocus();
    // Losing the focus can rewrite the text in canonical form. The parent gets no GM_CHANGED for
    // that.
    SyncText();
    keyFocusWnd = nullptr;
}

int CEditBox::OnMessage(uint32_t message, uint32_t p1, uint32_t /*p2*/)
{
    switch (message) {
    case GM_LBUTTONDOWN:
        // The capture marks a running drag: moves extend the selection only while this box holds
        // it.
        SetCaptureWnd(this);
        (void)SetFocus(0);
        // Follows SetFocus, so the clicked position has the last word on the caret.
        m_pState->PressAt(IndexAt(static_cast<int32_t>(p1)));
        return 1;
    case GM_MOUSEMOVE:
        if (captureWnd == this)
            m_pState->DragTo(IndexAt(static_cast<int32_t>(p1)));
        return 1;
    case GM_LBUTTONUP:
        if (captureWnd == this)
            ReleaseCaptureWnd();
        return 1;
    case GM_KEYDOWN: {
        const EditKeyResult result = m_pState->KeyDown(static_cast<int>(p1), ShiftHeld());
        // Taken before Committed, because the parent may destroy this box there. Afterwards only
        // locals are used until the lookup has shown that the handle still leads to this box.
        const uint32_t self = GuiParam(this);
        if (result.bCommitted)
            Committed();
        if (GuiWindowFromParam(self) != this)
            return 1;  // the parent took the box away
        if (result.action == EEditKeyAction::KillFocus)
            KillFocus();
        else if (result.action == EEditKeyAction::FocusNext)
            FocusNext(1);
        else if (result.action == EEditKeyAction::FocusPrevious)
            FocusNext(0);
        return 1;
    }
    // For example, 0xE9 arrives as 0xFFFFFFE9 and the mask restores 233. Committed is the last use
    // of the box here, so no handle check is needed.
    case GM_CHAR:
        // The input queue sign-extends the character byte.
        if (m_pState->TypeChar(static_cast<int>(p1 & 0xFF)))
            Committed();
        return 1;
    default:
        return 0;
    }
}

void CEditBox::Paint()
{
    CWindow::Paint();
    // Stands before the font check, so a box without a font still shows its clamped frame.
    if (IsClamped()) {
        const GuiRect& r = m_rcScreen;
        DrawOutline(r, kClampedColor);
        DrawOutline({r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1}, kClampedShade);
    }
    CFont* pFont = m_pFont;
    if (!pFont)
        return;
    const CFontMetrics metrics(pFont);
    const float clientWidth = ClientWidth(*this);
    // Must run before the drawing below, which reads the first and last visible index it sets.
    m_pState->UpdateVisibleRange(metrics, clientWidth);
    const float clientLeft = static_cast<float>(m_rcScreen.x1 + m_rcClient.x1);
    const float clientTop = static_cast<float>(m_rcScreen.y1 + m_rcClient.y1);
    const float clientHeight = static_cast<float>(m_rcClient.y2 - m_rcClient.y1);
    const float left = clientLeft + m_pState->GetTextLeft(metrics, Align(), clientWidth);
    const float y = clientTop + static_cast<float>(static_cast<int32_t>(clientHeight) / 2) -
                    static_cast<float>(static_cast<int32_t>(LineHeight(pFont)) / 2);
    const char* szText = m_pState->GetText();
    const int first = m_pState->GetFirstVisible();
    const int last = m_pState->GetLastVisible();
    // Screen x of a character's left edge, measured from the first visible one, which sits at
    // left.
    auto xAt = [&](int index) { return left + metrics.GetTextWidth(szText + first, index - first); };

    // Clips the selection to the visible part: with 5 to 20 visible, 2 to 8 becomes 5 to 8, while
    // 2 to 4 becomes 5 to 4 and draws nothing.
    const int selStart = std::max(m_pState->GetSelStart(), first);
    const int selEnd = std::min(m_pState->GetSelEnd(), last);
    // Drawn before the text, so the half-transparent black lies under the glyphs.
    if (selEnd > selStart)
        DrawFilledRect(xAt(selStart), clientTop, xAt(selEnd) - xAt(selStart), clientHeight, kSelectionColor);

    pFont->SetAlign(0);
    pFont->SetColor(kTextColor);
    const std::string visible(szText + first, static_cast<size_t>(last - first));
    pFont->DrawText(visible.c_str(), left, y, 0);

    const int caret = m_pState->GetCaret();
    // The caret shows in odd half-periods: at 1.5 s the product 7.5 is cut to 7 and it shows, at
    // 1.7 s 8.5 gives 8 and it is hidden. A caret equal to last stands behind the final visible
    // character.
    if (keyFocusWnd == this && caret >= first && caret <= last &&
        (static_cast<int64_t>(g_TotalTime * kCaretBlinkRate) & 1) != 0) {
        const float x = xAt(caret);
        DrawLine2D(x, clientTop, x, clientTop + clientHeight, kCaretColor);
    }
}

// ---- Value boxes

CFloatEditBox::CFloatEditBox() : CEditBox(std::make_unique<CFloatBoxState>()) {}

// Lets CAngleEditBox supply its own state, which must still be a CFloatBoxState for Value() to
// hold.
CFloatEditBox::CFloatEditBox(std::unique_ptr<CEditBoxState> pState) : CEditBox(std::move(pState)) {}

void CFloatEditBox::SetValue(float value)
{
    Value().SetValue(value);
    // The state was changed directly, so the window text has to follow. The parent is not told, so
    // a value set by the program does not echo back as an edit.
    SyncText();
}

void CFloatEditBox::SetRange(float minimum, float maximum, bool bClampOn)
{
    // Changes the limits in the state only and leaves the window text alone.
    Value().SetRange(minimum, maximum, bClampOn);
}

CAngleEditBox::CAngleEditBox() : CFloatEditBox(std::make_unique<CAngleBoxState>()) {}

void CAngleEditBox::SetRadians(float radians)
{
    Angle().SetRadians(radians);
    SyncText();
}

CIntEditBox::CIntEditBox() : CEditBox(std::make_unique<CIntBoxState>()) {}

void CIntEditBox::SetValue(int value)
{
    Value().SetValue(value);
    SyncText();
}

void CIntEditBox::SetRange(int minimum, int maximum, bool bClampOn)
{
    Value().SetRange(minimum, maximum, bClampOn);
}
