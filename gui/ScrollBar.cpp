/*
 * Draws scroll bars from two skin sprites and turns mouse and wheel input into a row position. The
 * vertical bar window holds a position, a total and a visible count: a drag sets the position
 * through ScrollPosFromPoint, the wheel moves it in Update, and Paint turns the three into
 * fractions for DrawVScrollBar. Painting and dragging must agree on the thumb's length, or the
 * thumb slips from under the cursor.
 */
#include "gui/ScrollBar.h"

#include "gui/Skin.h"
#include "gui/WindowManager.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kBarSize = 26.0f;       // px across a bar
constexpr int32_t kWheelPerRow = 20;    // wheel units a row

}  // namespace

// The point is taken as the thumb's centre. On a track from 0 to 200 with 50 rows and 10 visible,
// the thumb is 40 long and 160 px stay free, so point 100 gives (100 - 20) / 160 x 40 + 0.5 =
// 20.5, which is row 20.
int32_t ScrollPosFromPoint(int32_t start, int32_t end, int32_t point, int32_t range, int32_t page,
                           int32_t minThumb)
{
    const int32_t maxPos = range - page;
    if (maxPos <= 0)
        return 0;  // nothing to scroll (the fraction below would be 0 x NaN)
    const auto length = static_cast<float>(end - start);
    const float thumb = std::max(length * static_cast<float>(page) / static_cast<float>(range),
                                 static_cast<float>(minThumb));
    const float free = length - thumb;
    if (!(free > 0.0f))
        return 0;  // the thumb fills its track
    const float pos = (static_cast<float>(point - start) - thumb * 0.5f) / free * static_cast<float>(maxPos) + 0.5f;
    // Clamped before the truncation, so that no out-of-range float becomes an int.
    if (!(pos > 0.0f))
        return 0;
    if (pos >= static_cast<float>(maxPos))
        return maxPos;
    return static_cast<int32_t>(pos);
}

void DrawHScrollBar(float x, float y, float width, float height, float position, float size)
{
    const float thumb = std::trunc(std::max(width * size, kBarSize));
    const float ty = y + (height - kBarSize) / 2.0f;
    g_skinTrack.Draw(x - 1.0f, ty, x + width + 1.0f, ty + kBarSize, 0);
    const float tx = x + (width - thumb) * position;
    g_skinThumb.Draw(tx, ty, tx + thumb, ty + kBarSize, 0);
}

void DrawVScrollBar(float x, float y, float width, float height, float position, float size)
{
    const float thumb = std::max(height * size, kBarSize);
    g_skinTrack.Draw(x, y - 1.0f, x + width, y + height + 1.0f, 0);
    const float ty = std::floor(y + (height - thumb) * position + 0.5f);
    g_skinThumb.Draw(x + 1.0f, ty, x + width - 1.0f, ty + thumb, 0);
}

void CScrollThumb::OnCreate()
{
    m_nPosition = 0;
    m_nTotal = 0;
    m_nVisible = 0;
}

void CScrollThumb::Paint()
{
    CWindow::Paint();
    const int32_t spare = m_nTotal - m_nVisible;
    const float position = spare > 0 ? static_cast<float>(m_nPosition) / static_cast<float>(spare) : 0.0f;
    const float size = m_nTotal > 0 ? static_cast<float>(m_nVisible) / static_cast<float>(m_nTotal) : 1.0f;
    const GuiRect& s = m_rcScreen;
    const GuiRect& c = m_rcClient;
    DrawVScrollBar(static_cast<float>(s.x1 + c.x1), static_cast<float>(s.y1 + c.y1), static_cast<float>(c.x2 - c.x1),
                   static_cast<float>(c.y2 - c.y1), std::min(position, 1.0f), std::min(size, 1.0f));
}

int CScrollThumb::OnMessage(uint32_t message, uint32_t, uint32_t p2)
{
    switch (message) {
    case GM_LBUTTONDOWN:
        SetCaptureWnd(this);
        return 1;
    case GM_LBUTTONUP:
        if (captureWnd == this)
            ReleaseCaptureWnd();
        return 1;
    case GM_MOUSEMOVE:
        // Moves count only during a drag; the press itself leaves the position alone.
        if (captureWnd != this)
            return 0;
        // The minimum thumb must stay equal to kBarSize, the minimum that DrawVScrollBar paints.
        m_nPosition = ScrollPosFromPoint(m_rcScreen.y1 + m_rcClient.y1, m_rcScreen.y1 + m_rcClient.y2,
                                         static_cast<int32_t>(p2), m_nTotal, m_nVisible, kScrollMinThumb);
        return 1;
    default:
        return 0;
    }
}

void CScrollThumb::Clamp()
{
    // The order matters: 3 rows with 10 visible give -7 from the min, which the outer max lifts to
    // 0.
    m_nPosition = std::max(0, std::min(m_nPosition, m_nTotal - m_nVisible));
}

void CScrollThumb::Update()
{
    // The division drops the rest: a delta of 30 moves 1 row, one of 19 none. Clamping without
    // wheel input too pulls the position back after the list shrinks.
    m_nPosition -= GetWheelDelta(this) / kWheelPerRow;
    Clamp();
}
