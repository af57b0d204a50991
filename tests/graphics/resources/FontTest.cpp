// Bitmap fonts on the recording device: the generated fonts from the built pack,
// the measuring rules, the quads and texture coordinates written for a text,
// the states around a draw, device resets, deferred creation and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "DeviceFixture.h"
#include "FontFiles.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"

namespace {

// Loads fonts through CFont on a device that logs its calls, then checks what they measure and
// draw. A typical test writes a font file and its texture into the scratch folder, loads the font,
// clears the call log, draws, and reads the log and the vertex buffer back. The expected numbers
// rest on the metrics of UpperCaseFont: 'A' advances 8 + 1 = 9, 'B' 6 + 1 = 7, a space 5, a line
// feed 10 + 4 = 14. The texture cache and the viewport origin are global, so the fixture resets
// them before a test starts.
std::string LogText()
{
    static char szText[8192];
    Log_CopyForReport(szText, sizeof(szText));
    return szText;
}

class FontTest : public RecordingDeviceFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so the texture cache is emptied
        // while the fixture's device is still set up.
        RecordingDeviceFixture::SetUp();
        TextureCache_ResetForTests();
        // DrawText positions are absolute, but SetCursorInViewport adds this origin; an offset
        // left by an earlier test would shift its results.
        g_nViewportX = g_nViewportY = 0;
    }
    void TearDown() override
    {
        TextureCache_ResetForTests();
        RecordingDeviceFixture::TearDown();
    }

    // Writes the font and a 64x64 white texture beside it, and loads it.
    static void LoadTestFont(CFont& font, const TestFont& description, const char* szName = "tmap/test.fnt")
    {
        // Both files must exist before Load, which reads the font and then the texture it names.
        // The texture is 64x64 whatever size the description claims, and the scaling test relies
        // on that mismatch.
        ScratchFolder::Write(szName, MakeFnt(description));
        ScratchFolder::Write("tmap/" + description.strTexture, MakeSolidTga(64, 64, 0xFFFFFFFF, 32));
        font.Load(szName);
    }

    // The vertices the last draw wrote into the font's buffer.
    static std::vector<ScreenVertex> WrittenVertices(CFont& font, uint32_t nCount)
    {
        // nCount is 6 for each glyph drawn and must not exceed what the buffer holds, since the
        // copy below has no other bound. A failed lock returns an empty vector, so callers check
        // the size before they index.
        std::vector<ScreenVertex> vertices(nCount);
        uint8_t* pData = nullptr;
        if (!font.m_VertexBuffer.m_pD3DBuffer ||
            FAILED(font.m_VertexBuffer.m_pD3DBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY))) {
            ADD_FAILURE() << "the glyph buffer does not lock";
            return {};
        }
        std::memcpy(vertices.data(), pData, nCount * sizeof(ScreenVertex));
        (void)font.m_VertexBuffer.m_pD3DBuffer->Unlock();
        return vertices;
    }

    // The primitive count of the one DrawPrimitive call in the log, or -1.
    static int DrawnTriangles()
    {
        const std::vector<std::string> log = D3DRec_GetLog();
        int triangles = -1, calls = 0;
        // The prefix is 20 characters long, so the count starts at index 20 and stoi stops at the
        // closing bracket. It matches only triangle lists that start at vertex 0, which is also
        // where WrittenVertices begins to read.
        for (const std::string& line : log)
            if (line.rfind("DrawPrimitive(4, 0, ", 0) == 0) {
                triangles = std::stoi(line.substr(20));
                ++calls;
            }
        // More than one matching draw gives -2, so a text split over two calls fails a test
        // instead of passing with the count of the last one.
        return calls == 1 ? triangles : (calls == 0 ? -1 : -2);
    }

    // Lives as long as the test object: it is there before SetUp and goes after TearDown, so the
    // files stay readable for the whole test.
    ScratchFolder m_Folder;
};

