/*
 * Builds small TGA, BMP, DDS, PS2T and JPEG images in memory and checks that Bitmap decodes,
 * converts and loads them, and refuses damaged ones. TGA, BMP and PS2T pixels come from TestPixel,
 * a formula of position and depth, so a test can compute the expected value again; DDS pixels
 * spell out their level, row and column. The copy tests set a target first and then call CopyTo.
 * The tests at the end write such images to a scratch folder and go through Load, with the
 * resource registry reset before and after each test.
 */
#include "graphics/Bitmap.h"
#include "graphics/InputStream.h"
#include "graphics/JpegDecoder.h"

#include "foundation/Memory.h"
#include "JpegReference.h"
#include "tests/support/TestScratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Writes the low bytes of the value, lowest first. The 24-bit value 0x123456 becomes 56 34 12,
// that is blue, green, red.
void PutPixel(Bytes& b, uint32_t v, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// The stored value of picture pixel (x, y) in a test picture of that depth.
uint32_t TestPixel(uint32_t x, uint32_t y, uint32_t bpp)
{
    const uint32_t v = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ 0x5A5A5A5A;
    // Shifting a 32-bit value by 32 is undefined, so full depth is returned unmasked. For 16 bits
    // the mask is 0xFFFF.
    return bpp >= 32 ? v : v & ((1u << bpp) - 1);
}

// A TGA file of type 2 or 10 holding TestPixel, with the id field and the rows in
// the order its descriptor says.
Bytes MakeTga(uint8_t type, uint32_t bpp, uint8_t descriptor, uint32_t w, uint32_t h)
{
    // The first byte is the length of the id field, so the pixels start at 18 + 3 = 21.
    Bytes b = {3, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, w);
    Put16(b, h);
    b.push_back(uint8_t(bpp));
    b.push_back(descriptor);
    b.insert(b.end(), {'i', 'd', '!'});
    const uint32_t bytes = bpp / 8;
    for (uint32_t fileRow = 0; fileRow < h; ++fileRow) {
        // Only bit 0x10 makes the rows run from the top here. Otherwise the first file row is the
        // bottom one: with h = 3, file row 0 holds picture row 2.
        const uint32_t y = (descriptor & 0x10) ? fileRow : h - 1 - fileRow;
        if (type == 2) {
            for (uint32_t x = 0; x < w; ++x)
                PutPixel(b, TestPixel(x, y, bpp), bytes);
            continue;
        }
        // Run-length: the first two pixels as a run of equal values where the
        // picture allows, the rest as raw packets of at most 3.
        uint32_t x = 0;
        // A clear top bit marks a raw packet, and the header holds the count less one. A row of 5
        // pixels becomes packets of 3 and 2 with the header bytes 2 and 1. Packets do not cross
        // rows.
        while (x < w) {
            const uint32_t count = std::min<uint32_t>(3, w - x);
            b.push_back(uint8_t(count - 1));
            for (uint32_t i = 0; i < count; ++i)
                PutPixel(b, TestPixel(x + i, y, bpp), bytes);
            x += count;
        }
    }
    return b;
}

TEST(BitmapLoaders, TrueColourTgaTable)
{
    // At 16 bits the descriptor also decides the format: 0x04 gives A4R4G4B4, while 0x14, 0x24 and
    // 0x00 give X1R5G5B5. Bit 0x20 leaves the rows bottom-up, as MakeTga writes them.
    const struct
    {
        uint32_t bpp;
        uint8_t descriptor;
        uint32_t format;
    } depths[] = {
        {32, 0x08, D3DFMT_A8R8G8B8}, {32, 0x18, D3DFMT_A8R8G8B8}, {24, 0x00, D3DFMT_R8G8B8},
        {24, 0x10, D3DFMT_R8G8B8},   {24, 0x20, D3DFMT_R8G8B8},   {16, 0x04, D3DFMT_A4R4G4B4},
        {16, 0x14, D3DFMT_X1R5G5B5}, {16, 0x24, D3DFMT_X1R5G5B5}, {16, 0x00, D3DFMT_X1R5G5B5},
    };
    for (const uint8_t type : {uint8_t(2), uint8_t(10)})
        for (const auto& d : depths) {
            // Five pixels do not divide into packets of 3, so the short last packet of a row is
            // covered. Width and height differ, so swapping them would show.
            const uint32_t w = 5, h = 3;
            const Bytes file = MakeTga(type, d.bpp, d.descriptor, w, h);
            Bitmap bitmap;
            const std::string what = "type " + std::to_string(type) + " bpp " + std::to_string(d.bpp) +
                                     " descriptor " + std::to_string(d.descriptor);
            ASSERT_EQ(bitmap.DecodeTgaFile(file.data(), file.size()), S_OK) << what;
            EXPECT_EQ(bitmap.m_Format, d.format) << what;
            EXPECT_EQ(bitmap.m_pFormatInfo, GetFormatInfo(d.format)) << what;
            ASSERT_EQ(bitmap.m_nWidth, w);
            ASSERT_EQ(bitmap.m_nHeight, h);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(bitmap.GetPixel(x, y), TestPixel(x, y, d.bpp)) << what << " at " << x << "," << y;
            // Truncated by one byte: refused, nothing kept.
            Bitmap cut;
            // The missing byte belongs to the last pixel in both types, so the decoder has already
            // read nearly the whole picture when it must give up.
            EXPECT_EQ(cut.DecodeTgaFile(file.data(), file.size() - 1), E_FAIL) << what;
            EXPECT_EQ(cut.m_pPixels, nullptr);
            // The same bytes in memory (type 2 only): DecodeTga reads them alike.
            if (type == 2) {
                Bitmap memory;
                ASSERT_EQ(memory.DecodeTga(file.data(), file.size()), S_OK) << what;
                // Rows are stored without padding, so the picture is exactly w * h * bpp / 8
                // bytes, 60 at 32 bits.
                EXPECT_EQ(std::memcmp(memory.m_pPixels, bitmap.m_pPixels, w * h * d.bpp / 8), 0) << what;
                EXPECT_EQ(memory.DecodeTga(file.data(), file.size() - 1), E_FAIL) << what;
            }
        }
}

TEST(BitmapLoaders, ColourMappedTgaIsBottomUpWithOpaquePalette)
{
    const uint32_t w = 3, h = 2;
    // Neither origin bit changes the row order of a colour-mapped picture.
    for (const uint8_t descriptor : {uint8_t(0x00), uint8_t(0x10), uint8_t(0x20)}) {
        // The header gives a palette length of 16, yet 256 entries of 3 bytes follow and 256 are
        // expected back, so the decoder must not go by that field.
        Bytes b = {0, 1, 1, 0, 0, 16, 0, 24, 0, 0, 0, 0};
        Put16(b, w);
        Put16(b, h);
        b.push_back(8);
        b.push_back(descriptor);
        for (int i = 0; i < 256; ++i)
            b.insert(b.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)}); // blue, green, red
        const uint8_t rows[2][3] = {{1, 2, 3}, {250, 251, 252}};
        for (const auto& row : rows)
            b.insert(b.end(), row, row + 3);
        Bitmap bitmap;
        ASSERT_EQ(bitmap.DecodeTgaFile(b.data(), b.size()), S_OK) << int(descriptor);
        EXPECT_EQ(bitmap.m_Format, (uint32_t)D3DFMT_P8);
        EXPECT_EQ(bitmap.m_nPaletteSize, 256u);
        // Entries are stored as blue, green, red, and the alpha is filled in as 0xFF. Index 252
        // has blue 252, green 3 and red 126, which makes 0xFF7E03FC.
        auto colour = [](uint32_t i) { return 0xFF000000u | ((i / 2) << 16) | ((255 - i) << 8) | i; };
        EXPECT_EQ(bitmap.GetPixel(0, 1), colour(1)) << int(descriptor); // first file row is the last picture row
        EXPECT_EQ(bitmap.GetPixel(2, 0), colour(252)) << int(descriptor);
        // A short palette or pixel area is refused.
        Bitmap cut;
        EXPECT_EQ(cut.DecodeTgaFile(b.data(), b.size() - 1), E_FAIL);
        // 700 bytes are less than the 768 of the palette, so this fails before any pixel is
        // reached; the line above lacks only the last index.
        EXPECT_EQ(cut.DecodeTgaFile(b.data(), 18 + 700), E_FAIL);
        EXPECT_EQ(cut.m_pPixels, nullptr);
        EXPECT_EQ(cut.m_pPalette, nullptr);
    }
}

