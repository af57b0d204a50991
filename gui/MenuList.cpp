/*
 * Runs a scrolling column of equal rows with free label buttons placed among them. Every paint
 * takes one scroll step: edge scrolling, the wheel and row requests move a target, the position
 * glides after it, and its rounded value is the offset that both drawing and hit testing use. A
 * message first passes the back and thumb handling, then settles the hovered label and row, and at
 * last reaches the hovered row's item in row coordinates. A slider drag locks the hovered row so
 * that its item goes on receiving the moves. SetLayout drops items and labels, so it has to come
 * before they are added.
 */
#include "gui/MenuList.h"

#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/ScrollBar.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"
#include "input/Input.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kHoverShade = 0x5F000000;
constexpr uint32_t kValueColor = 0xFFA9A9A9;
constexpr int32_t kValueColumn = 200;    // px left of the row's end (value mode 0)
constexpr int32_t kScrollBarStrip = 30;  // px at the screen's right edge
constexpr int32_t kMinThumb = 80;        // px
constexpr float kEdgeScrollSpeed = 600.0f;   // px/s
constexpr float kSmoothTime = 0.2f;          // s
// A requested row may stick out of the visible height by this much before it makes the list
// scroll.
constexpr int32_t kRequestMargin = 5;        // px
constexpr int32_t kSliderBarEndGap = 90;     // px between the bar and the row's end
constexpr int32_t kSliderTextGap = 8;        // px right of the bar
// One wheel unit scrolls a quarter pixel: 30 px a notch of 120, what 15 px per
// unit and second gave at 60 frames a second, now at every frame rate.
constexpr float kWheelPixelsPerUnit = 0.25f;
constexpr const char kEllipsis[] = "...";

float LerpClamped(float current, float target, float elapsed, float timeConstant)
{
    if (elapsed >= timeConstant || timeConstant <= 0.0f)
        return target;
    return current + (target - current) * elapsed / timeConstant;
}

float Clamp(float value, float lo, float hi)
{
    if (value < lo)
        value = lo;
    if (value > hi)
        value = hi;
    return value;
}

bool IsMouseMessage(uint32_t message)
{
    return message >= GM_MOUSEMOVE && message <= GM_RBUTTONUP;
}

bool IsKeyMessage(uint32_t message)
{
    return message == GM_KEYDOWN || message == GM_KEYUP || message == GM_CHAR;
}

void CopyText(char* dst, size_t size, const char* src)
{
    // A null source becomes an empty string, and a longer text is cut to the buffer with its
    // terminator kept.
    std::snprintf(dst, size, "%s", src ? src : "");
}

float TextWidth(const CFont* font, const char* text)
{
    return font ? font->GetLineWidth(text) : 0.0f;
}

void DrawLine(CFont* font, const char* text, float x, float y, uint32_t align, uint32_t colour)
{
    if (!font)
        return;
    // Only the pixel snap is put back as it was found. Alignment and colour end at 0 and white, so
    // settings a caller made on the font before this call are gone afterwards.
    const uint32_t snap = font->m_bPixelSnap;
    font->SetPixelSnap(1);
    font->SetAlign(align);
    font->SetColor(colour);
    font->DrawText(text, x, y, 0);
    font->SetAlign(0);
    font->SetColor(0xFFFFFFFF);
    font->SetPixelSnap(snap);
}

}  // namespace

// Measures with the font that will draw. Without a font each width counts as 0, so the value is
// copied whole for any row width from 0 up. A null value gives an empty string.
void ShortenValueText(const CFont* font, const char* text, const char* value, int32_t rowWidth, char* out,
                      uint32_t size)
{
    if (!out || size == 0)
        return;
    const auto room = static_cast<float>(rowWidth) - TextWidth(font, text);
    // The whole value is written first, so the early return below already leaves the finished
    // result in out.
    CopyText(out, size, value);
    if (TextWidth(font, out) <= room)
        return;
    // "..." and the value's end, dropping characters right after the "..."
    // until it fits; at the value's end (the text alone fills the row) the
    // "..." is all that is left, and the loop is over.
    const size_t length = std::strlen(value ? value : "");
    // "abcdef" is tried as "...bcdef", then "...cdef" and so on. The first try already drops one
    // character, since the "..." takes room of its own. With an empty or null value the loop never
    // runs, so value + cut is not formed from null.
    for (size_t cut = 1; cut <= length; ++cut) {
        std::snprintf(out, size, "%s%s", kEllipsis, value + cut);
        if (TextWidth(font, out) <= room)
            return;
    }
}

