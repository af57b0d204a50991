// What a window needs so that a device can be created for it, and a hidden test
// window for tests and benchmarks without the window layer. Windows made by
// platform/window already qualify. Only platform/ code and tests call this.
#pragma once

#include <cstdint>

#include "platform/d3d8/D3DTypes.h"
#include "platform/window/WindowHandle.h"

// Starts SDL's video system (counted: each call needs a D3DWindow_QuitVideo) and
// sets the GL attributes the device needs: OpenGL 2.1 compatibility profile,
// double buffer, 24-bit depth, 8-bit stencil, 8 bits per colour channel. Call it
// before SDL_CreateWindow. Returns false when video cannot start.
bool D3DWindow_InitVideo();
void D3DWindow_QuitVideo();

// A hidden window of that client size for tests and benchmarks that have no window
// layer (works under SDL_VIDEODRIVER=offscreen); null on failure. Initialises video
// itself; D3DWindow_DestroyTestWindow destroys the window and quits video again.
HWND D3DWindow_CreateTestWindow(uint32_t nWidth, uint32_t nHeight);
void D3DWindow_DestroyTestWindow(HWND hWnd);

// The parameters tests and benchmarks create their devices with: a windowed
// X8R8G8B8 back buffer of that size, one back buffer, discard, D24S8 depth.
D3DPRESENT_PARAMETERS D3DWindow_TestParams(uint32_t nWidth, uint32_t nHeight);
