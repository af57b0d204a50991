// The matrix modes and stacks, the composition order of the model transforms,
// and the camera's matrices as the device receives them.
#include "graphics/MatrixStack.h"

#include "foundation/Memory.h"
#include "foundation/Trig.h"
#include "tests/graphics/DrawingDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The offset goes into row 3 because points are treated as row vectors: x' is the sum of x times
// column 0 plus m[3][0]. In column 3 it would alter w instead of moving the point.
Matrix4 Translation(float x, float y, float z)
{
    Matrix4 m;
    MatrixIdentity(&m);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Compares bit patterns, not float values: 0.0 and -0.0 count as different, and a result off by
// one rounding step fails. It suits checks that a matrix was kept or copied rather than
// recomputed.
bool SameBits(const Matrix4& a, const Matrix4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsIdentity(const Matrix4& m)
{
    Matrix4 identity;
    MatrixIdentity(&identity);
    return SameBits(m, identity);
}

Vec3 Apply(const Matrix4& m, float x, float y, float z)
{
    Vec3 v{x, y, z};
    TransformPoint(&v, &m);
    return v;
}

class MatrixStackTest : public ::testing::Test {
protected:
    // The stacks are global, so a test could inherit pushes from an earlier one. ResetMatrixStack
    // works on the current mode only, hence the switch before each reset. The model mode comes
    // last in the list and is therefore the one current when a test body starts.
    void SetUp() override
    {
        InitMatrixStack(64);
        for (int mode : {kMatrixModeProjection, kMatrixModeView, kMatrixModeModel}) {
            MatrixMode(mode);
            ResetMatrixStack();
        }
    }
    void TearDown() override { FreeMatrixStack(); }
};

TEST_F(MatrixStackTest, ModesKeepTheirOwnMatrices)
{
    TranslateMatrix(1.0f, 2.0f, 3.0f);
    const Matrix4 model = g_CurrentMatrix;

    // The mode already current is not reloaded from its slot.
    MatrixMode(kMatrixModeModel);
    EXPECT_TRUE(SameBits(g_CurrentMatrix, model));
    // Values outside the three modes change nothing.
    for (int bad : {0, 4, -1}) {
        MatrixMode(bad);
        EXPECT_EQ(g_nMatrixMode, kMatrixModeModel) << bad;
        EXPECT_TRUE(SameBits(g_CurrentMatrix, model)) << bad;
    }

    MatrixMode(kMatrixModeView);
    EXPECT_TRUE(IsIdentity(g_CurrentMatrix)) << "the view mode has its own matrix";
    // The view matrix must differ from both identity and the model matrix, otherwise the later
    // comparisons could not show which slot a mode switch loaded.
    ScaleMatrix(2.0f, 2.0f, 2.0f);
    const Matrix4 view = g_CurrentMatrix;
    MatrixMode(kMatrixModeProjection);
    EXPECT_TRUE(IsIdentity(g_CurrentMatrix));
    MatrixMode(kMatrixModeModel);
    EXPECT_TRUE(SameBits(g_CurrentMatrix, model));
    MatrixMode(kMatrixModeView);
    EXPECT_TRUE(SameBits(g_CurrentMatrix, view));
    MatrixMode(kMatrixModeModel);
}

TEST_F(MatrixStackTest, PushAndPopRestoreNestedMatricesExactly)
{
    RotateMatrix(0.3f, 1.0f, 2.0f, 3.0f);
    const Matrix4 outer = g_CurrentMatrix;
    PushMatrix();
    EXPECT_TRUE(SameBits(g_CurrentMatrix, outer)) << "a push keeps the matrix";
    // Changing the matrix after each push gives every level a distinct value, so a pop that
    // returned the wrong level would be noticed.
    TranslateMatrix(5.0f, 0.0f, 0.0f);
    const Matrix4 middle = g_CurrentMatrix;
    PushMatrixIdentity();
    EXPECT_TRUE(IsIdentity(g_CurrentMatrix));
    ScaleMatrix(3.0f, 3.0f, 3.0f);
    // A mode switch in between keeps the model stack where it was.
    MatrixMode(kMatrixModeView);
    MatrixMode(kMatrixModeModel);
    // The scaled matrix on top is dropped, and the pop brings back the translated one that
    // PushMatrixIdentity saved before loading identity.
    PopMatrix();
    EXPECT_TRUE(SameBits(g_CurrentMatrix, middle));
    PopMatrix();
    EXPECT_TRUE(SameBits(g_CurrentMatrix, outer));

    // A pop at the bottom is refused.
    PopMatrix();
    EXPECT_TRUE(SameBits(g_CurrentMatrix, outer));

    // ResetMatrixStack drops every push and starts from identity.
    PushMatrix();
    PushMatrix();
    TranslateMatrix(1.0f, 1.0f, 1.0f);
    ResetMatrixStack();
    EXPECT_TRUE(IsIdentity(g_CurrentMatrix));
    // Both pushes were dropped, so this pop is refused. Had the reset only changed the current
    // matrix, the pop would bring back the translation or the rotated outer matrix.
    PopMatrix();
    EXPECT_TRUE(IsIdentity(g_CurrentMatrix)) << "nothing left to pop after a reset";
}

TEST_F(MatrixStackTest, PushesBeyondTheStackAreRefused)
{
    // 64 slots hold 63 pushes; the 64th is refused and so the first pops stay paired.
    for (int i = 0; i < 64; ++i) {
        // Starting from identity makes level i hold exactly i in m[3][0]. Without it the
        // translations would add up, and the third level would hold 3 instead of 2.
        LoadIdentity();
        TranslateMatrix(static_cast<float>(i), 0.0f, 0.0f);
        PushMatrix();
    }
    // Pushes 0 to 62 are stored and the push for 63 is refused, leaving 63 current only. The first
    // pop therefore yields 62, and the 63rd yields 0.
    for (int i = 62; i >= 0; --i) {
        PopMatrix();
        EXPECT_EQ(g_CurrentMatrix.m[3][0], static_cast<float>(i));
    }
    // The view stack has two slots: one push.
    MatrixMode(kMatrixModeView);
    TranslateMatrix(7.0f, 0.0f, 0.0f);
    PushMatrix();
    // Identity makes the refused push visible: if the second push had overwritten the saved slot,
    // the pop would return 0 in m[3][0] instead of 7.
    LoadIdentity();
    PushMatrix();
    PopMatrix();
    EXPECT_EQ(g_CurrentMatrix.m[3][0], 7.0f);
    MatrixMode(kMatrixModeModel);
}

// Each call puts its transform in front of those already given, so the last one meets the point
// first. Translate then scale turns x = 1 into 2 and then 3; scale then translate turns it into 2
// and then 4. With the quarter turn, (1, 0, 0) becomes (0, 1, 0) and then (1, 1, 0), or (2, 0, 0)
// and then (0, 2, 0).
TEST_F(MatrixStackTest, TheMatrixGivenLastActsFirst)
{
    struct Case {
        const char* szWhat;
        // A plain function pointer is enough because the lambdas capture nothing; they act on the
        // global current matrix.
        void (*pfnBuild)();
        Vec3 expected;  // where (1, 0, 0) goes
    };
    const Case cases[] = {
        {"translate then scale", [] { TranslateMatrix(1, 0, 0); ScaleMatrix(2, 2, 2); }, {3, 0, 0}},
        {"scale then translate", [] { ScaleMatrix(2, 2, 2); TranslateMatrix(1, 0, 0); }, {4, 0, 0}},
        {"translate then turn", [] { TranslateMatrix(1, 0, 0); RotateMatrix(kTrigHalfPi, 0, 0, 1); }, {1, 1, 0}},
        {"turn then translate", [] { RotateMatrix(kTrigHalfPi, 0, 0, 1); TranslateMatrix(1, 0, 0); }, {0, 2, 0}},
        {"multiply", [] { const Matrix4 t = Translation(0, 2, 0); ScaleMatrix(3, 1, 1); MultMatrix(&t); }, {3, 2, 0}},
        {"zero axis", [] { TranslateMatrix(1, 0, 0); RotateMatrix(1.0f, 0, 0, 1e-8f); }, {2, 0, 0}},
    };
    for (const Case& c : cases) {
        LoadIdentity();
        c.pfnBuild();
        Matrix4 out;
        GetMatrix(&out);
        const Vec3 v = Apply(out, 1.0f, 0.0f, 0.0f);
        // A tolerance is needed because the cosine of the float nearest to half pi is not exactly
        // 0.
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f) << c.szWhat;
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f) << c.szWhat;
        EXPECT_NEAR(v.z, c.expected.z, 1e-6f) << c.szWhat;
    }
}

