// The calls the frame driver makes into layers below it, gathered in one table so
// that tests can run the state machine with fake states, an injected clock and no
// device. Start-up fills in the real device and sound entries.
#pragma once

#include <cstdint>

struct AppServices {
    float (*pfnGetGameTime)();        // game time in s; advances only through pfnTimerUpdate
    void (*pfnTimerUpdate)();         // steps the frame timer
    void (*pfnSetSoundVolume)(float volume);
    void (*pfnSetMusicVolume)(float volume);
    void (*pfnApplyVolumes)();
    void (*pfnClearScreen)(uint32_t argb);      // colour, depth 1.0 and stencil 0
    void (*pfnDrawScreenRect)(uint32_t argb);   // full-screen viewport, filled rectangle
    void (*pfnRequestQuit)();                   // the framework closes the window
    void (*pfnCloseTextMenus)();
    void (*pfnUpdateInput)();
};

extern AppServices g_AppServices;

// The table with its start-up entries (no device yet: drawing does nothing).
AppServices AppServices_Defaults();
