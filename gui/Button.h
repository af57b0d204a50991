// Buttons: the push, toggle and radio button of the GUI (plain or skinned) and
// the skinned menu button, which also asks for the hover click. A button
// reports a click the moment the left button goes down over it, to itself and
// to its parent. Thread: main, or a task thread holding the GUI lock.
#pragma once

#include "gui/Window.h"

#include <cstdint>

// Style bits of buttons (besides those of the base window).
constexpr uint32_t GBS_SKINNED = 0x4000;  // the skin's button sprite and the big font
constexpr uint32_t GBS_TOGGLE = 0x20000;  // a press toggles the checked state
constexpr uint32_t GBS_RADIO = 0x40000;   // a press checks it and unchecks the rest of its group

class CButton : public CWindow {
public:
    void OnCreate() override;
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    // Draws the button; pressed is the look, hover whether it is under the mouse.
    virtual void DrawState(int pressed, int hover);

    // Sets the checked state; checking a button unchecks every other button of
    // its radio group, which may be a chain or a ring.
    void SetChecked(int on);

    uint32_t m_bChecked = 0;  // shown as the pressed look
    // The radio group as a doubly linked chain; whoever creates the group links it.
    CButton* m_pGroupNext = nullptr;
    CButton* m_pGroupPrev = nullptr;
};

// The skinned button of the pop-up menus and the main menu.
class CMenuButton : public CButton {
public:
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void DrawState(int pressed, int hover) override;
};