TEST(BitmapLoaders, DamagedTgaIsRefused)
{
    const Bytes good = MakeTga(10, 24, 0, 4, 2);
    Bytes longRun = MakeTga(10, 24, 0, 4, 2);
    // Replace the first file row (picture row 1) with one run packet of 128 pixels:
    // it is cut at the row's end and the next row decodes as before.
    {
        // Keeps the 18 header bytes and the 3 id bytes; the packets are written anew.
        Bytes b(longRun.begin(), longRun.begin() + 21);
        // The top bit marks a run and the low seven bits hold the count less one: 127 + 1 = 128
        // pixels for a row of 4.
        b.push_back(0xFF);
        PutPixel(b, 0x123456, 3);
        for (uint32_t x = 0; x < 4; x += 3) {
            const uint32_t count = std::min<uint32_t>(3, 4 - x);
            b.push_back(uint8_t(count - 1));
            for (uint32_t i = 0; i < count; ++i)
                PutPixel(b, TestPixel(x + i, 0, 24), 3);
        }
        longRun = b;
    }
    Bitmap clamped;
    // The 124 surplus pixels are dropped. If they ran on into the next row, picture row 0 would
    // hold the run's colour as well.
    ASSERT_EQ(clamped.DecodeTgaFile(longRun.data(), longRun.size()), S_OK);
    for (uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(clamped.GetPixel(x, 1), 0x123456u);
        EXPECT_EQ(clamped.GetPixel(x, 0), TestPixel(x, 0, 24));
    }
    // Each lambda copies a good file and changes one header field: byte 1 is the colour map type,
    // 2 the image type, 12 and 13 the width, and 16 the depth. The last case claims a 200-byte id
    // field in a file that ends with its header.
    const struct
    {
        const char* szWhat;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"header only", Bytes(good.begin(), good.begin() + 18)},
        {"image type 3", [&] { Bytes b = good; b[2] = 3; return b; }()},
        {"colour map with true colour", [&] { Bytes b = good; b[1] = 1; return b; }()},
        {"depth 8 true colour", [&] { Bytes b = good; b[16] = 8; return b; }()},
        {"width 0", [&] { Bytes b = good; b[12] = b[13] = 0; return b; }()},
        {"id field past the end", [&] { Bytes b(good.begin(), good.begin() + 18); b[0] = 200; return b; }()},
    };
    for (const auto& c : cases) {
        Bitmap bitmap;
        EXPECT_EQ(bitmap.DecodeTgaFile(c.file.data(), c.file.size()), E_FAIL) << c.szWhat;
        EXPECT_EQ(bitmap.m_pPixels, nullptr) << c.szWhat;
    }
    Bitmap memory;
    EXPECT_EQ(memory.DecodeTga(good.data(), good.size()), E_FAIL); // run-length is not read from memory
}

