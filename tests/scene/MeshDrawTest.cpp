// What a mesh sends to the recording device, failures that leave a mesh
// undrawn, and meshes that still draw after a device reset.
#include "MeshTestSupport.h"

#include <string>

#include "graphics/MatrixStack.h"

namespace {

// Draws meshes on a recording device and judges them mostly by the calls it logged. A test builds
// geometry, clears the log so that building leaves no trace in it, draws, and compares the order,
// text or number of the calls. Injected buffer failures and a device reset then show which meshes
// still draw afterwards.
class MeshDraw : public MeshFixture {};

// Keeps only the indexed draws, in log order. Searching backwards from position 0 can match only
// at the start of a line, so it works as a prefix test.
std::vector<std::string> DrawCalls()
{
    std::vector<std::string> calls;
    for (const std::string& line : D3DRec_GetLog())
        if (line.rfind("DrawIndexedPrimitive(", 0) == 0)
            calls.push_back(line);
    return calls;
}

TEST_F(MeshDraw, AMeshDrawsEachGroupWithItsStatesAroundIt)
{
    g_Options.fDetail = 1.0f;
    BuildLevelGeometry();
    D3DRec_ClearLog();
    g_TableRimMesh.Draw();
    const std::vector<std::string> log = D3DRec_GetLog();
    const int texture = D3DRec_FindInLog("SetTexture(0, #0)");
    const int world = D3DRec_FindInLog("SetTransform(256)");
    const int lightingOn = D3DRec_FindInLog("SetRenderState(137, 1)");
    const int material = D3DRec_FindInLog("SetMaterial()");
    const int format = D3DRec_FindInLog("SetVertexShader(0x112)");
    const int stream = D3DRec_FindInLog("SetStreamSource(0, #");
    const int indices = D3DRec_FindInLog("SetIndices(#");
    const int draw = D3DRec_FindInLog("DrawIndexedPrimitive(5, 0, 8, 0, 6)");
    const int lightingOff = D3DRec_FindInLog("SetRenderState(137, 0)");
    // The positions must rise from here on. As the first is at least 0, a missing call, reported
    // as -1, breaks the chain.
    ASSERT_GE(texture, 0);
    EXPECT_LT(texture, world);
    EXPECT_LT(world, lightingOn);
    EXPECT_LT(lightingOn, material);
    EXPECT_LT(material, format);
    EXPECT_LT(format, stream);
    EXPECT_LT(stream, indices);
    EXPECT_LT(indices, draw);
    EXPECT_LT(draw, lightingOff);
    EXPECT_NE(stream, -1);
    // The stream's stride: 32 bytes, for the eight floats of position, normal and texture
    // coordinates.
    EXPECT_NE(log[size_t(stream)].find(", 32)"), std::string::npos);

    // The ground: one strip per row of cells, each starting after the previous one's indices.
    D3DRec_ClearLog();
    g_GroundMesh.Draw();
    const std::vector<std::string> calls = DrawCalls();
    ASSERT_EQ(calls.size(), size_t(g_nGridCells));
    // Vertices along one side of the grid. With 4 cells this is 5: 25 vertices in all, 10 indices
    // per strip, so the second strip starts at index 10 and has 8 triangles.
    const uint32_t row = uint32_t(g_nGridCells) + 1;
    EXPECT_EQ(calls[1], "DrawIndexedPrimitive(5, 0, " + std::to_string(row * row) + ", " + std::to_string(2 * row) +
                            ", " + std::to_string(2 * row - 2) + ")");

    // A thick wall: the band, the strip across and the two end fans, drawn with the ground texture.
    ParseLevelText("lineex 1 1 3 2 0.4\n");
    BuildLevelGeometry();
    CWallMesh* pThick = g_WallMeshes[g_WallMeshes.GetCount() - 1];
    D3DRec_ClearLog();
    pThick->side.Draw();
    const std::vector<std::string> wallCalls = DrawCalls();
    ASSERT_EQ(wallCalls.size(), 4u);
    // Type 5 is a triangle strip and type 6, below, a triangle fan.
    EXPECT_EQ(wallCalls[0].rfind("DrawIndexedPrimitive(5, ", 0), 0u);
    EXPECT_EQ(wallCalls[2].rfind("DrawIndexedPrimitive(6, ", 0), 0u);
    EXPECT_EQ(wallCalls[3].rfind("DrawIndexedPrimitive(6, ", 0), 0u);
}

TEST_F(MeshDraw, TheWorldTransformIsTheMatrixStacksCurrentMatrix)
{
    g_Options.fDetail = 1.0f;
    BuildLevelGeometry();
    // Starts from a known matrix, so the world transform read back holds the translation alone, in
    // its fourth row.
    LoadIdentity();
    PushMatrix();
    TranslateMatrix(1.0f, 2.0f, 3.0f);
    g_TableQuadMesh.Draw();
    D3DMATRIX world = {};
    ASSERT_EQ(g_pd3dDevice->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    EXPECT_FLOAT_EQ(world.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(world.m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(world.m[3][2], 3.0f);
    PopMatrix();
    D3DMATERIAL8 material = {};
    ASSERT_EQ(g_pd3dDevice->GetMaterial(&material), D3D_OK);
    EXPECT_FLOAT_EQ(material.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(material.Ambient.r, 0.7f);
}

TEST_F(MeshDraw, AnUnbuiltOrFailedMeshDrawsNothing)
{
    CMesh empty;
    EXPECT_FLOAT_EQ(empty.material.Diffuse.g, 0.0f);  // the magenta of a material never set
    EXPECT_FLOAT_EQ(empty.material.Diffuse.b, 1.0f);
    D3DRec_ClearLog();
    empty.Draw();
    // The whole log must be empty, not just the draws: an unbuilt mesh does not even set a state.
    EXPECT_TRUE(D3DRec_GetLog().empty());

    // The vertex buffer cannot be made: the table meshes stay undrawn, nothing crashes.
    D3DRec_FailNext("CreateVertexBuffer", E_OUTOFMEMORY, 1);
    g_Options.fDetail = 1.0f;
    BuildLevelGeometry();
    // The frame is the first mesh made without walls.
    EXPECT_FALSE(g_TableRimMesh.IsDrawable());
    EXPECT_TRUE(g_TableRimCapMesh.IsDrawable());
    EXPECT_TRUE(g_GroundMesh.IsDrawable());
    D3DRec_ClearLog();
    g_TableRimMesh.Draw();
    g_TableRimCapMesh.Draw();
    g_GroundMesh.Draw();
    g_TableQuadMesh.Draw();
    // The ground gives one draw per row of cells, the cap and the quad two together, and the
    // failed frame none.
    EXPECT_EQ(DrawCalls().size(), size_t(2 + g_nGridCells));
    Reports().clear();

    // The index buffer cannot be grown: the mesh is left failed.
    CMesh grid;
    const MeshVertex vertex = {0, 0, 0, 0, 0, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
        grid.AddVertex(&vertex, i == 3);
    grid.BeginGroup(D3DPT_TRIANGLESTRIP);
    for (uint32_t i : {0u, 1u, 2u, 3u})
        grid.AddIndex(i);
    grid.EndGroup();
    // The first group must succeed, so that the failure below can only come from growing the index
    // buffer for the second.
    ASSERT_TRUE(grid.IsDrawable());
    D3DRec_FailNext("CreateIndexBuffer", E_OUTOFMEMORY, 1);
    grid.BeginGroup(D3DPT_TRIANGLESTRIP);
    for (uint32_t i : {3u, 2u, 1u, 0u})
        grid.AddIndex(i);
    grid.EndGroup();
    // One failed group disables the whole mesh, including the group that was already complete.
    EXPECT_FALSE(grid.IsDrawable());
    D3DRec_ClearLog();
    grid.Draw();
    EXPECT_TRUE(DrawCalls().empty());
    Reports().clear();
}

TEST_F(MeshDraw, MeshesDrawTheSameAfterADeviceReset)
{
    ParseLevelText("circle -2 -2 0.5\nhole 1 -3 0.5\nmushroom -1 2 0.4 1.2\n");
    g_Options.fDetail = 1.0f;
    BuildLevelGeometry();
    // Clears the log itself, so the runs before and after the reset can be compared as they are.
    const auto drawAll = [] {
        D3DRec_ClearLog();
        g_GroundMesh.Draw();
        g_TableRimMesh.Draw();
        for (CWallMesh* pMesh : g_WallMeshes) {
            pMesh->side.Draw();
            pMesh->UpdateShadow();
            pMesh->shadow.Draw();
        }
        g_Holes[0]->pMesh->Draw();
        g_ShadowMesh.DrawShadowDisc(0.0f, 0.0f, 0.3f, 0.3f);
        return DrawCalls();
    };
    const std::vector<std::string> before = drawAll();
    // Two empty lists would also compare equal, so the first run must have drawn something.
    ASSERT_FALSE(before.empty());
    // The reset happens between scenes: the open one is ended here and a new one begun before
    // drawing again.
    ASSERT_EQ(g_pd3dDevice->EndScene(), D3D_OK);
    // Managed buffers live through the reset; nothing blocks it.
    ResetDevice();
    ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(drawAll(), before);
    // Direct3D 8 refuses a reset while default-pool resources exist, so the count must stay at 0.
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(g_pd3dDevice), 0u);
}

}  // namespace
