// The editor's message box: a title, a text and one or two buttons, modal
// while shown. Ok and Cancel both only close it; it reports no result.
// Thread: main.
#pragma once

#include "editor/EditBox.h"
#include "gui/Button.h"
#include "gui/Window.h"

// The text of a message box: a press on it goes to the box.
class CMessageLabel : public CLabel {
public:
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
};

class CMessageBox : public CWindow {
public:
    // buttons 1: Ok; 2: Ok and Cancel; any other number: no button. The box
    // is centred on the screen and becomes the modal window with the key
    // focus. Enter and Escape close it whatever its buttons, and a box without
    // buttons also closes on a left press, so that no box can stay for good.
    void Show(const char* szTitle, const char* szText, int buttons);
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void Close();

    CButton m_Ok;
    CButton m_Cancel;
    CMessageLabel m_Text;
    int m_nButtons = 0;
};

extern CMessageBox g_MessageBox;

// The frame allowances of the window styles used here, added to a width and
// height pair: 0x100 adds 10 to both, else 0x200 adds 2, else 0x400 adds 6;
// 0x800 then adds 12 to the height.
void AddStyleAllowance(uint32_t style, int32_t* pWidth, int32_t* pHeight);
