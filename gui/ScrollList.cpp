/*
 * Runs a modal list dialog assembled from child windows. Open creates the children by the client
 * size, then lets the subclass fill the rows; after that the children report to OnMessage, which
 * tells them apart by p1 and calls the subclass's drawing and click methods. The dialog ends in
 * Confirm or Cancel, which both destroy the window first and tell the parent last.
 */
#include "gui/ScrollList.h"

#include "graphics/DXBase.h"
#include "graphics/resources/Font.h"
#include "gui/WindowManager.h"

#include <cstdio>

namespace {

constexpr uint32_t kDialogStyle = 0x901;     // caption, thick edge
constexpr uint32_t kFramedStyle = 0x402;     // client edge, no window edge
constexpr uint32_t kButtonStyle = 0x10002;   // no window edge
constexpr int32_t kPreviewHeight = 141;      // px the preview area takes from the rows
constexpr int32_t kEscape = 27;
constexpr uint32_t kTextColor = 0xFFFFFFFF;

}  // namespace

void CPathLabel::Paint()
{
    CWindow::Paint();
    if (!m_pFont)
        return;
    const float top = static_cast<float>(m_rcScreen.y1 + m_rcClient.y1);
    const float height = static_cast<float>(m_rcClient.y2 - m_rcClient.y1);
    m_pFont->SetAlign(0);
    m_pFont->SetColor(kTextColor);
    m_pFont->DrawText(m_szText, static_cast<float>(m_rcScreen.x1 + m_rcClient.x1 + 2),
                      top + (height - m_pFont->GetLineHeight()) * 0.5f, 0);
}

// The shift is measured on the screen rectangle but applied to m_rcWindow, since a move is the
// same distance in both. A 300 x 200 window at the origin of a 1024 x 768 screen moves by 512 -
// 150 = 362 and 384 - 100 = 284.
void CenterWindow(CWindow* window)
{
    if (!window)
        return;
    const GuiRect& s = window->m_rcScreen;
    const int32_t width = s.x2 - s.x1, height = s.y2 - s.y1;
    const int32_t dx = static_cast<int32_t>(g_dwScreenWidth) / 2 - width / 2 - s.x1;
    const int32_t dy = static_cast<int32_t>(g_dwScreenHeight) / 2 - height / 2 - s.y1;
    if (dx == 0 && dy == 0)
        return;
    const GuiRect& r = window->m_rcWindow;
    window->SetRect(r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy);
}

CScrollList::CScrollList()
{
    m_Body.m_pOwner = this;
}

void CScrollList::Destroy()
{
    if (m_btnOk.m_bCreated)
        m_btnOk.Destroy();
    if (m_btnCancel.m_bCreated)
        m_btnCancel.Destroy();
    KillFocus();
    CWindow::Destroy();
}

void CScrollList::Paint()
{
    CWindow::Paint();
    if (!m_bPreview)
        return;
    const int32_t ox = m_rcScreen.x1 + m_rcClient.x1, oy = m_rcScreen.y1 + m_rcClient.y1;
    const GuiRect area = {m_rcPreview.x1 + ox, m_rcPreview.y1 + oy, m_rcPreview.x2 + ox, m_rcPreview.y2 + oy};
    if (g_pfnGuiDrawPanel)
        g_pfnGuiDrawPanel(2, &area, 6, 0);
    // The area is 136 px square, so the inset leaves 128 x 128 for the preview.
    DrawPreview({area.x1 + 4, area.y1 + 4, area.x2 - 4, area.y2 - 4});
}

void CScrollList::Update()
{
    CenterWindow(this);
}

void CScrollList::DrawRow(int32_t, int32_t, int32_t, int32_t, int32_t, int, int) {}

void CScrollList::SetItemCount(int32_t n)
{
    m_Body.SetItemCount(n);
    // Row numbers of the old contents mean nothing in the new list.
    m_Body.m_nHoverRow = -1;
    m_Body.m_nSelectedRow = -1;
}

