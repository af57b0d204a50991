// Meshes on the gl backend (headless, llvmpipe): the pixels a lit mesh and
// the black hole opening give, before and after a device reset.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/DXBase.h"
#include "graphics/MatrixStack.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "platform/d3d8/D3D.h"
#include "gamedata/Options.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/WorldHooks.h"
#include "scene/Mesh.h"
#include "tests/support/GlTestDevice.h"

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 64;

class GlMeshes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_Device.Create(kWidth, kHeight, false));
        WorldMeshes_Install();
        Physics_ResetState();
        g_bWorldMeshStyle = 0;
        BeginScene();
    }

    void TearDown() override
    {
        ReleaseLevelMeshes();
        ClearLevel();
        World_SetMesh(nullptr);
        m_Device.Destroy();
    }

    // The table seen straight from above: world x, y of -5..5 fill -0.5..0.5 of
    // the screen (the middle half), the view and projection identity.
    static void BeginScene()
    {
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        D3DMATRIX identity = {};
        for (int i = 0; i < 4; ++i)
            identity.m[i][i] = 1.0f;
        (void)g_pd3dDevice->SetTransform(D3DTS_VIEW, &identity);
        (void)g_pd3dDevice->SetTransform(D3DTS_PROJECTION, &identity);
        (void)g_pd3dDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        (void)g_pd3dDevice->SetRenderState(D3DRS_ZENABLE, 0);
        // Only the global ambient lights the meshes: a mesh shows its ambient colour.
        (void)g_pd3dDevice->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        LoadIdentity();
        ScaleMatrix(0.1f, 0.1f, 0.1f);
    }

    void ResetDevice()
    {
        ASSERT_NO_FATAL_FAILURE(m_Device.Reset());
        BeginScene();
    }

    std::vector<uint32_t> ReadBack() const { return m_Device.ReadBack(); }
    uint32_t Rgb(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) const
    {
        return m_Device.Rgb(pixels, x, y);
    }

    GlTestDevice m_Device;
};

TEST_F(GlMeshes, TheGroundAndAHoleDrawTheirColoursBeforeAndAfterAReset)
{
    ParseLevelText("hole 0 0 2\n");
    g_Options.fDetail = 1.0f;
    BuildLevelGeometry();
    for (int pass = 0; pass < 2; ++pass) {
        g_GroundMesh.SetMaterial(0xFF20C040, nullptr, 1.0f);
        g_GroundMesh.Draw();
        g_Holes[0]->pMesh->Draw();
        const std::vector<uint32_t> pixels = ReadBack();
        // The table covers the middle half of the screen, the hole (radius 2) its centre.
        EXPECT_EQ(Rgb(pixels, 20, 20), 0x20C040u) << pass;
        EXPECT_EQ(Rgb(pixels, 43, 43), 0x20C040u) << pass;
        EXPECT_EQ(Rgb(pixels, 32, 32), 0x000000u) << pass;
        EXPECT_EQ(Rgb(pixels, 8, 8), 0x000000u) << pass;
        EXPECT_EQ(Rgb(pixels, 56, 32), 0x000000u) << pass;
        if (pass == 0)
            ResetDevice();
    }
}

TEST_F(GlMeshes, ALitWallFacesTheLight)
{
    // A line wall seen from its side: of its two faces only the one turned
    // to the light is lit.
    const Vec3 a = {-3.0f, 0.0f, 0.0f}, b = {3.0f, 0.0f, 0.0f};
    CWallLine line(&a, &b);
    Mesh_BuildWall(&line);
    CWallMesh& wall = *g_WallMeshes[0];
    ASSERT_TRUE(wall.bBuilt);
    wall.side.SetMaterialLit(0xFFFFFFFF, 0.0f, 0.0f, nullptr, 1.0f);
    (void)g_pd3dDevice->SetRenderState(D3DRS_AMBIENT, 0);
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    light.Direction = {0.0f, 0.0f, -1.0f};
    ASSERT_EQ(g_pd3dDevice->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(g_pd3dDevice->LightEnable(0, 1), D3D_OK);
    // World: table y onto depth and table z up (a rotation, so normals keep their
    // length); the projection scales x to the screen. The +y face's normal so
    // points along +z, and a light travelling along -z lights it fully.
    LoadIdentity();
    const Matrix4 turn = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};
    MultMatrix(&turn);
    const D3DMATRIX projection = {{{0.1f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.1f, 0}, {0, 0, 0.5f, 1}}};
    (void)g_pd3dDevice->SetTransform(D3DTS_PROJECTION, &projection);
    wall.side.Draw();
    const std::vector<uint32_t> pixels = ReadBack();
    // The band spans x -0.3..0.3 and z 0..0.6 (screen y from the middle upwards).
    const uint32_t lit = Rgb(pixels, 32, 26);
    EXPECT_GT(lit & 0xFF0000, 0x800000u);
    EXPECT_EQ(lit & 0x00FFFF, 0u);
    EXPECT_EQ(Rgb(pixels, 32, 40), 0u);
    EXPECT_EQ(Rgb(pixels, 4, 26), 0u);
}

}  // namespace
