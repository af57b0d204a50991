// The list dialog: a centred window with a row area that has its own scroll
// bar, an OK and a Cancel button, a path line and an optional preview area.
// The owner draws nothing: a subclass draws the rows, and the parent is told
// with GM_DIALOGOK or GM_DIALOGCANCEL when the dialog closes. Thread: main.
#pragma once

#include "gui/Button.h"
#include "gui/ListBody.h"
#include "gui/Window.h"

#include <cstdint>

// The path line of a list dialog: its frame and its text, left-aligned.
class CPathLabel : public CWindow {
public:
    void Paint() override;
};

// Moves the window so that the centre of its screen rectangle is the centre of
// the screen (whole-number halves); nothing when it is there already.
void CenterWindow(CWindow* window);

class CScrollList : public CWindow {
public:
    CScrollList();

    // Destroys the buttons, gives up the focus, then the window.
    void Destroy() override;
    // The base frame; with a preview area a client-edge panel around it and the
    // preview drawn inside it, inset by 4.
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    // Keeps the dialog centred on the screen.
    void Update() override;

    // Refills the rows (empty here).
    virtual void FillList() {}
    virtual void DrawRow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t row, int bSelected, int bHover);
    // A left press on a row.
    virtual void OnRowClick(int32_t /*row*/) {}
    // A double click on the selected row.
    virtual void OnRowActivate(int32_t /*row*/) {}
    // Draws the preview into the area (screen pixels).
    virtual void DrawPreview(const GuiRect& /*area*/) {}
    // The value that GM_DIALOGOK carries in p2.
    virtual uint32_t GetValue() { return 0; }

    // Opens the dialog under the owner as the modal window with the focus:
    // rows of rowHeight, the title as its text, a path line with bPathBox and
    // the preview area with bPreview; the rows are refilled and it is centred.
    void Open(CWindow* owner, const GuiRect& rect, int32_t rowHeight, const char* szTitle, int bPathBox,
              int bPreview);
    // What the OK button does: the dialog closes and GM_DIALOGOK (p1 the
    // dialog, p2 GetValue) goes to its parent.
    void Confirm();
    // What the Cancel button and Escape do: the dialog closes and
    // GM_DIALOGCANCEL (p1 the dialog) goes to its parent.
    void Cancel();
    // n rows, none hovered or selected, at the top.
    void SetItemCount(int32_t n);

    CListBody m_Body;
    CButton m_btnOk;
    CButton m_btnCancel;
    CPathLabel m_PathLabel;
    uint32_t m_bPathBox = 0;
    uint32_t m_bPreview = 0;
    GuiRect m_rcPreview = {};  // client coordinates
};
