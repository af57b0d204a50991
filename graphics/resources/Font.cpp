// Bitmap fonts: reading and checking ".fnt" files, the font's texture and glyph
// buffer, the text states, drawing and measuring.
#include "graphics/resources/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Texture.h"

// Turns a font file into scaled glyph tables and draws or measures text with them. CFont::Load
// checks the bytes with ParseFontFile, takes the texture from the shared cache, converts the
// metrics in SetMetrics and creates the glyph vertex buffer, between one BeginLoad and its
// EndLoad. Drawing and measuring both step through the text in CFont::Walk, so they agree on pen
// movement; DrawText turns its glyph calls into quads, MeasureText keeps the furthest pen
// position. RestoreDeviceObjects must have recorded the two state blocks before DrawText shows
// anything. The formatting methods share the member buffer m_szText, which each of them
// overwrites.
CFont g_FontSmall;
CFont g_FontBig;
CFont g_FontTip;
CFont g_FontTipSnap;
CFont g_FontGui;
CFont g_FontDebug;

namespace {

// No real font has a line or a spacing anywhere near this; larger values are
// damage, and would overflow the measures.
constexpr int32_t kMaxFontMetric = 4096;
constexpr uint32_t kMaxFontTextureSide = 16384;
constexpr size_t kFontPathSize = 64; // what the texture cache keeps of a name
// Lies inside the 0 to 1 depth range; the text states switch the depth test off, so it does not
// order text against the scene.
constexpr float kGlyphZ = 0.9f;
constexpr unsigned char kSpace = 32;

// Assembles the value byte by byte, lowest byte first, so neither the alignment of pBytes nor the
// byte order of the machine matters: 48 08 00 00 (hex) gives 0x848, which is 2120.
uint32_t ReadU32(const uint8_t* pBytes)
{
    return uint32_t(pBytes[0]) | uint32_t(pBytes[1]) << 8 | uint32_t(pBytes[2]) << 16 | uint32_t(pBytes[3]) << 24;
}

// The bits are copied rather than read through a cast pointer, which would break the aliasing
// rules. Any bit pattern can come out, NaN and infinity included, so the caller has to check the
// value.
float ReadF32(const uint8_t* pBytes)
{
    const uint32_t bits = ReadU32(pBytes);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Both ends are allowed, and so are negative metrics: -4096 and 4096 pass, 4097 does not.
bool MetricInRange(int32_t value)
{
    return value >= -kMaxFontMetric && value <= kMaxFontMetric;
}

// Accepts a rectangle in texture fractions whose edges are in order. Equal edges pass, so a cell
// may have no width or height.
bool GlyphIsSound(const FontGlyph& g)
{
    const float values[4] = {g.left, g.top, g.right, g.bottom};
    // The finiteness test is needed for NaN, which compares false with both limits and would
    // otherwise pass.
    for (float v : values)
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            return false;
    return g.right >= g.left && g.bottom >= g.top;
}

// Rounded up to a whole number, kept inside 32 bits (a huge scale or a NaN
// must not reach an undefined conversion).
int32_t CeilToInt(float value)
{
    // Written as a negated comparison so that NaN lands here too: it gives 0, while a value that
    // is really too low gives INT32_MIN.
    if (!(value > -2147483520.0f))
        return value != value ? 0 : INT32_MIN;
    // 2147483520 is the largest float below 2^31; the next float up no longer fits an int32_t.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    return static_cast<int32_t>(std::ceil(value));
}

// Handles the ASCII letters alone and does not depend on the locale; other codes come back
// unchanged.
unsigned char UpperCase(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

} // namespace

// Returns 1 with out filled, or 0 with out untouched. pszWhy may be null; otherwise it receives a
// string literal on failure, which stays valid after the file's bytes are freed, and null on
// success.
int ParseFontFile(const uint8_t* pBytes, size_t nSize, FontFileData& out, const char** pszWhy)
{
    const char* szWhy = nullptr;
    FontFileData data = {};
    // The length check comes first because the fixed offsets read below rely on it.
    if (!pBytes || nSize < kFontFileSize) {
        szWhy = "shorter than 2120 bytes";
    } else if (!std::memchr(pBytes, 0, kFontTextureNameSize)) {
        szWhy = "texture name not terminated";
    } else {
        std::memcpy(data.szTexture, pBytes, kFontTextureNameSize);
        // The metrics are read as unsigned and cast, so a stored 0xFFFFFFFF becomes a spacing of
        // -1. Bytes 44 to 47 are not read.
        data.nAscent = static_cast<int32_t>(ReadU32(pBytes + 32));
        data.nSpacing = static_cast<int32_t>(ReadU32(pBytes + 36));
        data.nDescent = static_cast<int32_t>(ReadU32(pBytes + 40));
        data.nTextureWidth = ReadU32(pBytes + 48);
        data.nTextureHeight = ReadU32(pBytes + 52);
        const char* szName = data.szTexture;
        // The name is joined to the font's folder: it must stay a file of that folder.
        if (!szName[0])
            szWhy = "no texture name";
        else if (std::strpbrk(szName, "/\\:") || std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
            szWhy = "texture name is not a bare file name";
        else if (data.nTextureWidth == 0 || data.nTextureHeight == 0)
            szWhy = "texture size of 0";
        else if (data.nTextureWidth > kMaxFontTextureSide || data.nTextureHeight > kMaxFontTextureSide)
            szWhy = "texture size beyond 16384";
        else if (!MetricInRange(data.nAscent) || !MetricInRange(data.nSpacing) || !MetricInRange(data.nDescent))
            szWhy = "line metrics beyond 4096 pixels";
    }
    if (szWhy) {
        if (pszWhy)
            *pszWhy = szWhy;
        return 0;
    }
    // A damaged glyph does not fail the file: it is blanked and counted, and Load logs the count.
    for (uint32_t c = 0; c < kFontGlyphCount; ++c) {
        const uint8_t* pGlyph = pBytes + kFontGlyphsOffset + size_t(c) * 16;
        FontGlyph glyph = {ReadF32(pGlyph), ReadF32(pGlyph + 4), ReadF32(pGlyph + 8), ReadF32(pGlyph + 12)};
        // A right edge of 0 is the mark for a missing glyph that the drawing and measuring code
        // tests later. A NaN here is not equal to 0 and so goes on to the soundness check.
        if (glyph.right == 0.0f) {
            glyph = {}; // "no glyph", whatever the other three say
        } else if (!GlyphIsSound(glyph)) {
            glyph = {};
            ++data.nDroppedGlyphs;
        }
        data.aGlyphs[c] = glyph;
    }
    // Written in one go after all checks, so a caller never sees a half-read font.
    out = data;
    if (pszWhy)
        *pszWhy = nullptr;
    return 1;
}

CFont::CFont()
{
    SetName("CFont");
    // The glyph buffer is part of the font: made while a group is open it would
    // count as owned, and a group's close would delete it as if allocated alone.
    m_VertexBuffer.m_nOwnership = 0;
    UpdateResourceLink(&m_VertexBuffer);
}

CFont::~CFont()
{
    // The base destructor would reach only the base's empty passes.
    CFont::Release();
}

// Clears the metrics and glyph tables and leaves the texture, the state blocks, the scale and the
// cursor alone. With all right edges at 0 each character counts as missing, and with an ascent of
// 0 even a space has no width.
void CFont::Empty()
{
    m_fAscent = m_fDescent = m_fSpacing = 0;
    m_nTextureWidth = m_nTextureHeight = 0;
    std::memset(m_Glyphs, 0, sizeof(m_Glyphs));
    std::memset(m_fAdvance, 0, sizeof(m_fAdvance));
    std::memset(m_fGlyphOffset, 0, sizeof(m_fGlyphOffset));
}

// Reports failure through the log and an empty font, not through a return value. Loading over a
// live font releases the old contents first, so a failed load does not bring the earlier font
// back.
void CFont::Load(const char* szFileName)
{
    if (m_nState != kResourceEmpty)
        Release();
    if (!szFileName)
        szFileName = "";
    BeginLoad(this);
    SetNameF("CFont(%s)", szFileName);

    // The common way out for failures before EndLoad: it closes the load that BeginLoad opened, so
    // an early return must go through it. The format has to take exactly two strings, which is why
    // the first call passes an empty one.
    auto fail = [this](const char* szFormat, const char* szFile, const char* szDetail) {
        LogPrintf(szFormat, szFile, szDetail);
        Empty();
        (void)EndLoad(this, 0); // gives 0; the failure is ours to report
    };

    size_t size = 0;
    uint8_t* pFile = static_cast<uint8_t*>(memLoadFile(szFileName, &size));
    if (!pFile)
        return fail("CFont::Load: %s not found%s\n", szFileName, "");
    FontFileData data;
    const char* szWhy = nullptr;
    const int ok = ParseFontFile(pFile, size, data, &szWhy);
    // ParseFontFile copied what it needs into data, so the block can go before the result is
    // looked at.
    memFree(pFile);
    if (!ok)
        return fail("CFont::Load: %s is damaged: %s\n", szFileName, szWhy);
    if (data.nDroppedGlyphs)
        LogPrintf("CFont::Load: %s: %u damaged glyphs left out\n", szFileName, data.nDroppedGlyphs);

    // The texture lies in the font file's folder (the part up to and including
    // its last separator).
    const char* pSlash = std::strrchr(szFileName, '/');
    const char* pBackslash = std::strrchr(szFileName, '\\');
    const char* pSeparator = pSlash > pBackslash ? pSlash : pBackslash;
    // The length includes the separator: "fonts/gui.fnt" gives 6, so "fonts/" is put before the
    // texture name. Without a separator it is 0 and the texture name stands alone.
    const int folderLength = pSeparator ? static_cast<int>(pSeparator - szFileName + 1) : 0;
    char szTexturePath[kFontPathSize];
    const int pathLength =
        std::snprintf(szTexturePath, sizeof(szTexturePath), "%.*s%s", folderLength, szFileName, data.szTexture);
    // snprintf returns the length it wanted to write, so 64 or more means the path was cut. A cut
    // path could name a different file, so the load fails instead.
    if (pathLength < 0 || static_cast<size_t>(pathLength) >= sizeof(szTexturePath))
        return fail("CFont::Load: %s: texture path %s is too long\n", szFileName, data.szTexture);

    // Cache slots are shared by every user: the slot must not become a child of
    // this font, or the font's release would unload it under the other users.
    const uintptr_t previousParent = g_pResourceParent;
    g_pResourceParent = 0;
    Texture* pTexture = GetTexture(szTexturePath);
    g_pResourceParent = previousParent;
    // The device texture's width once fitted; during deferred creation there is
    // no device texture yet, so the picture's width under the global limit.
    uint32_t textureWidth = 0;
    // A device width of 0 means the texture is not built yet; then the smaller of picture width
    // and limit is used. A picture 512 wide under a limit of 256 gives 256, the scale the text
    // will later need.
    if (pTexture)
        textureWidth = pTexture->m_nWidth ? pTexture->m_nWidth
                       : pTexture->m_nSourceWidth < g_nMaxTextureWidth ? pTexture->m_nSourceWidth
                                                                        : g_nMaxTextureWidth;
    if (textureWidth == 0) {
        ReleaseTexture(pTexture);
        return fail("CFont::Load: %s: texture %s did not load\n", szFileName, szTexturePath);
    }

    SetMetrics(data, textureWidth);

    if (FAILED(m_VertexBuffer.Create(kFontVertexCount, kScreenVertexFvf, sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, 1))) {
        ReleaseTexture(pTexture);
        return fail("CFont::Load: %s: %s\n", szFileName, "no glyph buffer");
    }
    // RestoreDeviceObjects records the device texture of this member, so it is stored before the
    // load is ended.
    m_pTexture = pTexture;
    const HRESULT hr = EndLoad(this, 1);
    if (FAILED(hr)) {
        // The registry left the font empty; give back what it held.
        LogPrintf("CFont::Load: %s: device objects failed (0x%08x)\n", szFileName, static_cast<uint32_t>(hr));
        // The member is cleared before the slot is given back, so the font does not keep a pointer
        // to a texture it no longer holds.
        m_pTexture = nullptr;
        ReleaseTexture(pTexture);
        m_VertexBuffer.Release();
        DeleteStateBlocks();
        Empty();
    }
}

// Metrics end up in pixels of the texture actually used, before m_fScale. This also resets
// m_fScale to 1 and undoes EqualizeDigitWidths, so both have to be set again after a load.
void CFont::SetMetrics(const FontFileData& data, uint32_t nTextureWidth)
{
    // The metrics refer to a texture of the file's width; a smaller texture
    // (the small-memory limit) scales them down. A texture wider than the file
    // says is taken at the file's size.
    uint32_t scale = nTextureWidth ? data.nTextureWidth / nTextureWidth : 1;
    // The division is a whole-number one: a file width of 512 on a texture of 256 gives 2, on 300
    // gives 1, and on 1024 gives 0, which would divide by zero below.
    if (scale == 0)
        scale = 1;
    m_fAscent = static_cast<float>(data.nAscent) / static_cast<float>(scale);
    m_fSpacing = static_cast<float>(data.nSpacing) / static_cast<float>(scale);
    m_fDescent = static_cast<float>(data.nDescent) / static_cast<float>(scale);
    m_nTextureWidth = data.nTextureWidth / scale;
    m_nTextureHeight = data.nTextureHeight / scale;
    // A file height of 1 at scale 2 would give 0 and a division by zero in the next step. The
    // width needs no such guard, because the scale never exceeds the file's width.
    if (m_nTextureHeight == 0)
        m_nTextureHeight = 1;
    const float bottomStep = 1.0f / static_cast<float>(m_nTextureHeight);
    for (uint32_t c = 0; c < kFontGlyphCount; ++c) {
        m_Glyphs[c] = data.aGlyphs[c];
        // The edges are fractions of the texture, so a cell from 0.25 to 0.3125 on a width of 256
        // advances 16 pixels. The extra spacing is added in GetCharWidth.
        m_fAdvance[c] = (m_Glyphs[c].right - m_Glyphs[c].left) * static_cast<float>(m_nTextureWidth);
        m_fGlyphOffset[c] = 0;
        // The cells' bottom edges lie one texel low.
        m_Glyphs[c].bottom -= bottomStep;
    }
    m_fScale = 1.0f;
}

// Gives the digits one common advance so that changing numbers do not shift the text after them.
// It reads the glyph table, so it has to follow a successful Load; digits without a glyph are left
// alone.
void CFont::EqualizeDigitWidths()
{
    // From the glyph rectangles, not the advances, so that a second call finds
    // the same widths.
    const float texW = static_cast<float>(m_nTextureWidth);
    float widest = 0.0f;
    for (unsigned char c = '0'; c <= '9'; ++c)
        if (m_Glyphs[c].right != 0.0f)
            widest = std::max(widest, (m_Glyphs[c].right - m_Glyphs[c].left) * texW);
    for (unsigned char c = '0'; c <= '9'; ++c) {
        if (m_Glyphs[c].right == 0.0f)
            continue;
        const float own = (m_Glyphs[c].right - m_Glyphs[c].left) * texW;
        // The narrower digit is centred in the common cell: with a widest digit of 12 pixels, one
        // of 8 advances 12 and is drawn 2 pixels further right.
        m_fAdvance[c] = widest;
        m_fGlyphOffset[c] = (widest - own) * 0.5f;
    }
}

// Gives back the cached texture through the cache, since other users may share it, and then the
// parts this font owns. It can be called on a font that is already empty: the tokens are 0 by then
// and the tables are simply cleared again.
void CFont::Release()
{
    Texture* pTexture = m_pTexture;
    m_pTexture = nullptr;
    ReleaseTexture(pTexture);
    m_VertexBuffer.Release();
    CResource::Release();
    DeleteStateBlocks();
    Empty();
}

void CFont::DeleteStateBlocks()
{
    // Without a device the blocks went with it.
    if (g_pd3dDevice) {
        if (m_hSavedState)
            (void)g_pd3dDevice->DeleteStateBlock(m_hSavedState); // a stale token is all it can refuse
        if (m_hTextState)
            (void)g_pd3dDevice->DeleteStateBlock(m_hTextState);
    }
    // Zero means no block. It makes a repeated call harmless and keeps DrawText from drawing until
    // the blocks are recorded again.
    m_hSavedState = m_hTextState = 0;
}

// Direct3D 8 state blocks do not survive a device reset and must be deleted before it. The glyph
// buffer and the texture are resources of their own and are not touched here.
HRESULT CFont::InvalidateDeviceObjects()
{
    DeleteStateBlocks();
    return S_OK;
}

HRESULT CFont::RestoreDeviceObjects()
{
    if (!g_pd3dDevice)
        return E_INVALIDARG;
    // A restore without an invalidate before it would otherwise overwrite live tokens and leak
    // their blocks.
    DeleteStateBlocks();
    CD3DTexture* pD3DTexture = m_pTexture ? m_pTexture->m_pD3DTexture : nullptr;
    // Both blocks record the same list of states. Capturing a block refreshes just the states
    // recorded in it, so the saved block picks up exactly those that the text block is about to
    // change. A state added for text must therefore go into both, which this loop ensures.
    uint32_t* const apTokens[2] = {&m_hSavedState, &m_hTextState};
    for (uint32_t* pToken : apTokens) {
        HRESULT hr = g_pd3dDevice->BeginStateBlock();
        if (FAILED(hr)) {
            DeleteStateBlocks();
            return hr;
        }
        // Inside a recording these only fail for values outside the device's
        // tables, which none of these are.
        CD3DDevice* d = g_pd3dDevice;
        (void)d->SetTexture(0, pD3DTexture);
        (void)d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        (void)d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        (void)d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        (void)d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        (void)d->SetRenderState(D3DRS_ALPHAREF, 0);
        (void)d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        (void)d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        (void)d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        (void)d->SetRenderState(D3DRS_ZENABLE, 0);
        (void)d->SetRenderState(D3DRS_STENCILENABLE, 0);
        (void)d->SetRenderState(D3DRS_CLIPPING, 1);
        (void)d->SetRenderState(D3DRS_EDGEANTIALIAS, 0);
        (void)d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
        (void)d->SetRenderState(D3DRS_VERTEXBLEND, 0);
        (void)d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
        (void)d->SetRenderState(D3DRS_FOGENABLE, 0);
        (void)d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        (void)d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        (void)d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        (void)d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        (void)d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        (void)d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        (void)d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        (void)d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        (void)d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        (void)d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        (void)d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        (void)d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        (void)d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        (void)d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        (void)d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        hr = g_pd3dDevice->EndStateBlock(pToken);
        if (FAILED(hr)) {
            *pToken = 0;
            // If the second recording fails, the first block is deleted as well: DrawText needs
            // the pair.
            DeleteStateBlocks();
            return hr;
        }
    }
    return S_OK;
}

// Finds the glyph that stands in for c: a character whose cell has no width falls back to upper
// case, so "a" is drawn as "A" in a font with capitals alone. The result is null outside the
// table's printable range, and then pDrawn is not written. A non-null result can still be a
// missing glyph, so callers test its right edge.
const FontGlyph* CFont::DrawnGlyph(unsigned char c, unsigned char* pDrawn) const
{
    if (c < 32 || c >= kFontGlyphCount)
        return nullptr;
    if (m_Glyphs[c].right == m_Glyphs[c].left)
        c = UpperCase(c);
    if (pDrawn)
        *pDrawn = c;
    return &m_Glyphs[c];
}

float CFont::SpaceWidth() const
{
    return GetCharWidth(' ');
}

// The width the pen moves, scaled: an advance of 12 with a spacing of 1 at scale 2 gives 26.
float CFont::GetCharWidth(unsigned char c) const
{
    // A space without a glyph is half the ascent wide, with no spacing added: an ascent of 20 at
    // scale 1 gives 10.
    if (c == ' ' && m_Glyphs[kSpace].right == 0.0f)
        return m_fScale * m_fAscent / 2.0f;
    unsigned char drawn = c;
    const FontGlyph* pGlyph = DrawnGlyph(c, &drawn);
    // A character the drawing skips takes no room either.
    if (!pGlyph || pGlyph->right == 0.0f)
        return 0.0f;
    // Looked up under the drawn character, because a lower-case letter that falls back has no
    // advance of its own.
    return (m_fAdvance[drawn] + m_fSpacing) * m_fScale;
}

// Stops at the first line break, so a pointer into a longer text measures the line that starts
// there. A tab counts as four spaces wherever it stands; there are no tab stops. Null text has
// width 0.
float CFont::GetLineWidth(const char* szText) const
{
    float width = 0;
    if (!szText)
        return width;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(szText); *p && *p != '\n'; ++p) {
        if (*p == '\t')
            width += 4.0f * SpaceWidth();
        else if (*p >= 32 && *p < kFontGlyphCount)
            width += GetCharWidth(*p);
    }
    return width;
}

float CFont::GetLineHeight() const
{
    return (m_fAscent + m_fDescent) * m_fScale;
}

// How far a line starts left of its anchor: alignment 2 ends the line at the anchor, 1 centres it
// there, and other values start it there.
float CFont::AlignShift(const char* szLine) const
{
    if (m_nAlign == 2)
        return GetLineWidth(szLine);
    if (m_nAlign == 1)
        return GetLineWidth(szLine) / 2.0f;
    return 0.0f;
}

void CFont::SetCursor(float x, float y)
{
    m_fCursorX = x;
    m_fCursorY = y;
}

// The viewport's origin is added once, at the call; a later SetViewport does not move the cursor.
void CFont::SetCursorInViewport(float x, float y)
{
    SetCursor(x + static_cast<float>(g_nViewportX), y + static_cast<float>(g_nViewportY));
}

// Steps a pen through the text, which must not be null. onGlyph gets the character to draw and the
// pen before it advances; afterByte gets the pen after each byte, including line breaks and
// skipped characters. x stays the anchor for all lines.
template <class TGlyph, class TStep>
void CFont::Walk(const char* szText, float x, float y, bool bShiftFirstLine, TGlyph onGlyph, TStep afterByte) const
{
    float penX = bShiftFirstLine ? x - AlignShift(szText) : x;
    float penY = y;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(szText); *p; ++p) {
        const unsigned char c = *p;
        if (c == '\n') {
            // The shift is taken from the text after the break, so each new line is aligned by its
            // own width.
            penX = x - AlignShift(reinterpret_cast<const char*>(p + 1));
            penY += GetLineHeight();
        } else if (c == '\t') {
            penX += 4.0f * SpaceWidth();
        } else if (c >= 32 && c < kFontGlyphCount) {
            unsigned char drawn = c;
            // Not null here: the range test above is the one DrawnGlyph makes.
            const FontGlyph* pGlyph = DrawnGlyph(c, &drawn);
            if (pGlyph->right == 0.0f) {
                // A space without glyph still moves the pen; other characters
                // without one are left out.
                if (c == ' ')
                    penX += SpaceWidth();
            } else {
                // The pen itself is rounded down, not just the drawn position, so the lost
                // fraction does not carry over: a pen at 10.7 draws at 10 and advances from 10.
                if (m_bPixelSnap) {
                    penX = std::floor(penX);
                    penY = std::floor(penY);
                }
                onGlyph(drawn, penX, penY);
                penX += GetCharWidth(c);
            }
        }
        afterByte(penX, penY);
    }
}

// Writes six vertices, two triangles without indices, so pVertices needs room for six
// ScreenVertex. c must be the character DrawnGlyph chose, and px, py is the top-left corner of its
// cell.
void CFont::WriteGlyphQuad(void* pVertices, unsigned char c, float px, float py) const
{
    const float texW = static_cast<float>(m_nTextureWidth);
    const float texH = static_cast<float>(m_nTextureHeight);
    const FontGlyph& g = m_Glyphs[c];
    const float x0 = px + m_fGlyphOffset[c] * m_fScale;
    // From here the cell is in texels: edges 0.25 and 0.3125 on a width of 256 give a start of 64
    // and a width of 16, which is 32 pixels at scale 2.
    const float gx = texW * g.left;
    const float gy = texH * g.top;
    const float gw = texW * g.right - gx;
    const float gh = texH * g.bottom - gy;
    const float x1 = x0 + gw * m_fScale;
    const float y1 = py + gh * m_fScale;
    // Texel centres, so that an unscaled glyph maps texel for pixel.
    const float u0 = (gx + 0.5f) / texW, u1 = (gx + gw + 0.5f) / texW;
    const float v0 = (gy + 0.5f) / texH, v1 = (gy + gh + 0.5f) / texH;
    // Both triangles run clockwise on the screen; the text states cull counter-clockwise ones.
    const ScreenVertex quad[6] = {
        {x0, py, kGlyphZ, 1.0f, m_dwColor, m_dwColor2, u0, v0}, {x1, py, kGlyphZ, 1.0f, m_dwColor, m_dwColor2, u1, v0},
        {x0, y1, kGlyphZ, 1.0f, m_dwColor, m_dwColor2, u0, v1}, {x1, y1, kGlyphZ, 1.0f, m_dwColor, m_dwColor2, u1, v1},
        {x0, y1, kGlyphZ, 1.0f, m_dwColor, m_dwColor2, u0, v1}, {x1, py, kGlyphZ, 1.0f, m_dwColor, m_dwColor2, u1, v0},
    };
    std::memcpy(pVertices, quad, sizeof(quad));
}

// Draws all glyphs of the text in one call and puts the changed states back afterwards. When
// something it needs is absent, such as the device texture during deferred creation, it returns
// without drawing and without moving the cursor.
void CFont::DrawText(const char* szText, float x, float y, int bMoveCursor)
{
    if (!m_pTexture || !m_pTexture->m_pD3DTexture || !szText || !g_pd3dDevice || !m_hTextState || !m_hSavedState)
        return;
    auto* pVertices = static_cast<ScreenVertex*>(m_VertexBuffer.Lock());
    if (!pVertices)
        return;
    uint32_t glyphs = 0;
    // Empty text never reaches the callbacks, so the end stays at the start position.
    float endX = x;
    float endY = y;
    Walk(
        szText, x, y, true,
        [&](unsigned char c, float px, float py) {
            // Glyphs beyond the limit are left out, but the walk goes on, so the cursor still ends
            // where the full text would.
            if (glyphs < kFontMaxGlyphsPerDraw)
                WriteGlyphQuad(pVertices + size_t(glyphs++) * 6, c, px, py);
        },
        [&](float px, float py) {
            endX = px;
            endY = py;
        });
    m_VertexBuffer.Unlock();
    // Text of spaces or line breaks alone may have no quads; it skips the device calls and still
    // moves the cursor.
    if (glyphs) {
        // State changes of a live device cannot fail for these values.
        (void)g_pd3dDevice->CaptureStateBlock(m_hSavedState);
        (void)g_pd3dDevice->ApplyStateBlock(m_hTextState);
        (void)g_pd3dDevice->SetRenderState(D3DRS_ZENABLE, 0);
        // The stream source is not among the recorded states, so applying the saved block does not
        // bring the previous one back.
        m_VertexBuffer.SetStream();
        (void)g_pd3dDevice->SetTexture(0, m_pTexture->m_pD3DTexture);
        (void)g_pd3dDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, glyphs * 2); // a failed draw shows nothing
        (void)g_pd3dDevice->ApplyStateBlock(m_hSavedState);
    }
    if (bMoveCursor)
        SetCursor(endX, endY);
}