TEST_F(FontTest, MeasuresFollowTheCharacterRules)
{
    CFont font;
    LoadTestFont(font, UpperCaseFont());
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_FLOAT_EQ(font.GetLineHeight(), 14.0f);
    // Widths at scale 1 with ascent 10 and spacing 1. The space is 10 / 2 = 5 with no spacing
    // added, so the tab gives 4 * 5 = 20, and "ab" is measured as 'A' and 'B', 9 + 7 = 16.
    const struct {
        const char* szText;
        float width;
    } lines[] = {
        {"A", 9},           // 8 texels + spacing 1
        {"B", 7},
        {" ", 5},           // no space glyph: half the ascent
        {"a", 9},           // lower case draws as upper case
        {"ab", 16},
        {"\t", 20},         // a tab is four spaces
        {"A\x01\x80\xC8\rB", 16}, // control characters and bytes 128-255 count nothing
        {"C", 0},           // no glyph, no upper-case one: nothing (as drawing)
        {"AB\nAAAA", 16},   // up to the first line feed
        {"", 0},
    };
    for (const auto& line : lines)
        EXPECT_FLOAT_EQ(font.GetLineWidth(line.szText), line.width) << '"' << line.szText << '"';

    // Starts at -1 so that a MeasureText that writes nothing cannot pass. The width is that of the
    // widest line, 16 against 9, and the height is two lines of 14.
    int32_t size[2] = {-1, -1};
    font.MeasureText("AB\nA", size);
    EXPECT_EQ(size[0], 16);
    EXPECT_EQ(size[1], 28);
    // The scale multiplies the whole advance, spacing included: (8 + 1) * 1.5 = 13.5. The space
    // and the line height follow it, 5 * 1.5 and 14 * 1.5.
    font.SetScale(1.5f);
    EXPECT_FLOAT_EQ(font.GetCharWidth('A'), 13.5f);
    EXPECT_FLOAT_EQ(font.GetCharWidth(' '), 7.5f);
    EXPECT_FLOAT_EQ(font.GetLineHeight(), 21.0f);
    font.SetPixelSnap(0);
    font.MeasureText("AB", size);
    EXPECT_EQ(size[0], 24) << "13.5 + 10.5";
    EXPECT_EQ(size[1], 21);
    // With snapping the last glyph ends at 39.5, reported as 40; without it three advances of 13.5
    // would end at 40.5. Measuring has to round the pen as drawing does, or the two would
    // disagree.
    font.SetPixelSnap(1);
    font.MeasureText("AAA", size);
    EXPECT_EQ(size[0], 40) << "the pen is rounded down before each glyph: 0, 13, 26, then 26 + 13.5";
    font.SetScale(1.0f);
    // Centred: each line that follows a line feed starts half its width left.
    font.SetAlign(1);
    font.MeasureText("A\nAAAA", size);
    // The width is the furthest right edge, not the longest line: "A" runs from 0 to 9, "AAAA" is
    // 36 wide and runs from -18 to 18.
    EXPECT_EQ(size[0], 18);
    EXPECT_EQ(size[1], 28);
    font.GetTextExtent(size, "%s%d", "AB", 7);
    EXPECT_EQ(size[0], 16) << "'7' has no glyph";
}