Bytes MakeBmp(uint32_t bpp, int32_t w, int32_t h, uint32_t paletteEntries = 256, uint32_t infoSize = 40)
{
    const uint32_t rowBytes = uint32_t(w) * bpp / 8;
    // Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored
    // in 16.
    const uint32_t padded = (rowBytes + 3) & ~3u;
    // The pixels follow the 14-byte file header, the info header and, at 8 bits only, the palette.
    // A plain 8-bit file has them at 14 + 40 + 1024 = 1078.
    const uint32_t offset = 14 + infoSize + (bpp == 8 ? paletteEntries * 4 : 0);
    Bytes b = {'B', 'M'};
    Put32(b, offset + padded * uint32_t(h));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, infoSize);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, bpp);
    Put32(b, 0);
    // The number of colours used is among these zero fields, so for a short palette only the pixel
    // offset tells how many entries the file holds.
    for (int i = 0; i < 5; ++i)
        Put32(b, 0);
    for (uint32_t extra = 40; extra < infoSize; ++extra)
        b.push_back(0xCC); // colour-space fields of the longer headers
    // The fourth byte is 0x80 to show that the stored alpha is kept. The mask is needed because
    // entry 255 gives 0x010100FD, which would spill into that byte.
    if (bpp == 8)
        for (uint32_t i = 0; i < paletteEntries; ++i)
            Put32(b, 0x80000000u | (i * 0x010203u & 0xFFFFFF));
    for (int32_t fileRow = 0; fileRow < h; ++fileRow) {
        const uint32_t y = uint32_t(h - 1 - fileRow);
        for (int32_t x = 0; x < w; ++x)
            PutPixel(b, TestPixel(uint32_t(x), y, bpp), bpp / 8);
        // The padding is not zero, so a decoder that took it for pixels would give wrong values
        // instead of harmless black ones.
        for (uint32_t pad = rowBytes; pad < padded; ++pad)
            b.push_back(0xEE);
    }
    return b;
}

TEST(BitmapLoaders, BmpRowsKeepTheirPadding)
{
    // At both depths these widths cover rows with 0, 1, 2 and 3 bytes of padding. At 24 bits, for
    // instance, the widths 1, 6, 3 and 8 need 1, 2, 3 and none.
    for (const uint32_t bpp : {8u, 24u})
        for (const int32_t w : {1, 3, 5, 6, 8}) {
            const int32_t h = 3;
            const Bytes file = MakeBmp(bpp, w, h);
            Bitmap bitmap;
            const std::string what = std::to_string(bpp) + " bits, width " + std::to_string(w);
            ASSERT_EQ(bitmap.DecodeBmp(file.data(), file.size()), S_OK) << what;
            EXPECT_EQ(bitmap.m_Format, bpp == 8 ? (uint32_t)D3DFMT_P8 : (uint32_t)D3DFMT_R8G8B8);
            for (uint32_t y = 0; y < uint32_t(h); ++y)
                for (uint32_t x = 0; x < uint32_t(w); ++x) {
                    const uint32_t stored = TestPixel(x, y, bpp);
                    const uint32_t expected =
                        bpp == 8 ? 0x80000000u | (stored * 0x010203u & 0xFFFFFF) : stored;
                    ASSERT_EQ(bitmap.GetPixel(x, y), expected) << what << " at " << x << "," << y;
                }
        }
    // A palette shorter than 256 entries keeps the rest black and transparent.
    const Bytes small = MakeBmp(8, 4, 2, 16);
    Bitmap bitmap;
    ASSERT_EQ(bitmap.DecodeBmp(small.data(), small.size()), S_OK);
    EXPECT_EQ(bitmap.m_pPalette[15], 0x80000000u | (15 * 0x010203u));
    EXPECT_EQ(bitmap.m_pPalette[16], 0u);
    // The longer info headers (108 and 124 bytes) put the palette after themselves.
    for (const uint32_t infoSize : {108u, 124u}) {
        const Bytes longer = MakeBmp(8, 3, 2, 256, infoSize);
        Bitmap wide;
        ASSERT_EQ(wide.DecodeBmp(longer.data(), longer.size()), S_OK) << infoSize;
        // A palette read from byte 54, where the short header ends, would start inside the 0xCC
        // filler, and entry 0 would already be wrong.
        for (uint32_t i : {0u, 1u, 200u, 255u})
            EXPECT_EQ(wide.m_pPalette[i], 0x80000000u | (i * 0x010203u & 0xFFFFFF)) << infoSize << " entry " << i;
    }
}

