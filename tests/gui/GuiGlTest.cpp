// The widgets' pixels on the gl backend (headless, llvmpipe), compared with
// reference pictures: a skinned button in its three states and a menu list
// page (text and separator rows, a hovered row, a slider, a value cut after an
// ellipsis, a label button and the scroll bar). The skin sheet and the font are
// made in the test, so the pictures depend on the drawing alone.
#include "GuiImages.h"

#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "gui/Button.h"
#include "gui/MenuList.h"
#include "gui/Screen.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "tests/graphics/resources/FontFiles.h"
#include "tests/support/GlTestDevice.h"

#include <memory>

namespace {

// A 256 x 256 sheet: each sprite the GUI draws here gets its own colours, with
// darker corners and lighter middles so that the nine-slice cuts show.
std::vector<uint32_t> MakeSheet()
{
    std::vector<uint32_t> texels(256 * 256, 0x00000000);
    auto fill = [&](int x1, int y1, int x2, int y2, uint32_t colour) {
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                texels[static_cast<size_t>(y) * 256 + static_cast<size_t>(x)] = colour;
    };
    // Three button states of 52 x 52 stacked at (160, 0), cut at 21 px on every side.
    const uint32_t states[3][3] = {
        {0xFF203060, 0xFF3050A0, 0xFF80A0E0},  // normal: corner, edge, middle
        {0xFF206020, 0xFF40A040, 0xFFA0E0A0},  // hover
        {0xFF602010, 0xFFA04030, 0xFFE0A090},  // pressed
    };
    for (int s = 0; s < 3; ++s) {
        const int top = s * 52;
        fill(160, top, 212, top + 52, states[s][1]);
        for (const int cy : {top, top + 31})
            for (const int cx : {160, 191})
                fill(cx, cy, cx + 21, cy + 21, states[s][0]);
        fill(181, top + 21, 191, top + 31, states[s][2]);
        fill(162, top + 2, 210, top + 4, 0xFFFFFFFF);  // a rim along the top
    }
    fill(54, 230, 70, 234, 0xFFFF9900);                                      // separator
    fill(226, 100, 256, 180, 0xFF505050);                                    // list track
    fill(230, 140, 252, 141, 0xFFFFFFFF);                                    // its stretched middle line
    fill(226, 180, 256, 244, 0xFFC0C0C0);                                    // list thumb
    fill(0, 230, 28, 256, 0xFF404080);                                       // slider track
    fill(28, 230, 48, 256, 0xFF8080FF);                                      // slider thumb
    return texels;
}

class GuiPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_Device.Create(kWidth, kHeight, true));
        g_dwScreenWidth = kWidth;
        g_dwScreenHeight = kHeight;
        ASSERT_EQ(CDXBase::RestoreAllDeviceObjects(), S_OK);
        ASSERT_EQ(Restore2D(), S_OK);
        ASSERT_EQ(m_Vertices.Create(kSkinVertexCount, kScreenVertexFvf, sizeof(ScreenVertex), 0, 1), S_OK);
        ASSERT_EQ(m_Indices.Create(256, D3DFMT_INDEX16, 0, 1), S_OK);
        g_vbScreenQuad = &m_Vertices;
        g_ibScreenQuad = &m_Indices;

        ScratchFolder::Write("tmap/GUIbk.tga", MakeTga(256, 256, 32, MakeSheet()));
        // A font whose every letter is a white 6 x 10 block (no lower-case
        // glyphs: they draw as capitals), digits and '%' narrower.
        std::vector<uint32_t> glyphTexels(64 * 64, 0);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 6; ++x)
                glyphTexels[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)] = 0xFFFFFFFF;
            for (int x = 8; x < 12; ++x)
                glyphTexels[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)] = 0xFFFFFFFF;
        }
        ScratchFolder::Write("tmap/guifont.tga", MakeTga(64, 64, 32, glyphTexels));
        TestFont font;
        font.strTexture = "guifont.tga";
        font.nAscent = 10;
        font.nDescent = 4;
        font.nSpacing = 2;
        for (int c = 'A'; c <= 'Z'; ++c)
            font.glyphs[c] = {0, 0, 6, 10};
        for (int c = '0'; c <= '9'; ++c)
            font.glyphs[c] = {8, 0, 4, 10};
        font.glyphs['%'] = {8, 0, 4, 10};
        font.glyphs['.'] = {8, 6, 2, 4};
        ScratchFolder::Write("tmap/gui.fnt", MakeFnt(font));
        g_FontBig.Load("tmap/gui.fnt");
        g_FontSmall.Load("tmap/gui.fnt");
        ASSERT_TRUE(g_FontBig.IsLoaded());

        g_texGuiSkin = GetTexture("tmap/GUIbk.tga");
        ASSERT_NE(g_texGuiSkin, nullptr);
        LoadGuiSkin();  // the root window and the sprites cut from the sheet
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF183048, 1.0f, 0);
        SetGuiDrawStates();
        g_Input.nCursorX = g_Input.nCursorY = -1;
    }
    void TearDown() override
    {
        if (g_pd3dDevice)
            (void)g_pd3dDevice->EndScene();
        g_pPanel = g_pScreen = nullptr;
        g_nScreenDepth = 0;
        SetPanelOpen(0);
        ReleaseGuiSkin();
        GuiShutdown();
        g_pfnGuiDrawPanel = nullptr;
        if (g_texGuiSkin)
            ReleaseTexture(g_texGuiSkin);
        g_texGuiSkin = nullptr;
        g_FontBig.Release();
        g_FontSmall.Release();
        g_vbScreenQuad = nullptr;
        g_ibScreenQuad = nullptr;
        m_Vertices.Release();
        m_Indices.Release();
        Invalidate2D();
        CDXBase::InvalidateAllDeviceObjects();
        m_Device.Destroy();
        g_dwScreenWidth = g_dwScreenHeight = 0;
    }
    GuiImage Picture() const
    {
        const std::vector<uint32_t> pixels = m_Device.ReadBack();
        GuiImage image{kWidth, kHeight, {}};
        for (const uint32_t p : pixels)
            image.aPixels.push_back(p & 0xFFFFFF);
        return image;
    }
    uint32_t At(const GuiImage& image, uint32_t x, uint32_t y) const { return image.aPixels[y * kWidth + x]; }

    static constexpr uint32_t kWidth = 480;
    static constexpr uint32_t kHeight = 360;
    ScratchFolder m_Folder;
    GlTestDevice m_Device;
    VertexBuffer m_Vertices;
    IndexBuffer m_Indices;
};

}  // namespace