void CScrollList::Confirm()
{
    CWindow* parent = m_pParent;
    const uint32_t self = GuiParam(this);
    Destroy();
    // Runs after Destroy, so an override must answer from data that outlives the window; parent
    // and self were read earlier for the same reason.
    const uint32_t value = GetValue();
    // The parent may delete the dialog while it is told: nothing of it after.
    SendGuiMessage(parent, GM_DIALOGOK, self, value);
}

void CScrollList::Cancel()
{
    CWindow* parent = m_pParent;
    const uint32_t self = GuiParam(this);
    Destroy();
    SendGuiMessage(parent, GM_DIALOGCANCEL, self, 0);
}

int CScrollList::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    switch (message) {
    case GM_DRAWITEM:
        if (p1 == GuiParam(&m_Body)) {
            const ListRowItem& item = m_Body.GetDrawItem();
            DrawRow(item.x1, item.y1, item.x2, item.y2, item.nRow, static_cast<int>(item.bSelected),
                    static_cast<int>(item.bHover));
        }
        return 1;
    case GM_ITEMCLICK:
        if (p1 == GuiParam(&m_Body))
            OnRowClick(static_cast<int32_t>(p2));
        return 1;
    case GM_CHILDCLICKED:
        if (p1 == GuiParam(&m_btnCancel))
            Cancel();
        else if (p1 == GuiParam(&m_btnOk))
            Confirm();
        return 1;
    case GM_KEYDOWN:
        if (p1 == kEscape) {
            // Escape becomes a click on Cancel, so both end in the same branch. The parent may
            // have deleted the dialog by the time this returns, so no member may be used after it.
            SendMessage(GM_CHILDCLICKED, GuiParam(&m_btnCancel), 0);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

void CScrollList::Open(CWindow* owner, const GuiRect& rect, int32_t rowHeight, const char* szTitle, int bPathBox,
                       int bPreview)
{
    m_bPathBox = bPathBox ? 1 : 0;
    m_bPreview = bPreview ? 1 : 0;
    Create(rect.x1, rect.y1, rect.x2, rect.y2, owner, kDialogStyle);
    SetText(szTitle);
    const int32_t cw = m_rcClient.x2 - m_rcClient.x1;
    const int32_t ch = m_rcClient.y2 - m_rcClient.y1;
    const int32_t top = m_bPathBox ? 30 : 5;
    // Uses the client size, which is known only after Create. With a client height of 400 the rows
    // end at 370, or at 229 with a preview, which then fills 234 to 370.
    m_Body.Create(5, top, cw - 5, ch - 30 - (m_bPreview ? kPreviewHeight : 0), this, kFramedStyle);
    m_Body.SetRowHeight(rowHeight);
    BringToFront();
    modalWnd = this;
    SetFocus(1);
    if (m_bPathBox)
        m_PathLabel.Create(5, 5, cw - 5, 25, this, kFramedStyle);
    m_rcPreview = {cw / 2 - 68, ch - 166, cw / 2 + 68, ch - 30};
    // Two buttons of 70 px with 5 px between them: a client width of 400 puts OK at 125 to 195 and
    // Cancel at 200 to 270.
    const int32_t okX = (cw - 150) / 2;
    m_btnOk.Create(okX, ch - 25, (cw - 10) / 2, ch - 5, this, kButtonStyle);
    m_btnOk.SetText("Ok");
    m_btnCancel.Create(okX + 75, ch - 25, (cw - 10) / 2 + 75, ch - 5, this, kButtonStyle);
    m_btnCancel.SetText("Cancel");
    // The same object can be opened again, so what the last use left in the rows is cleared before
    // FillList runs.
    SetItemCount(0);
    m_Body.m_nFirstRow = 0;
    m_Body.m_fLastClickTime = -1.0f;
    FillList();
    CenterWindow(this);
}
