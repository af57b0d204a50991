// Display modes as SDL reports them, in the shape the device enumeration reads.
#include "platform/window/PlatformWindow.h"

#include <SDL.h>

namespace {

bool ToDisplayMode(const SDL_DisplayMode& sdlMode, DisplayMode* pMode)
{
    if (!pMode || sdlMode.w <= 0 || sdlMode.h <= 0)
        return false;
    const int bits = SDL_BITSPERPIXEL(sdlMode.format);
    pMode->dwWidth = static_cast<uint32_t>(sdlMode.w);
    pMode->dwHeight = static_cast<uint32_t>(sdlMode.h);
    pMode->dwRefreshRate = sdlMode.refresh_rate > 0 ? static_cast<uint32_t>(sdlMode.refresh_rate) : 0;
    // The device offers 16- and 32-bit back buffers; a 24-bit desktop is treated as 32.
    pMode->dwBitsPerPixel = (bits > 0 && bits <= 16) ? 16 : 32;
    return true;
}

}  // namespace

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

int Window_GetDisplayModeCount(int display)
{
    if (!Window_InitVideo())
        return 0;
    const int count = SDL_GetNumDisplayModes(display);
    return count > 0 ? count : 0;
}

bool Window_GetDisplayMode(int display, int index, DisplayMode* pMode)
{
    SDL_DisplayMode sdlMode{};
    if (!Window_InitVideo() || SDL_GetDisplayMode(display, index, &sdlMode) != 0)
        return false;
    return ToDisplayMode(sdlMode, pMode);
}

bool Window_GetDesktopDisplayMode(int display, DisplayMode* pMode)
{
    SDL_DisplayMode sdlMode{};
    if (!Window_InitVideo() || SDL_GetDesktopDisplayMode(display, &sdlMode) != 0)
        return false;
    return ToDisplayMode(sdlMode, pMode);
}
