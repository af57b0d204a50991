// The base frame of a window on the recording device: the one-pixel frame
// lines along the screen rectangle, drawn through the GUI's tree walk.
#include "GuiTestSupport.h"

#include "graphics/resources/Draw2D.h"
#include "gui/WindowManager.h"
#include "tests/graphics/DrawingDevice.h"

#include <cstring>
#include <memory>

namespace {

// The desktop is a member and not heap-allocated, so desktopWnd must be cleared in TearDown before
// the fixture goes, or the global would point at a dead window.
class PaintFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDevice = std::make_unique<DrawingDevice>(ED3DBackend::Recording, 640, 480);
        ASSERT_TRUE(m_pDevice->Ok());
        ASSERT_EQ(m_pDevice->Device()->BeginScene(), D3D_OK);
        g_pfnGuiDrawPanel = nullptr;
        desktopWnd = &m_Desk;
        m_Desk.Create(0, 0, 640, 480, nullptr, 0);
        // Creating the device and desktop may leave calls in the log, and the tests count draws,
        // so each starts from an empty log.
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

TEST_F(PaintFixture, ThinFrameDrawsFourBlackLinesOnScreenRect)
{
    CWindow w;
    w.Create(10, 20, 110, 70, nullptr, GWS_NOEDGE | GWS_THINFRAME);
    D3DRec_ClearLog();
    w.Paint();
    const std::vector<D3DRecordingDraw> draws = D3DRec_GetDraws();
    ASSERT_EQ(draws.size(), 4u);
    // Each row is one line as x1, y1, x2, y2, in drawing order: top, right, left, bottom. The
    // order is part of the check because draws[i] is compared with row i.
    const float expect[4][4] = {{10, 20, 110, 20}, {110, 20, 110, 70}, {10, 20, 10, 70}, {10, 70, 110, 70}};
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].type, D3DPT_LINELIST);
        EXPECT_EQ(draws[i].dwFvf, kScreenVertexFvf);
        // The size is checked before the copy, since memcpy would read past a shorter vertex
        // block.
        ASSERT_EQ(draws[i].aVertices.size(), 2 * sizeof(ScreenVertex));
        ScreenVertex v[2];
        std::memcpy(v, draws[i].aVertices.data(), sizeof v);
        EXPECT_EQ(v[0].x, expect[i][0]);
        EXPECT_EQ(v[0].y, expect[i][1]);
        EXPECT_EQ(v[1].x, expect[i][2]);
        EXPECT_EQ(v[1].y, expect[i][3]);
        EXPECT_EQ(v[0].diffuse, 0xFF000000u);
    }
    // Without this the four draws of Paint() would be counted again.
    D3DRec_ClearLog();
    GuiRender();  // states, then the same four lines through the tree walk
    EXPECT_EQ(D3DRec_GetDraws().size(), 4u);
    EXPECT_GE(D3DRec_FindInLog("SetRenderState(7, 0)"), 0);
}
