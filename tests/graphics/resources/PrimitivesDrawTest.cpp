// What the drawing primitives send to the device: vertices, formats, primitive
// types and the states around each draw, on the recording backend.
#include "graphics/resources/Primitives.h"

#include "graphics/MatrixStack.h"
#include "graphics/Resource.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "tests/graphics/DrawingDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// Copies the recorded bytes into typed vertices. TVertex must match the stride of the draw: 64
// bytes give two 32-byte vertices, and a remainder too small for one is dropped.
template <class TVertex>
std::vector<TVertex> VerticesOf(const D3DRecordingDraw& draw)
{
    std::vector<TVertex> vertices(draw.aVertices.size() / sizeof(TVertex));
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (!vertices.empty())
        std::memcpy(vertices.data(), draw.aVertices.data(), vertices.size() * sizeof(TVertex));
    return vertices;
}

uint32_t RenderState(D3DRENDERSTATETYPE state)
{
    // A marker that stays in place if the device does not fill it in, so a failed query shows up
    // as a mismatch and not as a plausible 0.
    uint32_t value = 0xDEADBEEF;
    (void)g_pd3dDevice->GetRenderState(state, &value);
    return value;
}

// The one scan code that KeyQuery reports as held. The callback receives nothing but a scan code,
// so the test passes its choice through this global.
int g_nKeyHeld = 0;
int KeyQuery(int scanCode)
{
    return scanCode == g_nKeyHeld;
}

// The primitives read globals: the matrices, the line texture, the shared quad buffer, the key
// query and the collected polyline points. SetUp gives the matrices and line texture known values,
// and TearDown clears the rest so that nothing reaches the next test.
class PrimitivesDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Expected pixel positions below are worked out for this 800 by 600 size.
        m_pDevice = std::make_unique<DrawingDevice>(ED3DBackend::Recording, 800, 600);
        ASSERT_TRUE(m_pDevice->Ok());
        ASSERT_EQ(m_pDevice->Device()->BeginScene(), D3D_OK);
        // With identity matrices a world point is already in clip space, so pixel x is (x + 1) *
        // 400 and pixel y is (1 - y) * 300. The point (-0.5, -0.5) lands at (200, 450).
        MatrixIdentity(&g_ViewProjMatrix);
        MatrixIdentity(&g_ViewMatrix);
        MatrixIdentity(&g_ProjMatrix);
        LoadIdentity();
        ASSERT_EQ(m_pDevice->Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pD3DTexture),
                  D3D_OK);
        // m_Texture borrows the pointer. The fixture keeps the reference and releases it in
        // TearDown.
        m_Texture.m_pD3DTexture = m_pD3DTexture;
        g_pTexLine = &m_Texture;
        // Comes last, so the calls made while setting up do not appear in a test's log.
        D3DRec_ClearLog();
    }
    void TearDown() override
    {
        // The global points at a member of this fixture and must not outlive it.
        g_pTexLine = nullptr;
        g_vbTableQuad = nullptr;
        Primitives_SetKeyQuery(nullptr);
        // Starting a new polyline empties the shared list of points.
        BeginPolyline();
        // Detached before the release below, so that m_Texture is not left with a pointer to a
        // texture it does not own.
        m_Texture.m_pD3DTexture = nullptr;
        m_pD3DTexture->Release();
        (void)m_pDevice->Device()->EndScene();
        // The device goes after the texture created from it.
        m_pDevice.reset();
    }

    // The one draw since the log was cleared.
    D3DRecordingDraw OnlyDraw()
    {
        const std::vector<D3DRecordingDraw> draws = D3DRec_GetDraws();
        EXPECT_EQ(draws.size(), 1u);
        // A missing draw gives an empty record, so the caller's size assertion stops the test
        // instead of an access to absent vertices.
        return draws.empty() ? D3DRecordingDraw{} : draws.back();
    }

    // The way the log writes an object. #0 stands for a null one.
    std::string TextureId() const { return "#" + std::to_string(D3DRec_GetObjectId(m_pD3DTexture)); }

    std::unique_ptr<DrawingDevice> m_pDevice;
    CD3DTexture* m_pD3DTexture = nullptr;
    Texture m_Texture;
};

