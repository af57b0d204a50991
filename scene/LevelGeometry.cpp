// The outline each object kind gives its mesh, the table's meshes, the level
// build and release, and the world's mesh hook.
#include <cmath>

#include "gamedata/Options.h"
#include "foundation/Trig.h"
#include "world/Level.h"
#include "world/WorldHooks.h"
#include "scene/Mesh.h"

// Turns the level's walls, springs and holes, and the table around them, into meshes ready to
// draw. BuildLevelGeometry releases the old meshes, sets the detail globals and asks each object
// to build itself, which leads back here through the installed hook. Walls and springs are walked
// as outlines into a CWallMesh, whose last point triggers the build; holes and table parts fill a
// CMesh directly. The detail must be set before any outline is walked, and wall materials are
// given once the outlines are built.
int g_nGridCells = 8;
// Corner count of the shadow disc, read by CMesh::AddDisc, which holds it to at least 3.
int g_nCircleSegments = 12;
// Sets the spacing along thick straight walls: BuildLineEx makes one piece for about every three
// times this length.
float g_fMeshParam = 0.4f;
Texture* pGround = nullptr;
Texture* g_pTexHelper = nullptr;

CMesh g_GroundMesh;
CMesh g_ShadowMesh;
CMesh g_TableRimMesh;
CMesh g_TableRimCapMesh;
CMesh g_TableQuadMesh;

