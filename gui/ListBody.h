// The row area of a list dialog: rows of one height centred in its client
// area, the hovered and the selected row, and a vertical scroll bar in a strip
// of its own at its right. The rows are drawn by the owning list, which the
// row area asks with GM_DRAWITEM, and a left press on a row is reported with
// GM_ITEMCLICK. Thread: main.
#pragma once

#include "gui/ScrollBar.h"
#include "gui/Window.h"

#include <cstdint>

class CScrollList;

// What a row area tells its list about the row to draw (GM_DRAWITEM: p1 the
// row area, p2 the row; the list reads this record from the row area).
struct ListRowItem {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // screen pixels
    int32_t nRow = 0;
    uint32_t bHover = 0;
    uint32_t bSelected = 0;
};

constexpr int32_t kListBarStrip = 32;  // px the scroll bar's strip takes from the row area
constexpr int32_t kListBarGap = 4;     // px between the rows and the bar

class CListBody : public CWindow {
public:
    // Gives up the bar's strip on the right and creates the bar there, beside
    // the row area under the same parent, over the full height.
    void OnCreate() override;
    // The bar goes with the row area.
    void OnDestroy() override;
    void Paint() override;
    // Mouse messages 256 to 263; everything else is not handled.
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    // The first visible row follows the bar's position.
    void Update() override;

    // Visible rows = client height / h; the bar starts at the top again.
    void SetRowHeight(int32_t h);
    // n rows; the bar starts at the top again.
    void SetItemCount(int32_t n);
    // The row under a screen point: the centred rows' offset taken off, cut to
    // the visible rows; -1 when no row fits.
    int32_t RowAt(int32_t y) const;
    // The record of the row being drawn (valid while GM_DRAWITEM is handled).
    const ListRowItem& GetDrawItem() const { return m_DrawItem; }
    // Screen y of the first visible row's top (the rows are centred in the client area).
    int32_t RowsTop() const;

    CScrollList* m_pOwner = nullptr;  // told of double clicks on a row
    CScrollThumb m_ScrollBar;
    int32_t m_nRowHeight = 0;
    int32_t m_nRowCount = 0;
    int32_t m_nVisibleRows = 0;
    int32_t m_nFirstRow = 0;
    int32_t m_nHoverRow = -1;
    int32_t m_nSelectedRow = -1;
    float m_fLastClickTime = -1.0f;

private:
    ListRowItem m_DrawItem;
    // The double-click memory: the row of each of the last two presses and how
    // often the rows had been refilled when it came, so that a double click
    // whose first press entered a folder confirms nothing of the new rows.
    uint32_t m_nFillSerial = 0;
    int32_t m_nPressRow[2] = {-1, -1};
    uint32_t m_nPressSerial[2] = {0, 0};
};