// Checks a draw down to its vertices: positions, half-texel offsets, corner order, colours, the
// cursor afterwards and the order of the device calls around it.
TEST_F(FontTest, DrawsOneQuadPerGlyphWithTexelCentredCoordinates)
{
    CFont font;
    LoadTestFont(font, UpperCaseFont());
    ASSERT_TRUE(font.IsLoaded());
    font.SetColor(0xFF102030);
    font.SetColor2(0xFF405060);
    const uint32_t textureId = D3DRec_GetObjectId(font.GetFontTexture()->m_pD3DTexture);
    // Cleared after loading, so that the log holds only the calls of this one draw.
    D3DRec_ClearLog();
    // The last argument 1 makes DrawText store the pen in the font's cursor; with 0 the cursor
    // stays where it was.
    font.DrawText("AbA", 10.7f, 20.2f, 1);
    ASSERT_EQ(DrawnTriangles(), 6);
    const std::vector<ScreenVertex> v = WrittenVertices(font, 18);
    ASSERT_EQ(v.size(), 18u);
    // First glyph at the pen rounded down; 8 x 14 texels at scale 1.
    EXPECT_FLOAT_EQ(v[0].x, 10.0f);
    EXPECT_FLOAT_EQ(v[0].y, 20.0f);
    EXPECT_FLOAT_EQ(v[1].x, 18.0f);
    EXPECT_FLOAT_EQ(v[2].y, 34.0f);
    // Each coordinate is the glyph's texel edge plus half a texel: 0 + 0.5 on the left, 8 + 0.5 on
    // the right. The bottom is 14 + 0.5, although MakeFnt stores 15 there, so the file's extra
    // texel does not make the quad taller.
    EXPECT_FLOAT_EQ(v[0].u, 0.5f / 64);
    EXPECT_FLOAT_EQ(v[1].u, 8.5f / 64);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 14.5f / 64);
    // 'b' draws the glyph of 'B' one advance further.
    EXPECT_FLOAT_EQ(v[6].x, 19.0f);
    // 'B' begins at texel 16 and is 6 wide, hence 16.5 and 22.5. The pen went from 10 to 19 past
    // 'A' and goes on to 26 past 'b'.
    EXPECT_FLOAT_EQ(v[6].u, 16.5f / 64);
    EXPECT_FLOAT_EQ(v[7].u, 22.5f / 64);
    EXPECT_FLOAT_EQ(v[12].x, 26.0f);
    // The six corners of each quad: two triangles, clockwise on the screen.
    const float xs[6] = {10, 18, 10, 18, 10, 18}, ys[6] = {20, 20, 34, 34, 34, 20};
    // The order is top left, top right, bottom left, then bottom right, bottom left, top right;
    // the two triangles share the diagonal.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 0.9f);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].diffuse, 0xFF102030u);
        EXPECT_EQ(v[i].specular, 0xFF405060u);
    }
    // The pen after the last glyph: 26 + 9 = 35. The start was rounded down, so the fractions of
    // 10.7 and 20.2 are gone from the cursor as well.
    EXPECT_FLOAT_EQ(font.m_fCursorX, 35.0f);
    EXPECT_FLOAT_EQ(font.m_fCursorY, 20.0f);

    // One draw between the state blocks, with the font texture and the glyph buffer.
    const int capture = D3DRec_FindInLog("CaptureStateBlock(");
    const int apply = D3DRec_FindInLog("ApplyStateBlock(", capture);
    const int draw = D3DRec_FindInLog("DrawPrimitive(", apply);
    const int restore = D3DRec_FindInLog("ApplyStateBlock(", draw);
    EXPECT_TRUE(capture >= 0 && apply > capture && draw > apply && restore > draw);
    EXPECT_GE(D3DRec_FindInLog(("SetTexture(0, #" + std::to_string(textureId) + ")").c_str(), apply), 0);
    EXPECT_GE(D3DRec_FindInLog("SetVertexShader(0x1c4)", apply), 0);
    EXPECT_GE(D3DRec_FindInLog("SetRenderState(7, 0)", apply), 0) << "depth test off";
}

TEST_F(FontTest, TheCallersStatesComeBackAfterADraw)
{
    CFont font;
    LoadTestFont(font, UpperCaseFont());
    ASSERT_TRUE(font.IsLoaded());
    (void)g_pd3dDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    (void)g_pd3dDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    (void)g_pd3dDevice->SetRenderState(D3DRS_ZENABLE, 1);
    (void)g_pd3dDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    (void)g_pd3dDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // The states set above are the caller's own. They are read back from the device after the
    // draw, so DrawText must have restored them by the time it returns.
    font.DrawText("AB", 0, 0, 0);
    uint32_t value = 0;
    (void)g_pd3dDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 0u);
    (void)g_pd3dDevice->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, uint32_t(D3DCULL_NONE));
    (void)g_pd3dDevice->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, 1u);
    (void)g_pd3dDevice->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, uint32_t(D3DTOP_SELECTARG2));
    (void)g_pd3dDevice->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, uint32_t(D3DTOP_MODULATE));
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
    (void)g_pd3dDevice->SetTexture(0, nullptr);
}

