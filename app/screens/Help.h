// The help page behind the main menu's "Help": the controls, how to play and
// the list of objects, with the camera picture and the five object icons, on a
// list without rows that scrolls when the page is taller than the screen area.
// Thread: main.
#pragma once

#include "gui/MenuList.h"

#include <cstdint>

class CHelpScreen : public CMenuList {
public:
    void Paint() override;
    // The scroll bar and the back handling alone: the page has no items.
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
};

extern CHelpScreen g_HelpScreen;

// The page's text, three blocks in a row.
const char* HelpScreen_Text();
// The page's height: 49 lines of the small font.
int32_t HelpScreen_ContentHeight();
