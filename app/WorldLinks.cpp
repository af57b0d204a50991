// The world's input, options and game hooks over the input manager, the
// controllers, the options block and the cursor.
#include "app/WorldLinks.h"

#include "gamedata/Options.h"
#include "graphics/Cursor.h"
#include "input/Controllers.h"
#include "input/Input.h"

namespace {

// The hook methods forward to globals of the input manager, the controllers, the options block and
// the cursor and keep no state of their own, so a call gives the value of that moment.
// Main_InstallWorldLinks hands the world the addresses of these three objects, which have static
// storage and stay valid until the program ends.
CAppWorldInput g_AppWorldInput;
CAppWorldOptions g_AppWorldOptions;
CAppWorldGame g_AppWorldGame;

}  // namespace

int CAppWorldInput::IsKeyDown(int scanCode)
{
    return g_Input.IsKeyDown(scanCode);
}

int CAppWorldInput::WasKeyPressed(int scanCode)
{
    return g_Input.WasKeyPressed(scanCode);
}

float CAppWorldInput::GetMouseDX()
{
    return g_Input.fMouseDX;
}

float CAppWorldInput::GetMouseDY()
{
    return g_Input.fMouseDY;
}

void CAppWorldInput::Update()
{
    g_Input.Update();
}

int CAppWorldInput::GetActiveController()
{
    return g_nActiveController;
}

float CAppWorldInput::GetControllerX()
{
    return g_fControllerX;
}

float CAppWorldInput::GetControllerY()
{
    return g_fControllerY;
}

int CAppWorldInput::WasControllerButtonPressed(int button)
{
    // A shift by a negative or too large count is undefined, so a button outside the 32 bits reads
    // as not pressed.
    if (button < 0 || button > 31)
        return 0;
    return (g_dwControllerPressed >> button) & 1u ? 1 : 0;
}

void CAppWorldInput::PlayController()
{
    ::PlayController();
}

float CAppWorldOptions::GetSensitivity()
{
    return g_Options.fSensitivity;
}

int CAppWorldOptions::GetInvertY()
{
    return g_Options.bInvertY ? 1 : 0;
}

void CAppWorldGame::SetCursorVisible(int bVisible)
{
    ::SetCursorVisible(bVisible != 0);
}

void Main_InstallWorldLinks()
{
    World_SetInput(&g_AppWorldInput);
    World_SetOptions(&g_AppWorldOptions);
    World_SetGame(&g_AppWorldGame);
}
