// The pure helpers of the drawing primitives: segment counts, polar helpers,
// angle conversions, rounding, table texture coordinates and the projection.
#include "graphics/resources/Primitives.h"

#include "graphics/DXBase.h"
#include "graphics/MatrixStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// As a float this lands one step above 3.1415925f, which is why angles are compared with a
// tolerance of some kind throughout.
constexpr float kPi = 3.14159265f;

TEST(PrimitivesMath, ArcSegmentsFollowRadiusAngleAndQuality)
{
    // GetArcSegments takes its detail level from this global, so the old value is kept and put
    // back. The loop below uses EXPECT and not ASSERT, because a fatal failure would return before
    // the restore.
    const float saved = g_fMeshQuality;
    const struct {
        float radius, angle, quality;
        // The counts are cut, not rounded: 15.96 gives 15 and 35.9 gives 35. The divisor grows
        // with the quality value, 0.18 at 1.5 and 0.42 at 3.5, and is smaller for a small radius,
        // 0.12 at 0.25 against 0.24 at 1. A NaN radius must end at the lower bound and an infinite
        // angle at the upper one, never in an undefined float to int conversion.
        int expected;
    } cases[] = {
        {1.0f, 2.0f * kPi, 2.0f, 27},  // 1 / 0.24 x 2 pi + 1 = 27.18
        {1.0f, 0.0f, 2.0f, 1},         // an arc of no angle still has one segment
        {1.0f, -1.0f, 2.0f, 1},        // a negative count is raised to one
        {0.25f, kPi, 2.0f, 7},         // a wall's end cap: 0.25 / 0.12 x pi + 1 = 7.54
        {1.0f, 2.0f * kPi, 3.5f, 15},  // coarser at low detail: 1 / 0.42 x 2 pi + 1 = 15.96
        {1.0f, 2.0f * kPi, 1.5f, 35},  // finer at full detail: 1 / 0.18 x 2 pi + 1 = 35.9
        {1e6f, 1e6f, 2.0f, kMaxPolylinePoints},  // bounded by what one polyline holds
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f, 1},
        {1.0f, std::numeric_limits<float>::infinity(), 2.0f, kMaxPolylinePoints},
    };
    for (const auto& c : cases) {
        g_fMeshQuality = c.quality;
        EXPECT_EQ(GetArcSegments(c.radius, c.angle), c.expected)
            << "radius " << c.radius << " angle " << c.angle << " quality " << c.quality;
    }
    g_fMeshQuality = saved;
}

TEST(PrimitivesMath, PolarHelpersAreInverse)
{
    // None of the coordinates is zero, so a helper that forgets to add or subtract the centre
    // fails.
    const Vec3 centre{1.0f, -2.0f, 0.5f};
    const struct {
        // The angles stay strictly between -pi and pi. At pi itself the same direction could come
        // back as -pi, and the round trip would no longer have one right answer.
        float radius, angle;
    } cases[] = {{1.0f, 0.0f}, {2.0f, kPi / 2}, {0.5f, -2.5f}, {3.0f, kPi - 0.01f}};
    for (const auto& c : cases) {
        Vec3 point;
        // The returned pointer is the output argument itself, which lets a call be nested inside
        // another one.
        EXPECT_EQ(PolarPoint(&point, &centre, c.radius, c.angle), &point);
        EXPECT_FLOAT_EQ(point.z, centre.z) << "the point keeps the centre's height";
        // Slot 0 receives the length and slot 1 the angle in radians.
        float polar[2];
        PointToPolar(polar, &centre, &point);
        EXPECT_NEAR(polar[0], c.radius, 1e-5f) << c.angle;
        EXPECT_NEAR(polar[1], c.angle, 1e-5f) << c.radius;
        EXPECT_NEAR(AngleBetween(&centre, &point), c.angle, 1e-5f);
    }
    // The length counts all three axes (the physics keeps its own table-plane one).
    const Vec3 a{0, 0, 0};
    const Vec3 b{0, 3, 4};
    float polar[2];
    // The offset is (0, 3, 4): the length is the root of 9 + 16, so 5, where x and y alone would
    // give 3. The angle still comes from x and y only, and (0, 3) points along +y, a quarter turn.
    PointToPolar(polar, &a, &b);
    EXPECT_FLOAT_EQ(polar[0], 5.0f);
    EXPECT_FLOAT_EQ(polar[1], kPi / 2);
}