TEST_F(PrimitivesDrawTest, ScreenLinesCrossesAndRectanglesSendScreenVertices)
{
    // Whole pixel coordinates pass through unchanged and can be compared exactly.
    DrawLine2D(1, 2, 30, 40, 0x80FF0000);
    D3DRecordingDraw draw = OnlyDraw();
    EXPECT_EQ(draw.type, D3DPT_LINELIST);
    EXPECT_EQ(draw.dwFvf, 0x1C4u);
    std::vector<ScreenVertex> v = VerticesOf<ScreenVertex>(draw);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[0].y, 2.0f);
    EXPECT_EQ(v[1].x, 30.0f);
    EXPECT_EQ(v[1].y, 40.0f);
    for (const ScreenVertex& vertex : v) {
        EXPECT_EQ(vertex.z, 0.0f);
        EXPECT_EQ(vertex.rhw, 1.0f);
        EXPECT_EQ(vertex.diffuse, 0x80FF0000u);
        EXPECT_EQ(vertex.specular, 0xFF000000u);
    }
    EXPECT_GE(D3DRec_FindInLog("SetTexture(0, #0)"), 0) << "untextured";

    // Draws gather until the log is cleared, and OnlyDraw expects exactly one.
    D3DRec_ClearLog();
    DrawCross2D(100, 50, 0xFFFFFFFF);
    std::vector<D3DRecordingDraw> draws = D3DRec_GetDraws();
    // The horizontal arm is drawn first and the vertical one second, each reaching 2 pixels either
    // way: 98 to 102 around x = 100, and 48 to 52 around y = 50.
    ASSERT_EQ(draws.size(), 2u);
    std::vector<ScreenVertex> h = VerticesOf<ScreenVertex>(draws[0]);
    std::vector<ScreenVertex> vert = VerticesOf<ScreenVertex>(draws[1]);
    ASSERT_EQ(h.size(), 2u);
    ASSERT_EQ(vert.size(), 2u);
    EXPECT_EQ(h[0].x, 98.0f);
    EXPECT_EQ(h[1].x, 102.0f);
    EXPECT_EQ(h[0].y, 50.0f);
    EXPECT_EQ(vert[0].y, 48.0f);
    EXPECT_EQ(vert[1].y, 52.0f);
    EXPECT_EQ(vert[1].x, 100.0f);

    D3DRec_ClearLog();
    // Left, top, right, bottom, as the corner positions below show.
    const Rect2D rect{10, 20, 110, 70};
    FillRect2D(&rect, 0xFF00FF00);
    draw = OnlyDraw();
    EXPECT_EQ(draw.type, D3DPT_TRIANGLEFAN);
    v = VerticesOf<ScreenVertex>(draw);
    ASSERT_EQ(v.size(), 4u);
    const float corners[4][2] = {{10, 70}, {110, 70}, {110, 20}, {10, 20}};  // bottom edge first
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_EQ(v[i].y, corners[i][1]) << i;
        EXPECT_EQ(v[i].diffuse, 0xFF00FF00u);
    }
}

TEST_F(PrimitivesDrawTest, CrossAtAWorldPointUsesTheWholePixelHalves)
{
    // Only the stored description changes, as the device keeps its 800 pixels. An odd width is
    // needed to tell whole-number halving from exact halving.
    CDXBase::m_BackBufferDesc.Width = 801;  // W / 2 is 400, not 400.5
    const Vec3 point{0.5f, 0.5f, 0.2f};
    DrawCross3D(&point, 0xFFFFFFFF);
    const std::vector<D3DRecordingDraw> draws = D3DRec_GetDraws();
    ASSERT_EQ(draws.size(), 2u);
    const std::vector<ScreenVertex> vertical = VerticesOf<ScreenVertex>(draws[1]);
    ASSERT_EQ(vertical.size(), 2u);
    // 801 * 0.25 + 400 is 600.25, while an exact half of the width would give 600.75.
    EXPECT_FLOAT_EQ(vertical[0].x, 801 * 0.25f + 400);
    // The point is at y = 150, and the vertical arm starts 2 pixels above it, at 148.
    EXPECT_FLOAT_EQ(vertical[0].y, 300 - 150 - 2);
}

