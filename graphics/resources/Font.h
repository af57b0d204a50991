// CFont: bitmap-font text. Each character is a rectangle of one font texture,
// described by a 2,120-byte ".fnt" file; a text is drawn as one triangle list of
// screen-space quads (two triangles a character) in a single draw call between
// two state blocks, so that it can be drawn amid any other drawing without
// changing the caller's states. The measuring functions follow the drawing's
// rules, so that menus can centre and right-align text.
//
// Thread: Load on the thread that builds resources (the loader thread during
// deferred creation); drawing on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/Resource.h"
#include "graphics/resources/VertexBuffer.h"

class Texture;

// The ".fnt" layout (little-endian).
constexpr size_t kFontFileSize = 2120;
constexpr size_t kFontTextureNameSize = 32;     // bytes 0-31, NUL-terminated
constexpr size_t kFontGlyphsOffset = 72;        // 128 x {left, top, right, bottom} floats
constexpr uint32_t kFontGlyphCount = 128;
// The glyph buffer: 4096 screen vertices, six a glyph.
constexpr uint32_t kFontVertexCount = 4096;
constexpr uint32_t kFontMaxGlyphsPerDraw = kFontVertexCount / 6;
constexpr size_t kFontTextSize = 1024;

struct FontGlyph {
    float left, top, right, bottom; // texture coordinates 0..1; right 0: no glyph
};

// What a ".fnt" file says once checked and mended (see ParseFontFile).
struct FontFileData {
    char szTexture[kFontTextureNameSize];
    int32_t nAscent;
    int32_t nSpacing;
    int32_t nDescent;
    uint32_t nTextureWidth;
    uint32_t nTextureHeight;
    FontGlyph aGlyphs[kFontGlyphCount];
    uint32_t nDroppedGlyphs; // glyphs the check turned into "no glyph"
};

// Reads a ".fnt" file's bytes. 1 when usable (out filled); 0 for a file that is
// too short, has no terminated bare texture name, a texture size of 0 or metrics
// beyond any real font (szWhy then says which, for the log). A glyph whose
// rectangle is not finite, lies outside 0..1 or is turned inside out becomes
// "no glyph" (counted in nDroppedGlyphs) rather than spoiling the font.
int ParseFontFile(const uint8_t* pBytes, size_t nSize, FontFileData& out, const char** pszWhy);

class CFont : public CResource {
public:
    CFont();
    ~CFont() override;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Records the text states into both state blocks. E_INVALIDARG without a
    // device; a failing state-block call gives its code.
    HRESULT RestoreDeviceObjects() override;
    // Deletes both state blocks.
    HRESULT InvalidateDeviceObjects() override;
    // Gives the texture back to the cache, then empties the font.
    void Release() override;

    // Loads a ".fnt" file and its texture (looked up in the font file's folder);
    // name "CFont(%s)". A failed load is logged and leaves the font empty: it
    // then draws nothing and measures 0.
    void Load(const char* szFileName);

    // Takes a checked file's metrics and glyphs for a font texture nTextureWidth
    // (> 0) wide: a texture narrower than the file says scales the metrics down
    // by the whole quotient; a wider one is taken at the file's size. Scale 1.
    void SetMetrics(const FontFileData& data, uint32_t nTextureWidth);

    // Draws at the pen position (x, y) in screen pixels; with bMoveCursor the
    // cursor takes the pen's end position. At most 682 glyphs a call.
    void DrawText(const char* szText, float x, float y, int bMoveCursor);
    // Formats into m_szText (cut at 1023 characters) and draws at the cursor,
    // moving it.
    void Printf(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    // Formats and draws at (x, y); the cursor stays.
    void PrintfAt(float x, float y, const char* szFormat, ...) __attribute__((format(printf, 4, 5)));
    // Formats and measures (MeasureText); pSize receives width and height.
    void GetTextExtent(int32_t* pSize, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));

