// The connected displays as SDL reports them.
#include "platform/window/PlatformWindow.h"

#include <SDL.h>

// Asks SDL for the number and names of the displays, starting video first; failure gives 0 or
// "Unknown", never null.
int Window_GetDisplayCount()
{
    if (!Window_InitVideo())
        return 0;
    const int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 0;
}

const char* Window_GetDisplayName(int display)
{
    const char* szName = Window_InitVideo() ? SDL_GetDisplayName(display) : nullptr;
    return szName ? szName : "Unknown";
}
