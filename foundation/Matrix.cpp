// Matrix helpers on Matrix4 (row vectors, translation in the fourth row).
#include "foundation/Matrix.h"

#include "foundation/Trig.h"

#include <cmath>

// Builds, combines, inverts and applies 4x4 matrices for row vectors, so a point is multiplied
// from the left and the fourth row moves it. The functions share no state. Those whose result
// could overwrite an input still being read work out the full result in locals first and store it
// last, and that order has to stay.
void MatrixIdentity(Matrix4* out)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out->m[row][column] = row == column ? 1.0f : 0.0f;
}

void MatrixMultiply(Matrix4* out, const Matrix4* a, const Matrix4* b)
{
    // Every product element reads a whole column of a, so writing straight into out would spoil
    // the later elements whenever out is a or b.
    Matrix4 product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product.m[row][column] = b->m[row][0] * a->m[0][column] + b->m[row][1] * a->m[1][column]
                + b->m[row][2] * a->m[2][column] + b->m[row][3] * a->m[3][column];
    *out = product;
}

int MatrixRotationAxis(Matrix4* out, float angle, float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    // The test comes before any write and before the division, so a refused axis leaves out as it
    // was and the inverse length stays finite.
    if (length < 1e-7f)
        return 0;
    const float inverse = 1.0f / length;
    x *= inverse;
    y *= inverse;
    z *= inverse;
    // The rows below are c * I + t * (axis times its transpose) plus the s terms, whose signs
    // follow the row-vector convention. For the axis (0, 0, 1) and a quarter turn, c = 0 and s =
    // 1, so row 0 is (0, 1, 0) and +x turns into +y.
    const float c = Trig_Cos(angle);
    const float s = Trig_Sin(angle);
    const float t = 1.0f - c;
    Matrix4& r = *out;
    r.m[0][0] = t * x * x + c;
    r.m[0][1] = t * x * y + s * z;
    r.m[0][2] = t * x * z - s * y;
    r.m[0][3] = 0.0f;
    r.m[1][0] = t * x * y - s * z;
    r.m[1][1] = t * y * y + c;
    r.m[1][2] = t * y * z + s * x;
    r.m[1][3] = 0.0f;
    r.m[2][0] = t * x * z + s * y;
    r.m[2][1] = t * y * z - s * x;
    r.m[2][2] = t * z * z + c;
    r.m[2][3] = 0.0f;
    r.m[3][0] = 0.0f;
    r.m[3][1] = 0.0f;
    r.m[3][2] = 0.0f;
    r.m[3][3] = 1.0f;
    return 1;
}

void MatrixInverse(const Matrix4* m, Matrix4* out)
{
    const auto& a = m->m;
    // Cofactors of the upper 3x3 block, laid out as the adjugate.
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    const float c02 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    const float c10 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c11 = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    const float c12 = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    const float c20 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float c21 = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    const float c22 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // Expansion along the first row, reusing the cofactors that also form the first column of the
    // inverse.
    const float determinant = a[0][0] * c00 + a[0][1] * c10 + a[0][2] * c20;
    const float inverse = 1.0f / determinant;
    Matrix4 r;
    r.m[0][0] = c00 * inverse;
    r.m[0][1] = c01 * inverse;
    r.m[0][2] = c02 * inverse;
    r.m[1][0] = c10 * inverse;
    r.m[1][1] = c11 * inverse;
    r.m[1][2] = c12 * inverse;
    r.m[2][0] = c20 * inverse;
    r.m[2][1] = c21 * inverse;
    r.m[2][2] = c22 * inverse;
    // The new translation is the old one, negated and sent through the inverted 3x3 block, so r's
    // upper rows must be complete first. With no rotation, a scale of 2 and a translation of 6 in
    // x, it becomes -(6 * 0.5) = -3.
    for (int column = 0; column < 3; ++column)
        r.m[3][column] = -(a[3][0] * r.m[0][column] + a[3][1] * r.m[1][column] + a[3][2] * r.m[2][column]);
    r.m[0][3] = 0.0f;
    r.m[1][3] = 0.0f;
    r.m[2][3] = 0.0f;
    r.m[3][3] = 1.0f;
    *out = r;
}