namespace {

// Grid cells of the ground: (cells + 1)^2 vertices stay within 16-bit indices.
constexpr int kMaxGridCells = 254;

// The unit direction of (x, y); a zero vector (a wall of no length) counts as +x.
Vec3 Direction2D(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    // Written as a negated test so that a length that is not a number also takes the fallback
    // instead of spreading through the normals.
    if (!(length > 1e-6f))
        return Vec3{1.0f, 0.0f, 0.0f};
    return Vec3{x / length, y / length, 0.0f};
}

Vec3 Polar(const Vec3* centre, float radius, float angle)
{
    return Vec3{centre->x + radius * Trig_Cos(angle), centre->y + radius * Trig_Sin(angle), centre->z};
}

Vec3 Radial(float angle)
{
    return Vec3{Trig_Cos(angle), Trig_Sin(angle), 0.0f};
}

// The list owns the mesh from here on, and DeleteWallMeshes frees it. It is listed before it is
// built, so the list can hold meshes whose bBuilt is still 0.
CWallMesh* NewWallMesh()
{
    CWallMesh* pMesh = new CWallMesh;
    g_WallMeshes.Add(pMesh);
    return pMesh;
}

// A thin wall is outlined out and back: p1 to p2 with one normal, then p2 to p1 with the opposite
// one. Each end is entered twice because the two faces need different normals at the same place.
void BuildLine(const CWallLine* pWall, CWallMesh* pMesh)
{
    const Vec3 d = Direction2D(pWall->p2.x - pWall->p1.x, pWall->p2.y - pWall->p1.y);
    Vec3 n;
    Vec3TurnedMinus90(&n, &d);
    Vec3 back = n;
    Vec3ScaleBy(&back, -1.0f);
    pMesh->AddPoint(&pWall->p1, &n, 0);
    pMesh->AddPoint(&pWall->p2, &n, 0);
    pMesh->AddPoint(&pWall->p2, &back, 0);
    pMesh->AddPoint(&pWall->p1, &back, 1);
}

// Goes along the arc with outward normals and returns over the same points with inward ones, so
// both faces are lit. Four segments give 5 points each way, 10 in all, and the last one, at i ==
// 0, closes the open outline.
void BuildArc(const CWallArc* pWall, CWallMesh* pMesh)
{
    const int segments = GetArcSegments(pWall->R, pWall->dang);
    for (int i = 0; i <= segments; ++i) {
        const float a = pWall->ang0 + pWall->dang * static_cast<float>(i) / static_cast<float>(segments);
        const Vec3 point = Polar(&pWall->vCenter, pWall->R, a);
        const Vec3 normal = Radial(a);
        pMesh->AddPoint(&point, &normal, 0);
    }
    for (int i = segments; i >= 0; --i) {
        const float a = pWall->ang0 + pWall->dang * static_cast<float>(i) / static_cast<float>(segments);
        const Vec3 point = Polar(&pWall->vCenter, pWall->R, a);
        Vec3 normal = Radial(a);
        Vec3ScaleBy(&normal, -1.0f);
        pMesh->AddPoint(&point, &normal, i == 0 ? 1 : 0);
    }
}

// A closed ring of segments points about centre (the pillar and the spring).
void BuildRing(const Vec3* centre, float radius, int segments, CWallMesh* pMesh)
{
    // The end angle is left out because mode 2 joins the last point to the first. Four segments
    // give 0, 90, 180 and 270 degrees, with the mode passed at i == 3.
    for (int i = 0; i < segments; ++i) {
        const float a = kTrigTwoPi * static_cast<float>(i) / static_cast<float>(segments);
        const Vec3 point = Polar(centre, radius, a);
        const Vec3 normal = Radial(a);
        pMesh->AddPoint(&point, &normal, i == segments - 1 ? 2 : 0);
    }
}

void BuildCircle(const CWallCircle* pWall, CWallMesh* pMesh)
{
    int segments = GetArcSegments(pWall->R, kTrigTwoPi);
    if (segments < 3)
        segments = 3;  // a closed band needs a face to each side
    BuildRing(&pWall->vCenter, pWall->R, segments, pMesh);
}

// Outlines a thick wall as a cap round p1, one long side, a cap round p2 and the other side back.
// Each part leaves out its own end point, which the next part supplies, so the outline has 2 x (C
// + S) points and no doubles.
void BuildLineEx(const CWallLineEx* pWall, CWallMesh* pMesh)
{
    const float dx = pWall->p2.x - pWall->p1.x;
    const float dy = pWall->p2.y - pWall->p1.y;
    const Vec3 d = {dx, dy, 0.0f};
    const float length = std::sqrt(dx * dx + dy * dy);
    const float h = pWall->width * 0.5f;
    const Vec3 dir = Direction2D(dx, dy);
    // For a wall along +x this is 90 degrees: the first cap sweeps 90 to 270 round p1, the second
    // 270 to 450 round p2.
    const float a0 = Trig_Atan2(dir.y, dir.x) + kTrigPi * 0.5f;
    const int C = GetArcSegments(h, kTrigPi);
    const float pieces = length / (3.0f * g_fMeshParam);
    // The range is tested before the cast, since converting a huge or not-a-number float to int is
    // undefined; such a value gets the maximum. With g_fMeshParam 0.4, a length of 5 gives 5 / 1.2
    // = 4.17, so 5 pieces.
    const int S = (pieces >= 0.0f && pieces < static_cast<float>(kMeshMaxSegments)) ? static_cast<int>(pieces) + 1
                                                                                     : kMeshMaxSegments;
    Vec3 o;
    Vec3TurnedMinus90(&o, &dir);
    // Kept at unit length as the normal, while o is scaled to half the width as the offset from
    // the centre line.
    const Vec3 side = o;
    Vec3ScaleBy(&o, h);
    Vec3 back = side;
    Vec3ScaleBy(&back, -1.0f);
    // Both counts must be stored before the last AddPoint, because that call builds the meshes.
    pMesh->nSideCount = S;
    pMesh->nCapCount = C;
    for (int i = 0; i < C; ++i) {
        const float a = a0 + kTrigPi * static_cast<float>(i) / static_cast<float>(C);
        const Vec3 point = Polar(&pWall->p1, h, a);
        const Vec3 normal = Radial(a);
        pMesh->AddPoint(&point, &normal, 0);
    }
    for (int i = 0; i < S; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(S);
        const Vec3 point = {pWall->p1.x + o.x + d.x * t, pWall->p1.y + o.y + d.y * t, pWall->p1.z};
        pMesh->AddPoint(&point, &side, 0);
    }
    for (int i = 0; i < C; ++i) {
        const float a = a0 + kTrigPi + kTrigPi * static_cast<float>(i) / static_cast<float>(C);
        const Vec3 point = Polar(&pWall->p2, h, a);
        const Vec3 normal = Radial(a);
        pMesh->AddPoint(&point, &normal, 0);
    }
    for (int i = 0; i < S; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(S);
        // Runs from p2 back to p1 on the opposite side; the point it stops short of is the first
        // cap's start.
        const Vec3 point = {pWall->p2.x - o.x - d.x * t, pWall->p2.y - o.y - d.y * t, pWall->p2.z};
        pMesh->AddPoint(&point, &back, i == S - 1 ? 2 : 0);
    }
}

// The curved counterpart of BuildLineEx: cap at the start A, outer edge, cap at the end B, inner
// edge back. With R 2 and width 0.5 the edges lie at radii 2.25 and 1.75.
void BuildArcEx(const CWallArcEx* pWall, CWallMesh* pMesh)
{
    const float h = pWall->width * 0.5f;
    const int S = GetArcSegments(pWall->R, pWall->dang);
    const int C = GetArcSegments(h, kTrigPi);
    const float angEnd = pWall->ang0 + pWall->dang;
    const Vec3 A = Polar(&pWall->vCenter, pWall->R, pWall->ang0);
    const Vec3 B = Polar(&pWall->vCenter, pWall->R, angEnd);
    pMesh->nSideCount = S;
    pMesh->nCapCount = C;
    for (int i = 0; i < C; ++i) {
        // Starts at the side of A facing the arc's centre and turns half a circle, ending on the
        // outer edge where the next loop begins.
        const float a = pWall->ang0 + kTrigPi + kTrigPi * static_cast<float>(i) / static_cast<float>(C);
        const Vec3 point = Polar(&A, h, a);
        const Vec3 normal = Radial(a);
        pMesh->AddPoint(&point, &normal, 0);
    }
    for (int i = 0; i < S; ++i) {
        const float a = pWall->ang0 + pWall->dang * static_cast<float>(i) / static_cast<float>(S);
        const Vec3 point = Polar(&pWall->vCenter, pWall->R + h, a);
        const Vec3 normal = Radial(a);
        pMesh->AddPoint(&point, &normal, 0);
    }
    for (int i = 0; i < C; ++i) {
        const float a = angEnd + kTrigPi * static_cast<float>(i) / static_cast<float>(C);
        const Vec3 point = Polar(&B, h, a);
        const Vec3 normal = Radial(a);
        pMesh->AddPoint(&point, &normal, 0);
    }
    // Stops at 1 because the point for i == 0 is already the first point of the cap round A.
    for (int i = S; i >= 1; --i) {
        const float a = pWall->ang0 + pWall->dang * static_cast<float>(i) / static_cast<float>(S);
        const Vec3 point = Polar(&pWall->vCenter, pWall->R - h, a);
        Vec3 normal = Radial(a);
        Vec3ScaleBy(&normal, -1.0f);
        pMesh->AddPoint(&point, &normal, i == 1 ? 2 : 0);
    }
}

void SetWallMaterials(CWallMesh* pMesh)
{
    pMesh->side.SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, pGround, 1.0f);
    // On the plain path the shadow is the ground texture under ambient light only; on the stencil
    // path it is untextured black at half alpha.
    if (g_bWorldMeshStyle == 0)
        pMesh->shadow.SetMaterial(0xFFFFFFFF, pGround, 1.0f);
    else
        pMesh->shadow.SetMaterial(0, nullptr, 0.5f);
}