TEST_F(PrimitivesDrawTest, ThickLinesAreStripsAcrossTheLineWithTheLineTexture)
{
    DrawThickLine2D(10, 20, 110, 20, 0xFF336699);
    const D3DRecordingDraw draw = OnlyDraw();
    EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draw.dwFvf, 0x1C4u);
    const std::vector<ScreenVertex> v = VerticesOf<ScreenVertex>(draw);
    ASSERT_EQ(v.size(), 4u);
    // Turned by +90 degrees: the offset of a line along +x points along +y.
    const float expected[4][3] = {{10, 21.1f, 0}, {10, 18.9f, 1}, {110, 21.1f, 0}, {110, 18.9f, 1}};
    // The line is 1.1 pixels wide to either side, so y = 20 gives 21.1 and 18.9. The v coordinate
    // goes from 0 to 1 across the line and u stays at 0.5, so the texture shades the width and not
    // the length.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].u, 0.5f);
        EXPECT_EQ(v[i].v, expected[i][2]) << i;
        EXPECT_EQ(v[i].diffuse, 0xFF336699u);
    }
    const int texture = D3DRec_FindInLog(("SetTexture(0, " + TextureId() + ")").c_str());
    const int zOff = D3DRec_FindInLog("SetRenderState(14, 0)");
    const int drawAt = D3DRec_FindInLog("DrawPrimitiveUP(5, 2, 32)");
    // Searched from the start of the log, so this is the first time depth writes are switched on.
    // Finding it after the draw rules out an earlier switch.
    const int zOn = D3DRec_FindInLog("SetRenderState(14, 1)");
    EXPECT_GE(texture, 0);
    EXPECT_GE(zOff, 0);
    EXPECT_GT(drawAt, zOff) << "depth writes off for the draw";
    EXPECT_GT(zOn, drawAt) << "and on again after it";
    const int cullOff = D3DRec_FindInLog("SetRenderState(22, 1)");
    EXPECT_GE(cullOff, 0);
    EXPECT_GT(drawAt, cullOff) << "culling off for the draw, whichever way the line runs";
    // Searched from the draw onwards, because the call that restores culling has to follow it.
    EXPECT_GT(D3DRec_FindInLog("SetRenderState(22, 2)", drawAt), drawAt);

    // A line of no length draws a degenerate strip, not non-finite vertices.
    D3DRec_ClearLog();
    DrawThickLine2D(5, 5, 5, 5, 0xFFFFFFFF);
    // There is no direction to normalise here. A division by the zero length would give NaN, which
    // fails an equality check, so exact equality covers that too.
    for (const ScreenVertex& vertex : VerticesOf<ScreenVertex>(OnlyDraw())) {
        EXPECT_EQ(vertex.x, 5.0f);
        EXPECT_EQ(vertex.y, 5.0f);
    }
}