TEST_F(FontTest, AlignmentTabsAndSkippedBytesPlaceTheQuads)
{
    CFont font;
    LoadTestFont(font, UpperCaseFont());
    ASSERT_TRUE(font.IsLoaded());
    // Line advances are 14, so second lines lie at 64. Right aligned at 400, "AB" starts at 400 -
    // 16 = 384 and "A" at 400 - 9 = 391. A tab adds 20 to the pen and no quad: 400 + 9 + 20 = 429.
    const struct {
        const char* szText;
        uint32_t nAlign;
        std::vector<float> starts; // x of each quad's left edge
        std::vector<float> tops;
    } cases[] = {
        // Centred at 400: "AB" is 16 wide, the second line "AAAA" 36.
        {"AB\nAAAA", 1, {392, 401, 382, 391, 400, 409}, {50, 50, 64, 64, 64, 64}},
        {"AB\nA", 2, {384, 393, 391}, {50, 50, 64}},
        {"A\tB", 0, {400, 429}, {50, 50}},
        {"A\x01\x7F\x80\xFF\rB", 0, {400, 409}, {50, 50}},
        {"A C", 0, {400}, {50}},
    };
    for (const auto& c : cases) {
        font.SetAlign(c.nAlign);
        D3DRec_ClearLog();
        font.DrawText(c.szText, 400, 50, 0);
        ASSERT_EQ(DrawnTriangles(), int(2 * c.starts.size())) << c.szText;
        const std::vector<ScreenVertex> v = WrittenVertices(font, uint32_t(6 * c.starts.size()));
        // The second condition covers a failed lock, where v is empty and indexing it would read
        // past its end.
        for (size_t i = 0; i < c.starts.size() && i * 6 < v.size(); ++i) {
            EXPECT_FLOAT_EQ(v[i * 6].x, c.starts[i]) << c.szText << " glyph " << i;
            EXPECT_FLOAT_EQ(v[i * 6].y, c.tops[i]) << c.szText << " glyph " << i;
        }
    }
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
}

// Covers the upper limit of one draw and the cursor: which calls move it, and how the viewport
// origin enters.
TEST_F(FontTest, OneDrawTakesAtMost682GlyphsAndAnEmptyTextNone)
{
    CFont font;
    LoadTestFont(font, UpperCaseFont());
    ASSERT_TRUE(font.IsLoaded());
    font.SetPixelSnap(0);
    const std::string text(700, 'A');
    D3DRec_ClearLog();
    font.DrawText(text.c_str(), 0, 0, 1);
    // 682 glyphs are 1,364 triangles or 4,092 vertices. The other 18 of the 700 are dropped, not
    // sent in a second draw, which DrawnTriangles would report as -2.
    EXPECT_EQ(DrawnTriangles(), 682 * 2);
    EXPECT_FLOAT_EQ(font.m_fCursorX, 700 * 9.0f) << "the pen moves over every glyph";
    D3DRec_ClearLog();
    // A control character, a space and a letter without a glyph yield no quad. The last argument
    // is 0, so the cursor stays at 6300 for the Printf below.
    font.DrawText("\x01 C", 0, 0, 0);
    EXPECT_EQ(DrawnTriangles(), -1) << "nothing to draw, no draw call";
    // Printf continues from the stored cursor and moves it on: 6300 + 9 + 7 = 6316.
    font.Printf("%s", "AB");
    EXPECT_FLOAT_EQ(font.m_fCursorX, 700 * 9.0f + 16.0f);
    font.SetCursorInViewport(5, 6);
    EXPECT_FLOAT_EQ(font.m_fCursorX, 5.0f);
    g_nViewportX = 100;
    g_nViewportY = 200;
    font.SetCursorInViewport(5, 6);
    EXPECT_FLOAT_EQ(font.m_fCursorX, 105.0f);
    EXPECT_FLOAT_EQ(font.m_fCursorY, 206.0f);
    g_nViewportX = g_nViewportY = 0;
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
}

