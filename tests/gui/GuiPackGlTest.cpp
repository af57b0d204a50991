// The GUI's pixels on the gl backend with the built game pack: a framed
// window shows its edge texture's middle with the shadow beside it (not over
// it), a disabled label button is faint, and two tooltips match their
// checked-in picture, their texts drawn as they stand.
#include "tests/gui/GuiGlFixture.h"

#include "graphics/Bitmap.h"
#include "gui/LabelButton.h"
#include "gui/Tooltip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

class GuiGl : public GuiGlFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpGui(kWidth, kHeight)); }
    void TearDown() override { TearDownGui(); }

    // The texture's colour at (u, v) as linear filtering samples it (texel
    // centres at half-integers, edges clamped), blended over the background by its alpha.
    static uint32_t SampleOverBackground(const Bitmap& bitmap, float u, float v)
    {
        const float fx = u * static_cast<float>(bitmap.m_nWidth) - 0.5f;
        const float fy = v * static_cast<float>(bitmap.m_nHeight) - 0.5f;
        const auto x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
        float sum[4] = {};
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const float weight = (dx ? ax : 1 - ax) * (dy ? ay : 1 - ay);
                const uint32_t x = static_cast<uint32_t>(std::clamp(x0 + dx, 0, int(bitmap.m_nWidth) - 1));
                const uint32_t y = static_cast<uint32_t>(std::clamp(y0 + dy, 0, int(bitmap.m_nHeight) - 1));
                const uint32_t p = bitmap.GetPixel(x, y);
                for (int c = 0; c < 4; ++c)
                    sum[c] += weight * static_cast<float>((p >> (8 * c)) & 0xFF);
            }
        const float alpha = sum[3] / 255.0f;
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const float bg = static_cast<float>((kBackground >> (8 * c)) & 0xFF);
            out |= static_cast<uint32_t>(std::lround(sum[c] * alpha + bg * (1 - alpha))) << (8 * c);
        }
        return out;
    }
    static bool Near(uint32_t a, uint32_t b, int tolerance)
    {
        for (int c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>((a >> (8 * c)) & 0xFF) - static_cast<int>((b >> (8 * c)) & 0xFF)) > tolerance)
                return false;
        return true;
    }
    static int Brightness(uint32_t rgb) { return int(rgb & 0xFF) + int((rgb >> 8) & 0xFF) + int((rgb >> 16) & 0xFF); }

    static constexpr uint32_t kWidth = 320;
    static constexpr uint32_t kHeight = 200;
};

}  // namespace

TEST_F(GuiGl, AFramedWindowShowsTheMiddleOfItsEdgeWithTheShadowBesideIt)
{
    CWindow window;
    window.Create(40, 30, 200, 130, nullptr, 0);  // default style: edge panel, border 0
    GuiRender();
    const std::vector<uint32_t> pixels = ReadBack();
    Bitmap edge;
    ASSERT_EQ(edge.Load("tmap/winEdge.tga"), S_OK);
    const uint32_t middle = SampleOverBackground(edge, 0.5f, 0.7f);
    const uint32_t background = kBackground & 0xFFFFFF;
    ASSERT_FALSE(Near(middle, background, 20)) << "the edge's middle must stand out from the background";
    // Inside the window, also where the shadow lies under it, only the edge's middle shows.
    for (const auto& [x, y] : {std::pair{45, 35}, {120, 80}, {195, 125}, {60, 120}, {190, 40}})
        EXPECT_TRUE(Near(Rgb(pixels, x, y), middle, 6))
            << x << "," << y << ": " << std::hex << Rgb(pixels, x, y) << " instead of " << middle;
    // Right of and below it the shadow darkens the background; above and left nothing does.
    for (const auto& [x, y] : {std::pair{204, 80}, {120, 134}, {204, 134}})
        EXPECT_LT(Brightness(Rgb(pixels, x, y)), Brightness(background) - 20) << x << "," << y;
    for (const auto& [x, y] : {std::pair{36, 80}, {120, 26}, {204, 33}, {44, 134}})
        EXPECT_EQ(Rgb(pixels, x, y), background) << x << "," << y;
    window.Destroy();
}