TEST(BitmapLoaders, DamagedBmpIsRefused)
{
    const Bytes good = MakeBmp(24, 5, 3);
    // Returns a copy of the good file with one 32-bit little-endian field replaced. The fields
    // used below are the pixel offset at 10, the header size at 14, the width at 18, the height at
    // 22 and the compression at 30.
    auto with = [&](size_t at, uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(value >> (8 * i));
        return b;
    };
    // A row of 5 pixels has 15 bytes and one byte of padding, so cutting 2 bytes takes the padding
    // and one byte of the last pixel. The header size of 400 would end far beyond the pixel
    // offset, which is 54.
    const struct
    {
        const char* szWhat;
        Bytes file;
    } cases[] = {
        {"not BM", [&] { Bytes b = good; b[0] = 'X'; return b; }()},
        {"truncated", Bytes(good.begin(), good.end() - 2)}, // the last row's padding may be missing, not its pixels
        {"pixel offset past the end", with(10, 100000)},
        {"pixel offset inside the header", with(10, 20)},
        {"header size 12", with(14, 12)},
        {"header size past the pixels", with(14, 400)},
        {"negative height", with(22, uint32_t(-3))},
        {"width 0", with(18, 0)},
        {"compressed", with(30, 1)},
        {"32 bits", [&] { Bytes b = good; b[28] = 32; return b; }()},
        {"short file", Bytes(good.begin(), good.begin() + 30)},
    };
    for (const auto& c : cases) {
        Bitmap bitmap;
        EXPECT_EQ(bitmap.DecodeBmp(c.file.data(), c.file.size()), E_FAIL) << c.szWhat;
        EXPECT_EQ(bitmap.m_pPixels, nullptr) << c.szWhat;
    }
}

// A DDS file of 32-bit ARGB pixels with nLevels levels; level i holds 0xLL00YYXX
// style values so that each level is told apart.
Bytes MakeDds(uint32_t w, uint32_t h, uint32_t nLevels, bool allLevels = true)
{
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    Put32(b, 0x100F); // flags
    Put32(b, h);
    Put32(b, w);
    Put32(b, w * 4);
    Put32(b, 0);
    // The level count lies at byte 28. The damaged files further down rely on this layout: the
    // pixel format flags are at byte 80 and the bits per pixel at 88.
    Put32(b, nLevels);
    for (int i = 0; i < 11; ++i)
        Put32(b, 0);
    Put32(b, 32);   // pixel format size
    Put32(b, 0x41); // RGB with alpha
    Put32(b, 0);
    Put32(b, 32);
    Put32(b, 0x00FF0000);
    Put32(b, 0x0000FF00);
    Put32(b, 0x000000FF);
    Put32(b, 0xFF000000);
    for (int i = 0; i < 5; ++i)
        Put32(b, 0);
    EXPECT_EQ(b.size(), 128u);
    // Without allLevels the header still announces nLevels but only level 0 follows, which gives a
    // file with missing levels.
    const uint32_t levels = allLevels ? nLevels : 1;
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t y = 0; y < (h >> level); ++y)
            for (uint32_t x = 0; x < (w >> level); ++x)
                Put32(b, 0xFF000000u | (level << 16) | (y << 8) | x);
    return b;
}

// DecodeDdsBlock is handed a block from memAlloc and the tests do not free it, on success or on
// failure. Each call therefore needs its own copy; the vector's storage must not be passed.
uint8_t* CopyOfBytes(const Bytes& b)
{
    uint8_t* p = static_cast<uint8_t*>(memAlloc(b.size()));
    std::memcpy(p, b.data(), b.size());
    return p;
}