TEST_F(MatrixStackTest, TheModelStackIsOneTrackedBlock)
{
    // The count is taken relative to this moment, since other tracked blocks may be alive. SetUp
    // has already allocated the model stack, so freeing it lowers the count by exactly one.
    const size_t before = Mem_GetLiveCount();
    FreeMatrixStack();
    EXPECT_EQ(Mem_GetLiveCount(), before - 1);
    FreeMatrixStack();  // again: nothing left to free
    EXPECT_EQ(Mem_GetLiveCount(), before - 1);
    // Without the allocated stack the model mode still works, with no push.
    TranslateMatrix(1.0f, 0.0f, 0.0f);
    // Both the push and the pop are refused here, so the two translations add up to 2. A push that
    // worked would make the pop return to 1.
    PushMatrix();
    TranslateMatrix(1.0f, 0.0f, 0.0f);
    PopMatrix();
    EXPECT_EQ(g_CurrentMatrix.m[3][0], 2.0f);
    // Allocating again also sets the current matrix back to identity, dropping the 2 built up
    // above, and leaves a block for TearDown to free.
    InitMatrixStack(64);
    EXPECT_EQ(Mem_GetLiveCount(), before);
    EXPECT_TRUE(IsIdentity(g_CurrentMatrix));
}

class CameraTest : public MatrixStackTest {
protected:
    // The world drawing's camera on an 800 x 600 back buffer.
    static void SetWorldCamera()
    {
        MatrixMode(kMatrixModeProjection);
        ResetMatrixStack();
        SetPerspective(0.9f, 600.0f / 800.0f, 2.0f, 50.0f);
        MatrixMode(kMatrixModeView);
        ResetMatrixStack();
        const Vec3 eye{0.0f, -8.52f, 8.52f};
        const Vec3 target{0.0f, -1.0f, 0.12f};
        const Vec3 up{0.0f, 0.0f, 1.0f};
        SetLookAt(&eye, &target, &up);
        MatrixMode(kMatrixModeModel);
    }
};

