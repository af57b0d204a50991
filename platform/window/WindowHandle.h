// The handle by which the layers above name the program's one window. The window
// layer creates the window and fills the handle; the device layer draws into it.
// Nothing above platform/ looks inside: to them it is an opaque pointer (HWND).
#pragma once

#include <cstdint>

struct WindowHandle
{
    // The SDL_Window* of this window, as an opaque pointer so that no SDL header
    // leaks upwards. Owned by the window layer; the device never destroys it.
    // The window must have been created with the flags and GL attributes that
    // platform/d3d8/D3DWindowSetup.h gives, or device creation fails.
    void* pNativeWindow = nullptr;
    // The window layer's own data (message queue, timers); the device ignores it.
    void* pOwnerData = nullptr;
};

// Window handle as the framework code passes it around (g_hWnd, present parameters).
using HWND = WindowHandle*;
