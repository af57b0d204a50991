// The editor's pause menu.
#include "editor/EditorPauseMenu.h"

#include "app/StateMachine.h"
#include "app/states/Game.h"
#include "app/screens/Menu.h"
#include "gui/ClickSounds.h"
#include "world/Run.h"

// Offers four choices on the shared text menu and carries out the selected one, either returning
// to the editor or fading out to another state.
CEditorPauseMenu g_EditorPauseMenu;

namespace {

void Continue()
{
    g_sndClickCancel.Play();
    OpenTextMenu(nullptr);
    ResumeSimulation();
}

}  // namespace

void CEditorPauseMenu::FillItems()
{
    // The indices are tied to the cases in HandleInput; moving an item means moving its case as
    // well.
    SetItemCount(4);
    SetItem(0, "continue");
    SetItem(1, "options");
    SetItem(2, "exit to main menu");
    SetItem(3, "exit to system");
}

void CEditorPauseMenu::HandleInput()
{
    // The base class handles the input first, so the switch acts on the selection as it stands
    // after this frame's keys.
    CTextMenu::HandleInput();
    if (!MenuSelectPressed(&g_TextMenuInput))
        return;
    switch (m_nSelected) {
    case 0:
    case 1:
        Continue();
        break;
    case 2:
        FadeToStateWithClick(&g_Menu);
        break;
    case 3:
        FadeToStateWithClick(nullptr);
        break;
    default:
        break;
    }
}