TEST(PrimitivesMath, AngleConversionsAndRounding)
{
    // EXPECT_FLOAT_EQ allows four float steps, so the last bit of the product does not matter.
    EXPECT_FLOAT_EQ(DegToRad(180.0f), 3.1415925f);
    EXPECT_FLOAT_EQ(DegToRad(-90.0f), -1.5707963f);
    EXPECT_FLOAT_EQ(RadToDeg(kPi), 180.0f);
    EXPECT_NEAR(RadToDeg(DegToRad(37.0f)), 37.0f, 1e-4f);

    const struct {
        // The results match floor(v + 0.5): -0.5 gives 0, -1.5 gives -1, and -0.51 gives
        // floor(-0.01), which is -1.
        Vec3 in, out;
    } cases[] = {
        {{0.49f, 0.5f, 7.25f}, {0.0f, 1.0f, 7.25f}},   // halves round up, z is kept
        {{-0.5f, -1.5f, -1.0f}, {0.0f, -1.0f, -1.0f}},  // upwards also below zero
        {{-0.51f, 2.49f, 0.0f}, {-1.0f, 2.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        Vec3 out;
        EXPECT_EQ(Vec3RoundXY(&out, &c.in), &out);
        // Whole numbers are exact in a float, so plain equality is right here. It also accepts a
        // negative zero for zero.
        EXPECT_EQ(out.x, c.out.x) << c.in.x;
        EXPECT_EQ(out.y, c.out.y) << c.in.y;
        EXPECT_EQ(out.z, c.out.z);
    }
    // Input and output may be the same vector, so callers can round in place.
    Vec3 inPlace{1.6f, -1.6f, 3.0f};
    Vec3RoundXY(&inPlace, &inPlace);
    EXPECT_EQ(inPlace.x, 2.0f);
    EXPECT_EQ(inPlace.y, -2.0f);
}

TEST(PrimitivesMath, TableTextureCoordinatesMapTheTableOntoTheTexture)
{
    MeshVertex vertex;
    EXPECT_EQ(MakeVertex(&vertex, 1, 2, 3, 4, 5, 6, 7, 8), &vertex);
    // The byte comparison fixes the layout as well as the values: position, normal, then u and v,
    // as eight floats without gaps in the first 32 bytes of a vertex.
    const float expected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(&vertex, expected, sizeof expected), 0) << "filled in the order given";

    const struct {
        float x, y, z;
        // The plain mapping agrees with u = x / 10 + 0.5 and v = 0.5 - y / 10, so v runs against
        // y. The inset pair squeezes 0 to 1 into 0.03 to 0.97. At height 0.7 it moves u up and v
        // down by 0.03.
        float u, v, uInset, vInset;
    } cases[] = {
        {-5, 5, 0, 0.0f, 0.0f, 0.03f, 0.03f},  // top-left corner of the table
        {5, -5, 0, 1.0f, 1.0f, 0.97f, 0.97f},  // bottom-right corner
        {0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
        {0, 0, 0.7f, 0.5f, 0.5f, 0.53f, 0.47f},  // the inset shifts with the height
    };
    for (const auto& c : cases) {
        // Both texture coordinates start at -1, a value that none of the cases expects, so a
        // helper that writes nothing is noticed.
        MakeVertex(&vertex, c.x, c.y, c.z, 0, 0, 1, -1, -1);
        SetTableTexCoords(&vertex);
        EXPECT_NEAR(vertex.u, c.u, 1e-6f) << c.x << "," << c.y;
        EXPECT_NEAR(vertex.v, c.v, 1e-6f) << c.x << "," << c.y;
        SetTableTexCoordsInset(&vertex);
        EXPECT_NEAR(vertex.u, c.uInset, 1e-6f) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(vertex.v, c.vInset, 1e-6f) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(vertex.z, c.z);
        EXPECT_EQ(vertex.nz, 1.0f) << "only the texture coordinates change";
    }
}

// ProjectToScreen is given only points; the matrix and the screen size reach it through globals.
// SetUp fixes the size at 800 x 600, and each test supplies its own matrix.
class ProjectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_SavedViewProj = g_ViewProjMatrix;
        CDXBase::m_BackBufferDesc = {};
        CDXBase::m_BackBufferDesc.Width = 800;
        CDXBase::m_BackBufferDesc.Height = 600;
    }
    void TearDown() override
    {
        g_ViewProjMatrix = m_SavedViewProj;
        // The description is zeroed and not put back to an earlier value, unlike the matrix.
        CDXBase::m_BackBufferDesc = {};
    }
    Matrix4 m_SavedViewProj;
};

