// Two complete in-game text menus that nothing opens: a pause menu and an
// end-of-run menu. Thread: main.
#pragma once

#include "gui/TextMenu.h"

class CSystemMenu : public CTextMenu {
public:
    void HandleInput() override;
    void FillItems() override;
};

class CRunEndMenu : public CTextMenu {
public:
    void HandleInput() override;
    void FillItems() override;
};

extern CSystemMenu g_SystemMenu;
extern CRunEndMenu g_RunEndMenu;
