/*
 * Shows part of a longer list of rows, scrolled by a bar beside it. The bar's position leads:
 * Update clamps it and copies it to m_nFirstRow, which painting and hit testing both use, so they
 * agree on what is where. The content of a row is unknown here, so the parent is sent a message to
 * draw each one and another when one is clicked. SetRowHeight and SetItemCount may come in either
 * order, as each works out the bar again from both values and scrolls to the top.
 */
#include "gui/ListBody.h"

#include "foundation/Timer.h"
#include "gui/ScrollList.h"

#include <algorithm>

void CListBody::OnCreate()
{
    // The strip is taken off before UpdateRects, so the rectangles are worked out without it. The
    // bar then fills the freed space as a child of the parent, not of this window.
    m_rcWindow.x2 -= kListBarStrip;
    UpdateRects();
    const GuiRect& r = m_rcWindow;
    m_ScrollBar.Create(r.x2 + kListBarGap, r.y1, r.x2 + kListBarStrip, r.y2, m_pParent, GWS_NOFRAME);
}

void CListBody::OnDestroy()
{
    CWindow::OnDestroy();
    // The bar hangs under the parent, so it is closed here explicitly, unless it is closed
    // already.
    if (m_ScrollBar.m_bCreated)
        m_ScrollBar.Destroy();
}

void CListBody::SetRowHeight(int32_t h)
{
    m_nRowHeight = h;
    const int32_t clientHeight = m_rcClient.y2 - m_rcClient.y1;
    // Only whole rows count: 100 px with rows of 18 px gives 5. A height of zero or less gives no
    // rows and avoids the division.
    m_nVisibleRows = h > 0 ? std::max(0, clientHeight / h) : 0;
    m_ScrollBar.m_nPosition = 0;
    m_ScrollBar.m_nTotal = m_nRowCount;
    m_ScrollBar.m_nVisible = std::min(m_nVisibleRows, m_nRowCount);
    m_nFirstRow = 0;
}

void CListBody::SetItemCount(int32_t n)
{
    // Counts every refill, even one with the same number of rows, so that a double click can tell
    // whether the rows changed between its presses.
    ++m_nFillSerial;
    m_nRowCount = std::max(0, n);
    m_ScrollBar.m_nPosition = 0;
    m_ScrollBar.m_nTotal = m_nRowCount;
    m_ScrollBar.m_nVisible = std::min(m_nRowCount, m_nVisibleRows);
    m_nFirstRow = 0;
}

void CListBody::Update()
{
    m_ScrollBar.Clamp();
    m_nFirstRow = m_ScrollBar.m_nPosition;
}

int32_t CListBody::RowsTop() const
{
    const int32_t clientHeight = m_rcClient.y2 - m_rcClient.y1;
    // Splits the unused height evenly: 100 px with 5 rows of 18 leaves 10, so the first row starts
    // 5 px down.
    return m_rcScreen.y1 + m_rcClient.y1 + (clientHeight - m_nRowHeight * m_nVisibleRows) / 2;
}

int32_t CListBody::RowAt(int32_t y) const
{
    if (m_nRowHeight <= 0 || m_nVisibleRows <= 0)
        return -1;
    // Measured from the first row as it is drawn, so that a point on a row picks that row.
    const int32_t offset = y - RowsTop();
    // Points above or below the rows pick the first or last visible one. An offset of 40 with rows
    // of 18 gives 2, and with first row 7 the result is 9. It can lie past the end of a short
    // list, so callers check it against m_nRowCount.
    const int32_t index = offset < 0 ? 0 : std::min(offset / m_nRowHeight, m_nVisibleRows - 1);
    return index + m_nFirstRow;
}

void CListBody::Paint()
{
    CWindow::Paint();
    if (m_nRowHeight <= 0)
        return;
    const int32_t top = RowsTop();
    const uint32_t self = GuiParam(this);
    CWindow* parent = m_pParent;
    for (int32_t i = 0; i < m_nVisibleRows; ++i) {
        const int32_t row = m_nFirstRow + i;
        if (row >= m_nRowCount)
            break;
        // One m_DrawItem is reused for all rows, so the parent has to read it while it handles the
        // message.
        m_DrawItem.x1 = m_rcScreen.x1 + m_rcClient.x1;
        m_DrawItem.x2 = m_rcScreen.x1 + m_rcClient.x2;
        m_DrawItem.y1 = top + i * m_nRowHeight;
        m_DrawItem.y2 = m_DrawItem.y1 + m_nRowHeight;
        m_DrawItem.nRow = row;
        m_DrawItem.bHover = row == m_nHoverRow ? 1 : 0;
        m_DrawItem.bSelected = row == m_nSelectedRow ? 1 : 0;
        SendGuiMessage(parent, GM_DRAWITEM, self, static_cast<uint32_t>(row));
    }
}

int CListBody::OnMessage(uint32_t message, uint32_t, uint32_t p2)
{
    if (message < GM_MOUSEMOVE || message > GM_LBUTTONDBLCLK)
        return 0;
    const auto y = static_cast<int32_t>(p2);
    switch (message) {
    case GM_MOUSEMOVE:
        m_nHoverRow = RowAt(y);
        break;
    case GM_LBUTTONDOWN: {
        const int32_t row = RowAt(y);
        m_fLastClickTime = g_GameTime;
        // Keeps the last two presses, the older in slot 0. The serial is stored before
        // GM_ITEMCLICK goes out, so a refill caused by this press makes it outdated.
        m_nPressRow[0] = m_nPressRow[1];
        m_nPressSerial[0] = m_nPressSerial[1];
        m_nPressRow[1] = row;
        m_nPressSerial[1] = m_nFillSerial;
        if (row < 0 || row >= m_nRowCount) {
            m_nSelectedRow = -1;
            break;
        }
        m_nSelectedRow = row;
        // The list may refill itself (a folder entered) or close: nothing of this after.
        SendGuiMessage(m_pParent, GM_ITEMCLICK, GuiParam(this), static_cast<uint32_t>(row));
        break;
    }
    case GM_LBUTTONDBLCLK: {
        // A double click on the row both presses picked, among the same rows,
        // acts as the dialog's OK.
        const int32_t row = RowAt(y);
        // If the first press enters a folder, the serial goes from 7 to 8 while slot 0 still holds
        // 7. The double click is then ignored and does not activate a row of the new folder.
        const bool bSameRows = m_nPressSerial[0] == m_nFillSerial && m_nPressSerial[1] == m_nFillSerial;
        if (m_pOwner && bSameRows && row >= 0 && row < m_nRowCount && row == m_nSelectedRow &&
            m_nPressRow[0] == row && m_nPressRow[1] == row)
            m_pOwner->OnRowActivate(row);
        break;
    }
    case GM_MOUSELEAVE:
        m_nHoverRow = -1;
        break;
    default:
        break;
    }
    return 1;
}