TEST_F(PrimitivesDrawTest, ClosedAndOpenPolylines)
{
    // A closed triangle: its first point again at the end, 8 vertices, 6 triangles.
    BeginPolyline();
    // The three points land at (200, 450), (600, 450) and (400, 150) on the screen.
    AddPolylinePoint(-0.5f, -0.5f, 0, 0xFF0000FF);
    AddPolylinePoint(0.5f, -0.5f, 0, 0xFF00FF00);
    AddPolylinePoint(0.0f, 0.5f, 0, 0xFFFF0000);
    EXPECT_EQ(GetPolylinePointCount(), 3);
    DrawPolyline(1);
    D3DRecordingDraw draw = OnlyDraw();
    EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
    // Two vertices a point, with the first point repeated: (3 + 1) * 2 = 8. A strip of 8 vertices
    // has 6 triangles.
    EXPECT_EQ(draw.nVertexCount, 8u);
    EXPECT_GE(D3DRec_FindInLog("DrawPrimitiveUP(5, 6, 32)"), 0);
    std::vector<ScreenVertex> v = VerticesOf<ScreenVertex>(draw);
    ASSERT_EQ(v.size(), 8u);
    // Even vertices are on one side of the line and odd ones on the other.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(v[i].v, static_cast<float>(i % 2)) << i;
        EXPECT_EQ(v[i].u, 0.5f);
        EXPECT_EQ(v[i].specular, 0xFF000000u);
    }
    // The points went through the projection onto the 800 x 600 pixels.
    EXPECT_NEAR((v[0].x + v[1].x) / 2, 200.0f, 1e-3f);
    // The two vertices of a pair are offset by equal and opposite amounts, so their average is the
    // projected point itself, whatever the direction of the corner.
    EXPECT_NEAR((v[0].y + v[1].y) / 2, 450.0f, 1e-3f);
    EXPECT_NEAR((v[4].x + v[5].x) / 2, 400.0f, 1e-3f);
    EXPECT_NEAR((v[4].y + v[5].y) / 2, 150.0f, 1e-3f);
    EXPECT_EQ(v[4].diffuse, 0xFFFF0000u) << "each pair in its point's colour";
    // Compared exactly, since any difference would leave a gap where the line closes.
    EXPECT_EQ(v[6].x, v[0].x) << "the strip closes on its first pair";
    EXPECT_EQ(v[7].y, v[1].y);
    EXPECT_EQ(v[6].diffuse, 0xFF0000FFu);
    EXPECT_GE(D3DRec_FindInLog(("SetTexture(0, " + TextureId() + ")").c_str()), 0);

    // An open line of two points: its two ends, 4 vertices, half the width either side.
    D3DRec_ClearLog();
    BeginPolyline();
    EXPECT_EQ(GetPolylinePointCount(), 0);
    AddPolylinePoint(0, 0, 0, 0xFFFFFFFF);
    AddPolylinePoint(0.5f, 0, 0, 0xFF000000);
    DrawPolyline(0);
    draw = OnlyDraw();
    v = VerticesOf<ScreenVertex>(draw);
    ASSERT_EQ(v.size(), 4u);
    // The points (0, 0) and (0.5, 0) project to (400, 300) and (600, 300), and the 1.1 pixel
    // offsets are vertical because the line is horizontal.
    const float expected[4][2] = {{400, 301.1f}, {400, 298.9f}, {600, 301.1f}, {600, 298.9f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-3f) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-3f) << i;
    }
    EXPECT_EQ(v[2].diffuse, 0xFF000000u);

    // Fewer than two points draw nothing.
    D3DRec_ClearLog();
    BeginPolyline();
    AddPolylinePoint(0, 0, 0, 0xFFFFFFFF);
    // One point has no direction, and closing the line does not supply one.
    DrawPolyline(0);
    DrawPolyline(1);
    EXPECT_TRUE(D3DRec_GetDraws().empty());
}

TEST_F(PrimitivesDrawTest, PolylineCornersNarrowAndRepeatedPointsStayFinite)
{
    // A right angle at (0, 0): the offset there lies along the averaged
    // direction's normal, half the width long, not lengthened to the mitre.
    const PolylinePoint points[] = {{-10, 0, 1}, {0, 0, 2}, {0, 10, 3}, {0, 10, 4}};
    ScreenVertex strip[kMaxPolylineVertices];
    // The strip is built straight from pixel positions, with no projection. The repeated point
    // still gets its pair, so 4 points give 8 vertices.
    ASSERT_EQ(BuildPolylineStrip(points, 4, 0, strip), 8);
    // strip[2] is the first vertex of the second point. That point is the origin, so the vertex's
    // length is the offset itself.
    const float corner = std::hypot(strip[2].x, strip[2].y);
    EXPECT_NEAR(corner, 1.1f, 1e-5f);
    // Directions (1, 0) and (0, 1) average to (1, 1) / sqrt(2), and a turn of 90 degrees gives
    // (-1, 1) / sqrt(2). Times 1.1 that is about (-0.778, 0.778). A mitred corner would be about
    // 1.56 long instead.
    EXPECT_NEAR(strip[2].x, -1.1f / std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(strip[2].y, 1.1f / std::sqrt(2.0f), 1e-5f);
    // The last two points coincide, so one segment has zero length and would spread NaN if it were
    // normalised without a check.
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(std::isfinite(strip[i].x) && std::isfinite(strip[i].y)) << "vertex " << i;
    }
    EXPECT_EQ(strip[6].diffuse, 4u) << "an open line ends on its last point";
    // A single point gives no vertices even when the line is closed.
    EXPECT_EQ(BuildPolylineStrip(points, 1, 1, strip), 0);
}

