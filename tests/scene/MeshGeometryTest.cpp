// Vertex and index counts, index ranges, normals and texture coordinates of the
// meshes each object kind builds, over sizes up to the level limits.
#include "MeshTestSupport.h"

#include <limits>
#include <memory>
#include <string>

#include "foundation/Trig.h"

namespace {

// Builds the mesh of each object kind on the recording device of MeshFixture and compares the
// CPU-side arrays with counts, areas and normals worked out by hand. Walls and springs append to
// the global g_WallMeshes, so a test finds its mesh by position or as the last entry, while a hole
// keeps its own in pMesh. Segment and grid counts come from global detail values, which must be
// set before a mesh is built. The two Expect helpers hold the checks shared by many tests: group
// bookkeeping, and a cap that covers its outline.
constexpr float kPi = kTrigPi;

// Every group's indices name existing vertices and match its primitive count.
void ExpectGroupsValid(const CMesh& mesh, const std::string& what)
{
    // A failed ASSERT here leaves only this helper, not the calling test, so the caller goes on
    // with its own checks.
    ASSERT_TRUE(mesh.bBuilt) << what;
    EXPECT_FALSE(mesh.bFailed) << what;
    EXPECT_LE(mesh.vertices.GetCount(), kMeshMaxVertices) << what;
    // Groups must lie end to end in allIndices. A strip of 6 triangles uses 8 indices, so a group
    // after it has to start at 8; a gap or an overlap shows as a wrong nFirstIndex.
    uint32_t expectedFirst = 0;
    for (const MeshGroup& group : mesh.groups) {
        EXPECT_EQ(group.nFirstIndex, expectedFirst) << what;
        expectedFirst += GroupIndexCount(group);
    }
    // After the last group the running sum must be the whole index array, so no index is left
    // outside a group.
    EXPECT_EQ(expectedFirst, mesh.allIndices.GetCount()) << what;
    for (uint16_t index : mesh.allIndices)
        ASSERT_LT(index, mesh.vertices.GetCount()) << what;
    // The buffers must have been created for the same counts as the arrays, since drawing uses the
    // buffers.
    EXPECT_EQ(mesh.vb.m_nVertexCount, mesh.vertices.GetCount()) << what;
    EXPECT_EQ(mesh.ib.m_nIndexCount, mesh.allIndices.GetCount()) << what;
    EXPECT_TRUE(mesh.IsDrawable()) << what;
}

// The area of the outline (shoelace) and of the cap's triangles: equal when the
// cap covers the outline once.
void ExpectCapCoversOutline(const CWallMesh& wall, uint32_t firstCapGroup, const std::string& what)
{
    const uint32_t n = wall.points.GetCount();
    double outline = 0.0;
    // The modulo joins the last point back to the first; without that edge the shoelace sum is not
    // the area of a closed outline.
    for (uint32_t i = 0; i < n; ++i) {
        const Vec3& a = wall.points[i].pos;
        const Vec3& b = wall.points[(i + 1) % n].pos;
        outline += double(a.x) * b.y - double(b.x) * a.y;
    }
    // The sign only tells which way round the points run, so outlines of either winding are
    // accepted.
    outline = std::fabs(outline) * 0.5;
    double cap = 0.0;
    // Callers pass 1, because group 0 is the band around the side and the cap groups follow it.
    for (uint32_t g = firstCapGroup; g < wall.side.groups.GetCount(); ++g)
        for (const Triangle& t : GroupTriangles(wall.side, wall.side.groups[g])) {
            // A capped wall stores three rows of n vertices: foot, raised edge and cap. The cap
            // row therefore starts at 2 * n, and using an earlier vertex would give the cap a
            // sideways normal.
            EXPECT_GE(t.a, 2 * n) << what;  // cap vertices only
            // TriangleArea is unsigned, so overlapping triangles add up and make the sum too large
            // instead of cancelling out.
            cap += TriangleArea(wall.side, t);
        }
    // The fixed 1e-5 is for tiny outlines: a circle of radius 0.01 has an area of about 3.1e-4,
    // where the relative part alone would allow only 3e-7.
    EXPECT_NEAR(cap, outline, 1e-3 * outline + 1e-5) << what;
}

// Adds nothing to the fixture, which leaves the detail at 1.0 and g_bWorldMeshStyle at 0, so a
// test that sets neither runs at full detail on the plain path.
class MeshGeometry : public MeshFixture {};

TEST_F(MeshGeometry, DetailSetsQualityGridAndSegments)
{
    // The rows follow quality = 3.5 - 2 * detail and param = 0.15 * quality: detail 0.5 gives 2.5
    // and 0.375. A smaller quality number means a finer mesh. NaN has to land on the row of detail
    // 0.
    const struct {
        float detail, quality;
        int cells, segments;
        float param;
    } cases[] = {
        {1.0f, 1.5f, 16, 21, 0.225f},
        {0.0f, 3.5f, 6, 9, 0.525f},
        {0.5f, 2.5f, 9, 12, 0.375f},
        // Out of range values from a damaged settings file are held to 0..1.
        {7.0f, 1.5f, 16, 21, 0.225f},
        {-3.0f, 3.5f, 6, 9, 0.525f},
        {std::numeric_limits<float>::quiet_NaN(), 3.5f, 6, 9, 0.525f},
    };
    for (const auto& c : cases) {
        Mesh_ApplyDetail(c.detail);
        EXPECT_FLOAT_EQ(g_fMeshQuality, c.quality) << c.detail;
        EXPECT_EQ(g_nGridCells, c.cells) << c.detail;
        EXPECT_EQ(g_nCircleSegments, c.segments) << c.detail;
        EXPECT_NEAR(g_fMeshParam, c.param, 1e-6) << c.detail;
    }
    // Set directly, because the last case left 3.5 behind and the count of 27 for a full unit
    // circle belongs to quality 2.0.
    g_fMeshQuality = 2.0f;
    EXPECT_EQ(GetArcSegments(1.0f, 2.0f * kPi), 27);
    // An empty or NaN arc still gives one segment, so code that divides by the count never divides
    // by zero; the huge arc stops at the upper limit.
    EXPECT_EQ(GetArcSegments(1.0f, 0.0f), 1);
    EXPECT_EQ(GetArcSegments(std::numeric_limits<float>::quiet_NaN(), 1.0f), 1);
    EXPECT_EQ(GetArcSegments(1e30f, 1e30f), kMeshMaxSegments);
}

TEST_F(MeshGeometry, LineWallIsAFourPointBandWithAShadowOfEightVertices)
{
    const Vec3 a = {-1.0f, 0.0f, 0.0f}, b = {1.0f, 0.0f, 0.0f};
    CWallLine line(&a, &b);
    Mesh_BuildWall(&line);
    ASSERT_EQ(g_WallMeshes.GetCount(), 1u);
    const CWallMesh& wall = *g_WallMeshes[0];
    ASSERT_TRUE(wall.bBuilt);
    // The outline runs from a to b and back again, two points each way, so both faces of the flat
    // wall get their own normals.
    EXPECT_EQ(wall.points.GetCount(), 4u);
    EXPECT_EQ(wall.side.vertices.GetCount(), 8u);
    ASSERT_EQ(wall.side.groups.GetCount(), 1u);
    EXPECT_EQ(wall.side.groups[0].nType, uint32_t(D3DPT_TRIANGLESTRIP));
    // An open strip over n points has 2 * n - 2 triangles, here 2 * 4 - 2 = 6.
    EXPECT_EQ(wall.side.groups[0].nPrimitives, 6u);
    EXPECT_EQ(wall.shadow.vertices.GetCount(), 8u);
    EXPECT_EQ(wall.shadow.allIndices.GetCount(), 24u);
    ExpectGroupsValid(wall.side, "line side");
    ExpectGroupsValid(wall.shadow, "line shadow");
    // The direction turned clockwise faces -y, then +y on the way back; the raised row at the wall height.
    EXPECT_FLOAT_EQ(wall.side.vertices[0].ny, -1.0f);
    // Vertices 0..3 are the foot row and 4..7 the same points raised, so vertex 2 starts the way
    // back and vertex 4 stands above vertex 0.
    EXPECT_FLOAT_EQ(wall.side.vertices[2].ny, 1.0f);
    EXPECT_FLOAT_EQ(wall.side.vertices[4].z, g_WallHeight);
    EXPECT_FLOAT_EQ(wall.side.vertices[4].x, -1.0f);
    // Inset texture coordinates shift with the height.
    EXPECT_NEAR(wall.side.vertices[0].u, 0.5f - 0.094f, 1e-6);
    // The shift is 0.042857144 * 0.6, about 0.0257: u goes from 0.406 at the foot to 0.4317 at the
    // top, and v from 0.5 to 0.4743.
    EXPECT_NEAR(wall.side.vertices[4].u, 0.5f - 0.094f + 0.042857144f * 0.6f, 1e-6);
    EXPECT_NEAR(wall.side.vertices[4].v, 0.5f - 0.042857144f * 0.6f, 1e-6);
}

TEST_F(MeshGeometry, EveryWallKindStaysInRangeOverItsSizes)
{
    const Vec3 o = {0.0f, 0.0f, 0.0f};
    const Vec3 far = {10.0f, -10.0f, 0.0f};
    const Vec3 near = {-10.0f, 10.0f, 0.0f};
    // These walls are owned here and never added to g_Walls; they are reused for both details, so
    // building must leave them unchanged.
    std::vector<std::unique_ptr<CWall>> walls;
    walls.emplace_back(new CWallLine(&o, &far));
    walls.emplace_back(new CWallLine(&o, &o));  // no length: still a finite band
    walls.emplace_back(new CWallLineEx(&near, &far, 3.0f));
    walls.emplace_back(new CWallLineEx(&o, &far, 0.05f));
    walls.emplace_back(new CWallLineEx(&o, &o, 0.4f));
    walls.emplace_back(new CWallArc(&o, 10.0f, 0.0f, 2.0f * kPi));
    walls.emplace_back(new CWallArc(&o, 0.1f, 1.0f, 0.0f));
    walls.emplace_back(new CWallArcEx(&o, 10.0f, 0.0f, 2.0f * kPi, 3.0f));
    walls.emplace_back(new CWallArcEx(&far, 0.1f, -2.0f, 0.01f, 0.05f));
    walls.emplace_back(new CWallCircle(&o, 10.0f));
    walls.emplace_back(new CWallCircle(&near, 0.01f));
    for (float detail : {0.0f, 1.0f}) {
        // Has to come before the builds, as the number of points on round parts follows the
        // current detail.
        Mesh_ApplyDetail(detail);
        for (const auto& pWall : walls) {
            // Empties the list so that entry 0 is the wall just built. References taken in the
            // previous round end here.
            DeleteWallMeshes(&g_WallMeshes);
            Mesh_BuildWall(pWall.get());
            ASSERT_EQ(g_WallMeshes.GetCount(), 1u);
            const CWallMesh& wall = *g_WallMeshes[0];
            const std::string what = "kind " + std::to_string(pWall->GetType()) + " detail " + std::to_string(detail);
            ASSERT_TRUE(wall.bBuilt) << what;
            const uint32_t n = wall.points.GetCount();
            // Kinds with a width, and the circle, enclose an area and get a cap; a plain line or
            // arc is only a band.
            const bool closed = pWall->GetType() == kObjectLineEx || pWall->GetType() == kObjectArcEx ||
                                pWall->GetType() == kObjectCircle;
            // With 20 outline points a closed wall has 60 vertices and a band of 40 triangles,
            // while an open one has 40 vertices and 38 triangles, as its strip does not return to
            // the start.
            EXPECT_EQ(wall.side.vertices.GetCount(), (closed ? 3 : 2) * n) << what;
            EXPECT_EQ(wall.side.groups[0].nPrimitives, closed ? 2 * n : 2 * n - 2) << what;
            EXPECT_EQ(wall.shadow.vertices.GetCount(), 2 * n) << what;
            // The shadow uses six indices per point for open and closed walls alike, unlike the
            // band above.
            EXPECT_EQ(wall.shadow.allIndices.GetCount(), 6 * n) << what;
            ExpectGroupsValid(wall.side, what);
            ExpectGroupsValid(wall.shadow, what);
            for (const MeshVertex& v : wall.side.vertices) {
                // Walls without length are the risk here: normalising a zero direction would
                // divide by zero and spread NaN into positions and normals.
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.nx) && std::isfinite(v.ny))
                    << what;
                ASSERT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-4) << what;
            }
            if (closed)
                ExpectCapCoversOutline(wall, 1, what);
        }
    }
}