TEST(BitmapLoaders, DdsLevelsAndDirectCopies)
{
    // Three levels of 64, 32 and 16 pixels a side. The third byte of a pixel names its level, so
    // the checks below can tell which one a copy came from.
    const Bytes file = MakeDds(64, 64, 3);
    Bitmap bitmap;
    ASSERT_EQ(bitmap.DecodeDdsBlock(CopyOfBytes(file), file.size()), S_OK);
    EXPECT_EQ(bitmap.m_Format, (uint32_t)D3DFMT_A8R8G8B8);
    EXPECT_EQ(bitmap.m_nWidth, 64u);
    EXPECT_EQ(bitmap.GetPixel(5, 7), 0xFF000705u);

    // 16 x 16 comes straight from level 2.
    std::vector<uint32_t> target(16 * 16);
    bitmap.SetTarget(D3DFMT_A8R8G8B8, 16, 16);
    ASSERT_EQ(bitmap.CopyTo(reinterpret_cast<uint8_t*>(target.data()), 16 * 4), S_OK);
    EXPECT_EQ(target[3 * 16 + 9], 0xFF020309u);
    // 32 x 32 from level 1, packed into R5G6B5.
    std::vector<uint16_t> small(32 * 32);
    bitmap.SetTarget(D3DFMT_R5G6B5, 32, 32);
    ASSERT_EQ(bitmap.CopyTo(reinterpret_cast<uint8_t*>(small.data()), 32 * 2), S_OK);
    // The last pixel of level 1 is column 31, row 31, stored as 0xFF011F1F. It is packed with the
    // same helper and compared as 16 bits.
    EXPECT_EQ(small[31 * 32 + 31], PackColor(0xFF011F1Fu, GetFormatInfo(D3DFMT_R5G6B5)) & 0xFFFF);
    // 24 x 24 is sampled from level 0.
    std::vector<uint32_t> sampled(24 * 24);
    bitmap.SetTarget(D3DFMT_X8R8G8B8, 24, 24);
    ASSERT_EQ(bitmap.CopyTo(reinterpret_cast<uint8_t*>(sampled.data()), 24 * 4), S_OK);
    // No level is 24 wide, so the position is scaled from level 0: 10.48 * 64 / 24 = 27.9 gives
    // column 27, and 4.48 * 64 / 24 = 11.9 gives row 11. The expected pixel is 0xFF000B1B.
    const uint32_t sx = uint32_t((10 + 0.48) * 64 / 24), sy = uint32_t((4 + 0.48) * 64 / 24);
    EXPECT_EQ(sampled[4 * 24 + 10], 0xFF000000u | (sy << 8) | sx);

    const struct
    {
        const char* szWhat;
        Bytes file;
    } damaged[] = {
        {"levels missing", MakeDds(64, 64, 3, false)},
        {"bad magic", [&] { Bytes b = file; b[0] = 'X'; return b; }()},
        {"compressed pixels", [&] { Bytes b = file; b[80] = 0x04; return b; }()},
        {"16-bit pixels", [&] { Bytes b = file; b[88] = 16; return b; }()},
        {"header size", [&] { Bytes b = file; b[4] = 100; return b; }()},
        {"header only", Bytes(file.begin(), file.begin() + 128)},
        {"short header", Bytes(file.begin(), file.begin() + 60)},
        {"level 0 cut", Bytes(file.begin(), file.begin() + 128 + 64 * 64 * 4 - 1)},
        {"40 levels", [&] { Bytes b = file; b[28] = 40; return b; }()},
    };
    // A new Bitmap in each round makes sure that a null pixel pointer comes from this failure and
    // not from an earlier one.
    for (const auto& c : damaged) {
        Bitmap bad;
        EXPECT_EQ(bad.DecodeDdsBlock(CopyOfBytes(c.file), c.file.size()), E_FAIL) << c.szWhat;
        EXPECT_EQ(bad.m_pPixels, nullptr) << c.szWhat;
    }
}

Bytes MakePs2t(bool junkBlock, bool withRaw = true, bool rawFirst = false)
{
    Bytes header;
    // A block is a 16-byte header and its data. The tag sits at the start, zero-filled, and the
    // data length is a 32-bit value at byte 12. Blocks follow each other without alignment.
    auto block = [](Bytes& b, const char* tag, const Bytes& data) {
        Bytes h(16, 0);
        std::memcpy(h.data(), tag, std::strlen(tag) + 1);
        const uint32_t length = uint32_t(data.size());
        std::memcpy(h.data() + 12, &length, 4);
        b.insert(b.end(), h.begin(), h.end());
        b.insert(b.end(), data.begin(), data.end());
    };
    Bytes raw;
    // The rows are written from the top, unlike in MakeTga without bit 0x10 and in MakeBmp. The
    // picture takes 3 * 2 * 2 = 12 bytes.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            PutPixel(raw, TestPixel(x, y, 16), 2);
    Bytes b;
    if (rawFirst)
        block(b, "$RAW", raw);
    block(b, "$BMP", {3, 0, 2, 0, 16, 6, 0, 0});
    if (junkBlock)
        block(b, "$ZZZ", {1, 2, 3, 4, 5});
    if (withRaw)
        block(b, "$RAW", raw);
    block(b, "$END", {});
    // These 12 bytes are exactly one picture, so a reader that went on past the end block would
    // accept them and the pixel checks would fail.
    block(b, "$RAW", Bytes(12, 0xAB)); // after the end: not read
    return b;
}

TEST(BitmapLoaders, Ps2tBlocks)
{
    // The unknown block has 5 bytes of data, so the next header starts at an odd offset. The
    // reader has to step by the stored length without rounding it.
    for (const bool junk : {false, true}) {
        const Bytes file = MakePs2t(junk);
        Bitmap bitmap;
        ASSERT_EQ(bitmap.DecodePs2t(file.data(), file.size()), S_OK);
        EXPECT_EQ(bitmap.m_Format, (uint32_t)D3DFMT_A4R4G4B4);
        EXPECT_EQ(bitmap.m_nWidth, 3u);
        EXPECT_EQ(bitmap.m_nHeight, 2u);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(bitmap.GetPixel(x, y), TestPixel(x, y, 16));
    }
    // "$RAW" before "$BMP" is skipped; no "$RAW" at all or a short one is refused.
    const Bytes rawFirst = MakePs2t(false, true, true);
    Bitmap bitmap;
    EXPECT_EQ(bitmap.DecodePs2t(rawFirst.data(), rawFirst.size()), S_OK);
    const Bytes noRaw = MakePs2t(false, false);
    Bitmap none;
    // The only "$RAW" here lies behind "$END", so finding it would also be wrong.
    EXPECT_EQ(none.DecodePs2t(noRaw.data(), noRaw.size()), E_FAIL);
    Bytes shortRaw = MakePs2t(false);
    // Keeps the "$BMP" block, 16 + 8 bytes, the "$RAW" header and 5 of its 12 data bytes. The
    // header still gives the length as 12.
    shortRaw.resize(16 + 8 + 16 + 5);
    Bitmap cut;
    EXPECT_EQ(cut.DecodePs2t(shortRaw.data(), shortRaw.size()), E_FAIL);
    EXPECT_EQ(cut.m_pPixels, nullptr);
}

