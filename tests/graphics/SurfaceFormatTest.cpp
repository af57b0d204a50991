/*
 * Checks the pixel format table, the conversion of ARGB colours to and from packed pixels, and the
 * choice of a supported texture format for a wanted one. Conversions take their shifts and bit
 * counts from the row that the lookup returns, and the choice compares bit counts with a global
 * list of supported formats. That list has to be filled before a choice is asked for, and the
 * fixture empties it after each test.
 */
#include "graphics/SurfaceFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace {

TEST(SurfaceFormat, TableRowsAndNames)
{
    EXPECT_EQ(GetFormatInfo(D3DFMT_R5G6B5)->dwBpp, 16u);
    EXPECT_EQ(GetFormatInfo(D3DFMT_A1R5G5B5)->dwAlphaShift, 15u);
    EXPECT_EQ(GetFormatInfo(D3DFMT_DXT3), &g_FormatTable[27]);
    EXPECT_STREQ(GetFormatName(D3DFMT_DXT3), "DXT3");
    // An unlisted id falls back to row 0 instead of null, so callers can read the result without a
    // check. Only the lower-case name tells it from the real UNKNOWN format.
    EXPECT_EQ(GetFormatInfo(999), &g_FormatTable[0]);
    EXPECT_STREQ(GetFormatName(999), "unknown");
    EXPECT_STREQ(GetFormatName(D3DFMT_UNKNOWN), "UNKNOWN");
    EXPECT_EQ(GetFormatInfo(D3DFMT_INDEX32), &g_FormatTable[39]);
    // Every id appears once.
    for (uint32_t i = 0; i < kFormatTableSize; ++i)
        EXPECT_EQ(GetFormatInfo(g_FormatTable[i].dwFormat), &g_FormatTable[i]) << g_FormatTable[i].szName;
}

// Packing cuts low bits without rounding: for R5G6B5, 0x80 becomes 0x10, 0x20 and 0x10, giving
// 0x8000 + 0x400 + 0x10 = 0x8410. Unpacking fills the lost bits with zeros, so full 5-bit white
// returns as 0xF8, not 0xFF. Formats without alpha carry the source alpha in the top byte when
// packed and unpack as opaque.
TEST(SurfaceFormat, PackAndUnpackVectors)
{
    const struct {
        uint32_t format;
        uint32_t argb;
        uint32_t packed;   // PackColor result
        uint32_t unpacked; // UnpackColor of the packed value
    } cases[] = {
        {D3DFMT_R5G6B5, 0xFF808080, 0xFF008410, 0xFF808080},
        {D3DFMT_A8R8G8B8, 0x12345678, 0x12345678, 0x12345678},
        {D3DFMT_X8R8G8B8, 0x12345678, 0x12345678, 0xFF345678},
        {D3DFMT_R8G8B8, 0x80FF0010, 0x80FF0010, 0xFFFF0010},
        {D3DFMT_A4R4G4B4, 0xF1E2D3C4, 0xFEDC, 0xF0E0D0C0},
        {D3DFMT_A1R5G5B5, 0x80FF00FF, 0xFC1F, 0x80F800F8},
        {D3DFMT_A1R5G5B5, 0x7FFF00FF, 0x7C1F, 0x00F800F8},
        {D3DFMT_X1R5G5B5, 0x00FFFFFF, 0x7FFF, 0xFFF8F8F8},
        {D3DFMT_R3G3B2, 0x00FFFFFF, 0xFF, 0xFFE0E0C0},
        {D3DFMT_A8, 0xAB123456, 0xAB, 0xAB000000},
        {D3DFMT_A8R3G3B2, 0xAB204080, 0xAB2A, 0xAB204080},
        {D3DFMT_X4R4G4B4, 0x55FFFFFF, 0x55000FFF, 0xFFF0F0F0},
    };
    for (const auto& c : cases) {
        const FormatInfo* pInfo = GetFormatInfo(c.format);
        EXPECT_EQ(PackColor(c.argb, pInfo), c.packed) << pInfo->szName;
        // Unpacks the expected value rather than the result of PackColor, so a mistake in one
        // direction cannot hide one in the other.
        EXPECT_EQ(UnpackColor(c.packed, pInfo), c.unpacked) << pInfo->szName;
    }
    EXPECT_EQ(UnpackColor(0xFFFF, GetFormatInfo(D3DFMT_R5G6B5)), 0xFFF8FCF8u);
    EXPECT_EQ(UnpackColor(0x8410, GetFormatInfo(D3DFMT_R5G6B5)), 0xFF808080u);
}

