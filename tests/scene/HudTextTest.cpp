// The heads-up display's texts on the recording device, as one table: the
// countdown's scale and fade, "GO!", "TIMEOUT!" and the replay's "Total Time:",
// read back from the glyph quads the two fonts send.
#include "tests/graphics/resources/DeviceFixture.h"
#include "tests/graphics/resources/FontFiles.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Timer.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "scene/WorldScene.h"
#include "world/Physics.h"
#include "world/Run.h"

namespace {

// Every printable character but the space has a glyph: 8 texels wide in the
// big font, 6 in the small one, so a text's font shows in its quads.
TestFont HudFont(const char* szTexture, int glyphWidth)
{
    TestFont font;
    font.strTexture = szTexture;
    font.nSpacing = 0;
    for (int c = 33; c < 127; ++c)
        font.glyphs[c] = {0, 0, glyphWidth, 14};
    return font;
}

// One text draw as its glyph quads give it back.
struct TextDraw {
    int nGlyphs = 0;
    float left = 0;        // first quad's left edge
    float right = 0;       // last quad's right edge
    float top = 0;
    float glyphWidth = 0;  // first quad's width
    uint32_t alpha = 0;
};

std::vector<TextDraw> TextDraws()
{
    std::vector<TextDraw> texts;
    for (const D3DRecordingDraw& draw : D3DRec_GetDraws()) {
        if (draw.dwFvf != kScreenVertexFvf || draw.type != D3DPT_TRIANGLELIST || draw.aVertices.empty())
            continue;
        std::vector<ScreenVertex> v(draw.nVertexCount);
        std::memcpy(v.data(), draw.aVertices.data(), v.size() * sizeof(ScreenVertex));
        TextDraw text;
        text.nGlyphs = static_cast<int>(v.size() / 6);
        text.left = v[0].x;
        text.top = v[0].y;
        text.glyphWidth = v[1].x - v[0].x;
        text.right = v[v.size() - 6 + 1].x;
        text.alpha = v[0].diffuse >> 24;
        texts.push_back(text);
    }
    return texts;
}

class HudText : public RecordingDeviceFixture {
protected:
    void SetUp() override
    {
        RecordingDeviceFixture::SetUp();
        TextureCache_ResetForTests();
        g_nViewportX = g_nViewportY = 0;
        ScratchFolder::Write("tmap/big.fnt", MakeFnt(HudFont("big.tga", 8)));
        ScratchFolder::Write("tmap/big.tga", MakeSolidTga(64, 64, 0xFFFFFFFF, 32));
        ScratchFolder::Write("tmap/small.fnt", MakeFnt(HudFont("small.tga", 6)));
        ScratchFolder::Write("tmap/small.tga", MakeSolidTga(64, 64, 0xFFFFFFFF, 32));
        g_FontBig.Load("tmap/big.fnt");
        g_FontSmall.Load("tmap/small.fnt");
        ASSERT_TRUE(g_FontBig.IsLoaded() && g_FontSmall.IsLoaded());
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        g_bRunOver = 0;
        g_bTimeout = 0;
        g_nLastTick = 0;
    }

