// What the widgets send to the recording device: a plain button's client-edge
// panel (raised or sunken) over the window-edge shadow 5 px down and right, its
// hover highlight as the vertices' specular colour; the skinned and menu
// buttons' sprite state and widening; the 19 pieces of the screen frame
// around the screen area; and a list's scroll bar, also with nothing to scroll.
#include "GuiScript.h"

#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/VertexBuffer.h"
#include "gui/Button.h"
#include "gui/ScrollBar.h"
#include "gui/Screen.h"
#include "gui/Skin.h"
#include "tests/graphics/resources/PictureFiles.h"
#include "tests/gui/SkinTestDevice.h"
#include "tests/support/RecordingTestDevice.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

class WidgetPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"tmap/winEdge.tga", "tmap/winEdgeSh.tga", "tmap/clientEdge.tga",
                                 "tmap/clientEdgeIn.tga", "tmap/clientEdgeOut.tga"})
            ScratchFolder::Write(name, MakeSolidTga(16, 16, 0xFF808080));
        ScratchFolder::Write("tmap/GUIbk.tga", MakeSolidTga(256, 256, 0xFF406080));
        ASSERT_NO_FATAL_FAILURE(SkinTestDevice_Create(m_Vertices, m_Indices, m_pD3D, m_Window, m_PreviousSink));
        g_texGuiSkin = GetTexture("tmap/GUIbk.tga");
        ASSERT_NE(g_texGuiSkin, nullptr);
        LoadGuiSkin();
        ASSERT_NE(g_texClientEdgeIn, nullptr);
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        D3DRec_ClearLog();
    }
    void TearDown() override
    {
        if (g_pd3dDevice)
            (void)g_pd3dDevice->EndScene();
        hoverWnd = captureWnd = nullptr;
        ReleaseGuiSkin();
        GuiShutdown();
        g_pfnGuiDrawPanel = nullptr;
        if (g_texGuiSkin)
            ReleaseTexture(g_texGuiSkin);
        g_texGuiSkin = nullptr;
        SkinTestDevice_Release(m_Vertices, m_Indices, m_pD3D, "a device object outlived the widgets", m_PreviousSink);
        SetPanelOpen(0);
    }
    static std::string Id(const Texture* t) { return "#" + std::to_string(D3DRec_GetObjectId(t->m_pD3DTexture)); }
    // The textures set on stage 0 for the draws (clears left out), in order.
    static std::vector<std::string> DrawnTextures()
    {
        std::vector<std::string> out;
        for (const std::string& line : D3DRec_GetLog())
            if (line.rfind("SetTexture(0, #", 0) == 0 && line != "SetTexture(0, #0)")
                out.push_back(line.substr(std::strlen("SetTexture(0, "), line.size() - std::strlen("SetTexture(0, ") - 1));
        return out;
    }
    // The 16 vertices last written into the shared buffer (the last draw's).
    std::vector<ScreenVertex> LastVertices()
    {
        std::vector<ScreenVertex> out(kSkinVertexCount);
        const void* p = m_Vertices.Lock();
        EXPECT_NE(p, nullptr);
        if (p)
            std::memcpy(out.data(), p, out.size() * sizeof(ScreenVertex));
        m_Vertices.Unlock();
        return out;
    }

    ScratchFolder m_Folder;
    ErrorReportSink m_PreviousSink = nullptr;
    CD3D* m_pD3D = nullptr;
    WindowHandle m_Window{};
    VertexBuffer m_Vertices;
    IndexBuffer m_Indices;
};

}  // namespace

TEST_F(WidgetPaint, APlainButtonIsARaisedOrSunkenPanelOverItsShadow)
{
    struct Case {
        uint32_t style;
        uint32_t checked;
        bool hover;
        std::vector<std::string> textures;
        uint32_t specular;
    } cases[] = {
        {0, 0, false, {Id(g_texWinEdgeSh), Id(g_texClientEdgeOut)}, 0xFF000000},
        {0, 0, true, {Id(g_texWinEdgeSh), Id(g_texClientEdgeOut)}, 0xFF404040},
        {GBS_TOGGLE, 1, false, {Id(g_texWinEdgeSh), Id(g_texClientEdgeIn)}, 0xFF000000},
        {GWS_NOEDGE, 0, false, {Id(g_texClientEdgeOut)}, 0xFF000000},
    };
    int n = 0;
    for (const Case& c : cases) {
        CButton b;
        b.Create(100, 200, 220, 230, nullptr, c.style);
        b.m_bChecked = c.checked;
        hoverWnd = c.hover ? &b : nullptr;
        D3DRec_ClearLog();
        b.Paint();
        EXPECT_EQ(DrawnTextures(), c.textures) << "case " << n;
        const std::vector<D3DRecordingDraw> draws = D3DRec_GetDraws();
        ASSERT_EQ(draws.size(), c.textures.size()) << "case " << n;
        const std::vector<ScreenVertex> panel = LastVertices();
        EXPECT_EQ(panel[0].x, 100.0f);
        EXPECT_EQ(panel[15].y, 230.0f);
        EXPECT_EQ(panel[5].x, 106.0f) << "border 6";
        EXPECT_EQ(panel[0].specular, c.specular) << "case " << n;
        EXPECT_EQ(g_dwSkinHighlight, 0xFF000000u) << "the highlight is reset";
        hoverWnd = nullptr;
        b.Destroy();
        ++n;
    }
}

