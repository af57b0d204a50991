// The menu pages that the main menu, the welcome panel and the online tasks
// lead to and that are built apart from the menu state: the level selection,
// the network and options pages and the player account screens. Until each
// has its own page it stands here as an empty page over the screen area.
#pragma once

#include "gui/Screen.h"

// An empty page over the screen area.
class CPendingScreen : public CScreen {
public:
    void Paint() override {}
    void Layout() override;
};

class CLevelSelectScreen : public CPendingScreen {};
class CNetworkScreen : public CPendingScreen {};
class COptionsScreen : public CPendingScreen {};
class CProfilesScreen : public CPendingScreen {};
class CNewPlayerScreen : public CPendingScreen {};
class CRenameScreen : public CPendingScreen {};

extern CLevelSelectScreen g_LevelSelectScreen;
extern CNetworkScreen g_NetworkScreen;
extern COptionsScreen g_OptionsScreen;
extern CProfilesScreen g_ProfilesScreen;
extern CNewPlayerScreen g_NewPlayerScreen;
extern CRenameScreen g_RenameScreen;