TEST_F(FontTest, EqualDigitWidthsCentreEachDigitInTheWidestAdvance)
{
    TestFont description = UpperCaseFont();
    description.glyphs['1'] = {24, 0, 2, 14};  // narrow
    description.glyphs['8'] = {28, 0, 8, 14};  // the widest digit
    description.glyphs['0'] = {40, 0, 6, 14};
    CFont font;
    LoadTestFont(font, description);
    ASSERT_TRUE(font.IsLoaded());
    // Before equalizing, each digit keeps its own advance: '1' takes 2 + 1, '8' takes 8 + 1.
    ASSERT_FLOAT_EQ(font.GetLineWidth("18"), 3.0f + 9.0f);
    font.EqualizeDigitWidths();
    font.EqualizeDigitWidths();  // a second call changes nothing
    // Every digit that has a glyph now advances 9, so "10:08" is 4 * 9 = 36, the colon having no
    // glyph. Letters are untouched, and '2' stays at 0: equalizing gives no room to a missing
    // digit.
    const struct {
        const char* szText;
        float width;
    } lines[] = {{"1", 9}, {"8", 9}, {"0", 9}, {"11", 18}, {"10:08", 36}, {"A1", 18}, {"2", 0}};
    for (const auto& line : lines)
        EXPECT_FLOAT_EQ(font.GetLineWidth(line.szText), line.width) << line.szText << " (digit 2 has no glyph)";

    // '1' sits in the middle of its 9-pixel cell (advance 8 plus spacing 1):
    // 3 pixels in, keeping its own 2 texels of width.
    font.SetPixelSnap(0);
    D3DRec_ClearLog();
    font.DrawText("1A", 100.0f, 0.0f, 0);
    std::vector<ScreenVertex> v = WrittenVertices(font, 12);
    ASSERT_EQ(v.size(), 12u);
    // The offset is half the spare width, (8 - 2) / 2 = 3, so the quad runs from 103 to 105.
    EXPECT_FLOAT_EQ(v[0].x, 103.0f);
    EXPECT_FLOAT_EQ(v[1].x, 105.0f);
    EXPECT_FLOAT_EQ(v[6].x, 109.0f) << "the next character follows one whole cell on";
    // Scaled, the offset scales with the glyph.
    font.SetScale(2.0f);
    font.DrawText("1", 100.0f, 0.0f, 0);
    v = WrittenVertices(font, 6);
    // At scale 2 the offset is 6 and the quad 4 wide: 106 to 110.
    EXPECT_FLOAT_EQ(v[0].x, 106.0f);
    EXPECT_FLOAT_EQ(v[1].x, 110.0f);
    font.SetScale(1.0f);

    // Loading the font again gives each digit its own width back.
    LoadTestFont(font, description);
    EXPECT_FLOAT_EQ(font.GetLineWidth("18"), 12.0f);
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
}

TEST_F(FontTest, AFontSurvivesAResetAndLoadsDuringDeferredCreation)
{
    CFont font;
    LoadTestFont(font, UpperCaseFont());
    ASSERT_TRUE(font.IsLoaded());
    // After a Direct3D 8 reset, state blocks and default-pool buffers have to be made again, so
    // the draw below works only if the font took part in the restore.
    ResetDevice();
    D3DRec_ClearLog();
    font.DrawText("A", 0, 0, 0);
    EXPECT_EQ(DrawnTriangles(), 2);
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
    (void)g_pd3dDevice->SetTexture(0, nullptr);
    // The stream and texture are unbound first, because a Direct3D 8 device holds a reference to
    // whatever is set on it.
    font.Release();
    EXPECT_FALSE(font.IsLoaded());
    EXPECT_EQ(g_nTextureCacheUsed, 0u) << "the release gave the texture back";

    // The loader thread's way: device objects come when loading ends.
    BeginDeferredCreation();
    CFont deferred;
    // Reads the files LoadTestFont wrote above. The font already counts as loaded, but its state
    // handle is 0 until EndDeferredCreation makes the device objects, so drawing waits until after
    // that call.
    deferred.Load("tmap/test.fnt");
    EXPECT_TRUE(deferred.IsLoaded()) << "a texture without a device copy yet still gives its size";
    EXPECT_EQ(deferred.m_hTextState, 0u);
    EXPECT_EQ(EndDeferredCreation(), S_OK);
    EXPECT_NE(deferred.m_hTextState, 0u);
    D3DRec_ClearLog();
    deferred.DrawText("AB", 0, 0, 0);
    EXPECT_EQ(DrawnTriangles(), 4);
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
    (void)g_pd3dDevice->SetTexture(0, nullptr);
}

