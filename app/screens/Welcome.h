// The welcome panel: the side panel shown instead of the main menu while no
// local player profile exists. Its one item, "Welcome!", is checked as it opens
// and leads at once to the first-player page. Thread: main.
#pragma once

#include "gui/Button.h"
#include "gui/Screen.h"

#include <cstdint>

class CWelcomePanel : public CScreen {
public:
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void Open() override;
    void Close() override;
    void Layout() override;

    CMenuButton m_Item;
};

extern CWelcomePanel g_WelcomePanel;