// A grid of cells x cells over the table, one strip per row of cells.
void BuildGrid(CMesh* pMesh, int cells)
{
    // AddVertex appends, so an earlier grid has to be emptied first.
    pMesh->Release();
    // The table spans -5 to 5, so 16 cells give a step of 0.625. Rows run from y = 5 downwards.
    const float step = 10.0f / static_cast<float>(cells);
    for (int i = 0; i <= cells; ++i) {
        for (int j = 0; j <= cells; ++j) {
            MeshVertex vertex = {static_cast<float>(j) * step - 5.0f, 5.0f - static_cast<float>(i) * step, 0.0f,
                                 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
            SetTableTexCoords(&vertex);
            pMesh->AddVertex(&vertex, 0);
        }
    }
    (void)pMesh->UploadVertices();
    const uint32_t row = static_cast<uint32_t>(cells) + 1;
    for (uint32_t i = 0; i < static_cast<uint32_t>(cells); ++i) {
        // The vertices had to come first, as AddIndex refuses an index beyond them. A strip
        // alternates between this row and the next: with 8 cells a row has 9 vertices and the
        // first strip runs 0, 9, 1, 10 and so on, 18 indices for 16 triangles.
        pMesh->BeginGroup(D3DPT_TRIANGLESTRIP);
        for (uint32_t j = 0; j < row; ++j) {
            pMesh->AddIndex(j + i * row);
            pMesh->AddIndex(j + (i + 1) * row);
        }
        pMesh->EndGroup();
    }
    pMesh->SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, pGround, 1.0f);
}

