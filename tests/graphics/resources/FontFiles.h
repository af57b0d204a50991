// Font files built in the tests: the 2,120-byte layout with chosen metrics and
// glyph rectangles given in texels of the font's texture.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "PictureFiles.h"

struct TestGlyph {
    int x, y, width, height; // texels; the file's bottom lies one texel below
};

struct TestFont {
    std::string strTexture = "testfont.tga";
    int32_t nAscent = 10;
    int32_t nSpacing = 1;
    int32_t nDescent = 4;
    uint32_t nWidth = 64;
    uint32_t nHeight = 64;
    std::map<int, TestGlyph> glyphs;
};

inline void PutF32At(Bytes& bytes, size_t at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(bits >> (8 * i));
}

inline void PutU32At(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

inline Bytes MakeFnt(const TestFont& font)
{
    Bytes bytes(2120, 0);
    std::memcpy(bytes.data(), font.strTexture.data(), std::min<size_t>(font.strTexture.size(), 32));
    PutU32At(bytes, 32, uint32_t(font.nAscent));
    PutU32At(bytes, 36, uint32_t(font.nSpacing));
    PutU32At(bytes, 40, uint32_t(font.nDescent));
    PutU32At(bytes, 48, font.nWidth);
    PutU32At(bytes, 52, font.nHeight);
    for (const auto& [c, g] : font.glyphs) {
        const size_t at = 72 + size_t(c) * 16;
        PutF32At(bytes, at, float(g.x) / float(font.nWidth));
        PutF32At(bytes, at + 4, float(g.y) / float(font.nHeight));
        PutF32At(bytes, at + 8, float(g.x + g.width) / float(font.nWidth));
        PutF32At(bytes, at + 12, float(g.y + g.height + 1) / float(font.nHeight));
    }
    return bytes;
}

// 'A' 8 texels wide, 'B' 6, both 14 tall; no space glyph and no lower case.
inline TestFont UpperCaseFont()
{
    TestFont font;
    font.glyphs['A'] = {0, 0, 8, 14};
    font.glyphs['B'] = {16, 0, 6, 14};
    return font;
}