TEST_F(MeshGeometry, ThickWallsLayTheirOutlineAsEndsAndSides)
{
    // At full detail a thick line of length 2 has 3 points on each long side.
    const Vec3 a = {0.0f, 0.0f, 0.0f}, b = {2.0f, 0.0f, 0.0f};
    CWallLineEx thick(&a, &b, 0.4f);
    Mesh_BuildWall(&thick);
    const CWallMesh& line = *g_WallMeshes[0];
    // The ends are half circles of radius 0.2, half the width of 0.4.
    const int C = GetArcSegments(0.2f, kPi);
    EXPECT_EQ(line.nSideCount, 3);
    EXPECT_EQ(line.nCapCount, C);
    // The order is first end (C points), right side (3), second end (C), left side (3). The right
    // side so starts at C and the left side at 2 * C + 3, the indices used below.
    ASSERT_EQ(line.points.GetCount(), uint32_t(2 * (C + 3)));
    // The first end starts on the left of p1; the first side runs along the right (-y).
    EXPECT_NEAR(line.points[0].pos.y, 0.2f, 1e-5);
    EXPECT_NEAR(line.points[C].pos.x, 0.0f, 1e-5);
    EXPECT_NEAR(line.points[C].pos.y, -0.2f, 1e-5);
    EXPECT_NEAR(line.points[C].normal.y, -1.0f, 1e-5);
    EXPECT_NEAR(line.points[2 * C + 3].pos.x, 2.0f, 1e-5);
    EXPECT_NEAR(line.points[2 * C + 3].pos.y, 0.2f, 1e-5);
    // Cap rows face up.
    EXPECT_FLOAT_EQ(line.side.vertices[2 * line.points.GetCount()].nz, 1.0f);
    ASSERT_EQ(line.side.groups.GetCount(), 4u);  // band, strip across, two end fans

    // A thick arc: its outer side points face away from the centre, the inner ones towards it.
    const Vec3 centre = {1.0f, 1.0f, 0.0f};
    CWallArcEx arc(&centre, 2.0f, 0.0f, kPi * 0.5f, 0.5f);
    Mesh_BuildWall(&arc);
    // The thick line is still entry 0, so the arc is appended as entry 1.
    const CWallMesh& band = *g_WallMeshes[1];
    const int S = band.nSideCount;
    const int CA = band.nCapCount;
    // The count comes from the middle radius 2.0, and the outer and inner sides share it although
    // their lengths differ.
    EXPECT_EQ(S, GetArcSegments(2.0f, kPi * 0.5f));
    const WallMeshPoint& outer = band.points[CA];
    // Half the width of 0.5 lies on each side of radius 2: the outer edge is at 2.25 and the inner
    // one at 1.75.
    EXPECT_NEAR(outer.pos.x, 1.0f + 2.25f, 1e-5);
    EXPECT_NEAR(outer.normal.x, 1.0f, 1e-5);
    // Skips both ends and the outer side. The inner side runs backwards, so its first point is at
    // the end angle of 90 degrees, straight above the centre.
    const WallMeshPoint& inner = band.points[2 * CA + S];
    EXPECT_NEAR(inner.pos.y, 1.0f + 1.75f, 1e-5);
    EXPECT_NEAR(inner.normal.y, -1.0f, 1e-5);
}