// Call it after the list's SetLayout, which clears the registered items and sets the row height
// copied here. A null list or a negative row fills the item without registering it.
void CListItem::Init(CMenuList* list, int32_t row, const char* text, int enabled, int alignment, uint32_t colour)
{
    m_pList = list;
    SetText(text);
    // An earlier value text is dropped, so SetValueText has to follow Init.
    m_szValue[0] = '\0';
    m_bEnabled = enabled ? 1 : 0;
    m_nAlign = alignment;
    m_dwColor = colour;
    m_nRowHeight = list ? list->m_nRowHeight : 0;
    // The list keeps just this pointer, so the item must stay alive for as long as the list may
    // draw it or pass it messages.
    if (list && row >= 0)
        list->m_Items.SetAt(static_cast<uint32_t>(row), this);
}

void CListItem::SetText(const char* text)
{
    CopyText(m_szText, sizeof m_szText, text);
}

void CListItem::SetValueText(const char* text)
{
    CopyText(m_szValue, sizeof m_szValue, text);
}

void CListItem::OnMessage(uint32_t, int32_t, int32_t) {}

void CListItem::Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int hover)
{
    // Separators return before the hover shade and the text. "_" lies on the row's top 4 px, while
    // "=" is centred: a row from 100 to 130 gets its line from 113 to 117.
    if (std::strcmp(m_szText, "_") == 0) {
        g_skinSeparator.Draw(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                             static_cast<float>(y1 + 4), 0);
        return;
    }
    if (std::strcmp(m_szText, "=") == 0) {
        const int32_t middle = (y1 + y2) / 2;
        g_skinSeparator.Draw(static_cast<float>(x1), static_cast<float>(middle - 2), static_cast<float>(x2),
                             static_cast<float>(middle + 2), 0);
        return;
    }
    // A disabled item is never shaded, even when the caller passes hover.
    if (m_bEnabled && hover)
        DrawFilledRect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                       static_cast<float>(y2 - y1), kHoverShade);
    CFont* font = m_pList ? m_pList->m_pFont : nullptr;
    if (!font)
        return;
    // Centres the line in the row: from 100 to 130 with a line height of 16 the text starts at
    // 107.
    const float y = static_cast<float>((y1 + y2) / 2) - font->GetLineHeight() / 2.0f;
    // The anchor has to match the alignment handed to the font: the left edge for 0, the middle
    // for 1, the right edge for 2.
    const int32_t x = m_nAlign == 1 ? (x1 + x2) / 2 : (m_nAlign == 2 ? x2 : x1);
    DrawLine(font, m_szText, static_cast<float>(x), y, static_cast<uint32_t>(m_nAlign), m_dwColor);
    if (!m_szValue[0])
        return;
    // m_pList can't be null here, because the font came from it. Mode 0 starts the value at a
    // fixed column and draws it unshortened, whatever the length of the item's text.
    if (m_pList->m_nValueMode == 0) {
        DrawLine(font, m_szValue, static_cast<float>(x2 - kValueColumn), y, 0, kValueColor);
        return;
    }
    // Has room for the longest value with the "..." in front, so the shortening is decided by the
    // width in pixels and not by this buffer.
    char shown[sizeof m_szValue + sizeof kEllipsis];
    ShortenValueText(font, m_szText, m_szValue, x2 - x1 - 2, shown, sizeof shown);
    DrawLine(font, shown, static_cast<float>(x2 - 2), y, 2, kValueColor);
}

// The bar's place comes from the list's width, so SetLayout must have run. In a list 700 px wide a
// bar of 200 px lies from 410 to 610 in row coordinates. The value is taken as given, neither
// clamped nor rounded to the step.
void CSliderItem::Init(CMenuList* list, int32_t row, const char* text, int32_t barWidth, float value, float step,
                       float thumbSize, int alignment)
{
    CListItem::Init(list, row, text, 1, alignment, 0xFFFFFFFF);
    m_fValue = value;
    m_fStep = step;
    m_fThumbSize = thumbSize;
    m_nBarWidth = barWidth;
    const int32_t rowWidth = list ? list->m_nListWidth : 0;
    m_nBarRight = rowWidth - kSliderBarEndGap;
    m_nBarLeft = m_nBarRight - barWidth;
}

