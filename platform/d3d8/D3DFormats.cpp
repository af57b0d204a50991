// Pixel formats the layer stores, their conversion to and from A8R8G8B8 rows, and
// the size of a vertex of a flexible vertex format.
#include "platform/d3d8/D3DLocal.h"

#include <cstring>

namespace
{
// Widens an n-bit channel value to 8 bits by bit replication (0 -> 0, max -> 255).
uint32_t Widen(uint32_t dwValue, uint32_t nBits)
{
    // The value must already fit in nBits, as nothing is masked here. A 5-bit 16 becomes 128 | 4 =
    // 132, and 31 becomes 248 | 7 = 255. Widths without a case, such as 8, pass through unchanged.
    switch (nBits)
    {
    case 1: return dwValue ? 255u : 0u;
    case 2: return dwValue * 0x55u;
    case 3: return (dwValue << 5) | (dwValue << 2) | (dwValue >> 1);
    case 4: return dwValue * 0x11u;
    case 5: return (dwValue << 3) | (dwValue >> 2);
    case 6: return (dwValue << 2) | (dwValue >> 4);
    default: return dwValue;
    }
}

// Shifts count from the lowest bit of the pixel once its bytes are joined low byte first. An nA of
// 0 means the format has no alpha, and nShiftA is then not used.
struct SLayout
{
    uint32_t nBytes;
    uint32_t nA, nR, nG, nB;             // bit counts
    uint32_t nShiftA, nShiftR, nShiftG, nShiftB;
};

// On false the layout is left unset, so callers must test the result before reading it. This table
// also decides what IsColorFormat accepts.
bool GetLayout(D3DFORMAT format, SLayout& layout)
{
    switch (format)
    {
    case D3DFMT_R8G8B8: layout = {3, 0, 8, 8, 8, 0, 16, 8, 0}; return true;
    case D3DFMT_A8R8G8B8: layout = {4, 8, 8, 8, 8, 24, 16, 8, 0}; return true;
    case D3DFMT_X8R8G8B8: layout = {4, 0, 8, 8, 8, 0, 16, 8, 0}; return true;
    case D3DFMT_R5G6B5: layout = {2, 0, 5, 6, 5, 0, 11, 5, 0}; return true;
    case D3DFMT_X1R5G5B5: layout = {2, 0, 5, 5, 5, 0, 10, 5, 0}; return true;
    case D3DFMT_A1R5G5B5: layout = {2, 1, 5, 5, 5, 15, 10, 5, 0}; return true;
    case D3DFMT_A4R4G4B4: layout = {2, 4, 4, 4, 4, 12, 8, 4, 0}; return true;
    case D3DFMT_X4R4G4B4: layout = {2, 0, 4, 4, 4, 0, 8, 4, 0}; return true;
    default: return false;
    }
}

// Joining single bytes, low byte first, handles 3-byte pixels and needs no alignment. The bytes 00
// F8 give 0xF800, which is full red in R5G6B5.
uint32_t ReadPixel(const uint8_t* p, uint32_t nBytes)
{
    uint32_t dwValue = 0;
    for (uint32_t i = 0; i < nBytes; ++i)
        dwValue |= static_cast<uint32_t>(p[i]) << (8 * i);
    return dwValue;
}

void WritePixel(uint8_t* p, uint32_t nBytes, uint32_t dwValue)
{
    for (uint32_t i = 0; i < nBytes; ++i)
        p[i] = static_cast<uint8_t>(dwValue >> (8 * i));
}
} // namespace

uint32_t FormatBytes(D3DFORMAT format)
{
    SLayout layout;
    if (GetLayout(format, layout))
        return layout.nBytes;
    switch (format)
    {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1: return 2;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32: return 4;
    default: return 0;
    }
}

bool IsColorFormat(D3DFORMAT format)
{
    SLayout layout;
    return GetLayout(format, layout);
}