void TransformPoint(Vec3* v, const Matrix4* m)
{
    const auto& a = m->m;
    const float x = v->x * a[0][0] + v->y * a[1][0] + v->z * a[2][0] + a[3][0];
    const float y = v->x * a[0][1] + v->y * a[1][1] + v->z * a[2][1] + a[3][1];
    const float z = v->x * a[0][2] + v->y * a[1][2] + v->z * a[2][2] + a[3][2];
    // Stored only now because all three sums read the original v.
    Vec3Set(v, x, y, z);
}

float TransformPointProjected(Vec3* v, const Matrix4* m)
{
    const auto& a = m->m;
    const float x = v->x * a[0][0] + v->y * a[1][0] + v->z * a[2][0] + a[3][0];
    const float y = v->x * a[0][1] + v->y * a[1][1] + v->z * a[2][1] + a[3][1];
    const float z = v->x * a[0][2] + v->y * a[1][2] + v->z * a[2][2] + a[3][2];
    const float w = v->x * a[0][3] + v->y * a[1][3] + v->z * a[2][3] + a[3][3];
    // There is no test for w = 0, which gives non-finite coordinates; a negative w flips the signs
    // of all three. The returned w lets the caller tell these cases apart.
    Vec3Set(v, x / w, y / w, z / w);
    return w;
}

void InverseRotateVector(const Matrix4* m, const Vec3* v, Vec3* out)
{
    // Each component is the dot product of v with one row. Scale is not undone but applied again:
    // a vector that went through a uniform scale of 2 comes back 4 times as long.
    const auto& a = m->m;
    const float x = a[0][0] * v->x + a[0][1] * v->y + a[0][2] * v->z;
    const float y = a[1][0] * v->x + a[1][1] * v->y + a[1][2] * v->z;
    const float z = a[2][0] * v->x + a[2][1] * v->y + a[2][2] * v->z;
    Vec3Set(out, x, y, z);
}

void MatrixLookAtLH(Matrix4* out, const Vec3* eye, const Vec3* at, const Vec3* up)
{
    Vec3 zAxis;
    Vec3Sub(&zAxis, at, eye);
    Vec3Normalize(&zAxis);
    Vec3 xAxis;
    // An up vector parallel to the view direction makes this cross product zero, leaving x without
    // a direction, so callers must keep the two apart.
    Vec3Cross(&xAxis, up, &zAxis);
    Vec3Normalize(&xAxis);
    Vec3 yAxis;
    // Needs no normalising, since z and x are already perpendicular unit vectors.
    Vec3Cross(&yAxis, &zAxis, &xAxis);
    Matrix4& r = *out;
    r.m[0][0] = xAxis.x;
    r.m[0][1] = yAxis.x;
    r.m[0][2] = zAxis.x;
    r.m[0][3] = 0.0f;
    r.m[1][0] = xAxis.y;
    r.m[1][1] = yAxis.y;
    r.m[1][2] = zAxis.y;
    r.m[1][3] = 0.0f;
    r.m[2][0] = xAxis.z;
    r.m[2][1] = yAxis.z;
    r.m[2][2] = zAxis.z;
    r.m[2][3] = 0.0f;
    // These dot products move the eye to the origin. With the eye at (0, 0, -5) looking at the
    // origin and up (0, 1, 0), z is (0, 0, 1) and the last entry is 5, so the origin lands 5 units
    // ahead.
    r.m[3][0] = -Vec3Dot(&xAxis, eye);
    r.m[3][1] = -Vec3Dot(&yAxis, eye);
    r.m[3][2] = -Vec3Dot(&zAxis, eye);
    r.m[3][3] = 1.0f;
}