void CSliderItem::Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int hover)
{
    // The base would draw the value text in its own column. It is taken out for that call and put
    // back afterwards, then drawn beside the bar.
    char value[sizeof m_szValue];
    CopyText(value, sizeof value, m_szValue);
    m_szValue[0] = '\0';  // the item's text alone
    CListItem::Draw(x1, y1, x2, y2, hover);
    CopyText(m_szValue, sizeof m_szValue, value);
    DrawHScrollBar(static_cast<float>(x1 + m_nBarLeft), static_cast<float>(y1),
                   static_cast<float>(m_nBarRight - m_nBarLeft), static_cast<float>(y2 - y1), m_fValue, m_fThumbSize);
    CFont* font = m_pList ? m_pList->m_pFont : nullptr;
    if (!font)
        return;
    char percent[32];
    // Filled only when there is no value text, which is also the only case that reads it below.
    // The percentage is cut, not rounded: 0.337 shows 33%.
    if (!value[0])
        std::snprintf(percent, sizeof percent, "%i%%", static_cast<int>(m_fValue * 100.0f));
    const float y = static_cast<float>((y1 + y2) / 2) - font->GetLineHeight() / 2.0f;
    DrawLine(font, value[0] ? value : percent, static_cast<float>(x1 + m_nBarRight + kSliderTextGap), y, 0,
             kValueColor);
}

// Turns a press, the moves and the release into a drag of the thumb. The press only takes the lock
// and leaves the value alone; the value changes with the moves that follow.
void CSliderItem::OnMessage(uint32_t message, int32_t x, int32_t)
{
    if (!m_pList)
        return;
    const int32_t barLength = m_nBarRight - m_nBarLeft;
    const float fraction = barLength > 0 ? static_cast<float>(x - m_nBarLeft) / static_cast<float>(barLength) : 0.0f;
    switch (message) {
    case GM_LBUTTONDOWN:
        // The length is tested too, because a bar without length yields fraction 0, which would
        // pass the range test.
        if (barLength > 0 && fraction >= 0.0f && fraction <= 1.0f) {
            // From here on the list leaves its hovered row as it is, so moves still come to this
            // item when the pointer strays over other rows.
            m_pList->m_nDragRow = m_pList->m_nHoverRow;
            m_pList->m_bDragLock = 1;
        }
        break;
    case GM_MOUSEMOVE: {
        if (!m_pList->m_bDragLock || barLength <= 0)
            break;
        // A thumb as long as the bar leaves nothing to choose.
        const float free = 1.0f - m_fThumbSize;
        // Puts the thumb's centre under the pointer. With a thumb of 0.2 the pointer at half the
        // bar gives (0.5 - 0.1) / 0.8 = 0.5, and all of the bar's first tenth gives 0.
        float value = free > 0.0f ? Clamp((fraction - m_fThumbSize / 2.0f) / free, 0.0f, 1.0f) : 0.0f;
        // Rounds to the nearest step: with a step of 0.25, 0.6 becomes 2 steps, which is 0.5. A
        // step of zero or below leaves the value continuous.
        if (m_fStep > 0.0f)
            value = static_cast<float>(static_cast<int>(value / m_fStep + 0.5f)) * m_fStep;
        // Moves that end on the same value stay silent, so OnItemChanged is called for real
        // changes only.
        if (value != m_fValue) {
            m_fValue = value;
            m_pList->OnItemChanged(this);
        }
        break;
    }
    case GM_LBUTTONUP:
        // The lock must be off before the hover message, since the list doesn't look for a new
        // hovered row while it is set. The message then finds the row now under the cursor.
        m_pList->m_bDragLock = 0;
        m_pList->m_nDragRow = -1;
        SendHoverMessage(m_pList);
        break;
    default:
        break;
    }
}

CMenuList::CMenuList() : m_Items(2), m_Labels(16) {}

