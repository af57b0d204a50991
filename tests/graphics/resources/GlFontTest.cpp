// Bitmap fonts on the gl backend (headless, llvmpipe), where the pixels are the
// point: a glyph maps texel for pixel at the snapped pen, transparent texels
// leave the background, the colour multiplies the texture, and a generated
// font from the pack puts ink on the screen.
#include <gtest/gtest.h>

#include <vector>

#include "FontFiles.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Font.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "platform/d3d8/D3D.h"
#include "tests/support/GlTestDevice.h"

namespace {

constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;

class GlFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_Device.Create(kWidth, kHeight, true));
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        (void)g_pd3dDevice->SetRenderState(D3DRS_LIGHTING, 0);
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
    }

    void TearDown() override { m_Device.Destroy(); }

    std::vector<uint32_t> ReadBack() const { return m_Device.ReadBack(); }

    ScratchFolder m_Folder;
    GlTestDevice m_Device;
};

TEST_F(GlFont, AGlyphCoversExactlyItsTexelsAtTheSnappedPen)
{
    // A 64x64 texture: a solid white 4x6 block at (8, 2) for 'A', transparent
    // elsewhere; 'B' is a grey 3x6 block at (20, 2).
    std::vector<uint32_t> texels(64 * 64, 0x00000000);
    for (int y = 2; y < 8; ++y) {
        for (int x = 8; x < 12; ++x)
            texels[y * 64 + x] = 0xFFFFFFFF;
        for (int x = 20; x < 23; ++x)
            texels[y * 64 + x] = 0xFF808080;
    }
    ScratchFolder::Write("tmap/pixfont.tga", MakeTga(64, 64, 32, texels));
    TestFont description;
    description.strTexture = "pixfont.tga";
    description.nSpacing = 2;
    description.glyphs['A'] = {8, 2, 4, 6};
    description.glyphs['B'] = {20, 2, 3, 6};
    ScratchFolder::Write("tmap/pix.fnt", MakeFnt(description));
    CFont font;
    font.Load("tmap/pix.fnt");
    ASSERT_TRUE(font.IsLoaded());
    font.SetColor(0xFFFF0000);
    font.SetColor2(0xFF000000);
    font.DrawText("AB", 10.7f, 20.4f, 0);
    const std::vector<uint32_t> pixels = ReadBack();
    auto rgb = [&](uint32_t x, uint32_t y) { return pixels[y * kWidth + x] & 0xFFFFFF; };
    // 'A' at (10, 20) to (14, 26) in the diffuse colour; 'B' at 16 (10 + 4 + 2).
    for (uint32_t y = 20; y < 26; ++y) {
        for (uint32_t x = 10; x < 14; ++x)
            EXPECT_EQ(rgb(x, y), 0xFF0000u) << x << "," << y;
        for (uint32_t x = 16; x < 19; ++x)
            EXPECT_NEAR(double(rgb(x, y) >> 16), 128.0, 2.0) << x << "," << y;
    }
    // Around the glyphs the background shows: transparent texels are tested away.
    for (uint32_t x = 8; x < 22; ++x) {
        EXPECT_EQ(rgb(x, 19), 0x203040u) << x;
        EXPECT_EQ(rgb(x, 26), 0x203040u) << x;
    }
    EXPECT_EQ(rgb(9, 22), 0x203040u);
    EXPECT_EQ(rgb(14, 22), 0x203040u);
    EXPECT_EQ(rgb(15, 22), 0x203040u);
    EXPECT_EQ(rgb(19, 22), 0x203040u);
}

#ifdef ZENTHAR_GAME_DIR
TEST_F(GlFont, AGeneratedFontPutsLightInkOnTheScreen)
{
    ASSERT_NE(g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler), nullptr);
    CFont font;
    font.Load("Tmap/_fontSmall.fnt");
    ASSERT_TRUE(font.IsLoaded());
    font.SetAlign(1);
    font.DrawText("MMM", kWidth / 2.0f, 10, 0);
    const std::vector<uint32_t> pixels = ReadBack();
    int32_t size[2] = {};
    font.MeasureText("MMM", size);
    const int left = int(kWidth / 2) - size[0] / 2 - 1, right = int(kWidth / 2) + size[0] / 2 + 1;
    int bright = 0, outside = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t p = pixels[y * kWidth + x] & 0xFFFFFF;
            const bool inText = int(x) >= left && int(x) <= right && y >= 10 && y < 10 + uint32_t(size[1]);
            if (p != 0x203040u && !inText)
                ++outside;
            if (inText && (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0)
                ++bright;
        }
    EXPECT_GT(bright, 20) << "white ink of the three letters";
    EXPECT_EQ(outside, 0) << "nothing drawn outside the measured box";
    font.Release();
    g_FileSystem.CloseAll();
}
#endif

} // namespace