TEST_F(MeshGeometry, HolesAndSpringsBuildTheirMeshesThroughTheHook)
{
    const Vec3 centre = {2.0f, -1.0f, 0.0f};
    for (float radius : {0.1f, 0.5f, 10.0f}) {
        CHole* pHole = new CHole(&centre, radius, 2.5f);
        g_Holes.Add(pHole);
        pHole->BuildMesh();
        ASSERT_NE(pHole->pMesh, nullptr);
        const int segments = GetArcSegments(radius, 2.0f * kPi);
        // A fan of this many triangles needs segments + 2 corners: the hub, and a rim whose first
        // point is repeated to close the circle.
        EXPECT_EQ(pHole->pMesh->vertices.GetCount(), uint32_t(segments + 2));
        ASSERT_EQ(pHole->pMesh->groups.GetCount(), 1u);
        EXPECT_EQ(pHole->pMesh->groups[0].nType, uint32_t(D3DPT_TRIANGLEFAN));
        ExpectGroupsValid(*pHole->pMesh, "hole");
        // The fan covers the opening's disc (a polygon inscribed in it).
        float area = 0.0f;
        for (const Triangle& t : GroupTriangles(*pHole->pMesh, pHole->pMesh->groups[0]))
            area += TriangleArea(*pHole->pMesh, t);
        // Area of a regular polygon inside the circle: 20 segments at radius 0.5 would give 0.5 *
        // 20 * 0.25 * sin(18 degrees) = 0.7725, against 0.7854 for the full disc.
        const float polygon = 0.5f * segments * radius * radius * Trig_Sin(2.0f * kPi / segments);
        EXPECT_NEAR(area, polygon, 1e-3f * polygon);
        // Black: no diffuse, no ambient.
        EXPECT_FLOAT_EQ(pHole->pMesh->material.Ambient.r, 0.0f);
        EXPECT_FLOAT_EQ(pHole->pMesh->material.Diffuse.a, 1.0f);
        pHole->BuildMesh();  // a rebuild replaces the mesh
        EXPECT_EQ(pHole->pMesh->vertices.GetCount(), uint32_t(segments + 2));

        CMushroom* pSpring = new CMushroom(&centre, radius, 1.0f);
        g_Mushrooms.Add(pSpring);
        // Springs from earlier radii stay in the list, so the new ring is found at the count taken
        // before the build.
        const uint32_t before = g_WallMeshes.GetCount();
        pSpring->BuildMesh();
        ASSERT_EQ(g_WallMeshes.GetCount(), before + 1);
        const CWallMesh& ring = *g_WallMeshes[before];
        ExpectGroupsValid(ring.side, "spring");
        // The ring is drawn at 0.7 of the spring's radius and starts at angle 0: radius 0.5 puts
        // the first point at x = 2.35.
        EXPECT_NEAR(ring.points[0].pos.x, centre.x + 0.7f * radius, 1e-5);
        ExpectCapCoversOutline(ring, 1, "spring");
    }
}