void ConvertRowToArgb(D3DFORMAT format, const uint8_t* pSource, uint32_t* pDest, uint32_t nPixels)
{
    if (format == D3DFMT_A8R8G8B8)
    {
        std::memcpy(pDest, pSource, nPixels * 4u);
        return;
    }
    // The top byte of this format carries no meaning, so it is overwritten with 255 to make each
    // pixel opaque.
    if (format == D3DFMT_X8R8G8B8)
    {
        std::memcpy(pDest, pSource, nPixels * 4u);
        for (uint32_t i = 0; i < nPixels; ++i)
            pDest[i] |= 0xFF000000u;
        return;
    }
    SLayout layout;
    if (!GetLayout(format, layout))
    {
        // An unknown format still yields a defined row: transparent black.
        std::memset(pDest, 0, nPixels * 4u);
        return;
    }
    for (uint32_t i = 0; i < nPixels; ++i)
    {
        const uint32_t dwPixel = ReadPixel(pSource + i * layout.nBytes, layout.nBytes);
        auto channel = [dwPixel](uint32_t nBits, uint32_t nShift) {
            return Widen((dwPixel >> nShift) & ((1u << nBits) - 1u), nBits);
        };
        // Without this choice, a width of 0 would mask everything away and give alpha 0, making
        // the pixel transparent.
        const uint32_t a = layout.nA ? channel(layout.nA, layout.nShiftA) : 255u;
        pDest[i] = (a << 24) | (channel(layout.nR, layout.nShiftR) << 16) | (channel(layout.nG, layout.nShiftG) << 8) |
                   channel(layout.nB, layout.nShiftB);
    }
}

void ConvertRowFromArgb(D3DFORMAT format, const uint32_t* pSource, uint8_t* pDest, uint32_t nPixels)
{
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)
    {
        std::memcpy(pDest, pSource, nPixels * 4u);
        return;
    }
    SLayout layout;
    // The destination pixel size is unknown here, so the row is left untouched.
    if (!GetLayout(format, layout))
        return;
    for (uint32_t i = 0; i < nPixels; ++i)
    {
        const uint32_t dwArgb = pSource[i];
        auto channel = [dwArgb](uint32_t nBits, uint32_t nShift, uint32_t nArgbShift) {
            // Keeps the top nBits of the 8-bit channel without rounding. 132 >> 3 = 16 undoes the
            // widening of a 5-bit 16, so stored pixels survive a round trip. One-bit alpha becomes
            // 1 from 128 upwards.
            return ((dwArgb >> nArgbShift) & 0xFFu) >> (8 - nBits) << nShift;
        };
        uint32_t dwPixel = channel(layout.nR, layout.nShiftR, 16) | channel(layout.nG, layout.nShiftG, 8) |
                           channel(layout.nB, layout.nShiftB, 0);
        if (layout.nA)
            dwPixel |= channel(layout.nA, layout.nShiftA, 24);
        WritePixel(pDest + i * layout.nBytes, layout.nBytes, dwPixel);
    }
}

uint32_t D3DFvfVertexSize(uint32_t dwFvf)
{
    uint32_t nSize = 0;
    // The position bits form one code rather than separate flags, so they are compared whole. Each
    // blend value adds 4 bytes to the 12 of XYZ. A missing or unlisted position gives size 0.
    switch (dwFvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ: nSize = 12; break;
    case D3DFVF_XYZRHW: nSize = 16; break;
    case D3DFVF_XYZB1: nSize = 16; break;
    case D3DFVF_XYZB2: nSize = 20; break;
    case D3DFVF_XYZB3: nSize = 24; break;
    case D3DFVF_XYZB4: nSize = 28; break;
    case D3DFVF_XYZB5: nSize = 32; break;
    default: return 0;
    }
    if (dwFvf & D3DFVF_NORMAL)
        nSize += 12;
    if (dwFvf & D3DFVF_PSIZE)
        nSize += 4;
    if (dwFvf & D3DFVF_DIFFUSE)
        nSize += 4;
    if (dwFvf & D3DFVF_SPECULAR)
        nSize += 4;
    // The count field can hold more than the 8 sets Direct3D 8 allows, and such a format also
    // gives 0.
    const uint32_t nTexSets = (dwFvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (nTexSets > 8)
        return 0;
    // Each set counts as two floats. XYZ with a normal and one set is 12 + 12 + 8 = 32 bytes.
    return nSize + nTexSets * 8;
}
