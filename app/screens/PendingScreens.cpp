// The pages built apart from the menu state, as empty pages.
#include "app/screens/PendingScreens.h"

CLevelSelectScreen g_LevelSelectScreen;
CNetworkScreen g_NetworkScreen;
COptionsScreen g_OptionsScreen;
CProfilesScreen g_ProfilesScreen;
CNewPlayerScreen g_NewPlayerScreen;
CRenameScreen g_RenameScreen;

void CPendingScreen::Layout()
{
    const GuiRect& area = g_rcScreenArea;
    SetRect(area.x1, area.y1, area.x2, area.y2);
}