TEST_F(MeshGeometry, TableMeshesFollowTheDetail)
{
    for (float detail : {0.0f, 1.0f}) {
        // Here the detail goes in through the options and BuildLevelGeometry applies it, so the
        // grid and circle counts may be read only after that call.
        g_Options.fDetail = detail;
        BuildLevelGeometry();
        const uint32_t cells = uint32_t(g_nGridCells);
        // A row of cells needs one more vertex than it has cells: 6 cells give 49 vertices and 16
        // give 289. Each row of cells is a strip of its own.
        ASSERT_EQ(g_GroundMesh.vertices.GetCount(), (cells + 1) * (cells + 1));
        EXPECT_EQ(g_GroundMesh.groups.GetCount(), cells);
        ExpectGroupsValid(g_GroundMesh, "ground");
        const MeshVertex& first = g_GroundMesh.vertices[0];
        const MeshVertex& last = g_GroundMesh.vertices[g_GroundMesh.vertices.GetCount() - 1];
        EXPECT_FLOAT_EQ(first.x, -5.0f);
        // The grid starts at the corner with the lowest x and highest y; v grows as y falls, so
        // the last vertex has u and v of 1.
        EXPECT_FLOAT_EQ(first.y, 5.0f);
        EXPECT_FLOAT_EQ(first.u, 0.0f);
        EXPECT_FLOAT_EQ(first.v, 0.0f);
        EXPECT_NEAR(last.x, 5.0f, 1e-5);
        EXPECT_NEAR(last.u, 1.0f, 1e-6);
        EXPECT_NEAR(last.v, 1.0f, 1e-6);
        EXPECT_FLOAT_EQ(first.nz, 1.0f);
        // Every row's strip covers its row of cells: the grid's area is the table's.
        float area = 0.0f;
        for (const MeshGroup& group : g_GroundMesh.groups)
            for (const Triangle& t : GroupTriangles(g_GroundMesh, group))
                area += TriangleArea(g_GroundMesh, t);
        EXPECT_NEAR(area, 100.0f, 1e-2);

        EXPECT_EQ(g_TableQuadMesh.vertices.GetCount(), 4u);
        ExpectGroupsValid(g_TableQuadMesh, "table quad");
        EXPECT_EQ(g_TableRimMesh.vertices.GetCount(), 8u);
        // Six strip triangles take eight indices, which makes three quads from four pairs of an
        // outer (5.6) and an inner (5.1) vertex.
        EXPECT_EQ(g_TableRimMesh.groups[0].nPrimitives, 6u);
        ExpectGroupsValid(g_TableRimMesh, "rim");
        EXPECT_FLOAT_EQ(g_TableRimMesh.vertices[2].x, 5.6f);
        EXPECT_FLOAT_EQ(g_TableRimMesh.vertices[3].x, 5.1f);
        EXPECT_FLOAT_EQ(g_TableRimMesh.vertices[2].v, 1.0f);
        EXPECT_FLOAT_EQ(g_TableRimMesh.vertices[3].v, 0.0f);
        EXPECT_EQ(g_TableRimCapMesh.vertices.GetCount(), 4u);
        EXPECT_EQ(g_TableRimCapMesh.groups[0].nPrimitives, 2u);
        EXPECT_EQ(g_ShadowMesh.vertices.GetCount(), uint32_t(g_nCircleSegments));
        EXPECT_TRUE(g_ShadowMesh.bDiscReady);
        ExpectGroupsValid(g_ShadowMesh, "disc");
    }
    // The option is global and MeshFixture does not reset it, so full detail is put back for the
    // tests that follow.
    g_Options.fDetail = 1.0f;
}

