// The drawing state inside the device framework: the model stack with the
// framework's life, the viewport and shared 2D buffer with every restore, and a
// reset that the shared default-pool buffer does not block.
#include "foundation/ErrorReport.h"
#include "foundation/Memory.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/MatrixStack.h"
#include "platform/d3d8/D3DRecording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_Reports;

class FrameworkDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D_SetBackend(ED3DBackend::Recording);
        D3DRec_SetConfig(D3DRec_DefaultConfig());
        D3DRec_ClearFailures();
        g_Reports.clear();
        ErrorReport_ResetForTests();
        m_PreviousSink = ErrorReport_SetSink([](const char* szText) { g_Reports.push_back(szText); });
        // What the application installs of the drawing layer.
        g_DXHooks = DXFrameworkHooks{};
        g_DXHooks.pfnAppRestoreDeviceObjects = [] { return static_cast<int32_t>(Restore2D()); };
        g_DXHooks.pfnAppInvalidateDeviceObjects = [] { return Invalidate2D(), 0; };
        g_DXHooks.pfnSetViewportLayout = SetViewportLayout;
        g_DXHooks.pfnInitMatrixStack = InitMatrixStack;
        g_DXHooks.pfnFreeMatrixStack = FreeMatrixStack;
        g_DXHooks.pfnWindowRectOption = [] { return m_aStoredRect; };
    }
    void TearDown() override
    {
        CDXBase::ResetForTests();
        g_DXHooks = DXFrameworkHooks{};
        ErrorReport_SetSink(m_PreviousSink);
        ErrorReport_ResetForTests();
        D3DRec_ClearFailures();
        D3D_SetBackend(ED3DBackend::Gl);
    }

    static inline int32_t m_aStoredRect[4] = {0, 0, 0, 0};
    ErrorReportSink m_PreviousSink = nullptr;
};

TEST_F(FrameworkDrawingTest, EveryRestoreSetsTheWholeViewportAndRebuildsTheSharedBuffer)
{
    const size_t blocksBefore = Mem_GetLiveCount();
    ASSERT_EQ(CDXBase::Create("", 0, 800, 600, 32, 0), S_OK);
    EXPECT_EQ(Mem_GetLiveCount(), blocksBefore + 1) << "the model stack";
    ASSERT_NE(g_vb2D, nullptr);
    EXPECT_EQ(g_nViewportWidth, 800);
    EXPECT_EQ(g_nViewportHeight, 600);
    g_bHasFocus = true;

    // A quarter viewport does not outlive a reset; the shared buffer is rebuilt.
    SetViewportLayout(8);
    EXPECT_EQ(g_nViewportX, 400);
    D3D_LoseDevice(g_pd3dDevice);
    D3D_RegainDevice(g_pd3dDevice);
    D3DRec_ClearLog();
    EXPECT_EQ(CDXBase::RenderFrame(), S_OK);
    const int reset = D3DRec_FindInLog("Reset(");
    ASSERT_GE(reset, 0);
    EXPECT_EQ(D3DRec_GetLog()[reset], "Reset(800, 600, 22, 1)");
    EXPECT_GT(D3DRec_FindInLog("CreateVertexBuffer(1280", reset), reset);
    EXPECT_GT(D3DRec_FindInLog("SetViewport(0, 0, 800, 600)", reset), reset);
    EXPECT_EQ(g_nViewportX, 0);
    ASSERT_NE(g_vb2D, nullptr);

    // A buffer that cannot be made fails the restore, and with it the frame.
    D3D_LoseDevice(g_pd3dDevice);
    D3D_RegainDevice(g_pd3dDevice);
    D3DRec_FailNext("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_TRUE(FAILED(CDXBase::RenderFrame()));
    EXPECT_EQ(g_vb2D, nullptr);

    CDXBase::CleanUp();
    EXPECT_EQ(Mem_GetLiveCount(), blocksBefore) << "the model stack is freed with the framework";
}

}  // namespace
