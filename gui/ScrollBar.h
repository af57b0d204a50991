// The scroll-bar graphics of the toolkit (horizontal for the sliders, vertical
// for the list dialogs), the drag rule that turns a point on a track into a
// position, and the vertical scroll-bar window of a list dialog's row area.
// Thread: main.
#pragma once

#include "gui/Window.h"

#include <cstdint>

constexpr int32_t kScrollMinThumb = 26;  // px

// The position for a point on a track from start to end: the thumb is
// max((end - start) x page / range, minimum) long (0 with no range), and the
// position is ((point - start - thumb / 2) / (end - start - thumb)) x
// (range - page) + 0.5, truncated and clamped to 0..range - page. A track no
// longer than the thumb, or nothing to scroll (page at least range), gives 0.
int32_t ScrollPosFromPoint(int32_t start, int32_t end, int32_t point, int32_t range, int32_t page,
                           int32_t minThumb);
// Track (g_skinTrack) and thumb (g_skinThumb) across (x, y, width, height):
// position 0..1, size the visible fraction.
void DrawHScrollBar(float x, float y, float width, float height, float position, float size);
void DrawVScrollBar(float x, float y, float width, float height, float position, float size);

// The vertical scroll bar of a list's row area: the first visible row, the
// rows in all and the rows that fit. Dragged with the mouse while it holds the
// capture; the wheel moves it 1 row per 20 units (6 rows a notch).
class CScrollThumb : public CWindow {
public:
    void OnCreate() override;
    // The base frame, then the bar over the client rectangle (at the top when
    // every row fits).
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    // Position -= wheel / 20 (towards zero), clamped to 0..total - visible.
    void Update() override;
    // The position kept within 0..total - visible.
    void Clamp();

    int32_t m_nPosition = 0;
    int32_t m_nTotal = 0;
    int32_t m_nVisible = 0;
};