// Leaves the list with no content height and no scroll offset, so a page has to call SetLayout
// after this and not before.
void CMenuList::Open()
{
    Create(0, 0, 0, 0, nullptr, GWS_NOFRAME);
    Layout();
    m_nScroll = 0;
    m_fScrollPos = m_fScrollTarget = 0.0f;
    m_nContentHeight = 0;
    m_bScrollable = 0;
    m_nHeaderHeight = 0;
    m_bScrollRequest = 0;
}

void CMenuList::Layout()
{
    // Reaches past the screen area on all four sides, so with the panel open the right edge, 34 px
    // beyond the area, meets the screen's edge.
    const GuiRect& a = g_rcScreenArea;
    SetRect(a.x1 - 35, a.y1 - 36, a.x2 + 34, a.y2 + 34);
}

void CMenuList::SetLayout(int32_t rows, int32_t width, int32_t rowHeight)
{
    m_nHoverRow = m_nHoverLabel = m_nDragRow = -1;
    m_nRowCount = rows;
    m_nListWidth = width;
    m_nRowHeight = rowHeight;
    m_pFont = &g_FontSmall;
    m_bDragLock = 0;
    m_Items.Clear();
    m_Labels.Clear();
    // Must be set before UpdateScroll below, which compares it with the visible height to choose
    // between centring the rows and scrolling them.
    m_nContentHeight = rows * rowHeight;
    m_nScroll = 0;
    m_fScrollPos = m_fScrollTarget = 0.0f;
    m_nThumbPos = 0;
    UpdateScroll();
}

void CMenuList::AddItem(int32_t x, int32_t y, const char* text)
{
    CLabelButton label;
    // Uses the font that SetLayout chose, so the layout has to be set first.
    label.Init(m_pFont, x, y, text);
    m_Labels.Add(label);
}

void CMenuList::AddItemf(const CLabelButton& label)
{
    m_Labels.Add(label);
}

// Only stores the request, counted from the top of the content. UpdateScroll follows it frame by
// frame until it is replaced or cancelled; reaching the row doesn't end it.
void CMenuList::SetScrollTarget(int32_t position, int32_t height)
{
    if (position < 0) {
        m_bScrollRequest = 0;
        return;
    }
    m_bScrollRequest = 1;
    m_nRequestPos = position;
    m_nRequestHeight = height;
}

int32_t CMenuList::RowOriginX() const
{
    // 15 px of the width are left out on the right, which moves the column away from the scroll
    // bar. A window from 0 to 1015 has its centre at 500, so a list 600 px wide starts at 200.
    // OnMessage repeats this sum for its column test, so both must change together.
    const int32_t cx = (m_rcScreen.x1 + m_rcScreen.x2 - 15) / 2;
    return cx - m_nListWidth / 2;
}

int32_t CMenuList::RowOriginY() const
{
    // The 10 px are the upper half of the 20 that UpdateScroll takes off the track. A negative
    // scroll, as a short list has, moves the rows down.
    return m_rcScreen.y1 + 10 - m_nScroll;
}