// The frame's corners in order (-, +), (+, +), (+, -), (-, -), outer then inner.
void AddRimCorners(CMesh* pMesh, int corners)
{
    static const float kSigns[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    // Corner k becomes vertex 2k (outer) and 2k + 1 (inner), which the index lists in
    // BuildTableRim rely on.
    for (int k = 0; k < corners; ++k) {
        const MeshVertex outer = {kSigns[k][0] * 5.6f, kSigns[k][1] * 5.6f, g_WallHeight, 0.0f, 0.0f, 1.0f, 0.5f, 1.0f};
        const MeshVertex inner = {kSigns[k][0] * 5.1f, kSigns[k][1] * 5.1f, g_WallHeight, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f};
        pMesh->AddVertex(&outer, 0);
        pMesh->AddVertex(&inner, 0);
    }
    (void)pMesh->UploadVertices();
}

void BuildTableRim()
{
    g_TableRimMesh.Release();
    AddRimCorners(&g_TableRimMesh, 4);
    g_TableRimMesh.BeginGroup(D3DPT_TRIANGLESTRIP);
    // Starts at corner 1 and ends at corner 0, covering the right, bottom and left sides. The top
    // side, between corners 0 and 1, is the separate cap mesh below.
    for (uint32_t index : {2u, 3u, 4u, 5u, 6u, 7u, 0u, 1u})
        g_TableRimMesh.AddIndex(index);
    g_TableRimMesh.EndGroup();
    g_TableRimMesh.SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, g_pTexHelper, 1.0f);

    g_TableRimCapMesh.Release();
    AddRimCorners(&g_TableRimCapMesh, 2);
    g_TableRimCapMesh.BeginGroup(D3DPT_TRIANGLESTRIP);
    for (uint32_t index : {0u, 1u, 2u, 3u})
        g_TableRimCapMesh.AddIndex(index);
    g_TableRimCapMesh.EndGroup();
    g_TableRimCapMesh.SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, g_pTexHelper, 1.0f);
}

// Lets the world build and free meshes without knowing CMesh. ReleaseMesh uses delete, so it takes
// only meshes made with new, such as a hole's.
class CWorldMeshHooks : public IWorldMesh {
public:
    void BuildWallMesh(CWall* wall) override { Mesh_BuildWall(wall); }
    void BuildHoleMesh(CHole* hole) override { Mesh_BuildHole(hole); }
    void BuildMushroomMesh(CMushroom* spring) override { Mesh_BuildMushroom(spring); }
    void ReleaseMesh(CMesh* mesh) override { delete mesh; }
};

CWorldMeshHooks g_MeshHooks;

}  // namespace

void Mesh_BuildWall(CWall* pWall)
{
    if (!pWall)
        return;
    CWallMesh* pMesh = NewWallMesh();
    // The casts are unchecked: the type value must match the object's real class. A kind not
    // listed leaves its mesh empty and unbuilt.
    switch (pWall->GetType()) {
    case kObjectLine:
        BuildLine(static_cast<CWallLine*>(pWall), pMesh);
        break;
    case kObjectLineEx:
        BuildLineEx(static_cast<CWallLineEx*>(pWall), pMesh);
        break;
    case kObjectArc:
        BuildArc(static_cast<CWallArc*>(pWall), pMesh);
        break;
    case kObjectArcEx:
        BuildArcEx(static_cast<CWallArcEx*>(pWall), pMesh);
        break;
    case kObjectCircle:
        BuildCircle(static_cast<CWallCircle*>(pWall), pMesh);
        break;
    default:
        break;
    }
}

