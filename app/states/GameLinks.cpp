// What the program plugs into the playing state at start-up: the screen
// manager behind the playing state's GUI calls, the screens and pop-ups by
// name, and the catalogue's notice of a new current level.
#include "app/states/Game.h"

#include "gamedata/Level.h"
#include "gui/Screen.h"
#include "gui/Tooltip.h"
#include "gui/WindowManager.h"

namespace {

CScreen* g_apScreens[3] = {};  // by EGameScreen
CScreen* g_apPopups[5] = {};   // by EGamePopup

void ForgetChartPlaces()
{
    g_nLocalChartPos = -1;
    g_nGlobalChartPos = -1;
}

void SwitchToScreen(EGameScreen screen)
{
    SwitchScreen(g_apScreens[static_cast<int>(screen)]);
}

void ShowPopup(EGamePopup popup)
{
    SetPanel(g_apPopups[static_cast<int>(popup)]);
}

void LayoutScreens()
{
    LayoutPanel();
    LayoutScreen();
}

int CurrentScreenBack()
{
    CScreen* pScreen = GetScreen();
    return pScreen && pScreen->OnItemChosen(kNoItem) ? 1 : 0;
}

}  // namespace

void Game_SetScreen(EGameScreen screen, CScreen* pScreen)
{
    if (screen != EGameScreen::None)
        g_apScreens[static_cast<int>(screen)] = pScreen;
}

void Game_SetPopup(EGamePopup popup, CScreen* pPopup)
{
    g_apPopups[static_cast<int>(popup)] = pPopup;
}

void Game_InstallHooks()
{
    GameGuiCalls calls;
    calls.pfnSetInGameLayout = SetInGameLayout;
    calls.pfnSetPanelOpen = SetPanelOpen;
    calls.pfnSwitchScreen = SwitchToScreen;
    calls.pfnIsPanelShown = IsPanelShown;
    calls.pfnLayoutScreens = LayoutScreens;
    calls.pfnUpdateGuiFrame = UpdateGuiFrame;
    calls.pfnClosePanel = ClosePanel;
    calls.pfnGetPanelProgress = GetPanelProgress;
    calls.pfnSetPanel = ShowPopup;
    calls.pfnOpenPanel = OpenPanel;
    calls.pfnCurrentScreenBack = CurrentScreenBack;
    calls.pfnGuiRender = GuiRender;
    calls.pfnUpdateTooltipTimer = UpdateTooltipTimer;
    calls.pfnUpdateTooltip = UpdateTooltip;
    Game_SetGuiCalls(calls);
    g_pfnCurrentLevelChanged = ForgetChartPlaces;
}