    void TearDown() override
    {
        WorldScene_SetHooks(WorldSceneHooks{});
        g_FontBig.Release();
        g_FontSmall.Release();
        (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
        (void)g_pd3dDevice->SetTexture(0, nullptr);
        TextureCache_ResetForTests();
        g_dwScreenWidth = g_dwScreenHeight = 0;
        g_fStartCountdown = 1.5f;
        g_fRunTime = 0.0f;
        g_bTimeout = 0;
        RecordingDeviceFixture::TearDown();
    }

    ScratchFolder m_Folder;
};

int g_bHudWatching = 0;

TEST_F(HudText, CountdownGoTimeoutAndTotalTime)
{
    WorldSceneHooks hooks;
    hooks.pfnIsWatchingReplay = [] { return g_bHudWatching; };
    hooks.pfnReplayTime = [] { return 12.345f; };
    hooks.pfnLevelName = [] { return "Lv"; };
    WorldScene_SetHooks(hooks);

    // The centred texts sit around (400, 150); "Get Ready..." has 11 glyphs
    // and a space of half the ascent (5 px), so it is 93 px wide at scale 1.
    const struct {
        const char* szWhat;
        int bWatching;
        float countdown, runTime;
        int bTimeout;
        int nGlyphs;       // the text looked for: its glyph count...
        float glyphWidth;  // ...and its font (8 big, 6 small) and scale
        float left, right;
        uint32_t alpha;
    } cases[] = {
        {"countdown at 1.5 s", 0, 1.5f, 0.0f, 0, 11, 8.0f, 400.0f - 46.5f, 400.0f + 46.5f, 255},
        // Scaled 1.25: 11 glyphs of 10 px and a space of 6.25.
        {"countdown at 0.75 s", 0, 0.75f, 0.0f, 0, 11, 10.0f, 400.0f - 58.125f, 400.0f + 58.125f, 191},
        {"GO! at 0.5 s", 0, 0.0f, 0.5f, 0, 3, 8.0f, 388.0f, 412.0f, 191},
        {"TIMEOUT!", 0, 0.0f, 600.0f, 1, 8, 8.0f, 368.0f, 432.0f, 255},
        {"TIMEOUT! in a replay", 1, 0.0f, 600.0f, 1, 8, 8.0f, 368.0f, 432.0f, 255},
        // "Total Time: 12.345": 16 glyphs of 6 px and two spaces of 5, ending 16 px from the right.
        {"Total Time: right-aligned", 1, 0.0f, 3.0f, 0, 16, 6.0f, 784.0f - 106.0f, 784.0f, 255},
    };
    for (const auto& c : cases) {
        g_bHudWatching = c.bWatching;
        g_fStartCountdown = c.countdown;
        g_fRunTime = c.runTime;
        g_bTimeout = c.bTimeout;
        g_bRunOver = c.bTimeout;
        g_fFinalTime = c.runTime;
        D3DRec_ClearLog();
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        DrawHud();
        (void)g_pd3dDevice->EndScene();
        const std::vector<TextDraw> texts = TextDraws();

        // The name and the clock sit on the top line; these texts lower down.
        const float top = c.glyphWidth == 6.0f ? 60.0f : 150.0f;
        const TextDraw* pFound = nullptr;
        int found = 0;
        for (const TextDraw& text : texts)
            if (text.nGlyphs == c.nGlyphs && text.glyphWidth == c.glyphWidth && text.top == top) {
                pFound = &text;
                ++found;
            }
        std::string seen;
        for (const TextDraw& text : texts)
            seen += " [" + std::to_string(text.nGlyphs) + " w" + std::to_string(text.glyphWidth) + " x" +
                    std::to_string(text.left) + " y" + std::to_string(text.top) + "]";
        ASSERT_EQ(found, 1) << c.szWhat << ":" << seen;
        EXPECT_FLOAT_EQ(pFound->left, c.left) << c.szWhat;
        EXPECT_FLOAT_EQ(pFound->right, c.right) << c.szWhat;
        EXPECT_EQ(pFound->alpha, c.alpha) << c.szWhat;
    }
    // While a replay is watched there is no countdown text at all.
    g_bHudWatching = 1;
    g_fStartCountdown = 1.0f;
    g_bTimeout = 0;
    g_bRunOver = 0;
    D3DRec_ClearLog();
    ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    DrawHud();
    (void)g_pd3dDevice->EndScene();
    for (const TextDraw& text : TextDraws())
        EXPECT_NE(text.nGlyphs, 11) << "no \"Get Ready...\" over a replay";
    // The drawing leaves the big font as it found it.
    EXPECT_FLOAT_EQ(g_FontBig.m_fScale, 1.0f);
    EXPECT_EQ(g_FontBig.m_nAlign, 0u);
    EXPECT_EQ(g_FontBig.m_dwColor, 0xFFFFFFFFu);
    EXPECT_EQ(g_FontBig.m_bPixelSnap, 1u);
    g_bHudWatching = 0;
}

}  // namespace
