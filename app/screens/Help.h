// The help page behind the main menu's "Help": the controls, how to play and
// the list of objects, with the camera picture and the five object icons.
// Thread: main.
#pragma once

#include "gui/Screen.h"

#include <cstdint>

class CHelpScreen : public CScreen {
public:
    void Paint() override;
    void Layout() override;

    int32_t m_nScroll = 0;  // the page's scroll offset in pixels
};

extern CHelpScreen g_HelpScreen;

// The page's text, three blocks in a row.
const char* HelpScreen_Text();
// The page's height: 49 lines of the small font.
int32_t HelpScreen_ContentHeight();