TEST_F(PrimitivesDrawTest, APolylineKeepsAtMostItsLimitOfPoints)
{
    BeginPolyline();
    // The 100 points past the limit are dropped and the earlier ones stay. The points follow a
    // circle, so neighbours differ and have a direction.
    for (int i = 0; i < kMaxPolylinePoints + 100; ++i)
        AddPolylinePoint(std::cos(i * 0.01f) * 0.5f, std::sin(i * 0.01f) * 0.5f, 0, 0xFFFFFFFF);
    EXPECT_EQ(GetPolylinePointCount(), kMaxPolylinePoints);
    DrawPolyline(1);
    const D3DRecordingDraw draw = OnlyDraw();
    // A full closed line is the largest strip, because closing adds a pair beyond the limit: 2 *
    // (kMaxPolylinePoints + 1) vertices.
    EXPECT_EQ(draw.nVertexCount, static_cast<uint32_t>(2 * (kMaxPolylinePoints + 1)));
}

TEST_F(PrimitivesDrawTest, LinesInTheWorldAreTwoTableVerticesOrAThickScreenLine)
{
    // A shift in x tells apart the two paths: the table line leaves it to the device, while the
    // thick line has to apply it to the points.
    TranslateMatrix(0.25f, 0, 0);
    const Vec3 from{0, 0, 0.5f};
    const Vec3 to{0.5f, 0, 0.5f};
    // The last argument, 1, is not a colour but asks for the first colour at both ends.
    DrawLine3D(&from, &to, 0xFF112233, 1);
    D3DRecordingDraw draw = OnlyDraw();
    EXPECT_EQ(draw.type, D3DPT_LINELIST);
    EXPECT_EQ(draw.dwFvf, 0x1C6u);
    std::vector<TableVertex> line = VerticesOf<TableVertex>(draw);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].diffuse, 0xFF112233u);
    EXPECT_EQ(line[1].diffuse, 0xFF112233u) << "colour 1 means the first colour";
    EXPECT_EQ(line[0].x, 0.0f) << "the device applies the world transform";
    EXPECT_EQ(line[1].x, 0.5f);
    EXPECT_EQ(line[0].weight, 0.0f);
    D3DMATRIX world;
    ASSERT_EQ(m_pDevice->Device()->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    // Direct3D matrices multiply row vectors, so the translation is in the fourth row.
    EXPECT_EQ(world.m[3][0], 0.25f) << "the current matrix is the world transform";
    EXPECT_GE(D3DRec_FindInLog("SetTexture(0, #0)"), 0);

    D3DRec_ClearLog();
    DrawLine3D(&from, &to, 0xFF112233, 0xFF445566);
    line = VerticesOf<TableVertex>(OnlyDraw());
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].diffuse, 0xFF445566u);

    // With the A key held: through the current matrix onto the screen, thick, in the first colour.
    g_nKeyHeld = kThickLineKey;
    // KeyQuery answers yes for kThickLineKey alone, which switches DrawLine3D to its thick screen
    // line.
    Primitives_SetKeyQuery(KeyQuery);
    D3DRec_ClearLog();
    DrawLine3D(&from, &to, 0xFF112233, 0xFF445566);
    draw = OnlyDraw();
    EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draw.dwFvf, 0x1C4u);
    const std::vector<ScreenVertex> strip = VerticesOf<ScreenVertex>(draw);
    // Vertices in screen coordinates skip the device's transforms, so the shift of 0.25 must
    // already be in them. The line is horizontal, which keeps the thickness out of x.
    ASSERT_EQ(strip.size(), 4u);
    EXPECT_NEAR(strip[0].x, 500.0f, 1e-3f);  // x 0.25 -> pixel 500
    EXPECT_NEAR(strip[2].x, 700.0f, 1e-3f);  // x 0.75 -> pixel 700
    EXPECT_EQ(strip[2].diffuse, 0xFF112233u);
    // The global outlives this test, so the key is let go for later ones.
    g_nKeyHeld = 0;
}