TEST_F(MeshGeometry, ALevelBuildsEveryMeshOnceAndReleasesThem)
{
    ParseLevelText(
        "line -4 0 -1 0\n"
        "lineex 1 1 3 2 0.4\n"
        "arc 0 0 2 200 120\n"
        "arcex 2.5 -1 1.2 300 150 0.3\n"
        "circle -2 -2 0.5\n"
        "hole 1 -3 0.5\n"
        "mushroom -1 2 0.4 1.2\n"
        "mushroom 3.5 0.5 0.3\n");
    g_Options.fDetail = 1.0f;
    BuildLevelGeometry();
    // Five walls and two springs make 7; the hole is not counted because its mesh hangs on the
    // hole itself.
    const uint32_t expected = g_Walls.GetCount() + g_Mushrooms.GetCount();
    EXPECT_EQ(g_WallMeshes.GetCount(), expected);
    for (CWallMesh* pMesh : g_WallMeshes) {
        ASSERT_TRUE(pMesh->bBuilt);
        EXPECT_FLOAT_EQ(pMesh->side.material.Diffuse.r, 1.0f);
        // 0.7 * 198 + 2 = 140.6, on a scale where 0 gives a power of 2 and 1 gives 200.
        EXPECT_FLOAT_EQ(pMesh->side.material.Power, 0.7f * 198.0f + 2.0f);
        EXPECT_FLOAT_EQ(pMesh->shadow.material.Ambient.r, 1.0f);  // plain path: the ground shows through
    }
    ASSERT_NE(g_Holes[0]->pMesh, nullptr);
    // A second build (the detail changed) replaces the meshes, it does not add to them.
    g_Options.fDetail = 0.0f;
    BuildLevelGeometry();
    EXPECT_EQ(g_WallMeshes.GetCount(), expected);
    // Detail 0 has 6 cells a side, so 7 * 7 vertices show that the ground was rebuilt with the new
    // detail.
    EXPECT_EQ(g_GroundMesh.vertices.GetCount(), 49u);
    // TearDown calls this again, so releasing meshes that are already gone has to be harmless.
    ReleaseLevelMeshes();
    EXPECT_EQ(g_WallMeshes.GetCount(), 0u);
    EXPECT_FALSE(g_GroundMesh.bBuilt);
    EXPECT_EQ(g_GroundMesh.vb.m_pD3DBuffer, nullptr);
    EXPECT_FALSE(g_ShadowMesh.bDiscReady);
    g_Options.fDetail = 1.0f;
}

