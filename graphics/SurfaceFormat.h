// The surface-format table: bits per pixel and channel layout of every surface
// format the program knows, with packing and unpacking of ARGB colours and the
// choice of the supported texture format nearest to a wanted one.
#pragma once

#include <cstdint>

#include "platform/d3d8/D3DTypes.h"

struct FormatInfo
{
    uint32_t dwFormat;     // D3DFORMAT value
    uint32_t dwBpp;        // bits per pixel
    uint32_t dwAlphaBits;
    uint32_t dwRedBits;
    uint32_t dwGreenBits;
    uint32_t dwBlueBits;
    uint32_t dwAlphaShift; // position of each channel's lowest bit
    uint32_t dwRedShift;
    uint32_t dwGreenShift;
    uint32_t dwBlueShift;
    char szName[32];
};

constexpr uint32_t kFormatTableSize = 40;
extern const FormatInfo g_FormatTable[kFormatTableSize];

// The row of that format, or row 0 (UNKNOWN) for an id not in the table.
const FormatInfo* GetFormatInfo(uint32_t dwFormat);

// The row's name, or "unknown" for an id not in the table.
const char* GetFormatName(uint32_t dwFormat);

// Packs an ARGB colour into a pixel of the row's format: each channel keeps its
// top bits. A row without alpha bits leaves the colour's alpha byte in bits 24-31.
uint32_t PackColor(uint32_t dwColor, const FormatInfo* pInfo);

// Expands a pixel to ARGB: each channel's top bit lands on bit 7 of its byte, the
// low bits stay 0; a row without alpha bits gives alpha 0xFF.
uint32_t UnpackColor(uint32_t dwPixel, const FormatInfo* pInfo);

// The supported texture formats (at most 64), filled by the device probe.
constexpr uint32_t kMaxTextureFormats = 64;
uint32_t GetSupportedTextureFormatCount();
uint32_t GetSupportedTextureFormat(uint32_t nIndex);
// Empties the list.
void ClearSupportedTextureFormats();
// Appends a format (ignored once the list is full).
void AddSupportedTextureFormat(uint32_t dwFormat);

// The supported format nearest to dwFormat: distance 2 x |alpha bits difference| +
// the red, green and blue bit differences; the earlier format wins a tie; the
// first entry (0 when the list is empty) when nothing is supported. A palettised
// format is matched as A8R8G8B8, since its palette holds 32-bit ARGB colours.
uint32_t FindClosestTextureFormat(uint32_t dwFormat);

// The same search for a texture filled from an image, with the wanted bit counts
// halved first when dwAvailableTextureMem is below 3,000,000 bytes.
uint32_t FindClosestTextureFormatForMemory(uint32_t dwFormat, uint32_t dwAvailableTextureMem);

// Empties the supported list and fills it with every format of the table for
// which the device (g_pd3dDevice) creates a 32 x 32 managed texture of one level.
// Run by the device framework when it creates the device.
void EnumTextureFormats();

// The supported format for a texture filled from an image: the nearest one, with
// the wanted bit counts halved when the device reported less than 3,000,000 bytes
// of texture memory (g_dwAvailableTextureMem).
uint32_t PickTextureFormat(uint32_t dwFormat);