// Works out the track, the thumb and the scroll offset from the window's rectangle and the content
// height. It reads the cursor, the wheel and the frame time itself, so each further call within a
// frame scrolls once more.
void CMenuList::UpdateScroll()
{
    m_nTrackTop = m_rcScreen.y1 + 1;
    m_nTrackBottom = m_rcScreen.y2 - 1;
    m_nTrackHeight = m_nTrackBottom - m_nTrackTop;
    m_nTrackInner = m_nTrackHeight - 20;
    m_nVisibleHeight = m_nTrackInner - m_nHeaderHeight;
    const int32_t visible = m_nVisibleHeight;
    const int32_t content = m_nContentHeight;
    if (content <= visible) {
        m_bScrollable = 0;
        // With 600 px visible and 400 px of rows the offset is -100, which leaves 100 px free
        // above and below.
        m_nScroll = -(visible - content) / 2;  // the rows centred
        m_fScrollPos = m_fScrollTarget = static_cast<float>(m_nScroll);
        m_nThumbPos = 0;
        return;
    }
    m_bScrollable = 1;
    // Above zero from here on, which the division for the thumb's position relies on.
    const int32_t range = content - visible;
    // The thumb takes the visible share of the track: 580 of 1160 px on a track of 600 gives 300.
    // The product is formed in 64 bits, so long lists don't overflow it.
    int32_t thumb = static_cast<int32_t>(static_cast<int64_t>(visible) * m_nTrackHeight / content);
    // The lower limit comes first and the track's height second, so on a track shorter than the
    // minimum the thumb fills the track and doesn't stick out.
    if (thumb < kMinThumb)
        thumb = kMinThumb;
    if (thumb > m_nTrackHeight)
        thumb = m_nTrackHeight;
    m_nThumbSize = thumb;

    const int32_t cursorX = g_Input.nCursorX;
    const int32_t cursorY = g_Input.nCursorY;
    // Clamped to the track so that a cursor on the window's outermost pixels still counts as being
    // at the edge.
    int32_t pointer = cursorY < m_nTrackTop ? m_nTrackTop : (cursorY > m_nTrackBottom ? m_nTrackBottom : cursorY);
    if (modalWnd)
        pointer = (m_nTrackTop + m_nTrackBottom) / 2;  // no edge scrolling under a dialog

    // Only the sign of d is used; the speed is the same as at the edges. With the target at 0 and
    // 500 px visible, a row at 490 of height 30 gives 490 + 30 - 500 - 5 = 15, and the list runs
    // down until the target has come that far.
    float d = 0.0f;
    if (m_bScrollRequest) {
        const float pos = static_cast<float>(m_nRequestPos);
        if (pos + static_cast<float>(kRequestMargin) < m_fScrollTarget)
            d = pos - m_fScrollTarget - static_cast<float>(kRequestMargin);
        const float below = pos + static_cast<float>(m_nRequestHeight) - m_fScrollTarget -
                            static_cast<float>(visible) - static_cast<float>(kRequestMargin);
        if (below > 0.0f)
            d = below;
    }
    const float dt = g_FrameDelta;
    const bool bFading = GuiIsFadingOut(nullptr);
    if (!bFading) {
        const bool bOnScreen = cursorX >= 0 && cursorY >= 0 && cursorX < static_cast<int32_t>(g_dwScreenWidth) &&
                               cursorY < static_cast<int32_t>(g_dwScreenHeight);
        const GuiRect& r = m_rcScreen;
        if (bOnScreen && cursorX >= r.x1 && cursorX <= r.x2 && cursorY >= r.y1 && cursorY <= r.y2) {
            // The pointer at the top edge wins over a request to go down, while a request to go up
            // wins over the pointer at the bottom edge.
            if (pointer <= m_nTrackTop || d < 0.0f)
                m_fScrollTarget -= kEdgeScrollSpeed * dt;
            else if (pointer >= m_nTrackBottom || d > 0.0f)
                m_fScrollTarget += kEdgeScrollSpeed * dt;
        }
        m_fScrollTarget -= static_cast<float>(GetWheelDelta(this)) * kWheelPixelsPerUnit;
        m_fScrollTarget = Clamp(m_fScrollTarget, 0.0f, static_cast<float>(range));
    }
    // Outside the fading test: during a fade the target stands still, but the position still
    // glides towards it.
    m_fScrollPos = LerpClamped(m_fScrollPos, m_fScrollTarget, dt, kSmoothTime);
    // The position can be negative from a centred layout, or too large after the content has
    // shrunk, so it is brought into the range as well.
    if (!bFading)
        m_fScrollPos = Clamp(m_fScrollPos, 0.0f, static_cast<float>(range));
    // Rounded: the smoothing only approaches its target, and truncating would
    // leave the list resting a pixel short of it.
    const auto scroll = static_cast<int32_t>(std::lround(m_fScrollPos));
    const bool bChanged = scroll != m_nScroll;
    // Stored before the hover message goes out, because OnMessage works out the row under the
    // cursor from it.
    m_nScroll = scroll;
    m_nThumbPos = static_cast<int32_t>(static_cast<int64_t>(m_nTrackHeight - thumb) * m_nScroll / range);
    if (bChanged)
        SendHoverMessage(this);  // the hover follows the moving rows
}