// The field of view of 0.9 is vertical, so the y scale is the cotangent of its half, about 2.070,
// and the x scale is 0.75 times that, about 1.553. Depth z becomes (z * 50/48 - 100/48) / z: 0 for
// z = 2, and (52.083 - 2.083) / 50 = 1 for z = 50.
TEST_F(CameraTest, PerspectiveIsTheLeftHandedProjectionWithHeightOverWidthAspect)
{
    DrawingDevice device(ED3DBackend::Recording, 800, 600);
    ASSERT_TRUE(device.Ok());
    MatrixMode(kMatrixModeProjection);
    SetPerspective(0.9f, 0.75f, 2.0f, 50.0f);
    const float cotangent = 1.0f / std::tan(0.45f);
    const float expected[4][4] = {
        {0.75f * cotangent, 0, 0, 0},
        {0, cotangent, 0, 0},
        {0, 0, 50.0f / 48.0f, 1},
        {0, 0, -100.0f / 48.0f, 0},
    };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(g_ProjMatrix.m[row][column], expected[row][column]) << row << "," << column;
    // In the projection mode the result must also become the current matrix; otherwise the next
    // mode switch would store an outdated one in the projection slot.
    EXPECT_TRUE(SameBits(g_CurrentMatrix, g_ProjMatrix));
    EXPECT_EQ(g_fNearPlane, 2.0f);
    EXPECT_EQ(g_fFarPlane, 50.0f);
    // The near plane maps to depth 0, the far plane to 1.
    Vec3 nearPoint{0, 0, 2.0f};
    Vec3 farPoint{0, 0, 50.0f};
    TransformPointProjected(&nearPoint, &g_ProjMatrix);
    TransformPointProjected(&farPoint, &g_ProjMatrix);
    EXPECT_NEAR(nearPoint.z, 0.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z, 1.0f, 1e-6f);

    D3DMATRIX onDevice;
    ASSERT_EQ(device.Device()->GetTransform(D3DTS_PROJECTION, &onDevice), D3D_OK);
    // Matrix4 and D3DMATRIX both hold sixteen floats in row order, so the bytes can be compared
    // directly, without transposing.
    EXPECT_EQ(std::memcmp(&onDevice, &g_ProjMatrix, sizeof onDevice), 0);
    MatrixMode(kMatrixModeModel);
}

