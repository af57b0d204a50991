// The quit page.
#include "app/screens/Quit.h"

#include "app/StateMachine.h"
#include "app/screens/MainMenu.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"

CQuitScreen g_QuitScreen;

void CQuitScreen::Open()
{
    CMenuList::Open();
    SetLayout(kQuitRows, 320, static_cast<int32_t>(g_FontSmall.GetLineHeight()));
    m_aRows[0].Init(this, 0, "Are you sure to quit?", 1, 1, 0xFFFFFFFF);
    m_aRows[1].Init(this, 1, "", 1, 0, 0xFFFFFFFF);
    m_aRows[2].Init(this, 2, "", 1, 1, 0xFFFFFFFF);
    m_aRows[3].Init(this, 3, "", 1, 1, 0xFFFFFFFF);
    AddItem(90, 80, "  Yes  ");
    AddItem(230, 80, "  No  ");
}

int CQuitScreen::ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2)
{
    (void)CMenuList::ItemMessage(row, message, p1, p2);
    // A press on a row is taken but chooses nothing: only the answers act.
    return message == GM_LBUTTONDOWN ? 1 : 0;
}

int CQuitScreen::OnItemClicked(int32_t label)
{
    if (label == kQuitYes) {
        RequestGuiSound(kGuiSoundEnter);
        FadeToState(nullptr);  // the program ends after the fade
        return 1;
    }
    if (label == kQuitNo) {
        RequestGuiSound(kGuiSoundEnter);
        SwitchScreen(nullptr);
        SetPanel(&g_MainMenu);
        return 1;
    }
    return 0;
}