void Mesh_BuildMushroom(CMushroom* pSpring)
{
    if (!pSpring)
        return;
    CWallMesh* pMesh = NewWallMesh();
    int segments = GetArcSegments(pSpring->R, kTrigTwoPi);
    if (segments < 3)
        segments = 3;
    // The band stands at 0.7 of the spring's radius, though the segment count comes from the full
    // one. Being in g_WallMeshes, it gets its materials and its release together with the walls.
    BuildRing(&pSpring->vPos, 0.7f * pSpring->R, segments, pMesh);
}

void Mesh_BuildHole(CHole* pHole)
{
    if (!pHole)
        return;
    // The hole owns its mesh and may be built again, since ReleaseLevelMeshes leaves it alone;
    // deleting null on the first build does nothing.
    delete pHole->pMesh;
    pHole->pMesh = new CMesh;
    CMesh* pMesh = pHole->pMesh;
    const int segments = GetArcSegments(pHole->R, kTrigTwoPi);
    // The fan has no centre vertex, so its last two vertices repeat the first two to close the
    // rim: with 12 segments, vertices 12 and 13 lie on 0 and 1.
    const int n = segments + 2;
    for (int i = 0; i < n; ++i) {
        const float a = kTrigTwoPi * static_cast<float>(i) / static_cast<float>(segments);
        const Vec3 point = Polar(&pHole->vPos, pHole->R, a);
        MeshVertex vertex = {point.x, point.y, 3.0f * g_fZOffset, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
        SetTableTexCoords(&vertex);
        pMesh->AddVertex(&vertex, 0);
    }
    (void)pMesh->UploadVertices();
    pMesh->BeginGroup(D3DPT_TRIANGLEFAN);
    for (int i = 0; i < n; ++i)
        pMesh->AddIndex(static_cast<uint32_t>(i));
    pMesh->EndGroup();
    pMesh->SetMaterial(0xFF000000, nullptr, 1.0f);
}

void Mesh_ApplyDetail(float detail)
{
    // The settings file is outside input: a detail outside 0..1 (or not a number) is held to it.
    if (!(detail >= 0.0f))
        detail = 0.0f;
    if (detail > 1.0f)
        detail = 1.0f;
    // A larger value is coarser: detail 1 gives 1.5, with 16 grid cells and 21 disc segments;
    // detail 0 gives 3.5, with 6 and 9.
    g_fMeshQuality = 2.0f * (1.0f - detail) + 1.5f;
    const float q = 1.0f / g_fMeshQuality;
    g_nGridCells = static_cast<int>(q * 24.0f);
    g_nCircleSegments = static_cast<int>(q * 32.0f);
    g_fMeshParam = g_fMeshQuality * 0.15f;
    if (g_nGridCells < 1)
        g_nGridCells = 1;
    if (g_nGridCells > kMaxGridCells)
        g_nGridCells = kMaxGridCells;
}

void BuildLevelGeometry()
{
    // A second build without a release in between would show every wall twice.
    ReleaseLevelMeshes();
    Mesh_ApplyDetail(g_Options.fDetail);
    for (CWall* pWall : g_Walls)
        pWall->BuildMesh();
    for (CHole* pHole : g_Holes)
        pHole->BuildMesh();
    for (CMushroom* pSpring : g_Mushrooms)
        pSpring->BuildMesh();
    // Runs after both walls and springs, as both put their meshes in this list; unbuilt ones are
    // passed over.
    for (CWallMesh* pMesh : g_WallMeshes)
        if (pMesh->bBuilt)
            SetWallMaterials(pMesh);
    BuildTableRim();
    BuildGrid(&g_GroundMesh, g_nGridCells);
    BuildGrid(&g_TableQuadMesh, 1);
    // AddDisc appends and does not release, so it depends on the ReleaseLevelMeshes call at the
    // top.
    g_ShadowMesh.AddDisc(pGround);
}

void ReleaseLevelMeshes()
{
    g_ShadowMesh.Release();
    g_TableRimMesh.Release();
    g_TableRimCapMesh.Release();
    g_GroundMesh.Release();
    g_TableQuadMesh.Release();
    DeleteWallMeshes(&g_WallMeshes);
}

void WorldMeshes_Install()
{
    World_SetMesh(&g_MeshHooks);
}