// A font made while a group is open belongs to the group, whose close releases
// and deletes it; its glyph buffer goes with it and is not deleted apart.
TEST_F(FontTest, AGroupsCloseDeletesAFontMadeInIt)
{
    ScratchFolder::Write("tmap/test.fnt", MakeFnt(UpperCaseFont()));
    ScratchFolder::Write("tmap/testfont.tga", MakeSolidTga(64, 64, 0xFFFFFFFF, 32));
    BeginResourceGroup();
    // Taken while the group is open; this value is what names the group to ReleaseChildren.
    const uintptr_t group = g_pResourceParent;
    CFont* pFont = new CFont;
    // An ownership of 1 lets the group delete the font. The buffer is a member inside the font,
    // not an allocation of its own, so it carries 0; deleting it apart would corrupt the heap.
    EXPECT_EQ(pFont->m_nOwnership, 1u);
    EXPECT_EQ(pFont->m_VertexBuffer.m_nOwnership, 0u);
    pFont->Load("tmap/test.fnt");
    ASSERT_TRUE(pFont->IsLoaded());
    // pFont dangles from here on, so the test neither touches nor deletes it and checks only the
    // global counts.
    ReleaseChildren(group, 1); // deletes the font
    EXPECT_EQ(g_nTextureCacheUsed, 0u);
    EXPECT_EQ(g_ResourceList.nCount, 0u);
}

// Two fonts on one texture: releasing one leaves the other's texture loaded.
TEST_F(FontTest, FontsSharingATextureKeepItUntilTheLastGoes)
{
    CFont tip, tipSnap;
    LoadTestFont(tip, UpperCaseFont());
    // Loads the same font file, whose texture name leads to the cached texture: the pointer is
    // equal and the reference count rises to 2.
    tipSnap.Load("tmap/test.fnt");
    ASSERT_TRUE(tip.IsLoaded() && tipSnap.IsLoaded());
    Texture* pShared = tip.GetFontTexture();
    EXPECT_EQ(tipSnap.GetFontTexture(), pShared);
    EXPECT_EQ(pShared->m_nRefCount, 2u);
    tip.Release();
    EXPECT_EQ(pShared->m_nRefCount, 1u);
    EXPECT_NE(pShared->m_pD3DTexture, nullptr);
    D3DRec_ClearLog();
    tipSnap.DrawText("A", 0, 0, 0);
    EXPECT_EQ(DrawnTriangles(), 2);
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
    (void)g_pd3dDevice->SetTexture(0, nullptr);
}

TEST_F(FontTest, TextureScaleFollowsTheTextureObtained)
{
    TestFont wide = UpperCaseFont();
    wide.nWidth = 128;  // the file's metrics refer to a texture twice as wide
    wide.nHeight = 128;
    wide.nAscent = 20;
    wide.nDescent = 8;
    wide.nSpacing = 2;
    CFont font;
    LoadTestFont(font, wide);
    ASSERT_TRUE(font.IsLoaded());
    // The factor is 64 / 128 = 0.5, applied to the line metrics: ascent 20 becomes 10, spacing 2
    // becomes 1.
    EXPECT_FLOAT_EQ(font.m_fAscent, 10.0f);
    EXPECT_FLOAT_EQ(font.m_fSpacing, 1.0f);
    EXPECT_EQ(font.m_nTextureWidth, 64u);
    EXPECT_FLOAT_EQ(font.GetCharWidth('A'), 5.0f) << "8 texels of 128 are 4 of 64, plus spacing 1";

    // A file that describes a smaller texture than the one obtained: scale 1.
    TestFont narrow = UpperCaseFont();
    narrow.nWidth = 32;
    narrow.nHeight = 32;
    CFont small;
    LoadTestFont(small, narrow, "tmap/small.fnt");
    ASSERT_TRUE(small.IsLoaded());
    // The width stays at the file's 32, so 'A' is 8 / 32 * 32 + 1 = 9. With the obtained width of
    // 64 it would come out twice as large: metrics are scaled down, not up.
    EXPECT_EQ(small.m_nTextureWidth, 32u);
    EXPECT_FLOAT_EQ(small.GetCharWidth('A'), 9.0f);
}

