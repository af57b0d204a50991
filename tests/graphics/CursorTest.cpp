// Cursor masks to A8R8G8B8: opaque colour where the AND mask is 0, transparent elsewhere.
#include "graphics/Cursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Cursor, MonochromeMasksConvert)
{
    // 8 x 2 cursor: the mask bitmap holds the AND rows, then the XOR rows.
    const uint8_t mask[4] = {
        0b11110000,  // AND row 0: left half opaque
        0b00001111,  // AND row 1: right half opaque
        0b10101010,  // XOR row 0: alternating white and black
        0b11111111,  // XOR row 1: white
    };
    const CursorImage cursor{8, 4, mask, nullptr, 1, 1};
    std::vector<uint32_t> pixels(16, 0x12345678);
    EXPECT_EQ(ConvertCursorMasks(cursor, pixels.data()), 2u);
    const std::vector<uint32_t> expected = {
        0, 0, 0, 0, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000,
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0,
    };
    EXPECT_EQ(pixels, expected);
}

TEST(Cursor, ColourCursorsTakeTheColourBitmap)
{
    const uint8_t mask[2] = {0b01000000, 0b10000000};  // 2 x 2, one transparent pixel per row
    const uint32_t colours[4] = {0x00112233, 0xAA445566, 0x00778899, 0x00ABCDEF};
    const CursorImage cursor{2, 2, mask, colours, 0, 0};
    uint32_t pixels[4] = {};
    EXPECT_EQ(ConvertCursorMasks(cursor, pixels), 2u);
    EXPECT_EQ(pixels[0], 0xFF112233u);
    EXPECT_EQ(pixels[1], 0u);
    EXPECT_EQ(pixels[2], 0u);
    EXPECT_EQ(pixels[3], 0xFFABCDEFu) << "the colour's own alpha is replaced";
}

TEST(Cursor, TheArrowHasItsTipAtTheHotSpot)
{
    const CursorImage& arrow = GetArrowCursor();
    std::vector<uint32_t> pixels(arrow.dwWidth * arrow.dwMaskHeight);
    const uint32_t height = ConvertCursorMasks(arrow, pixels.data());
    ASSERT_EQ(height, 32u);
    EXPECT_EQ(pixels[0] >> 24, 0xFFu) << "tip opaque";
    EXPECT_EQ(pixels[1], 0u);
    EXPECT_EQ(pixels[5 * 32 + 2], 0xFFFFFFFFu) << "white inside";
    EXPECT_EQ(pixels[5 * 32 + 0], 0xFF000000u) << "black edge";
    EXPECT_EQ(pixels[31 * 32 + 31], 0u);
    EXPECT_EQ(BuildHardwareCursor(nullptr, nullptr), S_OK) << "no cursor: nothing to do";
}

}  // namespace
