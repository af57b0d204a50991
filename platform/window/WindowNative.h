// For the platform layer only (the device's GL backend): the SDL window behind a handle.
#pragma once

#include "platform/window/PlatformWindow.h"

struct SDL_Window;

// The SDL window of hWnd, or null.
SDL_Window* Window_GetSdlWindow(HWND hWnd);

// Records why video or GL could not be had (see Window_GetVideoProblem);
// szSdlError, when given, is appended as what SDL said.
void Window_SetVideoProblem(const char* szWhat, const char* szSdlError);