TEST_F(PrimitivesDrawTest, DepthPresetsSetTheirStatesAndResetTheOffset)
{
    // Expected states by mode. Mode 1 tests depth without writing it, 2 does neither, 3 also stops
    // colour writes, and 4 writes depth but no colour.
    const struct {
        int mode;
        uint32_t test, write, colour;
    } cases[] = {
        {0, 1, 1, 0xF}, {1, 1, 0, 0xF}, {2, 0, 0, 0xF}, {3, 0, 0, 0}, {4, 1, 1, 0},
    };
    // Mode 1 begins with the test at 0 and writes at 1 and must end with 1 and 0. A preset that
    // forgot a state would leave the opposite value and fail.
    for (const auto& c : cases) {
        // Start from the opposite of what the preset sets.
        (void)g_pd3dDevice->SetRenderState(D3DRS_ZENABLE, !c.test);
        (void)g_pd3dDevice->SetRenderState(D3DRS_ZWRITEENABLE, !c.write);
        (void)g_pd3dDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        (void)g_pd3dDevice->SetRenderState(D3DRS_ZBIAS, 3);
        (void)g_pd3dDevice->SetRenderState(D3DRS_COLORWRITEENABLE, c.colour ^ 0xF);
        // Made non-zero so that the reset to 0 can be seen.
        g_fZOffset = 0.5f;
        SetDepthMode(c.mode);
        EXPECT_EQ(g_fZOffset, 0.0f) << c.mode;
        EXPECT_EQ(RenderState(D3DRS_ZENABLE), c.test) << c.mode;
        EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), c.write) << c.mode;
        EXPECT_EQ(RenderState(D3DRS_ZFUNC), static_cast<uint32_t>(D3DCMP_LESSEQUAL)) << c.mode;
        EXPECT_EQ(RenderState(D3DRS_ZBIAS), 0u) << c.mode;
        EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE), c.colour) << c.mode;
    }
    // Another mode: the offset and the colour writes only.
    (void)g_pd3dDevice->SetRenderState(D3DRS_ZENABLE, 0);
    (void)g_pd3dDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    g_fZOffset = 0.5f;
    // Mode 7 matches no preset, so the depth test stays at the 0 set above while colour writes
    // return to 0xF.
    SetDepthMode(7);
    EXPECT_EQ(g_fZOffset, 0.0f);
    EXPECT_EQ(RenderState(D3DRS_COLORWRITEENABLE), 0xFu);
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), 0u);
}