// Each case spoils one thing in an otherwise good file, so the logged reason can be tied to that
// one check.
TEST_F(FontTest, DamagedFontFilesLeaveTheFontEmptyWithAReason)
{
    const Bytes good = MakeFnt(UpperCaseFont());
    auto with = [&](size_t at, uint32_t value) {
        Bytes bytes = good;
        PutU32At(bytes, at, value);
        return bytes;
    };
    Bytes unterminated = good;
    std::memset(unterminated.data(), 'x', 32);
    Bytes emptyName = good;
    std::memset(emptyName.data(), 0, 32);
    Bytes escaping = good;
    // The 16 bytes include the terminating zero.
    std::memcpy(escaping.data(), "../testfont.tga", 16);
    Bytes missingTexture = good;
    // The 12 bytes include the zero written out in the literal. It replaces the final 'a' of
    // "testfont.tga", which would otherwise remain at the end of the shorter name.
    std::memcpy(missingTexture.data(), "nothere.tga\0", 12);
    const struct {
        const char* szWhat;
        Bytes bytes;
        const char* szLogged;
    } cases[] = {
        {"empty", {}, "shorter than 2120 bytes"},
        {"one byte short", Bytes(good.begin(), good.end() - 1), "shorter than 2120 bytes"},
        {"name fills its 32 bytes", unterminated, "texture name not terminated"},
        {"no name", emptyName, "no texture name"},
        {"name leaves the folder", escaping, "not a bare file name"},
        {"texture width 0", with(48, 0), "texture size of 0"},
        {"texture height 0", with(52, 0), "texture size of 0"},
        {"texture width huge", with(48, 0x80000000u), "beyond 16384"},
        {"ascent huge", with(32, 0x7FFFFFFFu), "line metrics"},
        {"spacing hugely negative", with(36, 0x80000000u), "line metrics"},
        {"texture missing", missingTexture, "did not load"},
    };
    ScratchFolder::Write("tmap/testfont.tga", MakeSolidTga(64, 64, 0xFFFFFFFF, 32));
    // This is where "../testfont.tga" leads from tmap. As the file exists, the load can fail only
    // because of the name check, not because the texture is missing.
    ScratchFolder::Write("testfont.tga", MakeSolidTga(64, 64, 0xFFFFFFFF, 32));
    for (const auto& c : cases) {
        ScratchFolder::Write("tmap/bad.fnt", c.bytes);
        CFont font;
        font.Load("tmap/bad.fnt");
        EXPECT_FALSE(font.IsLoaded()) << c.szWhat;
        EXPECT_EQ(font.m_nState, kResourceEmpty) << c.szWhat;
        EXPECT_NE(LogText().find(c.szLogged), std::string::npos) << c.szWhat << ": no log of " << c.szLogged;
        // An empty font must still answer: the -1 values have to be overwritten with 0, and the
        // draw below must make no call.
        int32_t size[2] = {-1, -1};
        font.MeasureText("AB", size);
        EXPECT_EQ(size[0], 0) << c.szWhat;
        EXPECT_EQ(size[1], 0) << c.szWhat;
        D3DRec_ClearLog();
        font.DrawText("AB", 0, 0, 1);
        EXPECT_EQ(DrawnTriangles(), -1) << c.szWhat;
        EXPECT_EQ(g_nTextureCacheUsed, 0u) << c.szWhat << ": a texture reference was kept";
    }
    CFont missing;
    missing.Load("tmap/nothing.fnt");
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_NE(LogText().find("CFont::Load: tmap/nothing.fnt not found"), std::string::npos);
    missing.Load(nullptr);
    EXPECT_FALSE(missing.IsLoaded());
}

TEST_F(FontTest, DamagedGlyphsAreLeftOutAndTheRestDraws)
{
    Bytes bytes = MakeFnt(UpperCaseFont());
    const float nan = std::nanf("");
    // A glyph record is 16 bytes from offset 72 on: left, top, right, bottom as floats. 'C', 'D'
    // and 'E' start as all zeros here, so the writes below give them their only values.
    PutF32At(bytes, 72 + 'A' * 16, nan);                 // not a number
    PutF32At(bytes, 72 + 'C' * 16 + 8, 2.0f);             // beyond the texture
    PutF32At(bytes, 72 + 'D' * 16 + 0, 0.5f);             // inside out
    PutF32At(bytes, 72 + 'D' * 16 + 8, 0.25f);
    PutF32At(bytes, 72 + 'E' * 16 + 8, std::numeric_limits<float>::infinity());
    ScratchFolder::Write("tmap/glyphs.fnt", bytes);
    ScratchFolder::Write("tmap/testfont.tga", MakeSolidTga(64, 64, 0xFFFFFFFF, 32));
    CFont font;
    font.Load("tmap/glyphs.fnt");
    ASSERT_TRUE(font.IsLoaded());
    // Exactly 4 are counted, although most records in the file are all zeros: an empty rectangle
    // means no glyph, not a damaged one.
    EXPECT_NE(LogText().find("tmap/glyphs.fnt: 4 damaged glyphs left out"), std::string::npos);
    for (char c : {'A', 'C', 'D', 'E'})
        EXPECT_FLOAT_EQ(font.GetCharWidth(static_cast<unsigned char>(c)), 0.0f) << c;
    EXPECT_FLOAT_EQ(font.GetCharWidth('B'), 7.0f);
    D3DRec_ClearLog();
    font.DrawText("ABCDE", 0, 0, 0);
    EXPECT_EQ(DrawnTriangles(), 2);
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
    (void)g_pd3dDevice->SetTexture(0, nullptr);
}

