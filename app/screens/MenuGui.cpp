// The menu state's GUI step on the window manager alone.
#include "app/screens/MenuGui.h"

#include "graphics/DXBase.h"
#include "gui/WindowManager.h"

void MenuGui_OpenPanelAtOnce() {}

void MenuGui_ShowFirstPanel() {}

void MenuGui_FrameMove()
{
    if (g_hGuiMutex)
        GuiFrameMove();
}

void MenuGui_Render()
{
    if (g_hGuiMutex)
        GuiRender();
}

void MenuGui_GetScreenArea(int32_t* pX1, int32_t* pY1, int32_t* pX2, int32_t* pY2)
{
    *pX1 = 0;
    *pY1 = 0;
    *pX2 = static_cast<int32_t>(g_dwScreenWidth);
    *pY2 = static_cast<int32_t>(g_dwScreenHeight);
}
