// The world frame on the gl backend (headless, llvmpipe): seen from above, the
// stencilled ground is darker where a ball's shadow fell than elsewhere on the
// table, the plain path without stencil does the same with a blended shadow,
// and outside the table the screen stays black.
#include <gtest/gtest.h>

#include <vector>

#include "gamedata/Options.h"
#include "graphics/DXBase.h"
#include "graphics/Lights.h"
#include "graphics/MatrixStack.h"
#include "graphics/resources/Primitives.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "platform/d3d8/D3D.h"
#include "tests/support/GlTestDevice.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"
#include "scene/Mesh.h"
#include "scene/WorldScene.h"

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 64;

class GlScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_Device.Create(kWidth, kHeight, false));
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
        g_fNearPlane = 2.0f;
        g_fFarPlane = 50.0f;
        g_vLightDir = {0.0f, 0.0f, -1.0f};
        ParseLevelText("ball 0 0 1\n");
        BuildLevelGeometry();
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    }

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
        if (g_pd3dDevice)
            CDXBase::InvalidateAllDeviceObjects();
        m_Device.Destroy();
        g_dwStencilBits = 0;
        g_dwScreenWidth = 0;
        g_dwScreenHeight = 0;
        g_fRunTime = 0.0f;
    }

    static int Green(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y)
    {
        return int((pixels[y * kWidth + x] >> 8) & 0xFF);
    }

    GlTestDevice m_Device;
    VertexBuffer m_TableQuad;
};

TEST_F(GlScene, TheGroundIsDarkerUnderTheBallsShadowOnBothPaths)
{
    for (const uint32_t stencil : {8u, 0u}) {
        g_dwStencilBits = stencil;
        DrawWorld();
        EXPECT_EQ(g_bWorldMeshStyle, stencil ? 1 : 0);
        const std::vector<uint32_t> pixels = m_Device.ReadBack();
        const int shadowed = Green(pixels, 32, 32);
        const int lit = Green(pixels, 38, 38);
        EXPECT_GT(lit, 60) << stencil;
        EXPECT_LT(shadowed + 30, lit) << stencil << ": no shadow under the ball";
        EXPECT_EQ(pixels[1 * kWidth + 1] & 0xFFFFFF, 0u) << stencil << ": drawn outside the table";
    }
}

}  // namespace