TEST_F(MeshGeometry, SixteenBitIndicesNeverOverflow)
{
    CMesh mesh;
    const MeshVertex vertex = {0, 0, 0, 0, 0, 1, 0, 0};
    // The five vertices past the limit must be dropped and mark the mesh as failed; the count
    // stays at the limit.
    for (uint32_t i = 0; i < kMeshMaxVertices + 5; ++i)
        mesh.AddVertex(&vertex, 0);
    EXPECT_EQ(mesh.vertices.GetCount(), kMeshMaxVertices);
    EXPECT_TRUE(mesh.bFailed);
    EXPECT_NE(mesh.UploadVertices(), 0);
    // Valid indices added afterwards must not make a failed mesh drawable again.
    mesh.BeginGroup(D3DPT_TRIANGLELIST);
    mesh.AddIndex(0);
    mesh.AddIndex(1);
    mesh.AddIndex(2);
    mesh.EndGroup();
    EXPECT_FALSE(mesh.IsDrawable());

    // An index past the vertices fails the mesh instead of reaching the device.
    CMesh small;
    for (int i = 0; i < 3; ++i)
        small.AddVertex(&vertex, 0);
    ASSERT_EQ(small.UploadVertices(), 0);
    small.BeginGroup(D3DPT_TRIANGLELIST);
    small.AddIndex(0);
    small.AddIndex(1);
    // Three vertices allow the indices 0..2, so 3 is the first one out of range.
    small.AddIndex(3);
    small.EndGroup();
    EXPECT_TRUE(small.bFailed);
    EXPECT_FALSE(small.IsDrawable());

    // A wall with more points than a mesh can take is never built.
    CWallMesh wall;
    const Vec3 up = {0, 0, 1};
    for (uint32_t i = 0; i < kWallMeshMaxPoints + 1; ++i) {
        const Vec3 point = {float(i), 0, 0};
        // Only the last call passes 2 instead of 0; it is also the one that goes over the limit,
        // and it must not lead to a build.
        wall.AddPoint(&point, &up, i == kWallMeshMaxPoints ? 2 : 0);
    }
    EXPECT_TRUE(wall.bOverflow);
    EXPECT_FALSE(wall.bBuilt);
}