void CMenuList::Paint()
{
    // With no row hovered there is nothing to bring into view, so an old request must not go on
    // moving the list.
    if (m_nHoverRow < 0)
        m_bScrollRequest = 0;
    // Has to come before the origins are read: it changes the scroll offset, and its hover message
    // may change the hovered row.
    UpdateScroll();
    const GuiRect& r = m_rcScreen;
    const int32_t x = RowOriginX();
    const int32_t y0 = RowOriginY();
    for (int32_t row = 0; row < m_nRowCount; ++row) {
        const int32_t y = y0 + row * m_nRowHeight;
        // Rows partly inside the window are still drawn; only those wholly above or below it are
        // skipped.
        if (y + m_nRowHeight < r.y1 || y > r.y2)
            continue;
        DrawItem(x, y, row, row == m_nHoverRow ? 1 : 0);
    }
    for (uint32_t i = 0; i < m_Labels.GetCount(); ++i) {
        const CLabelButton& label = m_Labels[i];
        // Label rectangles are relative to the row origin, so the labels scroll with the rows and
        // need y0 added for the test.
        if (label.m_rcRect.y2 + y0 < r.y1 || label.m_rcRect.y1 + y0 > r.y2)
            continue;
        label.Draw(x, y0, static_cast<int32_t>(i) == m_nHoverLabel ? 1 : 0);
    }
    if (m_bScrollable) {
        g_skinListTrack.Draw(static_cast<float>(r.x2 - 30), static_cast<float>(r.y1 - 6), static_cast<float>(r.x2),
                             static_cast<float>(r.y2 + 10), 0);
        const int32_t thumbTop = r.y1 + 2 + m_nThumbPos;
        g_skinListThumb.Draw(static_cast<float>(r.x2 - 30), static_cast<float>(thumbTop), static_cast<float>(r.x2),
                             static_cast<float>(thumbTop + m_nThumbSize), 0);
    }
}

// Takes the back operation and the thumb's drag from press to release. The coordinates are screen
// pixels, except for a key message, where x holds the key code.
int CMenuList::HandleScrollBar(uint32_t message, int32_t x, int32_t y)
{
    if (message == GM_RBUTTONDOWN || (message == GM_KEYDOWN && static_cast<uint32_t>(x) == 27)) {
        OnItemChosen(kNoItem);
        return 1;
    }
    const int32_t stripLeft = static_cast<int32_t>(g_dwScreenWidth) - kScrollBarStrip;
    if (message == GM_LBUTTONDOWN && m_bScrollable && x >= stripLeft) {
        // The capture is requested so that the moves and the release come here even when the
        // pointer leaves the window.
        SetCaptureWnd(this);
        m_bThumbDrag = 1;
        return 1;
    }
    if (!m_bThumbDrag)
        return 0;
    if (message == GM_MOUSEMOVE) {
        if (GuiIsFadingOut(nullptr))
            return 0;
        // A thumb that fills its track leaves nowhere to drag to.
        const int32_t travel = m_nTrackHeight - m_nThumbSize;
        const int32_t range = m_nContentHeight - m_nVisibleHeight;
        if (travel > 0 && range > 0) {
            // Puts the thumb's centre under the pointer. With a track of 600, a thumb of 100 and a
            // range of 1000, a pointer 300 px below the track's top gives (300 - 50) * 1000 / 500
            // = 500. Only the target is set, so the list glides there.
            const float target = static_cast<float>(y - (m_nThumbSize / 2 + m_nTrackTop)) * static_cast<float>(range) /
                                 static_cast<float>(travel);
            m_fScrollTarget = Clamp(target, 0.0f, static_cast<float>(range));
        }
        return 1;
    }
    if (message == GM_LBUTTONUP) {
        m_bThumbDrag = 0;
        // The capture may have passed to another window during the drag, so it is given back only
        // while it is still this list's.
        if (captureWnd == this)
            ReleaseCaptureWnd();
        return 1;
    }
    return 0;
}

