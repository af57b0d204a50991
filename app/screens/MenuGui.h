// The menu state's calls into the GUI's screen manager, gathered while the
// screen manager joins: the panel, the per-frame step and the drawing.
#pragma once

#include <cstdint>

void MenuGui_OpenPanelAtOnce();
// The welcome panel while no local profile exists, else the main menu.
void MenuGui_ShowFirstPanel();
void MenuGui_FrameMove();
void MenuGui_Render();
void MenuGui_GetScreenArea(int32_t* pX1, int32_t* pY1, int32_t* pX2, int32_t* pY2);
