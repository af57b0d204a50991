// The spare in-game menus.
#include "app/SpareMenus.h"

#include "app/StateMachine.h"
#include "app/states/Game.h"
#include "app/screens/Menu.h"
#include "gui/ClickSounds.h"
#include "world/Run.h"

// Two menus on the shared text menu base: each fills a fixed list of items and acts on the
// selected index once the select input is pressed. The case numbers in HandleInput are the
// positions given in FillItems, so a reordered list needs its switch changed too.
CSystemMenu g_SystemMenu;
CRunEndMenu g_RunEndMenu;

void CSystemMenu::FillItems()
{
    SetItemCount(5);
    SetItem(0, "continue");
    SetItem(1, "restart");
    SetItem(2, "options");
    SetItem(3, "exit to main menu");
    SetItem(4, "exit to system");
}

void CSystemMenu::HandleInput()
{
    CTextMenu::HandleInput();
    if (!MenuSelectPressed(&g_TextMenuInput))
        return;
    switch (m_nSelected) {
    case 0:
        g_sndClickCancel.Play();
        ClearTextMenu();
        ResumeSimulation();
        break;
    case 1:
        ResetRun();
        ClearTextMenu();
        break;
    case 3:
        // The menu is not cleared here: it stays through the fade-out, and UpdateFade calls the
        // hook that closes text menus when it requests the switch.
        FadeToStateWithClick(&g_Menu);
        break;
    case 4:
        FadeToStateWithClick(nullptr);
        break;
    default:
        break;  // "options" does nothing and the menu stays
    }
}

void CRunEndMenu::FillItems()
{
    SetItemCount(3);
    SetItem(0, "restart");
    SetItem(1, "exit to main menu");
    SetItem(2, "exit to system");
}

void CRunEndMenu::HandleInput()
{
    CTextMenu::HandleInput();
    if (!MenuSelectPressed(&g_TextMenuInput))
        return;
    switch (m_nSelected) {
    case 0:
        ResetRun();
        ClearTextMenu();
        break;
    case 1:
        FadeToStateWithClick(&g_Menu);
        break;
    case 2:
        FadeToStateWithClick(nullptr);
        break;
    default:
        break;
    }
}