int CMenuList::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    const auto x = static_cast<int32_t>(p1);
    const auto y = static_cast<int32_t>(p2);
    // Either call may close this list (the back operation switches screens),
    // so nothing of it is touched after a handled message.
    if (HandleScrollBar(message, x, y))
        return 1;
    const int32_t originX = RowOriginX();
    const int32_t originY = RowOriginY();
    const int32_t previousRow = m_nHoverRow;
    if (message == GM_MOUSEMOVE) {
        m_nHoverLabel = -1;
        // A move can also arrive while another window is hovered, and then no label may light up.
        if (hoverWnd == this) {
            for (uint32_t i = 0; i < m_Labels.GetCount(); ++i) {
                if (m_Labels[i].Contains(x - originX, y - originY)) {
                    m_nHoverLabel = static_cast<int32_t>(i);
                    break;
                }
            }
        }
        // While a slider is dragged, the hovered row stays as it is, whatever lies under the
        // pointer.
        if (!m_bDragLock) {
            m_nHoverRow = -1;
            const int32_t cx = (m_rcScreen.x1 + m_rcScreen.x2 - 15) / 2;
            const bool bInColumn = y >= m_rcScreen.y1 && y <= m_rcScreen.y2 && x >= cx - m_nListWidth / 2 &&
                                   x <= cx + m_nListWidth / 2;
            const bool bInStrip = m_bScrollable && x >= static_cast<int32_t>(g_dwScreenWidth) - kScrollBarStrip;
            // No layout yet (no rows or a zero row height) hovers nothing.
            if (m_nHoverLabel < 0 && bInColumn && !bInStrip && m_nRowHeight > 0 && m_nRowCount > 0) {
                // The same as (y - RowOriginY()) / row height. With the window's top at 90, scroll
                // 45, rows of 30 and y = 200 it is 145 / 30 = row 4. Above the first and below the
                // last row the result is cut to that row.
                int32_t row = (m_nScroll - m_rcScreen.y1 + y - 10) / m_nRowHeight;
                row = row < 0 ? 0 : (row >= m_nRowCount ? m_nRowCount - 1 : row);
                CListItem* item = static_cast<uint32_t>(row) < m_Items.GetCount() ? m_Items[static_cast<uint32_t>(row)]
                                                                                  : nullptr;
                // A row without an item can be hovered, since the page may draw it itself. A
                // disabled item can't, and so gets no input either.
                if (!item || item->m_bEnabled)
                    m_nHoverRow = row;
            }
            if (bInStrip && bInColumn)
                m_bScrollRequest = 0;
        }
    }
    if (m_nHoverRow != previousRow) {
        RequestGuiSound(kGuiSoundHover);
        m_fHoverTime = g_GameTime;
    }
    // Labels come before rows, so a press on a label over a row, even during a slider drag, goes
    // to the label alone.
    if (m_nHoverLabel >= 0 && message == GM_LBUTTONDOWN)
        return OnItemClicked(m_nHoverLabel);
    if (message == GM_MOUSELEAVE) {
        m_nHoverLabel = -1;
        if (!m_bDragLock) {
            if (m_nHoverRow >= 0)
                RequestGuiSound(kGuiSoundHover);
            m_nHoverRow = -1;
        }
        return 1;
    }
    if (m_nHoverRow < 0) {
        m_bScrollRequest = 0;
        return 0;
    }
    const int32_t row = m_nHoverRow;
    // Asked for only when the hover changes, so a resting pointer doesn't renew a request that has
    // been cancelled.
    if (row != previousRow)
        SetScrollTarget(row * m_nRowHeight, m_nRowHeight);
    if (IsKeyMessage(message))
        return ItemMessage(row, message, p1, p2);
    if (IsMouseMessage(message)) {
        const int32_t rowX = x - originX;
        // Row coordinates may be negative while a slider is dragged outside its row. The casts to
        // unsigned and back in ItemMessage keep the sign.
        const int32_t rowY = y - (originY + row * m_nRowHeight);
        return ItemMessage(row, message, static_cast<uint32_t>(rowX), static_cast<uint32_t>(rowY));
    }
    return 0;
}

int CMenuList::ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2)
{
    // Rows past the end of the items and rows with a null entry are passed over, so a page may
    // register items for some of its rows only.
    if (row >= 0 && static_cast<uint32_t>(row) < m_Items.GetCount())
        if (CListItem* item = m_Items[static_cast<uint32_t>(row)])
            item->OnMessage(message, static_cast<int32_t>(p1), static_cast<int32_t>(p2));
    return 0;
}

int CMenuList::OnItemClicked(int32_t)
{
    return 0;
}

void CMenuList::DrawItem(int32_t x, int32_t y, int32_t row, int hover)
{
    if (row >= 0 && static_cast<uint32_t>(row) < m_Items.GetCount())
        if (CListItem* item = m_Items[static_cast<uint32_t>(row)])
            item->Draw(x, y, x + m_nListWidth, y + m_nRowHeight, hover);
}

void CMenuList::OnItemChanged(CListItem*) {}
