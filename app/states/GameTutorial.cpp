// The tutorials' side of the playing state: the check at a start, the window
// before and after a demonstration, and its hints. No level carries a
// tutorial here yet, so the check opens nothing and the window stays shut.
#include "app/states/Game.h"

void gsGame::TutorialCheck()
{
    g_nTutorial = -1;
}

void gsGame::ShowTutorialWindow(int /*kind*/)
{
    g_nTutorialWindow = 0;
}

void gsGame::UpdateTutorialWindow() {}

void gsGame::DrawTutorialWindow() {}

void gsGame::DrawTutorialOverlay() {}
