// Bitmap fonts: every printable character rendered with FreeType into a cell
// of one line's height, white with a dark outline so that text reads on any
// background, packed into a texture, described by the 2,120-byte .fnt file.
#include "ContentGen.h"
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The size is 72 bytes of header plus 128 entries of 16 bytes: 72 + 128 * 16 = 2120. The offsets
// written in BuildFont depend on this layout.
constexpr int kFontFileSize = 2120;
constexpr int kFirstChar = 32, kLastChar = 126;

// Indexed by character code in BuildFont. RenderCell supplies picture and width, the packing loop
// fills in x and y.
struct Cell {
    int x = 0, y = 0, width = 0;  // in the texture
    CCanvas picture{1, 1};
};

// Stores v low byte first whatever the host's byte order. It overwrites four existing bytes and
// does not grow the vector, so at + 3 must lie inside it.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

void PutF32(std::vector<uint8_t>& out, size_t at, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(out, at, bits);
}

// Places the glyph's coverage in a cell, then builds the outline by spreading that coverage
// outwards. The cell's width goes back through the reference because it differs per character.
CCanvas RenderCell(const CTypeface& face, unsigned char c, int outline, int cellHeight, int baseline, int& width)
{
    GlyphBitmap glyph;
    if (!face.Glyph(c, glyph))
        glyph = {};
    // The cell spans both the ink and the advance, since a glyph may reach left of the pen or past
    // its advance. With left -1, width 8, advance 7 and outline 1, the cell is 7 + 1 + 2 = 10
    // wide, originX is 2 and the ink starts at column 1, leaving one column for the outline.
    const int inkLeft = std::min(0, glyph.left);
    const int inkRight = std::max(glyph.advance, glyph.left + glyph.width);
    width = inkRight - inkLeft + 2 * outline;
    const int originX = outline - inkLeft;
    CCanvas cell(width, cellHeight);
    std::vector<float> cover(size_t(width) * cellHeight, 0.0f);
    for (int gy = 0; gy < glyph.height; ++gy)
        for (int gx = 0; gx < glyph.width; ++gx) {
            const int x = originX + glyph.left + gx, y = baseline - glyph.top + gy;
            if (x >= 0 && y >= 0 && x < width && y < cellHeight)
                cover[size_t(y) * width + x] = glyph.coverage[size_t(gy) * glyph.width + gx];
        }
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < width; ++x) {
            float ring = 0;
            // The ring value is the strongest nearby coverage, weighted by distance. For outline 1
            // the weight is 1 at the pixel itself, 0.5 one pixel away, about 0.09 diagonally and 0
            // at two pixels, so searching outline + 1 in either direction is enough.
            for (int dy = -outline - 1; dy <= outline + 1; ++dy)
                for (int dx = -outline - 1; dx <= outline + 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= width || sy >= cellHeight)
                        continue;
                    const float w = Clamp01(float(outline) + 0.5f - std::hypot(float(dx), float(dy)));
                    ring = std::max(ring, cover[size_t(sy) * width + sx] * w);
                }
            const float ink = cover[size_t(y) * width + x];
            const float ringA = ring * 0.85f;
            // White ink is composited over a black ring of at most 85% opacity. Ink 0.5 over a
            // full ring gives alpha 0.5 + 0.85 * 0.5 = 0.925 and white 0.54: the colour is divided
            // by alpha, hence the test for alpha above 0.
            const float alpha = ink + ringA * (1 - ink);
            if (alpha > 0) {
                const float white = ink / alpha;
                cell.At(x, y) = {white, white, white, alpha};
            }
        }
    return cell;
}

}  // namespace

bool BuildFont(const FontRecipe& recipe, const std::string& fontFolder, const std::string& outFolder)
{
    CTypeface face;
    if (!face.Open(fontFolder + "/" + recipe.ttf, recipe.pixelSize)) {
        std::fprintf(stderr, "contentgen: cannot open font %s/%s\n", fontFolder.c_str(), recipe.ttf.c_str());
        return false;
    }
    const int outline = recipe.outline;
    // Descender counts as a positive distance below the baseline. The outline is added at top and
    // bottom, and the baseline moves down by the top one.
    const int cellHeight = face.Ascender() + face.Descender() + 2 * outline;
    const int baseline = outline + face.Ascender();

    std::vector<Cell> cells(kLastChar + 1);
    for (int c = kFirstChar; c <= kLastChar; ++c)
        cells[c].picture = RenderCell(face, (unsigned char)c, outline, cellHeight, baseline, cells[c].width);

    // Shelf packing; each cell keeps a transparent column and row after it,
    // because the font samples texel centres one past the glyph's edge.
    const int texWidth = recipe.textureWidth;
    int x = 0, y = 0;
    for (int c = kFirstChar; c <= kLastChar; ++c) {
        // The extra 1 makes the padding column fit as well: at x = 250 a cell 9 wide needs 260 of
        // 256 columns and starts a new row.
        if (x + cells[c].width + 1 > texWidth) {
            x = 0;
            y += cellHeight + 1;
        }
        cells[c].x = x;
        cells[c].y = y;
        x += cells[c].width + 1;
    }
    const int used = y + cellHeight + 1;
    // The height is the smallest power of two, from 16 up, that holds the rows and their padding;
    // 70 used rows give 128.
    int texHeight = 16;
    while (texHeight < used)
        texHeight *= 2;

    CCanvas texture(texWidth, texHeight);
    for (int c = kFirstChar; c <= kLastChar; ++c)
        texture.Draw(cells[c].picture, cells[c].x, cells[c].y);

    std::vector<uint8_t> fnt(kFontFileSize, 0);
    const std::string textureName = recipe.name + ".tga";
    // At most 31 characters are copied into the 32-byte name field, so the zero fill leaves a
    // terminator.
    std::memcpy(fnt.data(), textureName.c_str(), std::min<size_t>(textureName.size(), 31));
    PutU32(fnt, 32, uint32_t(face.Ascender() + outline));
    // Cancels the outline columns on both sides of a cell, so that neighbouring outlines overlap.
    // The value may be negative and is stored as two's complement.
    PutU32(fnt, 36, uint32_t(-2 * outline + recipe.extraSpacing));
    PutU32(fnt, 40, uint32_t(face.Descender() + outline));
    PutU32(fnt, 48, uint32_t(texWidth));
    PutU32(fnt, 52, uint32_t(texHeight));
    for (int c = kFirstChar; c <= kLastChar; ++c) {
        const size_t at = 72 + size_t(c) * 16;
        PutF32(fnt, at + 0, float(cells[c].x) / float(texWidth));
        PutF32(fnt, at + 4, float(cells[c].y) / float(texHeight));
        PutF32(fnt, at + 8, float(cells[c].x + cells[c].width) / float(texWidth));
        // One texel below the cell: the font moves every bottom edge up by one.
        PutF32(fnt, at + 12, float(cells[c].y + cellHeight + 1) / float(texHeight));
    }
    return WriteFile(outFolder + "/tmap/" + recipe.name + ".fnt", fnt) &&
           WriteFile(outFolder + "/tmap/" + textureName, texture.EncodeTga());
}