TEST(BitmapCopy, IdentityHalvingAndConversion)
{
    Bitmap bitmap;
    uint8_t* pPixels = bitmap.Create(6, 4, D3DFMT_A8R8G8B8);
    ASSERT_NE(pPixels, nullptr);
    EXPECT_EQ(bitmap.m_nBpp, 32u);
    // Each pixel has its own value. The largest product, 23 * 0x0A0B0C, stays below 0x1000000, so
    // the alpha byte remains 0x80.
    for (uint32_t i = 0; i < 24; ++i) {
        const uint32_t value = 0x80000000u | (i * 0x0A0B0C);
        std::memcpy(pPixels + i * 4, &value, 4);
    }
    // Same size: every pixel maps onto itself.
    std::vector<uint32_t> same(24);
    bitmap.SetTarget(D3DFMT_A8R8G8B8, 6, 4);
    ASSERT_EQ(bitmap.CopyTo(reinterpret_cast<uint8_t*>(same.data()), 6 * 4), S_OK);
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(same[i], bitmap.GetPixel(i % 6, i / 6));
    // Half size: even pixels of even rows, starting with the first.
    std::vector<uint32_t> half(6);
    bitmap.SetTarget(D3DFMT_A8R8G8B8, 3, 2);
    ASSERT_EQ(bitmap.CopyTo(reinterpret_cast<uint8_t*>(half.data()), 3 * 4), S_OK);
    // The source column is (x + 0.48) * 2 cut to a whole number: 0.96, 2.96 and 4.96 give 0, 2 and
    // 4. An offset of 0.5 would give exactly 1, 3 and 5 and pick the odd pixels.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(half[y * 3 + x], bitmap.GetPixel(2 * x, 2 * y));
    // Into 24-bit rows with a wider pitch: 3 bytes a pixel, padding untouched.
    std::vector<uint8_t> rows(4 * 20, 0xCD);
    bitmap.SetTarget(D3DFMT_R8G8B8, 6, 4);
    ASSERT_EQ(bitmap.CopyTo(rows.data(), 20), S_OK);
    // Row 1 starts at the pitch of 20 and pixel 2 lies 6 bytes further, with blue first and red
    // third. Byte 18 is the first one behind the six pixels of row 0.
    EXPECT_EQ(rows[20 + 3 * 2 + 0], uint8_t(bitmap.GetPixel(2, 1)));
    EXPECT_EQ(rows[20 + 3 * 2 + 2], uint8_t(bitmap.GetPixel(2, 1) >> 16));
    EXPECT_EQ(rows[18], 0xCD);
    float fx, fy;
    bitmap.SetTarget(D3DFMT_A8R8G8B8, 3, 2);
    // MapToSource gives the position before it is cut to whole pixels; both values here are 2.96.
    bitmap.MapToSource(1, 1, &fx, &fy);
    EXPECT_FLOAT_EQ(fx, 1.48f * 6 / 3);
    EXPECT_FLOAT_EQ(fy, 1.48f * 4 / 2);

    // Create with the same size and format keeps the old pixels.
    EXPECT_EQ(bitmap.Create(6, 4, D3DFMT_A8R8G8B8), pPixels);
    EXPECT_EQ(bitmap.GetPixel(1, 0), 0x80000000u | 0x0A0B0C);
    uint8_t* pOther = bitmap.Create(2, 2, D3DFMT_R5G6B5);
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(bitmap.m_nBytesPerPixel, 2u);
    EXPECT_EQ(bitmap.GetPixel(1, 1), 0u);
    bitmap.Free();
    EXPECT_EQ(bitmap.m_pPixels, nullptr);
    EXPECT_EQ(bitmap.m_nWidth, 2u); // size and format stay
}

TEST(BitmapCopy, PaletteAndSixteenBitSources)
{
    const Bytes bmp = MakeBmp(8, 4, 2);
    Bitmap bitmap;
    ASSERT_EQ(bitmap.DecodeBmp(bmp.data(), bmp.size()), S_OK);
    std::vector<uint32_t> out(8);
    bitmap.SetTarget(D3DFMT_A8R8G8B8, 4, 2);
    ASSERT_EQ(bitmap.CopyTo(reinterpret_cast<uint8_t*>(out.data()), 16), S_OK);
    // Element 5 of a row of 4 is column 1, row 1. The stored index must be looked up in the
    // palette and the entry's alpha kept.
    EXPECT_EQ(out[5], bitmap.m_pPalette[TestPixel(1, 1, 8)]);

    const Bytes tga = MakeTga(2, 16, 0x04, 2, 2); // A4R4G4B4
    Bitmap sixteen;
    ASSERT_EQ(sixteen.DecodeTgaFile(tga.data(), tga.size()), S_OK);
    std::vector<uint32_t> argb(4);
    sixteen.SetTarget(D3DFMT_A8R8G8B8, 2, 2);
    ASSERT_EQ(sixteen.CopyTo(reinterpret_cast<uint8_t*>(argb.data()), 8), S_OK);
    EXPECT_EQ(argb[3], UnpackColor(TestPixel(1, 1, 16), GetFormatInfo(D3DFMT_A4R4G4B4)));
}