TEST_F(MeshGeometry, ShadowBandFollowsTheOffsetAndStopsAtTheTableEdge)
{
    const Vec3 a = {4.0f, 0.0f, 0.0f}, b = {4.0f, 2.0f, 0.0f};
    CWallLine line(&a, &b);
    Mesh_BuildWall(&line);
    CWallMesh& wall = *g_WallMeshes[0];
    // The offset changes after the build, so the shadow vertices are out of date until
    // UpdateShadow runs.
    Vec3Set(&g_vShadowOffset, 1.5f, -0.25f, 0.0f);
    g_bWorldMeshStyle = 0;
    wall.UpdateShadow();
    const MeshVertex& foot = wall.shadow.vertices[0];
    // Shadow vertices come in pairs, foot then top, unlike the side mesh with its separate rows.
    const MeshVertex& top = wall.shadow.vertices[1];
    EXPECT_FLOAT_EQ(foot.x, 4.0f);
    // The unclamped top is 4 + 1.5 = 5.5, past the table edge at 5. Texture coordinates follow the
    // held position: u = 0.5 + 0.1 * 5 = 1 and v = 0.5 + 0.1 * 0.25 = 0.525.
    EXPECT_FLOAT_EQ(top.x, 5.0f);  // held on the table
    EXPECT_FLOAT_EQ(top.y, -0.25f);
    EXPECT_FLOAT_EQ(top.u, 1.0f);
    EXPECT_FLOAT_EQ(top.v, 0.525f);
    g_bWorldMeshStyle = 1;  // the stencil path keeps the shadow inside the table by itself
    wall.UpdateShadow();
    EXPECT_FLOAT_EQ(wall.shadow.vertices[1].x, 5.5f);
    // The offset is global, so it is set back to zero for later tests.
    Vec3Set(&g_vShadowOffset, 0.0f, 0.0f, 0.0f);
}

