// The program's side of the world's hooks: the keyboard, the mouse and the
// active tilt controller as the run's input, the options the run reads, and
// the cursor with the chart and replay steps after a finished run. Installed
// once at start-up; the physics reads them on the main thread.
#pragma once

#include "gamedata/WorldLink.h"
#include "world/WorldHooks.h"

// The input manager and the controller globals, as the run sees them.
class CAppWorldInput final : public IWorldInput {
public:
    int IsKeyDown(int scanCode) override;
    int WasKeyPressed(int scanCode) override;
    float GetMouseDX() override;
    float GetMouseDY() override;
    void Update() override;
    int GetActiveController() override;
    float GetControllerX() override;
    float GetControllerY() override;
    // Button b went down this frame (bit 1 << b of the pressed bits).
    int WasControllerButtonPressed(int button) override;
    void PlayController() override;
};

class CAppWorldOptions final : public IWorldOptions {
public:
    float GetSensitivity() override;
    int GetInvertY() override;
};

// The chart steps of the game data plus the cursor.
class CAppWorldGame final : public CGameDataWorldGame {
public:
    void SetCursorVisible(int bVisible) override;
};

// Puts the three into the world's hooks.
void Main_InstallWorldLinks();
