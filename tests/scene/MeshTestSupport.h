// Helpers of the mesh tests: a recording device with the mesh hook installed
// and the level meshes released around each test, and readers of a mesh's
// triangles.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/graphics/resources/DeviceFixture.h"
#include "gamedata/Options.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/WorldHooks.h"
#include "scene/Mesh.h"

class MeshFixture : public RecordingDeviceFixture {
protected:
    void SetUp() override
    {
        RecordingDeviceFixture::SetUp();
        WorldMeshes_Install();
        Physics_ResetState();
        g_bWorldMeshStyle = 0;
        g_fZOffset = 0.0f;
        Mesh_ApplyDetail(1.0f);
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    }

    void TearDown() override
    {
        (void)g_pd3dDevice->EndScene();
        (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
        (void)g_pd3dDevice->SetIndices(nullptr, 0);
        (void)g_pd3dDevice->SetTexture(0, nullptr);
        ReleaseLevelMeshes();
        ClearLevel();
        World_SetMesh(nullptr);
        Mesh_ApplyDetail(0.5f);
        g_fMeshQuality = 2.0f;
        RecordingDeviceFixture::TearDown();
    }
};

struct Triangle {
    uint32_t a, b, c;
};

// The triangles of one group (strips alternate their winding; only the corners matter here).
inline std::vector<Triangle> GroupTriangles(const CMesh& mesh, const MeshGroup& group)
{
    std::vector<Triangle> triangles;
    const uint16_t* idx = mesh.allIndices.GetData() + group.nFirstIndex;
    for (uint32_t i = 0; i < group.nPrimitives; ++i) {
        if (group.nType == D3DPT_TRIANGLELIST)
            triangles.push_back({idx[3 * i], idx[3 * i + 1], idx[3 * i + 2]});
        else if (group.nType == D3DPT_TRIANGLESTRIP)
            triangles.push_back({idx[i], idx[i + 1], idx[i + 2]});
        else if (group.nType == D3DPT_TRIANGLEFAN)
            triangles.push_back({idx[0], idx[i + 1], idx[i + 2]});
    }
    return triangles;
}

// Indices each group uses for its primitive count.
inline uint32_t GroupIndexCount(const MeshGroup& group)
{
    switch (group.nType) {
    case D3DPT_TRIANGLELIST:
        return group.nPrimitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return group.nPrimitives + 2;
    default:
        return group.nPrimitives;
    }
}

inline float TriangleArea(const CMesh& mesh, const Triangle& t)
{
    const MeshVertex& a = mesh.vertices[t.a];
    const MeshVertex& b = mesh.vertices[t.b];
    const MeshVertex& c = mesh.vertices[t.c];
    return 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}
