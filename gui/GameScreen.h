// Small helpers of the playing screen that the GUI holds: the cursor that
// hides itself in full screen while a run is recorded, the tutorial window's
// picture, the switch to the level-complete window and whether the replay
// shown is the tutorial's. The playing screen's records they read live here.
// Thread: main.
#pragma once

#include "gamedata/Records.h"
#include "gui/Window.h"

#include <cstdint>

class CScreen;
class CTextButton;
class Texture;

// The record whose replay the playing screen shows (null: none), and the
// tutorial's own demonstration record.
extern const RecordKey* g_pReplayRecord;
extern RecordKey g_TutorialRecord;
// Set when the last run completed every level of the top folder.
extern bool g_bShowCongratulations;
// The level-complete window, installed by the playing state.
extern CScreen* g_pLevelCompleteScreen;
// How visible the cursor is while it hides itself (0..1).
extern float g_fGameCursorVisibility;

// Every frame of the playing state: unless the simulation is paused, the
// cursor shows, except in full screen while a run is recorded, where the
// option "Fullscreen cursor" decides: 2 hides it, 1 shows it, 0 hides it by
// itself (it shows while a menu is up, and goes when the pointer is idle or far
// from the bottom-left corner). The cursor is changed only when it differs.
void UpdateGameCursor();
// The cursor visible again for its idle time (a level starts).
void ResetGameCursorIdle();

// The tutorial window as the playing screen lays it out.
struct GamePanel {
    GuiRect rcTitle = {};                // the title's frame
    GuiRect rcBody = {};                 // the text's frame
    const char* szTitle = nullptr;
    const char* szText = nullptr;
    Texture* pPicture = nullptr;         // may be null or without an image
    int32_t nPictureX = 315;             // px right of the body's left edge
    const CTextButton* pButtons[2] = {};  // either may be null
};
// Both frames, the title centred 20 px below the top in g_FontBig, the text at
// (x + 40, y + 20) of the body in g_FontSmall, the picture nPictureX px right
// of the body's left edge and 10 px above the text, then the buttons. The texts are
// drawn as they stand.
void DrawGamePanel(const GamePanel& panel);

// Clears the congratulations and switches to the level-complete window; 1.
int ShowLevelComplete();
// Whether the replay shown is the tutorial's demonstration.
bool IsTutorialReplay();