// Writes width and height to pSize[0] and pSize[1], in whole pixels rounded up. Null or empty text
// gives 0 and 0.
void CFont::MeasureText(const char* szText, int32_t* pSize) const
{
    if (!pSize)
        return;
    int32_t width = 0, height = 0;
    if (szText) {
        const float lineHeight = GetLineHeight();
        Walk(
            szText, 0.0f, 0.0f, false, [](unsigned char, float, float) {},
            [&](float px, float py) {
                const int32_t right = CeilToInt(px);
                // The pen marks the top of a line, so one line height is added. A closing line
                // break counts as a further line: "a\n" at a line height of 20 measures 40.
                const int32_t bottom = CeilToInt(py + lineHeight);
                if (right > width)
                    width = right;
                if (bottom > height)
                    height = bottom;
            });
    }
    pSize[0] = width;
    pSize[1] = height;
}

// Draws at the cursor and leaves it behind the text, so successive calls continue one another.
// Text longer than m_szText is cut, and no argument may point into that buffer, since it is being
// written.
void CFont::Printf(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(m_szText, sizeof(m_szText), szFormat, args);
    va_end(args);
    DrawText(m_szText, m_fCursorX, m_fCursorY, 1);
}

// Draws at the given place and leaves the cursor where it was.
void CFont::PrintfAt(float x, float y, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(m_szText, sizeof(m_szText), szFormat, args);
    va_end(args);
    DrawText(m_szText, x, y, 0);
}

// Measures without drawing, but overwrites m_szText just as the printing methods do.
void CFont::GetTextExtent(int32_t* pSize, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(m_szText, sizeof(m_szText), szFormat, args);
    va_end(args);
    MeasureText(m_szText, pSize);
}
