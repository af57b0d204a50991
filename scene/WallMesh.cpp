// CWallMesh: a wall's band, top cap and shadow band built from its outline.
#include "scene/Mesh.h"

#include "world/Level.h"
#include "world/Physics.h"

// Collects a wall's outline point by point and turns it into two meshes: side, with the upright
// band and an optional cap, and shadow, a flat ring on the table. The last AddPoint call carries a
// mode that starts Build, which finishes with BuildShadowBand and UpdateShadow. UpdateShadow can
// run again on its own, because it only moves vertices that already exist.
TArray<CWallMesh*> g_WallMeshes;

void CWallMesh::AddPoint(const Vec3* pPos, const Vec3* pNormal, int nMode)
{
    if (points.GetCount() >= kWallMeshMaxPoints) {
        bOverflow = 1;
        return;
    }
    points.Add(WallMeshPoint{*pPos, *pNormal});
    // Mode 1 builds an open band and mode 2 closes it and adds the cap; other values only collect,
    // so the mode belongs on the last point.
    if (nMode == 1 || nMode == 2)
        Build(nMode);
}

void CWallMesh::Build(int nMode)
{
    const uint32_t n = points.GetCount();
    // A band needs two points; an overflowed outline is never drawn.
    if (bOverflow || n < 2)
        return;
    side.Release();
    // Row 0 at the points' height, row 1 raised by the wall height.
    for (int row = 0; row < 2; ++row) {
        for (const WallMeshPoint& point : points) {
            MeshVertex vertex = {point.pos.x,    point.pos.y,    point.pos.z + (row ? g_WallHeight : 0.0f),
                                 point.normal.x, point.normal.y, point.normal.z,
                                 0.0f,           0.0f};
            SetTableTexCoordsInset(&vertex);
            side.AddVertex(&vertex, 0);
        }
    }
    // The cap needs its own third row, indices 2n to 3n - 1, because its normals point up while
    // those of the band point sideways.
    if (nMode == 2) {
        for (const WallMeshPoint& point : points) {
            MeshVertex vertex = {point.pos.x, point.pos.y, point.pos.z + g_WallHeight, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
            SetTableTexCoordsInset(&vertex);
            side.AddVertex(&vertex, 0);
        }
    }
    (void)side.UploadVertices();

    side.BeginGroup(D3DPT_TRIANGLESTRIP);
    // Upper and lower points alternate: n = 4 gives 4,0,5,1,6,2,7,3, and a closed wall adds 4,0 to
    // return to its start.
    for (uint32_t i = 0; i < n; ++i) {
        side.AddIndex(n + i);
        side.AddIndex(i);
    }
    if (nMode == 2) {
        side.AddIndex(n);
        side.AddIndex(0);
    }
    side.EndGroup();

    if (nMode == 2) {
        const uint32_t cap = 2 * n;
        const uint32_t S = nSideCount > 0 ? static_cast<uint32_t>(nSideCount) : 0;
        const uint32_t C = nCapCount > 0 ? static_cast<uint32_t>(nCapCount) : 0;
        // The outline must run end, side, end, side. With C = 4, S = 2 and n = 12 the strip pairs
        // are (0,4), (11,5), (10,6), and the fans cover points 0 to 4 and 6 to 10.
        if (S != 0 && C != 0 && n == 2 * (C + S)) {
            // Across the band from one long side to the other ...
            side.BeginGroup(D3DPT_TRIANGLESTRIP);
            for (uint32_t j = 0; j <= S; ++j) {
                side.AddIndex(cap + (n - j) % n);
                side.AddIndex(cap + C + j);
            }
            side.EndGroup();
            // ... and a fan over each rounded end, closed by the next side's first point.
            side.BeginGroup(D3DPT_TRIANGLEFAN);
            for (uint32_t k = 0; k <= C; ++k)
                side.AddIndex(cap + k);
            side.EndGroup();
            side.BeginGroup(D3DPT_TRIANGLEFAN);
            for (uint32_t k = C + S; k <= 2 * C + S; ++k)
                side.AddIndex(cap + k);
            side.EndGroup();
        } else {
            // A convex outline (pillar, spring ring): one fan.
            side.BeginGroup(D3DPT_TRIANGLEFAN);
            for (uint32_t k = 0; k < n; ++k)
                side.AddIndex(cap + k);
            side.EndGroup();
        }
    }
    BuildShadowBand();
    bBuilt = side.bBuilt && !side.bFailed ? 1 : 0;
}

void CWallMesh::BuildShadowBand()
{
    if (shadow.bBuilt || shadow.bFailed || !shadow.vertices.IsEmpty())
        shadow.Release();
    const uint32_t n = points.GetCount();
    if (n == 0)
        return;
    for (const WallMeshPoint& point : points) {
        MeshVertex vertex = {point.pos.x, point.pos.y, point.pos.z + g_fZOffset, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
        SetTableTexCoords(&vertex);
        // Each point goes in twice: the even index stays as the foot, the odd one is the top that
        // UpdateShadow shifts.
        shadow.AddVertex(&vertex, 0);
        shadow.AddVertex(&vertex, 0);
    }
    (void)shadow.UploadVertices();
    const uint32_t count = 2 * n;
    shadow.BeginGroup(D3DPT_TRIANGLELIST);
    // The modulus joins the last point to the first: with n = 3 the final pair of triangles is
    // 4,5,0 and 5,1,0.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = 2 * i;
        shadow.AddIndex(a % count);
        shadow.AddIndex((a + 1) % count);
        shadow.AddIndex((a + 2) % count);
        shadow.AddIndex((a + 1) % count);
        shadow.AddIndex((a + 3) % count);
        shadow.AddIndex((a + 2) % count);
    }
    shadow.EndGroup();
    UpdateShadow();
}

void CWallMesh::UpdateShadow()
{
    const uint32_t count = shadow.vertices.GetCount();
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        MeshVertex& foot = shadow.vertices[i];
        MeshVertex& top = shadow.vertices[i + 1];
        // The top is always derived from the foot, so repeated calls do not add up the offset.
        top.x = foot.x + g_vShadowOffset.x;
        top.y = foot.y + g_vShadowOffset.y;
        // Style 0 has no stencil mark to cut the shadow at the table's edge, so the points are
        // clamped instead.
        if (g_bWorldMeshStyle == 0) {
            top.x = ClampTable(top.x);
            top.y = ClampTable(top.y);
        }
        SetTableTexCoords(&top);
        foot.z = g_fZOffset;
        top.z = g_fZOffset;
    }
    shadow.RewriteVertices();
}

void DeleteWallMeshes(TArray<CWallMesh*>* pList)
{
    while (!pList->IsEmpty()) {
        const uint32_t last = pList->GetCount() - 1;
        CWallMesh* pMesh = (*pList)[last];
        pList->RemoveAt(last);
        delete pMesh;
    }
}