TEST_F(GuiGl, ADisabledLabelButtonIsFaint)
{
    CLabelButton enabled, disabled;
    enabled.Init(&g_FontBig, 80, 60, "Play");
    disabled.Init(&g_FontBig, 240, 60, "Play");
    disabled.SetEnabled(0);
    SetGuiDrawStates();
    enabled.Draw(0, 0, 0);
    disabled.Draw(0, 0, 0);
    EXPECT_EQ(g_DrawColor, 0xFFFFFFFFu) << "the draw colour is white again";
    const std::vector<uint32_t> pixels = ReadBack();
    // Same sprite, same place in it (above the text): the disabled one is
    // 0x5F/0xFF of the way from the background.
    const uint32_t background = kBackground & 0xFFFFFF;
    int compared = 0;
    for (uint32_t y = 39; y < 48; y += 2)
        for (uint32_t dx = 0; dx < 60; dx += 3) {
            const uint32_t on = Rgb(pixels, enabled.m_rcRect.x1 + dx, y);
            const uint32_t off = Rgb(pixels, disabled.m_rcRect.x1 + dx, y);
            for (int c = 0; c < 3; ++c) {
                const int bg = int((background >> (8 * c)) & 0xFF);
                const int full = int((on >> (8 * c)) & 0xFF) - bg;
                const int faint = int((off >> (8 * c)) & 0xFF) - bg;
                if (std::abs(full) < 40)
                    continue;
                EXPECT_NEAR(faint, full * 0x5F / 0xFF, 6) << dx << "," << y;
                ++compared;
            }
        }
    EXPECT_GT(compared, 20);
}

TEST_F(GuiGl, TooltipsMatchTheirPictureWithTheirTextsAsTheyStand)
{
    // A name from the server with a per-cent sign and "%n" in it, shown near the
    // top (the tooltip below, pointing up), and a hint near the right edge (the
    // frame shifted left to end at the edge, the pointer still at the point).
    TooltipRecord name, hint;
    LayoutTooltip(&name, "Jo 100% %n", 1);
    LayoutTooltip(&hint, "Sound 50%%\nsecond line", 2);
    EXPECT_STREQ(name.szText, "Jo 100% %n");
    EXPECT_STREQ(hint.szText, "Sound 50%\nsecond line");
    SetGuiDrawStates();
    DrawTooltip(name, 80, 20, 1.0f);
    DrawTooltip(hint, 270, 170, 1.0f);
    const int32_t k = std::max(16, std::min(hint.nWidth - 25, hint.nWidth + 270 - 320 + 13));
    EXPECT_EQ(270 - k + hint.nWidth + 13, 320) << "the frame ends at the screen's edge";
    EXPECT_EQ(g_DrawColor, 0xFFFFFFFFu);
    EXPECT_EQ(g_FontTip.m_dwColor, 0xFFFFFFFFu);
    ExpectMatchesGuiImage(ReadImage(), "tooltips", 8, kWidth * kHeight / 500);
}

TEST_F(GuiGl, ATooltipFadesInToItsHighestOpacity)
{
    TooltipRecord tip;
    LayoutTooltip(&tip, "Fade", 1);
    SetGuiDrawStates();
    DrawTooltip(tip, 80, 100, 1.0f / 6.0f * 0.5f);  // halfway through the sixth of a second
    DrawTooltip(tip, 240, 100, 5.0f);               // long after: at most 0.88
    const std::vector<uint32_t> pixels = ReadBack();
    const int background = Brightness(kBackground & 0xFFFFFF);
    // Inside the frame's right border, half-way down (the text is further left):
    // how far each tooltip moved that pixel from the background.
    const auto at = [&](int x) {
        const uint32_t px = static_cast<uint32_t>(x + tip.nWidth - 11);
        const uint32_t py = static_cast<uint32_t>(100 - tip.nHeight / 2 - 21);
        return std::abs(Brightness(Rgb(pixels, px, py)) - background);
    };
    const int half = at(80);
    const int full = at(240);
    ASSERT_GT(full, 30);
    EXPECT_NEAR(static_cast<double>(half) / full, (1.0 / 12.0) / 0.88, 0.08);
}