    // Gives the digits '0' to '9' one advance, that of the widest, each glyph
    // centred in it, so that a running number keeps its width (a clock does not
    // jitter). Idempotent; digits without a glyph stay without. A later Load or
    // SetMetrics gives every glyph its own width again.
    void EqualizeDigitWidths();

    // The advance of one character in pixels.
    float GetCharWidth(unsigned char c) const;
    // The width of the text up to its first line feed.
    float GetLineWidth(const char* szText) const;
    // (ascent + descent) x scale.
    float GetLineHeight() const;
    // Width and height in whole pixels (rounded up), with the drawing's rules.
    void MeasureText(const char* szText, int32_t* pSize) const;

    void SetColor(uint32_t dwColor) { m_dwColor = dwColor; }
    void SetColor2(uint32_t dwColor) { m_dwColor2 = dwColor; }
    void SetScale(float fScale) { m_fScale = fScale; }
    void SetPixelSnap(uint32_t bPixelSnap) { m_bPixelSnap = bPixelSnap; }
    // 0 left, 1 centre, 2 right.
    void SetAlign(uint32_t nAlign) { m_nAlign = nAlign; }
    void SetCursor(float x, float y);
    // The position relative to the current viewport's origin.
    void SetCursorInViewport(float x, float y);

    bool IsLoaded() const { return m_pTexture != nullptr; }
    Texture* GetFontTexture() const { return m_pTexture; }

    char m_szText[kFontTextSize] = {};
    float m_fAscent = 0;
    float m_fDescent = 0;
    float m_fSpacing = 0;
    uint32_t m_nTextureWidth = 0;
    uint32_t m_nTextureHeight = 0;
    FontGlyph m_Glyphs[kFontGlyphCount] = {};
    float m_fAdvance[kFontGlyphCount] = {};
    float m_fGlyphOffset[kFontGlyphCount] = {};  // px at scale 1; drawn times the scale
    VertexBuffer m_VertexBuffer;
    Texture* m_pTexture = nullptr;
    uint32_t m_dwColor = 0xFFFFFFFF;
    uint32_t m_dwColor2 = 0xFF000000;
    uint32_t m_nAlign = 0;
    float m_fScale = 1.0f;
    uint32_t m_bPixelSnap = 1;
    float m_fCursorX = 0;
    float m_fCursorY = 0;
    uint32_t m_hTextState = 0;
    uint32_t m_hSavedState = 0;

private:
    // The glyph that draws character c (an empty one replaced by its upper-case
    // letter's), or null for bytes outside 32..127.
    const FontGlyph* DrawnGlyph(unsigned char c, unsigned char* pDrawn) const;
    // The width of a space, with or without its own glyph.
    float SpaceWidth() const;
    // How far the line starting at szLine moves left for the alignment.
    float AlignShift(const char* szLine) const;
    // Writes the six vertices of glyph c at pen (px, py).
    // Moves the pen over the text as drawing does (line feeds return to x),
    // calling onGlyph(drawn character, pen x, pen y) for each glyph drawn and
    // afterByte(pen x, pen y) after every byte.
    template <class TGlyph, class TStep>
    void Walk(const char* szText, float x, float y, bool bShiftFirstLine, TGlyph onGlyph, TStep afterByte) const;
    void WriteGlyphQuad(void* pVertices, unsigned char c, float px, float py) const;
    void DeleteStateBlocks();
    void Empty();
};

// The program's fonts. g_FontDebug is never loaded and draws nothing.
extern CFont g_FontSmall;    // "Tmap/_fontSmall.fnt"
extern CFont g_FontBig;      // "Tmap/_fontBig.fnt": titles, buttons, menus
extern CFont g_FontTip;      // "Tmap/_fonttip.fnt"
extern CFont g_FontTipSnap;  // "Tmap/_fonttip.fnt", with pixel snap
extern CFont g_FontGui;      // "Tmap/_font.fnt": the default font of GUI windows
extern CFont g_FontDebug;
