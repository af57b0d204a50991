// Vectors, our own trigonometry and the matrix helpers.
#include "foundation/Matrix.h"
#include "foundation/Trig.h"
#include "foundation/Vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each component is compared on its own with an absolute tolerance, and EXPECT rather than ASSERT
// lets one run show all wrong components. The default of 1e-6 suits values near 1; callers that
// chain several matrix steps pass a wider one.
void ExpectVec(const Vec3& v, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(Vector, TurnsCrossesAndSubtractsInPlace)
{
    Vec3 v{1.0f, 0.0f, 0.0f};
    Vec3TurnPlus90(&v);
    ExpectVec(v, 0.0f, 1.0f, 0.0f);
    Vec3Set(&v, 1.0f, 0.0f, 0.0f);
    Vec3TurnMinus90(&v);
    ExpectVec(v, 0.0f, -1.0f, 0.0f);
    Vec3 turned;
    // Vec3Set hands back the vector it filled, so it can be nested as the source. The turn maps
    // (x, y, z) to (y, -x, z): (2, 3, 4) becomes (3, -2, 4), with z untouched.
    Vec3TurnedMinus90(&turned, Vec3Set(&v, 2.0f, 3.0f, 4.0f));
    ExpectVec(turned, 3.0f, -2.0f, 4.0f);

    const Vec3 x{1.0f, 0.0f, 0.0f};
    const Vec3 y{0.0f, 1.0f, 0.0f};
    Vec3 z;
    Vec3Cross(&z, &x, &y);
    ExpectVec(z, 0.0f, 0.0f, 1.0f);
    Vec3 a{1.0f, 2.0f, 3.0f};
    // Here (1, 2, 3) x (0, 1, 0) = (2*0 - 3*1, 3*0 - 1*0, 1*1 - 2*0) = (-3, 0, 1). If x were
    // stored before z is worked out, z would come out as -3*1 = -3 instead of 1.
    Vec3Cross(&a, &a, &y);  // aliasing the output with an input
    ExpectVec(a, -3.0f, 0.0f, 1.0f);

    Vec3 s{5.0f, 7.0f, 9.0f};
    const Vec3 b{1.0f, 2.0f, 3.0f};
    Vec3Sub(&s, &s, &b);
    ExpectVec(s, 4.0f, 5.0f, 6.0f);
    EXPECT_FLOAT_EQ(Vec3Length(&s), std::sqrt(77.0f));
    EXPECT_FLOAT_EQ(Vec3Distance(&b, &b), 0.0f);
    Vec3Normalize(&s);
    EXPECT_NEAR(Vec3Length(&s), 1.0f, 1e-6f);
}

TEST(Trig, MatchesTheLibraryClosely)
{
    float worstSin = 0.0f;
    float worstCos = 0.0f;
    // Counting in integers gives each angle a single rounding; adding 0.0001f 400000 times would
    // let the error pile up.
    for (int i = -200000; i <= 200000; ++i) {
        const float angle = static_cast<float>(i) * 0.0001f;  // -20 .. 20 rad
        // The reference is computed in double and rounded to float once, so the difference is
        // almost wholly the error of Trig_Sin.
        worstSin = std::fmax(worstSin, std::fabs(Trig_Sin(angle) - static_cast<float>(std::sin(double(angle)))));
        worstCos = std::fmax(worstCos, std::fabs(Trig_Cos(angle) - static_cast<float>(std::cos(double(angle)))));
    }
    EXPECT_LT(worstSin, 3e-7f);
    EXPECT_LT(worstCos, 3e-7f);
    // Huge angles (never met in play) are brought back by an exact fmod first
    // and stay on the unit circle.
    const float s = Trig_Sin(1.0e7f);
    const float c = Trig_Cos(1.0e7f);
    // At this size only sin² + cos² = 1 is asked for, not agreement with the library.
    EXPECT_NEAR(s * s + c * c, 1.0f, 1e-6f);
    EXPECT_TRUE(std::isnan(Trig_Cos(INFINITY)));

    float worstAtan = 0.0f;
    // The grid covers the four quadrants, both axes and the origin. The unequal steps 0.37 and
    // 0.41 give many different ratios, up to 22.2 for y and 24.6 for x.
    for (int i = -60; i <= 60; ++i)
        for (int j = -60; j <= 60; ++j) {
            const float y = static_cast<float>(i) * 0.37f;
            const float x = static_cast<float>(j) * 0.41f;
            worstAtan = std::fmax(worstAtan, std::fabs(Trig_Atan2(y, x) - static_cast<float>(std::atan2(double(y), double(x)))));
        }
    EXPECT_LT(worstAtan, 5e-7f);
    EXPECT_EQ(Trig_Atan2(0.0f, 0.0f), 0.0f);
    // The negative x axis is where the angle jumps between +pi and -pi; y = +0 must give the
    // positive side.
    EXPECT_FLOAT_EQ(Trig_Atan2(0.0f, -1.0f), kTrigPi);
    EXPECT_FLOAT_EQ(Trig_Atan2(-1.0f, 0.0f), -kTrigHalfPi);
    // The quotient y/x would be 1e60, beyond the range of a float, yet the result must still be a
    // plain quarter turn.
    EXPECT_FLOAT_EQ(Trig_Atan2(1e30f, 1e-30f), kTrigHalfPi);
}

TEST(Matrix, MultiplyPutsTheSecondFactorFirst)
{
    Matrix4 translate;
    MatrixIdentity(&translate);
    // Translation lives in row 3, so points are row vectors multiplied from the left.
    translate.m[3][0] = 5.0f;
    Matrix4 rotate;
    ASSERT_EQ(MatrixRotationAxis(&rotate, kTrigHalfPi, 0.0f, 0.0f, 1.0f), 1);
    // out := rotate x translate with out aliasing the first argument: the point
    // is rotated first, then moved.
    Matrix4 out = translate;
    MatrixMultiply(&out, &out, &rotate);
    Vec3 p{1.0f, 0.0f, 0.0f};
    TransformPoint(&p, &out);
    // (1, 0, 0) turns to (0, 1, 0) and then moves to (5, 1, 0). The opposite order would move to
    // (6, 0, 0) first and end at (0, 6, 0).
    ExpectVec(p, 5.0f, 1.0f, 0.0f);
}

TEST(Matrix, RotationInverseAndLookAt)
{
    Matrix4 unchanged;
    MatrixIdentity(&unchanged);
    // A marker the identity doesn't have: it shows that a refused axis, here only 1e-8 long,
    // leaves the output matrix as it was.
    unchanged.m[0][1] = 7.0f;
    EXPECT_EQ(MatrixRotationAxis(&unchanged, 1.0f, 0.0f, 0.0f, 1e-8f), 0);
    EXPECT_EQ(unchanged.m[0][1], 7.0f);

    Matrix4 m;
    ASSERT_EQ(MatrixRotationAxis(&m, 0.7f, 1.0f, 2.0f, 3.0f), 1);
    m.m[3][0] = 1.0f;
    m.m[3][1] = -2.0f;
    m.m[3][2] = 0.5f;
    Matrix4 inverse;
    // The source comes first and the output second here, the reverse of MatrixMultiply and
    // Vec3Cross.
    MatrixInverse(&m, &inverse);
    Vec3 p{0.3f, -1.2f, 2.0f};
    TransformPoint(&p, &m);
    TransformPoint(&p, &inverse);
    ExpectVec(p, 0.3f, -1.2f, 2.0f, 1e-5f);

    const Vec3 v{0.2f, 0.5f, -0.1f};
    Vec3 rotated = v;
    // With the translation cleared, TransformPoint applies the rotation alone, which is the part
    // InverseRotateVector has to undo. The call below also works in place.
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    TransformPoint(&rotated, &m);
    InverseRotateVector(&m, &rotated, &rotated);
    ExpectVec(rotated, v.x, v.y, v.z, 1e-6f);

    // The table at rest: a look-at from the origin up the z axis is the identity.
    const Vec3 eye{0.0f, 0.0f, 0.0f};
    const Vec3 at{0.0f, 0.0f, 1.0f};
    const Vec3 up{0.0f, 1.0f, 0.0f};
    Matrix4 look;
    MatrixLookAtLH(&look, &eye, &at, &up);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(look.m[r][c], r == c ? 1.0f : 0.0f) << r << c;

    // A camera behind and above the table sees its target straight ahead (+z).
    const Vec3 camera{0.0f, -8.0f, 8.0f};
    const Vec3 target{0.0f, 0.0f, 0.0f};
    const Vec3 zUp{0.0f, 0.0f, 1.0f};
    // The up vector isn't perpendicular to the view direction (0, 8, -8), so the look-at has to
    // straighten it. The target lies sqrt(64 + 64) = sqrt(128) away and must land on the z axis at
    // that depth.
    MatrixLookAtLH(&look, &camera, &target, &zUp);
    Vec3 seen = target;
    TransformPoint(&seen, &look);
    ExpectVec(seen, 0.0f, 0.0f, std::sqrt(128.0f), 1e-5f);
    Vec3 projected{1.0f, 2.0f, 3.0f};
    Matrix4 identity;
    MatrixIdentity(&identity);
    identity.m[2][3] = 1.0f;  // w = z
    identity.m[3][3] = 0.0f;
    // Column 3 now yields w = z = 3, which is returned and also divides the point: (1, 2, 3) / 3.
    EXPECT_FLOAT_EQ(TransformPointProjected(&projected, &identity), 3.0f);
    ExpectVec(projected, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f);
}

}  // namespace