TEST_F(PrimitivesDrawTest, TableSquaresGoThroughTheSharedBuffer)
{
    VertexBuffer buffer;
    // Room for the four vertices of one square, rewritten for each draw below. The stride of 32
    // has to agree with TableVertex.
    ASSERT_EQ(buffer.Create(4, kTableVertexFvf, 32, 0, 1), S_OK);
    D3DRec_ClearLog();
    // Without the buffer nothing is drawn.
    DrawTableQuad(1, 2, 0.5f, 0.25f, &m_Texture, 0xFFAABBCC, 0.125f);
    EXPECT_TRUE(D3DRec_GetDraws().empty());

    // The global now points at a local object, so it is cleared at the end of the test, before the
    // buffer is destroyed.
    g_vbTableQuad = &buffer;
    SetDrawColor(0xFFFFFFFF, 0xFF010203);
    // A translation that must end up in the world transform and not in the vertices.
    TranslateMatrix(0, 0, 2);
    DrawTableQuad(1, 2, 0.5f, 0.25f, &m_Texture, 0xFFAABBCC, 0.125f);
    D3DRecordingDraw draw = OnlyDraw();
    EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draw.dwFvf, 0x1C6u);
    std::vector<TableVertex> quad = VerticesOf<TableVertex>(draw);
    // The square reaches 0.25 either side of (1, 2), and z is 0.5 plus the 0.125 offset. These
    // values are exact in binary, so plain equality works. The v coordinate is 1 at the lower y,
    // which puts the picture's top at the higher y.
    ASSERT_EQ(quad.size(), 4u);
    const float expected[4][4] = {{0.75f, 1.75f, 0, 1}, {1.25f, 1.75f, 1, 1}, {0.75f, 2.25f, 0, 0}, {1.25f, 2.25f, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, expected[i][0]) << i;
        EXPECT_EQ(quad[i].y, expected[i][1]) << i;
        EXPECT_EQ(quad[i].z, 0.625f) << i;
        EXPECT_EQ(quad[i].u, expected[i][2]) << i;
        EXPECT_EQ(quad[i].v, expected[i][3]) << i;
        EXPECT_EQ(quad[i].diffuse, 0xFFAABBCCu);
        EXPECT_EQ(quad[i].specular, 0xFF010203u) << "the 2D drawing's second colour";
    }
    const int cullOff = D3DRec_FindInLog("SetRenderState(22, 1)");
    const int drawAt = D3DRec_FindInLog("DrawPrimitive(5, 0, 2)");
    EXPECT_GE(D3DRec_FindInLog(("SetTexture(0, " + TextureId() + ")").c_str()), 0);
    EXPECT_GE(cullOff, 0);
    EXPECT_GT(drawAt, cullOff);
    EXPECT_GT(D3DRec_FindInLog("SetRenderState(22, 2)", drawAt), drawAt) << "culling clockwise again";
    D3DMATRIX world;
    // The shift of 2 went to the device, which is why the vertices keep z = 0.625.
    ASSERT_EQ(m_pDevice->Device()->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    EXPECT_EQ(world.m[3][2], 2.0f);

    // The turned sprite: a fan with its corners size / 0.7 from the centre.
    D3DRec_ClearLog();
    // Size 0.7 puts the corners 0.7 / 0.7 = 1 from the centre, and the quarter turn places them on
    // the axes.
    DrawTableSprite(0, 0, 0, 0.7f, nullptr, kPi / 2, 0xFFFFFFFF, 0);
    draw = OnlyDraw();
    EXPECT_EQ(draw.type, D3DPT_TRIANGLEFAN);
    quad = VerticesOf<TableVertex>(draw);
    ASSERT_EQ(quad.size(), 4u);
    const float corners[4][4] = {{0, 1, 1, 0}, {-1, 0, 0, 0}, {0, -1, 0, 1}, {1, 0, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        // A tolerance is needed because the cosine of the rounded kPi / 2 is not exactly zero.
        EXPECT_NEAR(quad[i].x, corners[i][0], 1e-6f) << i;
        EXPECT_NEAR(quad[i].y, corners[i][1], 1e-6f) << i;
        EXPECT_EQ(quad[i].u, corners[i][2]) << i;
        EXPECT_EQ(quad[i].v, corners[i][3]) << i;
    }
    EXPECT_GE(D3DRec_FindInLog("SetTexture(0, #0)"), 0);
    const int lightOff = D3DRec_FindInLog("SetRenderState(137, 0)");
    const int fan = D3DRec_FindInLog("DrawPrimitive(6, 0, 2)");
    // Lighting is switched off before the fan and restored after it, so table objects drawn later
    // are still lit.
    EXPECT_GE(lightOff, 0);
    EXPECT_GT(fan, lightOff);
    EXPECT_GT(D3DRec_FindInLog("SetRenderState(137, 1)", fan), fan) << "lighting on again";
    g_vbTableQuad = nullptr;
    // The drawing colours are global too, so the second one set above must not colour a later
    // test.
    SetDrawColor(0xFFFFFFFF, 0xFF000000);
}

TEST_F(PrimitivesDrawTest, ProjectedSpritesScaleWithDistanceAndSkipWhatIsNotInFront)
{
    // A camera on the origin looking along +z (view identity), vertical field of view 90 degrees.
    MatrixMode(kMatrixModeProjection);
    ResetMatrixStack();
    // The third argument of the projection, 600 / 800, is height over width, and visible depths
    // run from 1 to 100.
    SetPerspective(kPi / 2, 600.0f / 800.0f, 1.0f, 100.0f);
    // Back to the model stack, so that later matrix calls do not change the projection.
    MatrixMode(kMatrixModeModel);
    const Vec3 point{0, 0, 10};
    DrawProjectedSprite(&m_Texture, &point, 2.0f, 0x80FFFFFF, 0xFF102030);
    D3DRecordingDraw draw = OnlyDraw();
    EXPECT_EQ(draw.type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw.dwFvf, 0x1C4u);
    std::vector<ScreenVertex> v = VerticesOf<ScreenVertex>(draw);
    ASSERT_EQ(v.size(), 4u);
    // h = H / (tan(45 degrees) x 10) x 2 x 0.5 = 60 pixels.
    const float expected[4][4] = {{340, 360, 0, 1}, {460, 360, 1, 1}, {460, 240, 1, 0}, {340, 240, 0, 0}};
    // The point lies straight ahead and projects to the screen centre, (400, 300). The 60 pixels
    // go both ways, giving x 340 to 460 and y 240 to 360, a square in pixels although the screen
    // is not.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-3f) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-3f) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].diffuse, 0x80FFFFFFu);
        EXPECT_EQ(v[i].specular, 0xFF102030u);
        // Strictly between the limits, as depth 10 lies between the near and far planes.
        EXPECT_GT(v[i].z, 0.0f);
        EXPECT_LT(v[i].z, 1.0f);
    }
    EXPECT_GE(D3DRec_FindInLog(("SetTexture(0, " + TextureId() + ")").c_str()), 0);

    // Turned texture coordinates, clamped for the draw.
    D3DRec_ClearLog();
    DrawProjectedSpriteClamped(&m_Texture, &point, 2.0f, 0.0f, 0xFFFFFFFF, 0xFF000000);
    v = VerticesOf<ScreenVertex>(OnlyDraw());
    ASSERT_EQ(v.size(), 4u);
    // Half the diagonal of the unit square is about 0.7071, so corners turned about (0.5, 0.5)
    // reach 1.2071 and -0.2071.
    const float turned[4][2] = {{1.2071068f, 0.5f}, {0.5f, 1.2071068f}, {-0.2071068f, 0.5f}, {0.5f, -0.2071068f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].u, turned[i][0], 1e-6f) << i;
        EXPECT_NEAR(v[i].v, turned[i][1], 1e-6f) << i;
    }
    // Those coordinates leave the range 0 to 1, where wrapping would repeat the picture, so both
    // directions are clamped before the draw and wrapped again after it.
    const int clamp = D3DRec_FindInLog("SetTextureStageState(0, 13, 3)");
    const int drawAt = D3DRec_FindInLog("DrawPrimitiveUP(6, 2, 32)");
    EXPECT_GE(clamp, 0);
    EXPECT_GE(D3DRec_FindInLog("SetTextureStageState(0, 14, 3)"), 0);
    EXPECT_GT(drawAt, clamp);
    EXPECT_GT(D3DRec_FindInLog("SetTextureStageState(0, 13, 1)", drawAt), drawAt) << "wrapped again";
    EXPECT_GT(D3DRec_FindInLog("SetTextureStageState(0, 14, 1)", drawAt), drawAt);

    // Nothing without a texture, beyond the far plane or behind the eye.
    D3DRec_ClearLog();
    // 200 is past the far plane at 100, and the other point has a negative z, behind a camera that
    // looks along +z.
    const Vec3 beyond{0, 0, 200};
    const Vec3 behind{0, 0, -5};
    DrawProjectedSprite(nullptr, &point, 2.0f, 0xFFFFFFFF, 0xFF000000);
    DrawProjectedSpriteClamped(nullptr, &point, 2.0f, 0.0f, 0xFFFFFFFF, 0xFF000000);
    DrawProjectedSprite(&m_Texture, &beyond, 2.0f, 0xFFFFFFFF, 0xFF000000);
    DrawProjectedSprite(&m_Texture, &behind, 2.0f, 0xFFFFFFFF, 0xFF000000);
    EXPECT_TRUE(D3DRec_GetDraws().empty());
    // The log is checked as well as the draws, so even an attempted call would be noticed.
    EXPECT_EQ(D3DRec_FindInLog("DrawPrimitiveUP"), -1);
}

