// The surface-format table and its pack, unpack and nearest-format operations.
#include "graphics/SurfaceFormat.h"

#include <cstdlib>

// Describes pixel formats by channel widths and positions, and uses that to convert colours and to
// choose a replacement format the device supports. Each row gives the format, its pixel size, the
// bits of alpha, red, green and blue, their shifts in the same order, and a name. Rows without
// channel widths carry zeros there, so packing and unpacking handle no colour channel for them.
// Row 0 must stay the unknown format, because GetFormatInfo falls back to it. The list of
// supported formats starts empty and is filled through AddSupportedTextureFormat before a search
// can find anything.
const FormatInfo g_FormatTable[kFormatTableSize] = {
    {D3DFMT_UNKNOWN, 0, 0, 0, 0, 0, 0, 0, 0, 0, "UNKNOWN"},
    {D3DFMT_R8G8B8, 24, 0, 8, 8, 8, 0, 16, 8, 0, "R8G8B8"},
    {D3DFMT_A8R8G8B8, 32, 8, 8, 8, 8, 24, 16, 8, 0, "A8R8G8B8"},
    {D3DFMT_X8R8G8B8, 32, 0, 8, 8, 8, 0, 16, 8, 0, "X8R8G8B8"},
    {D3DFMT_R5G6B5, 16, 0, 5, 6, 5, 0, 11, 5, 0, "R5G6B5"},
    {D3DFMT_X1R5G5B5, 16, 0, 5, 5, 5, 0, 10, 5, 0, "X1R5G5B5"},
    {D3DFMT_A1R5G5B5, 16, 1, 5, 5, 5, 15, 10, 5, 0, "A1R5G5B5"},
    {D3DFMT_A4R4G4B4, 16, 4, 4, 4, 4, 12, 8, 4, 0, "A4R4G4B4"},
    {D3DFMT_R3G3B2, 8, 0, 3, 3, 2, 0, 5, 2, 0, "R3G3B2"},
    {D3DFMT_A8, 8, 8, 0, 0, 0, 0, 0, 0, 0, "A8"},
    {D3DFMT_A8R3G3B2, 16, 8, 3, 3, 2, 8, 5, 2, 0, "A8R3G3B2"},
    {D3DFMT_X4R4G4B4, 16, 0, 4, 4, 4, 0, 8, 4, 0, "X4R4G4B4"},
    {D3DFMT_A8P8, 16, 0, 0, 0, 0, 0, 0, 0, 0, "A8P8"},
    {D3DFMT_P8, 8, 0, 0, 0, 0, 0, 0, 0, 0, "P8"},
    {D3DFMT_L8, 8, 0, 0, 0, 0, 0, 0, 0, 0, "L8"},
    {D3DFMT_A8L8, 16, 0, 0, 0, 0, 0, 0, 0, 0, "A8L8"},
    {D3DFMT_A4L4, 8, 0, 0, 0, 0, 0, 0, 0, 0, "A4L4"},
    {D3DFMT_V8U8, 16, 0, 0, 0, 0, 0, 0, 0, 0, "V8U8"},
    {D3DFMT_L6V5U5, 16, 0, 0, 0, 0, 0, 0, 0, 0, "L6V5U5"},
    {D3DFMT_X8L8V8U8, 32, 0, 0, 0, 0, 0, 0, 0, 0, "X8L8V8U8"},
    {D3DFMT_Q8W8V8U8, 32, 0, 0, 0, 0, 0, 0, 0, 0, "Q8W8V8U8"},
    {D3DFMT_V16U16, 32, 0, 0, 0, 0, 0, 0, 0, 0, "V16U16"},
    {D3DFMT_W11V11U10, 32, 0, 0, 0, 0, 0, 0, 0, 0, "W11V11U10"},
    {D3DFMT_UYVY, 0, 0, 0, 0, 0, 0, 0, 0, 0, "UYVY"},
    {D3DFMT_YUY2, 0, 0, 0, 0, 0, 0, 0, 0, 0, "YUY2"},
    {D3DFMT_DXT1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DXT1"},
    {D3DFMT_DXT2, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DXT2"},
    {D3DFMT_DXT3, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DXT3"},
    {D3DFMT_DXT4, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DXT4"},
    {D3DFMT_DXT5, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DXT5"},
    {D3DFMT_D16_LOCKABLE, 16, 0, 0, 0, 0, 0, 0, 0, 0, "D16_LOCKABLE"},
    {D3DFMT_D32, 32, 0, 0, 0, 0, 0, 0, 0, 0, "D32"},
    {D3DFMT_D15S1, 16, 0, 0, 0, 0, 0, 0, 0, 0, "D15S1"},
    {D3DFMT_D24S8, 32, 0, 0, 0, 0, 0, 0, 0, 0, "D24S8"},
    {D3DFMT_D16, 16, 0, 0, 0, 0, 0, 0, 0, 0, "D16"},
    {D3DFMT_D24X8, 32, 0, 0, 0, 0, 0, 0, 0, 0, "D24X8"},
    {D3DFMT_D24X4S4, 32, 0, 0, 0, 0, 0, 0, 0, 0, "D24X4S4"},
    {D3DFMT_VERTEXDATA, 0, 0, 0, 0, 0, 0, 0, 0, 0, "VERTEXDATA"},
    {D3DFMT_INDEX16, 0, 0, 0, 0, 0, 0, 0, 0, 0, "INDEX16"},
    {D3DFMT_INDEX32, 0, 0, 0, 0, 0, 0, 0, 0, 0, "INDEX32"},
};

namespace {

uint32_t g_aSupportedFormats[kMaxTextureFormats];
uint32_t g_nSupportedFormats = 0;

// Returns null for an unlisted format, which lets GetFormatName tell it from the listed UNKNOWN
// row.
const FormatInfo* FindRow(uint32_t dwFormat)
{
    for (const FormatInfo& row : g_FormatTable)
        if (row.dwFormat == dwFormat)
            return &row;
    return nullptr;
}

// One channel of a colour byte into the pixel. A channel of 0 bits contributes
// nothing, except alpha, whose byte stays in place (a shift of 32 acting as 0).
uint32_t PackChannel(uint32_t dwByte, uint32_t dwBits, uint32_t dwShift)
{
    if (dwBits == 0)
        return 0;
    // Keeps the top bits without rounding, and needs widths of at most 8. Red 0xFF in 5 bits at
    // shift 11 gives 0xFF >> 3 = 31, then 0xF800. With 1 alpha bit, 0x80 becomes 1 and 0x7F
    // becomes 0.
    return (dwByte >> (8 - dwBits)) << dwShift;
}

uint32_t UnpackChannel(uint32_t dwPixel, uint32_t dwBits, uint32_t dwShift)
{
    if (dwBits == 0)
        return 0;
    // Shifting a 32-bit value by 32 is undefined in C++, hence the separate full mask.
    const uint32_t mask = (dwBits >= 32) ? 0xFFFFFFFFu : ((1u << dwBits) - 1);
    // The low bits are filled with zeros, so full intensity does not come back as 255: 31 in 5
    // bits gives 31 << 3 = 248.
    return ((dwPixel >> dwShift) & mask) << (8 - dwBits);
}

// The values are unsigned, so the smaller is subtracted from the larger to avoid wrapping.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// Picks the supported format with the smallest sum of channel differences. A divisor of 2 halves
// the wanted widths in whole numbers, so 5-6-5 becomes 2-3-2 and A8R8G8B8 matches A4R4G4B4
// exactly.
uint32_t FindClosest(const FormatInfo* pWanted, uint32_t nDivisor)
{
    const uint32_t wantA = pWanted->dwAlphaBits / nDivisor;
    const uint32_t wantR = pWanted->dwRedBits / nDivisor;
    const uint32_t wantG = pWanted->dwGreenBits / nDivisor;
    const uint32_t wantB = pWanted->dwBlueBits / nDivisor;
    uint32_t best = g_aSupportedFormats[0];
    uint32_t bestDistance = 0xFFFFFFFFu;
    // With no supported format the result is 0, the value of D3DFMT_UNKNOWN.
    if (g_nSupportedFormats == 0)
        return 0;
    for (uint32_t i = 0; i < g_nSupportedFormats; ++i) {
        const FormatInfo* pRow = GetFormatInfo(g_aSupportedFormats[i]);
        // Alpha counts double. For a wanted A8R8G8B8, X8R8G8B8 scores 2 * 8 = 16 and A4R4G4B4
        // scores 2 * 4 + 12 = 20, so the first is chosen when both are supported.
        const uint32_t distance = 2 * Distance(pRow->dwAlphaBits, wantA) + Distance(pRow->dwRedBits, wantR) +
                                  Distance(pRow->dwGreenBits, wantG) + Distance(pRow->dwBlueBits, wantB);
        // The strict comparison keeps the earlier entry on a tie, so the order in which formats
        // were added decides between equals.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = g_aSupportedFormats[i];
        }
    }
    return best;
}

// A palette holds 32-bit ARGB colours, so a palettised source is matched as one.
// Its own row has no channel bits, and the plain distance would pick the format
// with the fewest bits (A8 or R3G3B2), which draws black.
const FormatInfo* WantedRow(uint32_t dwFormat)
{
    if (dwFormat == D3DFMT_P8 || dwFormat == D3DFMT_A8P8)
        return GetFormatInfo(D3DFMT_A8R8G8B8);
    return GetFormatInfo(dwFormat);
}

} // namespace

// The result is never null, so callers may use it directly; an unlisted format reads as having no
// channels.
const FormatInfo* GetFormatInfo(uint32_t dwFormat)
{
    const FormatInfo* pRow = FindRow(dwFormat);
    return pRow ? pRow : &g_FormatTable[0];
}

const char* GetFormatName(uint32_t dwFormat)
{
    const FormatInfo* pRow = FindRow(dwFormat);
    return pRow ? pRow->szName : "unknown";
}

uint32_t PackColor(uint32_t dwColor, const FormatInfo* pInfo)
{
    const uint32_t a = (dwColor >> 24) & 0xFF;
    const uint32_t r = (dwColor >> 16) & 0xFF;
    const uint32_t g = (dwColor >> 8) & 0xFF;
    const uint32_t b = dwColor & 0xFF;
    // Without alpha bits the alpha byte stays in bits 24 to 31, which lie above a 16-bit pixel.
    // For R5G6B5, 0xFF804020 packs to 0xFF008204, whose low 16 bits are the pixel.
    const uint32_t alpha = pInfo->dwAlphaBits ? PackChannel(a, pInfo->dwAlphaBits, pInfo->dwAlphaShift) : (a << 24);
    return alpha + PackChannel(r, pInfo->dwRedBits, pInfo->dwRedShift) +
           PackChannel(g, pInfo->dwGreenBits, pInfo->dwGreenShift) + PackChannel(b, pInfo->dwBlueBits, pInfo->dwBlueShift);
}

uint32_t UnpackColor(uint32_t dwPixel, const FormatInfo* pInfo)
{
    // A format without alpha reads as opaque. White in R5G6B5, 0xFFFF, unpacks to 0xFFF8FCF8.
    const uint32_t a = pInfo->dwAlphaBits ? UnpackChannel(dwPixel, pInfo->dwAlphaBits, pInfo->dwAlphaShift) : 0xFF;
    const uint32_t r = UnpackChannel(dwPixel, pInfo->dwRedBits, pInfo->dwRedShift);
    const uint32_t g = UnpackChannel(dwPixel, pInfo->dwGreenBits, pInfo->dwGreenShift);
    const uint32_t b = UnpackChannel(dwPixel, pInfo->dwBlueBits, pInfo->dwBlueShift);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

uint32_t GetSupportedTextureFormatCount() { return g_nSupportedFormats; }

uint32_t GetSupportedTextureFormat(uint32_t nIndex)
{
    // An index past the end gives 0, the same value as the unknown format.
    return nIndex < g_nSupportedFormats ? g_aSupportedFormats[nIndex] : 0;
}

void ClearSupportedTextureFormats()
{
    g_nSupportedFormats = 0;
    for (uint32_t& format : g_aSupportedFormats)
        format = 0;
}

void AddSupportedTextureFormat(uint32_t dwFormat)
{
    // Formats beyond the table's capacity are dropped without notice. Duplicates are stored, but
    // cannot change a search, since ties go to the earlier entry.
    if (g_nSupportedFormats < kMaxTextureFormats)
        g_aSupportedFormats[g_nSupportedFormats++] = dwFormat;
}

uint32_t FindClosestTextureFormat(uint32_t dwFormat) { return FindClosest(WantedRow(dwFormat), 1); }

uint32_t FindClosestTextureFormatForMemory(uint32_t dwFormat, uint32_t dwAvailableTextureMem)
{
    // Below 3000000 the search aims at half the channel widths, favouring smaller pixels; 3000000
    // itself already gets the full widths.
    return FindClosest(WantedRow(dwFormat), dwAvailableTextureMem < 3000000u ? 2 : 1);
}