#ifdef ZENTHAR_GAME_DIR
// The generated fonts of the built pack, loaded as the game names them.
TEST_F(FontTest, TheGeneratedFontsLoadFromThePack)
{
    ASSERT_NE(g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler), nullptr);
    const struct {
        CFont* pFont;
        const char* szFile;
    } fonts[] = {
        {&g_FontSmall, "Tmap/_fontSmall.fnt"}, {&g_FontBig, "Tmap/_fontBig.fnt"}, {&g_FontTip, "Tmap/_fonttip.fnt"},
        {&g_FontTipSnap, "Tmap/_fonttip.fnt"}, {&g_FontGui, "Tmap/_font.fnt"},
    };
    for (const auto& f : fonts) {
        f.pFont->Load(f.szFile);
        ASSERT_TRUE(f.pFont->IsLoaded()) << f.szFile << "\n" << LogText();
        size_t size = 0;
        // The file is parsed a second time, apart from the font, so that the font's line height
        // can be compared with the metrics stored in the file.
        void* pFile = memLoadFile(f.szFile, &size);
        ASSERT_NE(pFile, nullptr);
        FontFileData data;
        const char* szWhy = nullptr;
        ASSERT_EQ(ParseFontFile(static_cast<uint8_t*>(pFile), size, data, &szWhy), 1) << f.szFile;
        memFree(pFile);
        EXPECT_EQ(data.nDroppedGlyphs, 0u) << f.szFile;
        // Equality holds only when the scale is 1, that is when the texture obtained is no smaller
        // than the size the file describes.
        EXPECT_FLOAT_EQ(f.pFont->GetLineHeight(), float(data.nAscent + data.nDescent)) << f.szFile;
        EXPECT_EQ(f.pFont->m_nTextureWidth, f.pFont->GetFontTexture()->m_nSourceWidth) << f.szFile;
        // Every printable character has a glyph of its own and takes room.
        for (int c = 33; c < 127; ++c)
            EXPECT_GT(f.pFont->GetCharWidth(static_cast<unsigned char>(c)), 0.0f) << f.szFile << " " << c;
        int32_t size2[2];
        f.pFont->MeasureText("Zenthar\nLevel 12", size2);
        EXPECT_EQ(size2[1], int32_t(std::ceil(2 * f.pFont->GetLineHeight()))) << f.szFile;
        // One pixel of slack, because the snapped pen may lose fractions that GetLineWidth keeps.
        EXPECT_GE(size2[0], int32_t(f.pFont->GetLineWidth("Level 12")) - 1) << f.szFile;
        D3DRec_ClearLog();
        f.pFont->DrawText("Zenthar 1:23.45", 10, 10, 0);
        // 7 letters, the space and 7 characters of "1:23.45" make 15 quads.
        EXPECT_EQ(DrawnTriangles(), 2 * 15) << f.szFile << ": the space has a glyph of its own";
    }
    EXPECT_EQ(g_FontTip.GetFontTexture(), g_FontTipSnap.GetFontTexture());
    EXPECT_GT(g_FontBig.GetLineHeight(), g_FontSmall.GetLineHeight());
    EXPECT_FALSE(g_FontDebug.IsLoaded());
    // Drawing with a font that was never loaded has to return without harm.
    g_FontDebug.DrawText("nothing", 0, 0, 0);
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
    (void)g_pd3dDevice->SetTexture(0, nullptr);
    // These fonts are globals that outlive the test, so they are released here, while the device
    // exists; the count below shows that both users of the shared tip texture let go.
    for (const auto& f : fonts)
        f.pFont->Release();
    EXPECT_EQ(g_nTextureCacheUsed, 0u);
    g_FileSystem.CloseAll();
}
#endif

} // namespace
