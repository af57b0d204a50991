// The mouse cursor: the system arrow in a window, the device's hardware cursor built
// from the same arrow in full screen, confinement to the screen area in full
// screen, and the notice when the cursor leaves the window. Thread: main.
#pragma once

#include "platform/d3d8/D3D.h"
#include "platform/window/PlatformWindow.h"

#include <cstdint>

extern bool g_bCursorVisible;

// A monochrome or colour cursor picture as Windows keeps it: a 1-bit AND mask and
// either a 1-bit XOR mask below it in the same bitmap (monochrome: mask height is
// twice the cursor's) or a separate colour bitmap of 32-bit pixels.
struct CursorImage {
    uint32_t dwWidth;
    uint32_t dwMaskHeight;          // rows of the mask bitmap
    const uint8_t* pMaskBits;       // rows of (width + 7) / 8 bytes, top row first, most significant bit left
    const uint32_t* pColorPixels;   // null for a monochrome cursor; else width x (mask height) pixels
    uint32_t dwHotSpotX;
    uint32_t dwHotSpotY;
};

void SetCursorVisible(bool bVisible);
void UpdateCursor();
// Copies the cursor into the device's hardware cursor; 0 when pCursor is null.
HRESULT BuildHardwareCursor(CD3DDevice* pDevice, const CursorImage* pCursor);
// Converts the masks into A8R8G8B8 pixels (width x cursor height): the colour with
// alpha 0xFF where the AND mask is 0, else 0. Returns the cursor's height.
uint32_t ConvertCursorMasks(const CursorImage& cursor, uint32_t* pPixels);
void ClipCursorToClient();
// Starts the leave tracking for the window; non-zero when it was started.
int TrackMouseLeave(HWND hWnd);
// The arrow cursor of the program.
const CursorImage& GetArrowCursor();