TEST_F(GuiPixels, ASkinnedButtonInItsThreeStates)
{
    CButton normal, hover, pressed;
    normal.Create(10, 20, 130, 72, nullptr, GBS_SKINNED);
    hover.Create(160, 20, 280, 72, nullptr, GBS_SKINNED);
    pressed.Create(310, 20, 430, 80, nullptr, GBS_SKINNED | GBS_TOGGLE);
    for (CButton* b : {&normal, &hover, &pressed})
        b->SetText("OK");
    pressed.m_bChecked = 1;
    hoverWnd = &hover;
    PaintWindowTree(desktopWnd);
    hoverWnd = nullptr;
    const GuiImage image = Picture();
    // The state colours in the stretched middles, and the corners at their own size.
    // Columns of the normal button: 10, 31, 114, 135 (its 120 px widened by 5); rows 20, 41, 51, 72.
    EXPECT_EQ(At(image, 20, 46), 0x3050A0u) << "the left edge, stretched down";
    EXPECT_EQ(At(image, 60, 30), 0x3050A0u) << "the top edge, stretched across";
    EXPECT_EQ(At(image, 60, 46), 0x80A0E0u) << "the middle";
    EXPECT_EQ(At(image, 12, 60), 0x203060u) << "the lower-left corner at its own size";
    EXPECT_EQ(At(image, 133, 46), 0x3050A0u) << "the sprite reaches 5 px past the right edge";
    EXPECT_EQ(At(image, 137, 46), 0x183048u);
    EXPECT_EQ(At(image, 170, 46), 0x40A040u) << "hover";
    EXPECT_EQ(At(image, 320, 50), 0xA04030u) << "pressed (checked)";
    ExpectMatchesGuiImage(image, "button_states", 6, 40);
}

TEST_F(GuiPixels, AMenuListPage)
{
    struct CPage : CMenuList {
        void Open() override
        {
            CMenuList::Open();
            SetLayout(12, 200, 30);
            m_nValueMode = 1;
            const char* texts[] = {"TITLE", "_", "SOUND", "MUSIC", "NAME", "=", "ROW", "", "", "ROW", "ROW", "ROW"};
            for (int i = 0; i < 12; ++i)
                if (i != 2)
                    m_Texts[i].Init(this, i, texts[i], 1, i == 0 ? 1 : 0, i == 0 ? 0xFFFFD060 : 0xFFFFFFFF);
            m_Slider.Init(this, 2, "SOUND", 60, 0.5f, 0.1f, 0.2f, 0);
            m_Texts[4].SetValueText("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
            AddItem(100, 232, "GO");  // over the empty rows 7 and 8
        }
        CListItem m_Texts[12];
        CSliderItem m_Slider;
    } page;
    SetPanelOpen(1);
    SwitchScreen(&page);
    g_Input.nCursorX = 300;
    g_Input.nCursorY = 90 + 10 + 3 * 30 + 15;  // on row 3
    g_FrameDelta = 1.0f / 60.0f;
    UpdateGuiFrame();  // the list lays itself out and hears the hover move
    ASSERT_EQ(page.m_nHoverRow, 3);
    ASSERT_TRUE(page.m_bScrollable);
    page.Paint();
    const GuiImage image = Picture();
    // The list spans (221, 90)-(480, 350); rows of 200 px from x 243, row 0 at y 100.
    EXPECT_EQ(At(image, 300, 131), 0xFF9900u) << "the separator under the title";
    EXPECT_EQ(At(image, 465, 355), 0x505050u) << "the scroll bar's track at the right edge";
    EXPECT_EQ(At(image, 465, 120), 0xC0C0C0u) << "its thumb at the top";
    ExpectMatchesGuiImage(image, "menu_list_page", 6, 80);
}