TEST(BitmapLoaders, JpegColourAndGrey)
{
    // Every output kind, sequential and progressive, at sizes that end inside an
    // MCU: the decoder writes the rows straight into the pixel block.
    const struct
    {
        // The luma factors set the size of an MCU: 2 by 2 makes it 16 x 16 pixels, so a 13 x 9
        // picture fills only part of one and 70 x 45 ends inside the last column and row.
        int nComponents, nLumaH, nLumaV, nWidth, nHeight;
        bool bProgressive;
    } cases[] = {
        {3, 2, 2, 13, 9, false}, {1, 1, 1, 13, 9, false}, {3, 1, 1, 33, 17, false}, {3, 2, 1, 31, 7, false},
        {3, 1, 2, 9, 33, false}, {3, 2, 2, 1, 1, false},  {3, 2, 2, 70, 45, true},  {1, 1, 1, 17, 3, true},
        {3, 1, 1, 18, 20, true},
    };
    for (const auto& c : cases) {
        jpegref::EncodeOptions options;
        options.nLumaH = c.nLumaH;
        options.nLumaV = c.nLumaV;
        options.bProgressive = c.bProgressive;
        const jpegref::Picture source =
            jpegref::MakePicture(jpegref::Pattern::Mixed, c.nWidth, c.nHeight, c.nComponents, 2);
        const Bytes file = jpegref::Encode(source, options);
        const std::string what = std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight) + " " +
                                 jpegref::Describe(options) + " components " + std::to_string(c.nComponents);
        Bitmap bitmap;
        CMemoryInputStream stream(file.data(), file.size());
        ASSERT_EQ(bitmap.DecodeJpegStream(&stream), S_OK) << what;
        EXPECT_EQ(bitmap.m_Format, (uint32_t)D3DFMT_R8G8B8);
        EXPECT_EQ(bitmap.m_nWidth, uint32_t(c.nWidth));
        EXPECT_EQ(bitmap.m_nHeight, uint32_t(c.nHeight));
        // The same rows as the decoder gives, stored blue, green, red; grey as grey.
        CMemoryInputStream again(file.data(), file.size());
        // The first stream has been read by the bitmap, so the reference decoder gets its own over
        // the same bytes.
        CJpegDecoder decoder(&again, false);
        ASSERT_EQ(decoder.Begin(), 0);
        const uint8_t* pRow;
        uint32_t bytes;
        uint32_t y = 0;
        // Decode returns 0 for each row it delivers and something else at the end or on an error.
        // A decoder that stopped early would leave y below the height, which is checked after the
        // loop.
        for (; decoder.Decode(&pRow, &bytes) == 0; ++y)
            for (uint32_t x = 0; x < uint32_t(c.nWidth); ++x) {
                const uint32_t pixel = bitmap.GetPixel(x, y);
                const int step = decoder.m_nDestBytesPerPixel;
                // A grey row has one value a pixel, so all three channels use offset 0; colour
                // rows hold red, green, blue.
                const uint32_t r = pRow[x * step], g = pRow[x * step + (c.nComponents == 3 ? 1 : 0)],
                               b = pRow[x * step + (c.nComponents == 3 ? 2 : 0)];
                ASSERT_EQ(pixel, (r << 16) | (g << 8) | b) << what << " at " << x << "," << y;
            }
        EXPECT_EQ(y, uint32_t(c.nHeight)) << what;
        decoder.FreeAll();
    }
    // A file that fails part of the way through leaves no pixels.
    jpegref::EncodeOptions restarts;
    // An interval of 1 puts restart markers between the MCUs, so one is sure to be found in the
    // second half of the file.
    restarts.nRestartInterval = 1;
    Bytes damaged = jpegref::Encode(jpegref::MakePicture(jpegref::Pattern::Mixed, 64, 64, 3, 2), restarts);
    // Starting at the middle lets some rows be decoded before the failure. In the coded data a
    // plain 0xFF is followed by 0x00, so a match is a real marker.
    for (size_t i = damaged.size() / 2; i + 1 < damaged.size(); ++i)
        if (damaged[i] == 0xFF && damaged[i + 1] >= 0xD0 && damaged[i + 1] <= 0xD7) {
            // Restart markers count from 0xD0 to 0xD7 and start over. Adding 3 modulo 8 turns 0xD2
            // into 0xD5 and 0xD6 into 0xD1, still a restart marker but not the one due.
            damaged[i + 1] = uint8_t(0xD0 + ((damaged[i + 1] + 3) & 7)); // out of sequence
            break;
        }
    Bitmap failed;
    CMemoryInputStream damagedStream(damaged.data(), damaged.size());
    EXPECT_EQ(failed.DecodeJpegStream(&damagedStream), E_FAIL);
    EXPECT_EQ(failed.m_pPixels, nullptr);
    const Bytes junk(100, 0x42);
    CMemoryInputStream stream(junk.data(), junk.size());
    Bitmap bad;
    EXPECT_EQ(bad.DecodeJpegStream(&stream), E_FAIL);
    EXPECT_EQ(bad.m_pPixels, nullptr);
}

} // namespace

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Gives each test an empty scratch folder and a fresh resource registry, so listed bitmaps and
// files do not carry over from one test to the next.
class BitmapFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resource_ResetRegistryForTests();
        m_Folder = TestScratch_Make("zenthar_bitmap_");
        ASSERT_FALSE(m_Folder.empty());
        // The dot in this folder's name is for the test of a file without an extension: a search
        // for the last dot in the whole path would find it.
        std::filesystem::create_directories(m_Folder / "dir.d");
    }
    void TearDown() override
    {
        TestScratch_Remove(m_Folder);
        Resource_ResetRegistryForTests();
    }
    std::string Write(const std::string& name, const Bytes& data)
    {
        const std::filesystem::path path = m_Folder / name;
        // Binary mode keeps the bytes as they are on platforms that translate line ends. The
        // stream is closed when the function returns, so the file is complete before the caller
        // loads it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return path.string();
    }
    std::filesystem::path m_Folder;
};

