// Message boxes through SDL's simple message box (no game window needed).
#include "platform/window/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Shows a system dialog when there is a display to show it on, and otherwise prints caption and
// text to standard error. Null strings are shown as empty ones.
void Os_MessageBox(const char* szText, const char* szCaption, uint32_t dwFlags)
{
    const char* szMode = std::getenv("ZENTHAR_REPORT_MODE");
    const bool bTestMode = szMode && std::strcmp(szMode, "file") == 0;
    const char* szDriver = std::getenv("SDL_VIDEODRIVER");
    // Headless means a video driver that shows nothing was named, or neither display variable is
    // set.
    const bool bHeadless = (szDriver && (std::strcmp(szDriver, "offscreen") == 0 || std::strcmp(szDriver, "dummy") == 0)) ||
                           (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"));
    if (!bTestMode && !bHeadless) {
        uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
        if (dwFlags & 0x10)
            flags = SDL_MESSAGEBOX_ERROR;
        else if ((dwFlags & 0x30) == 0x30)
            flags = SDL_MESSAGEBOX_WARNING;
        // Zero means the dialog was shown and closed; on failure the text still reaches standard
        // error below.
        if (SDL_ShowSimpleMessageBox(flags, szCaption ? szCaption : "", szText ? szText : "", nullptr) == 0)
            return;
    }
    std::fprintf(stderr, "%s: %s\n", szCaption ? szCaption : "", szText ? szText : "");
}
