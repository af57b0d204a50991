// FreeType glyph rendering for the content generator.
#include "Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

// Owns the FreeType handles behind CTypeface. Open must succeed before text is measured or drawn;
// both go through Glyph, which renders one character at a time into a GlyphBitmap, and DrawText
// blends that onto the canvas.
struct CTypeface::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Impl()
    {
        // The face goes first, because closing the library also destroys its faces and would leave
        // this handle dangling.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

CTypeface::CTypeface() : m_pImpl(std::make_unique<Impl>()) {}
CTypeface::~CTypeface() = default;

bool CTypeface::Open(const std::string& path, int pixelSize)
{
    m_pImpl = std::make_unique<Impl>();  // opening again starts afresh
    if (FT_Init_FreeType(&m_pImpl->library) != 0)
        return false;
    if (FT_New_Face(m_pImpl->library, path.c_str(), 0, &m_pImpl->face) != 0)
        return false;
    if (FT_Set_Pixel_Sizes(m_pImpl->face, 0, FT_UInt(pixelSize)) != 0)
        return false;
    // Metrics are in 1/64 pixel. FreeType's descender is negative below the baseline, so -320 is
    // stored as 5.
    m_nAscender = int(std::lround(m_pImpl->face->size->metrics.ascender / 64.0));
    m_nDescender = int(std::lround(-m_pImpl->face->size->metrics.descender / 64.0));
    return true;
}

bool CTypeface::Glyph(unsigned char c, GlyphBitmap& out) const
{
    FT_Face face = m_pImpl->face;
    if (!face || FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    // The slot belongs to the face and is overwritten by the next load, hence the copy into out.
    const FT_GlyphSlot slot = face->glyph;
    out.width = int(slot->bitmap.width);
    out.height = int(slot->bitmap.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.advance = int(std::lround(slot->advance.x / 64.0));
    out.coverage.assign(size_t(out.width) * out.height, 0.0f);
    // Rows are pitch bytes apart, which may differ from the width.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.coverage[size_t(y) * out.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x] / 255.0f;
    return true;
}

// Skips characters that fail to load, as DrawText does, so both agree on the width.
int CTypeface::MeasureText(const std::string& text) const
{
    int width = 0;
    GlyphBitmap glyph;
    for (unsigned char c : text)
        if (Glyph(c, glyph))
            width += glyph.advance;
    return width;
}

// Here y is the baseline: with base 40 and top 12, the glyph's first row lands on 28. Only the
// start is rounded, as advances are already whole pixels.
void CTypeface::DrawText(CCanvas& canvas, float x, float y, const std::string& text, const Rgba& colour) const
{
    GlyphBitmap glyph;
    int pen = int(std::lround(x));
    const int base = int(std::lround(y));
    for (unsigned char c : text) {
        if (!Glyph(c, glyph))
            continue;
        for (int gy = 0; gy < glyph.height; ++gy)
            for (int gx = 0; gx < glyph.width; ++gx)
                canvas.Blend(pen + glyph.left + gx, base - glyph.top + gy, colour,
                             glyph.coverage[size_t(gy) * glyph.width + gx]);
        pen += glyph.advance;
    }
}

void CTypeface::DrawTextCentred(CCanvas& canvas, float cx, float y, const std::string& text, const Rgba& colour) const
{
    DrawText(canvas, cx - float(MeasureText(text)) * 0.5f, y, text, colour);
}