class TextureFormatChoice : public ::testing::Test {
protected:
    void TearDown() override { ClearSupportedTextureFormats(); }
    void Support(std::initializer_list<uint32_t> formats)
    {
        // Clearing first makes each call replace the list instead of adding to it, and the order
        // given is the order that settles ties.
        ClearSupportedTextureFormats();
        for (uint32_t format : formats)
            AddSupportedTextureFormat(format);
    }
};

TEST_F(TextureFormatChoice, NearestByBitCounts)
{
    Support({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8});
    EXPECT_EQ(FindClosestTextureFormat(D3DFMT_R8G8B8), (uint32_t)D3DFMT_X8R8G8B8);
    // Both candidates are 4 bits off in every channel; for X8R8G8B8 the alpha gap is 4 against 0.
    EXPECT_EQ(FindClosestTextureFormat(D3DFMT_A4R4G4B4), (uint32_t)D3DFMT_A8R8G8B8); // a tie: the earlier
    Support({D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4});
    // A plain sum of the gaps would put R5G6B5, A1R5G5B5 and A4R4G4B4 level at 16 and pick the
    // first. The even loss of 4 bits per channel has to win over losing nearly all alpha.
    EXPECT_EQ(FindClosestTextureFormat(D3DFMT_A8R8G8B8), (uint32_t)D3DFMT_A4R4G4B4);
    EXPECT_EQ(FindClosestTextureFormat(D3DFMT_X8R8G8B8), (uint32_t)D3DFMT_R5G6B5);
    Support({});
    EXPECT_EQ(FindClosestTextureFormat(D3DFMT_R8G8B8), 0u);
}

TEST_F(TextureFormatChoice, SmallTextureMemoryHalvesTheWantedBits)
{
    Support({D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5});
    EXPECT_EQ(FindClosestTextureFormatForMemory(D3DFMT_A8R8G8B8, 64u << 20), (uint32_t)D3DFMT_A8R8G8B8);
    // Below 3000000 bytes the wanted 8 bits per channel become 4, which A4R4G4B4 matches exactly.
    // The limit itself still counts as enough memory.
    EXPECT_EQ(FindClosestTextureFormatForMemory(D3DFMT_A8R8G8B8, 2999999), (uint32_t)D3DFMT_A4R4G4B4);
    EXPECT_EQ(FindClosestTextureFormatForMemory(D3DFMT_A8R8G8B8, 3000000), (uint32_t)D3DFMT_A8R8G8B8);
}

// A palettised source is matched as 32-bit ARGB, not as a format without channels
// (which would pick the one with the fewest bits and draw black).
TEST_F(TextureFormatChoice, PalettisedSourceMatchesAsArgb)
{
    // The formats with few bits stand first, so a source counted as having no channel bits would
    // end up with one of them.
    Support({D3DFMT_A8, D3DFMT_R3G3B2, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8});
    EXPECT_EQ(FindClosestTextureFormat(D3DFMT_P8), FindClosestTextureFormat(D3DFMT_A8R8G8B8));
    EXPECT_EQ(FindClosestTextureFormat(D3DFMT_P8), (uint32_t)D3DFMT_A8R8G8B8);
    EXPECT_EQ(FindClosestTextureFormatForMemory(D3DFMT_P8, 1000), FindClosestTextureFormatForMemory(D3DFMT_A8R8G8B8, 1000));
}

} // namespace
