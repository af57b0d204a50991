// The quit page behind the main menu's "Exit": "Are you sure to quit?" with
// "  Yes  " (fade out and end the program) and "  No  " (back to the main
// menu without a page). Only the two answers act, not the row they stand on.
// Thread: main.
#pragma once

#include "gui/Button.h"
#include "gui/Screen.h"

#include <cstdint>

constexpr int kQuitYes = 0;
constexpr int kQuitNo = 1;

class CQuitScreen : public CScreen {
public:
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void Open() override;
    void Layout() override;
    // An answer was clicked (kQuitYes or kQuitNo).
    void OnItemClicked(int label);

    CButton m_aLabels[2];
};

extern CQuitScreen g_QuitScreen;
