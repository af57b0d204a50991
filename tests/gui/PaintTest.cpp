// The base frame of a window on the recording device: which panels the skin
// hook is asked for, the one-pixel frame lines along the screen rectangle, and
// that the root and frameless windows draw nothing.
#include "GuiTestSupport.h"

#include "graphics/resources/Draw2D.h"
#include "gui/WindowManager.h"
#include "tests/graphics/DrawingDevice.h"

#include <cstring>
#include <memory>

namespace {

struct PanelCall {
    int texture;
    GuiRect rect;
    int border;
    bool operator==(const PanelCall& o) const
    {
        return texture == o.texture && border == o.border && std::memcmp(&rect, &o.rect, sizeof rect) == 0;
    }
};
std::vector<PanelCall> g_Panels;
void RecordPanel(int texture, const GuiRect* rect, int border)
{
    g_Panels.push_back({texture, *rect, border});
}

class PaintFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDevice = std::make_unique<DrawingDevice>(ED3DBackend::Recording, 640, 480);
        ASSERT_TRUE(m_pDevice->Ok());
        ASSERT_EQ(m_pDevice->Device()->BeginScene(), D3D_OK);
        g_pfnGuiDrawPanel = RecordPanel;
        g_Panels.clear();
        desktopWnd = &m_Desk;
        m_Desk.Create(0, 0, 640, 480, nullptr, 0);
        D3DRec_ClearLog();
    }
    void TearDown() override
    {
        m_Desk.Destroy();
        desktopWnd = nullptr;
        g_pfnGuiDrawPanel = nullptr;
        (void)m_pDevice->Device()->EndScene();
        m_pDevice.reset();
    }
    std::unique_ptr<DrawingDevice> m_pDevice;
    CDesktop m_Desk;
};

}  // namespace

TEST_F(PaintFixture, PanelsFollowStyle)
{
    struct Case {
        uint32_t style;
        std::vector<PanelCall> expect;
    } cases[] = {
        {0, {{0, {110, 220, 310, 320}, 0}, {1, {118, 228, 318, 328}, 0}}},
        {GWS_THICKEDGE, {{0, {110, 220, 310, 320}, 16}, {1, {118, 228, 318, 328}, 0}}},
        {GWS_CLIENTEDGE | GWS_THICKEDGE, {{2, {110, 220, 310, 320}, 6}}},
        {GWS_NOEDGE | GWS_THINFRAME, {}},
        {GWS_NOFRAME | GWS_CLIENTEDGE, {}},
    };
    CWindow parent;
    parent.Create(100, 200, 600, 400, nullptr, GWS_NOFRAME | GWS_THINFRAME);  // client origin (1, 1)
    for (const Case& c : cases) {
        CWindow w;
        w.Create(9, 19, 209, 119, &parent, c.style);
        g_Panels.clear();
        w.Paint();
        EXPECT_EQ(g_Panels, c.expect) << "style " << c.style;
    }
    g_Panels.clear();
    PaintWindowTree(&m_Desk);  // the root and the frameless parent draw nothing
    EXPECT_TRUE(g_Panels.empty());
}

TEST_F(PaintFixture, ThinFrameDrawsFourBlackLinesOnScreenRect)
{
    CWindow w;
    w.Create(10, 20, 110, 70, nullptr, GWS_NOEDGE | GWS_THINFRAME);
    D3DRec_ClearLog();
    w.Paint();
    const std::vector<D3DRecordingDraw> draws = D3DRec_GetDraws();
    ASSERT_EQ(draws.size(), 4u);
    const float expect[4][4] = {{10, 20, 110, 20}, {110, 20, 110, 70}, {10, 20, 10, 70}, {10, 70, 110, 70}};
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].type, D3DPT_LINELIST);
        EXPECT_EQ(draws[i].dwFvf, kScreenVertexFvf);
        ASSERT_EQ(draws[i].aVertices.size(), 2 * sizeof(ScreenVertex));
        ScreenVertex v[2];
        std::memcpy(v, draws[i].aVertices.data(), sizeof v);
        EXPECT_EQ(v[0].x, expect[i][0]);
        EXPECT_EQ(v[0].y, expect[i][1]);
        EXPECT_EQ(v[1].x, expect[i][2]);
        EXPECT_EQ(v[1].y, expect[i][3]);
        EXPECT_EQ(v[0].diffuse, 0xFF000000u);
    }
    D3DRec_ClearLog();
    GuiRender();  // states, then the same four lines through the tree walk
    EXPECT_EQ(D3DRec_GetDraws().size(), 4u);
    EXPECT_GE(D3DRec_FindInLog("SetRenderState(7, 0)"), 0);
}