TEST_F(MeshGeometry, ALightStraightAboveCastsTheBallsShadowRightBelowIt)
{
    Mesh_ApplyDetail(1.0f);
    // The disc must be prepared before DrawShadowDisc, which then writes the positions into its
    // vertices.
    g_ShadowMesh.AddDisc(nullptr);
    ASSERT_TRUE(g_ShadowMesh.bDiscReady);
    g_ShadowMesh.DrawShadowDisc(1.0f, -2.0f, 0.3f, 0.3f);
    for (const MeshVertex& v : g_ShadowMesh.vertices) {
        // All vertices lie on the rim, with none at the centre.
        EXPECT_NEAR(std::hypot(v.x - 1.0f, v.y + 2.0f), 0.3f, 1e-5);
        EXPECT_FLOAT_EQ(v.z, 0.0f);
        // The disc takes its texture by table position, so x = 1 reads u = 0.6 wherever the ball
        // is.
        EXPECT_NEAR(v.u, 0.5f + 0.1f * v.x, 1e-6);
    }
    // A slanted light moves the shadow away from the light and stretches it along.
    class Slanted : public IWorldDraw {
    public:
        // Unit length (0.36 + 0.64 = 1), leaning towards +x while pointing down.
        Vec3 GetLightDir() override { return Vec3{0.6f, 0.0f, -0.8f}; }
    } slanted;
    World_SetDraw(&slanted);
    g_ShadowMesh.DrawShadowDisc(0.0f, 0.0f, 0.5f, 0.5f);
    // The hook holds the address of a local object, so it is cleared as soon as the draw is done.
    World_SetDraw(nullptr);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const MeshVertex& v : g_ShadowMesh.vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    // The centre moves by 0.5 * 0.6 / 0.8 = 0.375 and the length along x grows to 1 / 0.8 = 1.25,
    // while the width stays 1. The tolerances are wide because a rim of few points can miss the
    // true extremes.
    EXPECT_NEAR((minX + maxX) * 0.5f, 0.5f * 0.6f / 0.8f, 1e-2);
    EXPECT_NEAR(maxX - minX, 2.0f * 0.5f / 0.8f, 2e-2);
    EXPECT_NEAR(maxY - minY, 1.0f, 2e-2);
}

TEST_F(MeshGeometry, NumbersPastTheLevelLimitsStillGiveBoundedMeshes)
{
    // The loader clamps level values; the mesh code must not rely on it.
    const float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const Vec3 o = {0.0f, 0.0f, 0.0f};
    const Vec3 huge = {1e30f, -1e30f, 0.0f};
    const Vec3 bad = {kNaN, kInf, 0.0f};
    std::vector<std::unique_ptr<CWall>> walls;
    walls.emplace_back(new CWallLine(&bad, &huge));
    walls.emplace_back(new CWallLineEx(&o, &huge, 1e30f));
    walls.emplace_back(new CWallLineEx(&bad, &o, kNaN));
    walls.emplace_back(new CWallArc(&o, 1e30f, 0.0f, 1e30f));
    walls.emplace_back(new CWallArc(&o, kInf, kNaN, kInf));
    walls.emplace_back(new CWallArcEx(&o, 1e30f, 0.0f, 1e30f, 1e30f));
    walls.emplace_back(new CWallArcEx(&bad, kNaN, kNaN, kNaN, kInf));
    walls.emplace_back(new CWallCircle(&o, kInf));
    walls.emplace_back(new CWallCircle(&bad, -5.0f));
    for (const auto& pWall : walls) {
        Mesh_BuildWall(pWall.get());
        // The list is not emptied in this test, so the newest mesh is the last entry.
        const CWallMesh& wall = *g_WallMeshes[g_WallMeshes.GetCount() - 1];
        // Two ends and two sides of at most kMeshMaxSegments + 1 points each give this bound.
        // bBuilt is not required: such a wall may fail, but its indices must still stay in range.
        EXPECT_LE(wall.points.GetCount(), uint32_t(4 * kMeshMaxSegments + 4)) << pWall->GetType();
        EXPECT_LE(wall.side.vertices.GetCount(), kMeshMaxVertices);
        for (uint16_t index : wall.side.allIndices)
            ASSERT_LT(index, wall.side.vertices.GetCount());
        for (uint16_t index : wall.shadow.allIndices)
            ASSERT_LT(index, wall.shadow.vertices.GetCount());
    }
    for (float radius : {kInf, kNaN, 1e30f, -1.0f}) {
        CHole* pHole = new CHole(&o, 1.0f, 2.5f);
        // Set after construction, so the mesh code meets the raw value whatever the constructor
        // does with a radius.
        pHole->R = radius;
        g_Holes.Add(pHole);
        pHole->BuildMesh();
        ASSERT_NE(pHole->pMesh, nullptr);
        EXPECT_LE(pHole->pMesh->vertices.GetCount(), uint32_t(kMeshMaxSegments + 2));
        CMushroom* pSpring = new CMushroom(&o, 1.0f, 1.0f);
        pSpring->R = radius;
        g_Mushrooms.Add(pSpring);
        pSpring->BuildMesh();
        // A ring has one point per segment and no repeated closing point, hence no extra term in
        // the bound.
        EXPECT_LE(g_WallMeshes[g_WallMeshes.GetCount() - 1]->points.GetCount(), uint32_t(kMeshMaxSegments));
    }
}

}  // namespace