TEST_F(ProjectionTest, ClipSpaceMapsOntoBackBufferPixels)
{
    // With an identity matrix the input already is in clip space, so the pixel is ((x + 1) / 2 x
    // 800, (1 - y) / 2 x 600). The point (0.5, 0.5) gives (600, 150). A depth of 1 or more gives
    // three zeros instead of a position.
    MatrixIdentity(&g_ViewProjMatrix);
    const struct {
        Vec3 in, out;
    } cases[] = {
        {{0, 0, 0.5f}, {400, 300, 0.5f}},
        {{-1, 1, 0}, {0, 0, 0}},       // top-left corner
        {{1, -1, 0.25f}, {800, 600, 0.25f}},
        {{0.5f, 0.5f, 0.999f}, {600, 150, 0.999f}},
        {{0.5f, 0.5f, 1.0f}, {0, 0, 0}},  // on the far plane
        {{0.5f, 0.5f, 3.0f}, {0, 0, 0}},  // beyond it
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that the zeros of the far cases are really written.
        Vec3 out{-1, -1, -1};
        EXPECT_EQ(ProjectToScreen(&out, &c.in), &out);
        EXPECT_FLOAT_EQ(out.x, c.out.x) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_FLOAT_EQ(out.y, c.out.y) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_FLOAT_EQ(out.z, c.out.z) << c.in.x << "," << c.in.y << "," << c.in.z;
    }
    // The divide by w.
    g_ViewProjMatrix.m[3][3] = 2.0f;
    // Now w is 2: (1, 1, 0.5) becomes (0.5, 0.5, 0.25), which is pixel (600, 150) as in the table
    // above.
    const Vec3 in{1, 1, 0.5f};
    Vec3 out;
    ProjectToScreen(&out, &in);
    EXPECT_FLOAT_EQ(out.x, 600.0f);
    EXPECT_FLOAT_EQ(out.y, 150.0f);
    EXPECT_FLOAT_EQ(out.z, 0.25f);
}

TEST_F(ProjectionTest, TheGameCameraShowsTheTableTheRightWayRound)
{
    // The world drawing's camera over the table.
    MatrixMode(kMatrixModeProjection);
    ResetMatrixStack();
    // The ratio is height over width, matching the back buffer set by SetUp. The projection goes
    // in while the projection mode is current, and the camera after the switch to the view mode.
    SetPerspective(0.9f, 600.0f / 800.0f, 0.1f, 100.0f);
    MatrixMode(kMatrixModeView);
    ResetMatrixStack();
    // The eye stands 7.52 behind the target and 8.4 above it, so it looks down and towards +y.
    const Vec3 eye{0, -8.52f, 8.52f};
    const Vec3 target{0, -1, 0.12f};
    const Vec3 up{0, 0, 1};
    SetLookAt(&eye, &target, &up);
    // The matrix mode is shared state and is left on the model matrix, not on the view.
    MatrixMode(kMatrixModeModel);

    Vec3 centre;
    ProjectToScreen(&centre, &target);
    EXPECT_NEAR(centre.x, 400.0f, 1e-3f) << "the target is in the middle";
    EXPECT_NEAR(centre.y, 300.0f, 1e-3f);
    EXPECT_GT(centre.z, 0.0f);
    EXPECT_LT(centre.z, 1.0f);
    const Vec3 right{1, -1, 0.12f};
    const Vec3 far{0, 4, 0.12f};
    Vec3 screen;
    ProjectToScreen(&screen, &right);
    EXPECT_GT(screen.x, 400.0f) << "+x lies on the right";
    ProjectToScreen(&screen, &far);
    EXPECT_LT(screen.y, 300.0f) << "+y lies further up the screen";
    // Behind the eye w is negative, and dividing by it pushes the depth slightly above 1. The far
    // plane check then catches the point, which would otherwise appear mirrored on the screen.
    const Vec3 behind{0, -20, 20};
    ProjectToScreen(&screen, &behind);
    EXPECT_EQ(screen.x, 0.0f) << "behind the eye counts as beyond the far plane";
    EXPECT_EQ(screen.y, 0.0f);
    EXPECT_EQ(screen.z, 0.0f);
}

}  // namespace
