// The world frame on the gl backend (headless, llvmpipe): seen from above, the
// stencilled ground is darker where a ball's shadow fell than elsewhere on the
// table, the plain path without stencil does the same with a blended shadow,
// and outside the table the screen stays black.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/ErrorReport.h"
#include "gamedata/Options.h"
#include "graphics/DXBase.h"
#include "graphics/Lights.h"
#include "graphics/MatrixStack.h"
#include "graphics/Primitives.h"
#include "graphics/resources/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DWindowSetup.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"
#include "world/meshes/Mesh.h"
#include "world/scene/WorldScene.h"

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 64;

// Builds a real device, a one-ball level and a fixed camera for each test. The world reads nearly
// all of this through globals, so TearDown has to undo them for the tests that follow.
class GlScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextureCache_ResetForTests();
        Resource_ResetRegistryForTests();
        CDXBase::ResetForTests();
        ErrorReport_ResetForTests();
        // Turns a fatal device error into a test failure. The former sink is kept so that TearDown
        // can put it back.
        m_PreviousSink = ErrorReport_SetSink([](const char*) { ADD_FAILURE() << "a fatal device error"; });
        m_hWnd = D3DWindow_CreateTestWindow(kWidth, kHeight);
        ASSERT_NE(m_hWnd, nullptr);
        // Chosen before Direct3DCreate8, so that the object and its device come from the gl
        // backend.
        D3D_SetBackend(ED3DBackend::Gl);
        m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
        D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(kWidth, kHeight);
        params.hDeviceWindow = m_hWnd;
        ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                       &g_pd3dDevice),
                  D3D_OK);
        g_dwScreenWidth = kWidth;
        g_dwScreenHeight = kHeight;
        // The framework's states after every device creation and reset, among
        // them the clockwise culling the world is drawn under (the device's own
        // default culls the other winding).
        ASSERT_EQ(CDXBase::RestoreAllDeviceObjects(), S_OK);
        WorldMeshes_Install();
        Physics_ResetState();
        InitMatrixStack(64);
        ASSERT_EQ(m_TableQuad.Create(4, kTableVertexFvf, 32, 0, 1), S_OK);
        // The global only borrows the fixture's buffer; TearDown clears it before releasing the
        // buffer.
        g_vbTableQuad = &m_TableQuad;
        g_Options.fDetail = 1.0f;
        g_Options.bDrawMirror = 0;
        g_Options.nBallMode = 0;
        g_fRunTime = 5.0f;
        g_fStartCountdown = 0.0f;
        g_bRunOver = 0;
        g_bTimeout = 0;
        // Straight down onto the table.
        g_vCamEye = {0.0f, -8.0f, 18.0f};
        g_vCamAt = {0.0f, 0.0f, 0.0f};
        g_vCamUp = {0.0f, 0.0f, 1.0f};
        // The eye is about 19.7 units from the origin (the root of 64 + 324), well between the two
        // planes.
        g_fNearPlane = 2.0f;
        g_fFarPlane = 50.0f;
        // Light straight down puts the shadow directly below the ball.
        g_vLightDir = {0.0f, 0.0f, -1.0f};
        ParseLevelText("ball 0 0 1\n");
        // Works from the level just parsed, so it has to follow ParseLevelText.
        BuildLevelGeometry();
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    }

    // GoogleTest runs this even when an ASSERT in SetUp stopped it halfway, hence the null checks
    // around the device.
    void TearDown() override
    {
        if (g_pd3dDevice)
            (void)g_pd3dDevice->EndScene();
        g_vbTableQuad = nullptr;
        m_TableQuad.Release();
        ReleaseLevelMeshes();
        ClearLevel();
        World_SetMesh(nullptr);
        FreeMatrixStack();
        if (g_pd3dDevice) {
            // Device resources go and the bindings are cleared before the last Release, since
            // either could still hold references.
            CDXBase::InvalidateAllDeviceObjects();
            (void)g_pd3dDevice->SetTexture(0, nullptr);
            (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
            (void)g_pd3dDevice->SetIndices(nullptr, 0);
            // Release returns the references left, so a resource that was not let go shows up here
            // as a failure.
            EXPECT_EQ(g_pd3dDevice->Release(), 0u);
            g_pd3dDevice = nullptr;
        }
        D3D_SafeRelease(m_pD3D);
        D3DWindow_DestroyTestWindow(m_hWnd);
        g_dwStencilBits = 0;
        g_dwScreenWidth = 0;
        g_dwScreenHeight = 0;
        g_fRunTime = 0.0f;
        Resource_ResetRegistryForTests();
        // Restored only after the device is gone, so fatal errors during the teardown still fail
        // the test.
        ErrorReport_SetSink(m_PreviousSink);
        ErrorReport_ResetForTests();
        CDXBase::ResetForTests();
    }

    // Copies the back buffer into a tightly packed array, top row first, so that pixel (x, y) is
    // at y * kWidth + x.
    static std::vector<uint32_t> ReadBack()
    {
        CD3DSurface* pBackBuffer = nullptr;
        EXPECT_EQ(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        // Goes row by row because Pitch may be larger than the 256 bytes of pixels in a row.
        for (uint32_t y = 0; y < kHeight; ++y)
            std::memcpy(&pixels[y * kWidth], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, kWidth * 4);
        (void)pBackBuffer->UnlockRect();
        // GetBackBuffer hands out a counted reference, which has to be given back before the count
        // is checked in TearDown.
        pBackBuffer->Release();
        return pixels;
    }
    // Green sits in bits 8 to 15 of a pixel: 0xFF204060 gives 0x40, or 64.
    static int Green(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y)
    {
        return int((pixels[y * kWidth + x] >> 8) & 0xFF);
    }

    HWND m_hWnd = nullptr;
    CD3D* m_pD3D = nullptr;
    ErrorReportSink m_PreviousSink = nullptr;
    VertexBuffer m_TableQuad;
};

TEST_F(GlScene, TheGroundIsDarkerUnderTheBallsShadowOnBothPaths)
{
    // Only g_dwStencilBits differs between the two rounds; the device, level and camera stay the
    // same, so the same pixels can be compared on both paths.
    for (const uint32_t stencil : {8u, 0u}) {
        g_dwStencilBits = stencil;
        DrawWorld();
        EXPECT_EQ(g_bWorldMeshStyle, stencil ? 1 : 0);
        const std::vector<uint32_t> pixels = ReadBack();
        // The centre of the picture looks at the origin, where the ball stands; the lit sample
        // lies six pixels away on both axes.
        const int shadowed = Green(pixels, 32, 32);
        const int lit = Green(pixels, 38, 38);
        EXPECT_GT(lit, 60) << stencil;
        // The gap must be more than 30 of 255 levels: with lit at 61, shadowed may be 30 at most.
        // Small rounding differences therefore cannot pass for a shadow.
        EXPECT_LT(shadowed + 30, lit) << stencil << ": no shadow under the ball";
        // The mask drops the alpha byte, so only the colour has to be black.
        EXPECT_EQ(pixels[1 * kWidth + 1] & 0xFFFFFF, 0u) << stencil << ": drawn outside the table";
    }
}

}  // namespace
