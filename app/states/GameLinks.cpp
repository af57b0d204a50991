// What the program plugs into the playing state at start-up: the screen
// manager, the tooltips, the cursor auto-hide and the " Menu " button behind
// the playing state's GUI calls, the screens and pop-ups by name, and the
// catalogue's notice of a new current level.
#include "app/states/Game.h"

#include "gamedata/Level.h"
#include "gui/GameScreen.h"
#include "gui/Screen.h"
#include "gui/TextButton.h"
#include "gui/Tooltip.h"
#include "gui/WindowManager.h"

#include <cmath>

namespace {

CScreen* g_pRecordsChart = nullptr;
CScreen* g_apPopups[5] = {};  // by EGamePopup

// The " Menu " button in the bottom-left corner; its brightness follows the hover.
CTextButton g_MenuButton;

void ForgetChartPlaces()
{
    g_nLocalChartPos = -1;
    g_nGlobalChartPos = -1;
}

void SwitchToScreen(EGameScreen screen)
{
    switch (screen) {
    case EGameScreen::LevelComplete:
        SwitchScreen(g_pLevelCompleteScreen);
        break;
    case EGameScreen::RecordsChart:
        SwitchScreen(g_pRecordsChart);
        break;
    case EGameScreen::None:
        SwitchScreen(nullptr);
        break;
    }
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

void LayoutMenuButton(float x, float y)
{
    if (g_MenuButton.m_szText[0] == '\0')
        g_MenuButton.Init(0, 0, " Menu ", kTextButtonLeft, 1);
    g_MenuButton.Layout(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
}

int MenuButtonHover()
{
    return g_MenuButton.m_bHover ? 1 : 0;
}

void DrawMenuButton(float frameSeconds)
{
    g_MenuButton.Update(frameSeconds);
    g_MenuButton.Draw();
}

}  // namespace

void Game_SetScreen(EGameScreen screen, CScreen* pScreen)
{
    if (screen == EGameScreen::LevelComplete)
        g_pLevelCompleteScreen = pScreen;
    else if (screen == EGameScreen::RecordsChart)
        g_pRecordsChart = pScreen;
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
    calls.pfnResetCursorIdle = ResetGameCursorIdle;
    calls.pfnUpdateGameCursor = UpdateGameCursor;
    calls.pfnMenuButtonLayout = LayoutMenuButton;
    calls.pfnMenuButtonHover = MenuButtonHover;
    calls.pfnMenuButtonDraw = DrawMenuButton;
    Game_SetGuiCalls(calls);
    g_pfnCurrentLevelChanged = ForgetChartPlaces;
}