TEST_F(BitmapFiles, ExtensionsPickTheirReaders)
{
    jpegref::EncodeOptions options;
    const Bytes jpeg = jpegref::Encode(jpegref::MakePicture(jpegref::Pattern::Edges, 9, 7, 3, 1), options);
    // The mixed case in ".TGA" and ".Bmp" checks that the extension is compared without regard to
    // case.
    const struct
    {
        std::string name;
        Bytes data;
        uint32_t format;
    } files[] = {
        {"a.TGA", MakeTga(10, 32, 0, 3, 2), D3DFMT_A8R8G8B8}, {"b.Bmp", MakeBmp(24, 3, 2), D3DFMT_R8G8B8},
        {"c.dds", MakeDds(4, 4, 3), D3DFMT_A8R8G8B8},         {"d.jpg", jpeg, D3DFMT_R8G8B8},
        {"e.ps2t", MakePs2t(true), D3DFMT_A4R4G4B4},
    };
    for (const auto& f : files) {
        const std::string path = Write(f.name, f.data);
        Bitmap bitmap;
        ASSERT_EQ(bitmap.Load(path.c_str()), S_OK) << f.name;
        EXPECT_EQ(bitmap.m_Format, f.format) << f.name;
        EXPECT_EQ(bitmap.m_nState, kResourceLive) << f.name;
        EXPECT_TRUE(IsResourceListed(&bitmap)) << f.name;
        // The bitmap is a local object, so Release must not delete it. It drops the pixels and
        // takes the bitmap off the resource list, and the members are still read afterwards.
        bitmap.Release();
        EXPECT_EQ(bitmap.m_pPixels, nullptr) << f.name;
        EXPECT_FALSE(IsResourceListed(&bitmap)) << f.name;
    }
}

TEST_F(BitmapFiles, UnknownMissingAndDamagedFiles)
{
    // The content is a valid TGA file, so a refusal of the existing files can only come from their
    // names.
    const Bytes tga = MakeTga(2, 24, 0, 2, 2);
    // An extension without a reader gives E_NOTIMPL, and ".jpeg" is one of them although ".jpg" is
    // read. A known extension whose file cannot be opened gives E_FAIL.
    const struct
    {
        std::string name;
        bool bWrite;
        HRESULT hr;
    } cases[] = {
        {"noextension", true, E_NOTIMPL},
        {"dir.d/noextension", true, E_NOTIMPL},
        {"a.jpeg", true, E_NOTIMPL},
        {"a.png", true, E_NOTIMPL},
        {"missing.tga", false, E_FAIL},
        {"missing.jpg", false, E_FAIL},
    };
    for (const auto& c : cases) {
        const std::string path = c.bWrite ? Write(c.name, tga) : (m_Folder / c.name).string();
        Bitmap bitmap;
        EXPECT_EQ(bitmap.Load(path.c_str()), c.hr) << c.name;
        EXPECT_EQ(bitmap.m_nState, kResourceEmpty) << c.name;
        // A failed load must also leave the global parent at 0 and the bitmap unlisted, or the
        // next resource loaded would start from a wrong state.
        EXPECT_EQ(g_pResourceParent, 0u) << c.name;
        EXPECT_FALSE(IsResourceListed(&bitmap)) << c.name;
    }
    // The name and the two magic letters are right, so the BMP reader itself has to refuse the 5
    // bytes, and Load must put the state back to empty.
    const std::string damaged = Write("bad.bmp", Bytes{'B', 'M', 1, 2, 3});
    Bitmap bitmap;
    EXPECT_EQ(bitmap.Load(damaged.c_str()), E_FAIL);
    EXPECT_EQ(bitmap.m_nState, kResourceEmpty);
}

} // namespace