TEST_F(PrimitivesDrawTest, NothingIsDrawnWithoutADevice)
{
    // The fixture still owns the device. The pointer is kept so that it can be put back, and the
    // checks before that are EXPECT, which cannot return early and leave the global null.
    CD3DDevice* pDevice = g_pd3dDevice;
    g_pd3dDevice = nullptr;
    const Vec3 from{0, 0, 0};
    const Vec3 to{1, 1, 0};
    const Rect2D rect{0, 0, 4, 4};
    DrawLine2D(0, 0, 1, 1, 0xFFFFFFFF);
    FillRect2D(&rect, 0xFFFFFFFF);
    DrawThickLine2D(0, 0, 1, 1, 0xFFFFFFFF);
    DrawLine3D(&from, &to, 0xFFFFFFFF, 1);
    BeginPolyline();
    AddPolylinePoint(0, 0, 0, 0xFFFFFFFF);
    AddPolylinePoint(1, 0, 0, 0xFFFFFFFF);
    DrawPolyline(1);
    DrawProjectedSprite(&m_Texture, &from, 1, 0xFFFFFFFF, 0);
    g_fZOffset = 1.0f;
    SetDepthMode(0);
    // The offset is a plain global, so it is reset even when there is no device to receive the
    // states.
    EXPECT_EQ(g_fZOffset, 0.0f);
    g_pd3dDevice = pDevice;
    // SetUp cleared the log, so an empty one means that none of these calls reached the device by
    // another route.
    EXPECT_TRUE(D3DRec_GetLog().empty());
}

}  // namespace
