// The editor's keyboard pause menu: four items, complete, though nothing in
// the program opens it. Thread: main.
#pragma once

#include "gui/TextMenu.h"

class CEditorPauseMenu : public CTextMenu {
public:
    void HandleInput() override;
    void FillItems() override;
};

extern CEditorPauseMenu g_EditorPauseMenu;
