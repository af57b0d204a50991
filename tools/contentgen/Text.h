// Glyphs rendered with FreeType from a TrueType file: coverage bitmaps for the
// bitmap-font builder and text drawn into pictures (logos, digits, labels).
#pragma once

#include "Canvas.h"

#include <memory>
#include <string>
#include <vector>

struct GlyphBitmap {
    int width = 0, height = 0;   // bitmap size in pixels
    int left = 0, top = 0;       // bearing: bitmap origin from the pen, top above the baseline
    int advance = 0;             // whole pixels
    std::vector<float> coverage; // width x height, rows top to bottom
};

class CTypeface {
public:
    CTypeface();
    ~CTypeface();
    CTypeface(const CTypeface&) = delete;
    CTypeface& operator=(const CTypeface&) = delete;

    bool Open(const std::string& path, int pixelSize);
    int Ascender() const { return m_nAscender; }
    int Descender() const { return m_nDescender; }  // positive, below the baseline
    bool Glyph(unsigned char c, GlyphBitmap& out) const;

    int MeasureText(const std::string& text) const;
    // Draws text with its baseline at y, starting at x.
    void DrawText(CCanvas& canvas, float x, float y, const std::string& text, const Rgba& colour) const;
    // Draws text centred on cx with its baseline at y.
    void DrawTextCentred(CCanvas& canvas, float cx, float y, const std::string& text, const Rgba& colour) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
    int m_nAscender = 0, m_nDescender = 0;
};