TEST_F(CameraTest, TheMirroredLookAtShowsPositiveXOnTheRight)
{
    DrawingDevice device(ED3DBackend::Recording, 800, 600);
    ASSERT_TRUE(device.Ok());
    SetWorldCamera();

    // After projection x grows to the right and y upwards, with (0, 0) in the middle of the
    // screen, so the signs alone tell which half a point falls in.
    Vec3 right{1.0f, 0.0f, 0.0f};
    TransformPointProjected(&right, &g_ViewProjMatrix);
    EXPECT_GT(right.x, 0.0f) << "world +x lies in the right half of the screen";
    Vec3 far{0.0f, 3.0f, 0.0f};
    TransformPointProjected(&far, &g_ViewProjMatrix);
    EXPECT_GT(far.y, 0.0f) << "the far side of the table is higher on the screen";
    Vec3 centre{0.0f, -1.0f, 0.12f};
    TransformPointProjected(&centre, &g_ViewProjMatrix);
    EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f) << "the target is in the middle";

    // Without the mirror it would be the plain left-handed look-at, +x on the left.
    const Vec3 eye{0.0f, -8.52f, 8.52f};
    const Vec3 target{0.0f, -1.0f, 0.12f};
    const Vec3 up{0.0f, 0.0f, 1.0f};
    Matrix4 plain;
    // The view direction is (0, 7.52, -8.4) and up is +z. The left-handed right axis is up x
    // direction, which points along (-1, 0, 0), so world +x gets a negative view x until it is
    // mirrored.
    MatrixLookAtLH(&plain, &eye, &target, &up);
    Matrix4 mirror;
    MatrixIdentity(&mirror);
    mirror.m[0][0] = -1.0f;
    Matrix4 mirrored;
    // The second argument is applied after the third, so the mirror negates x in view space, which
    // is column 0 of the plain matrix. With the arguments swapped it would negate world x, before
    // the camera offset and turn.
    MatrixMultiply(&mirrored, &mirror, &plain);  // plain x mirror
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(g_ViewMatrix.m[row][column], mirrored.m[row][column], 1e-6f) << row << "," << column;

    // The device holds both transforms; the product is view x projection.
    D3DMATRIX view;
    D3DMATRIX projection;
    ASSERT_EQ(device.Device()->GetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(device.Device()->GetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    EXPECT_EQ(std::memcmp(&view, &g_ViewMatrix, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&projection, &g_ProjMatrix, sizeof projection), 0);
    // Going through the two matrices one after the other must agree with the combined one, which
    // fixes the order of the product: view first, then projection.
    Vec3 viaBoth{1.0f, 0.0f, 0.0f};
    TransformPoint(&viaBoth, &g_ViewMatrix);
    TransformPointProjected(&viaBoth, &g_ProjMatrix);
    EXPECT_NEAR(viaBoth.x, right.x, 1e-6f);
    EXPECT_NEAR(viaBoth.y, right.y, 1e-6f);

    // The usual sequence sets view and projection twice each, nothing else.
    const std::vector<std::string> log = LogFrom();
    // State 2 is D3DTS_VIEW and 3 is D3DTS_PROJECTION. SetPerspective and SetLookAt each send the
    // pair, while mode switches and stack resets send nothing.
    const std::vector<std::string> expected = {"SetTransform(2)", "SetTransform(3)", "SetTransform(2)",
                                               "SetTransform(3)"};
    EXPECT_EQ(log, expected);
}

TEST_F(CameraTest, MatricesOutliveTheDevice)
{
    // Without a device the camera is still computed (the next apply sets it).
    SetWorldCamera();
    const Matrix4 viewProj = g_ViewProjMatrix;
    DrawingDevice device(ED3DBackend::Recording, 800, 600);
    ASSERT_TRUE(device.Ok());
    // The new device has not yet received the camera. This call rebuilds the product from the
    // stored view and projection, so it must come out bit for bit the same, and sends both to the
    // device.
    ApplyViewProjection();
    EXPECT_TRUE(SameBits(g_ViewProjMatrix, viewProj));
    D3DMATRIX view;
    ASSERT_EQ(device.Device()->GetTransform(D3DTS_VIEW, &view), D3D_OK);
    EXPECT_EQ(std::memcmp(&view, &g_ViewMatrix, sizeof view), 0);
}

}  // namespace
