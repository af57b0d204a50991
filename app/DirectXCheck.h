// The graphics check of start-up in place of loading DirectX: SDL video with an
// OpenGL 2.1 compatibility context stands for the three libraries, and the
// version the device layer then offers stands for the installed DirectX version.
#pragma once

#include "platform/d3d8/HResult.h"

#include <cstddef>
#include <cstdint>

// 1 when video and a GL context can be had, else 0 (nothing is left started).
int LoadDirectXLibraries();
void FreeDirectXLibraries();

// The packed version (major << 16 | minor << 8 | letter 1-26) and its text; 0 or
// E_FAIL. On failure the outputs keep what the caller preset.
HRESULT DetectDirectXVersion(uint32_t* pVersion, char* szText, size_t textSize);

// Packs a version and writes its text ("%d.%d", or "%d.%d%c" with a letter). The
// letter is taken in lower case; a character outside a to z counts as none.
uint32_t MakeDirectXVersion(uint32_t major, uint32_t minor, char letter, char* szText, size_t textSize);

// 1, 0 or -1 comparing two 64-bit versions (high 32 bits first, then low, unsigned).
int CompareVersion64(uint64_t a, uint64_t b);

// Test seam: the GL version the check sees (major 0: no context can be made);
// a negative major restores the real check.
void DirectXCheck_SetGlVersionForTests(int major, int minor);

// The OpenGL version the last load found (0.0 when none).
void GetDetectedGlVersion(int* pMajor, int* pMinor);
