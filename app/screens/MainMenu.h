// The main menu: the side panel of the menu state with six large buttons that
// switch the screen area to the level selection, network, options, help, quit
// or profiles page, and above them the current player's name. Also the GAME
// CODE text of a game account and what the menus do when an online task ends.
// Thread: main.
#pragma once

#include "gui/Button.h"
#include "gui/Screen.h"

#include <cstdint>

constexpr int kMainMenuItems = 6;

class CMainMenu : public CScreen {
public:
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void Open() override;
    void Close() override;
    void Layout() override;
    // index >= 0: check item index and switch to its page; -1: the profiles
    // page with "Profiles" checked; other negative values uncheck every item.
    void Select(int index) override;

    CMenuButton m_aItems[7];    // six used
    int m_nSelectOnOpen = -1;   // raised to 0 on opening, reset to 0 after
    int m_nItemCount = kMainMenuItems;
};

extern CMainMenu g_MainMenu;
extern bool g_bNamePanelHover;  // the pointer is over the player name panel

// The page each main menu item leads to.
CScreen* MainMenu_ItemScreen(int index);

// The GAME CODE of a game account: empty for 0, else three letters 'A'..'Y'
// from the id modulo 15625 and the quotient in decimal (15626 gives "BAA1").
// The text lives in a buffer of this module until the next call.
const char* FormatGameCode(uint32_t gameId);

// What the synchronisation asks for when it ends with a wrong login (2: the
// current page again) or a duplicated name (3: the rename page). Thread: any;
// the change itself is made on the main thread.
void ShowNetResultScreen(int result);
// Puts the menus' answers into the online tasks' screen hooks.
void MainMenu_InstallNetHooks();