TEST_F(WidgetPaint, SkinnedAndMenuButtonsPickTheirSpriteState)
{
    const float sheet = static_cast<float>(g_texGuiSkin->m_nHeight);
    struct Case {
        bool bMenu;
        uint32_t checked;
        bool hover;
        bool capture;
        int state;
        float right;  // the sprite's right end
    } cases[] = {
        {false, 0, false, false, 0, 225.0f}, {false, 0, true, false, 1, 225.0f},
        {false, 1, true, false, 2, 225.0f},  {false, 0, true, true, 1, 225.0f},  // held: only a menu button shows it
        {true, 0, false, false, 0, 228.0f},  {true, 0, true, false, 1, 228.0f},
        {true, 0, true, true, 2, 228.0f},    {true, 1, false, false, 2, 228.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        CMenuButton menu;
        CButton plain;
        CButton& b = c.bMenu ? menu : plain;
        b.Create(100, 200, 220, 260, nullptr, GBS_SKINNED);
        b.m_bChecked = c.checked;
        hoverWnd = c.hover ? &b : nullptr;
        g_Input.nCursorX = 150;
        g_Input.nCursorY = 230;
        if (c.capture)
            SetCaptureWnd(&b);
        D3DRec_ClearLog();
        b.Paint();
        const std::vector<D3DRecordingDraw> draws = D3DRec_GetDraws();
        ASSERT_EQ(draws.size(), 1u) << "case " << n;
        const std::vector<ScreenVertex> v = LastVertices();
        EXPECT_FLOAT_EQ(v[0].v, (static_cast<float>(52 * c.state) + 0.5f) / sheet) << "case " << n;
        EXPECT_EQ(v[15].x, c.right) << "case " << n;
        EXPECT_EQ(b.m_pFont, &g_FontBig);
        ReleaseCaptureWnd();
        hoverWnd = nullptr;
        b.Destroy();
        ++n;
    }
}

TEST_F(WidgetPaint, TheScreenFrameHasNineteenPiecesAroundTheArea)
{
    SetPanelOpen(1);
    const GuiRect area = GetScreenAreaRect();
    ASSERT_EQ(area.x1, 256);
    ASSERT_EQ(area.y2, 556);
    CScreen screen;
    screen.Open();
    D3DRec_ClearLog();
    screen.Paint();
    const std::vector<D3DRecordingDraw> draws = D3DRec_GetDraws();
    ASSERT_EQ(draws.size(), 19u) << "the logos did not load, so only the frame";
    // The last piece, the bottom-right corner, at its own size at (x2, y2 - 60).
    const std::vector<ScreenVertex> v = LastVertices();
    EXPECT_EQ(v[0].x, 766.0f);
    EXPECT_EQ(v[0].y, 496.0f);
    EXPECT_EQ(v[15].x, 800.0f);
    EXPECT_EQ(v[15].y, 600.0f);
    // Closed, the frame has slid off the screen: the same corner lies past its edges.
    SetPanelOpen(0);
    D3DRec_ClearLog();
    screen.Paint();
    EXPECT_EQ(LastVertices()[0].x, 800.0f);
    EXPECT_EQ(LastVertices()[0].y, 540.0f);
    screen.Close();
}

// A list's bar over a track of 200 px: its thumb is the visible share of the
// rows long and stands at the position's share of the rows that do not fit.
// With nothing to scroll (no rows at all, or every row shown) the thumb fills
// the track from its top, whatever position the bar was left at.
TEST_F(WidgetPaint, AScrollBarWithNothingToScrollDrawsItsThumbAtTheTop)
{
    const struct {
        int32_t total, visible, position;
        float top, bottom;
    } cases[] = {
        {0, 0, 0, 100.0f, 300.0f},  {0, 0, 7, 100.0f, 300.0f},   {4, 4, 0, 100.0f, 300.0f},
        {4, 4, 2, 100.0f, 300.0f},  {10, 5, 0, 100.0f, 200.0f},  {10, 5, 5, 200.0f, 300.0f},
    };
    for (const auto& c : cases) {
        CScrollThumb bar;
        bar.Create(100, 100, 126, 300, nullptr, GWS_NOFRAME);
        bar.m_nTotal = c.total;
        bar.m_nVisible = c.visible;
        bar.m_nPosition = c.position;
        D3DRec_ClearLog();
        bar.Paint();
        ASSERT_EQ(D3DRec_GetDraws().size(), 2u) << "the track and the thumb";
        const std::vector<ScreenVertex> thumb = LastVertices();
        for (const ScreenVertex& v : thumb)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << c.total << " rows, " << c.visible << " shown";
        EXPECT_EQ(thumb[0].y, c.top) << c.total << " rows, " << c.visible << " shown, at " << c.position;
        EXPECT_EQ(thumb[15].y, c.bottom) << c.total << " rows, " << c.visible << " shown, at " << c.position;
        bar.Destroy();
    }
}
