// 4x4 float matrices in the device's layout (row-major, for row vectors: a point
// p becomes p x M and the fourth row holds the translation) and the helpers that
// build, multiply, invert and apply them. The physics uses the look-at and the
// inverse rotation every tick, so these are single precision in a fixed order
// and use the deterministic Trig functions.
#pragma once

#include "foundation/Vector.h"

struct Matrix4 {
    float m[4][4];
};

void MatrixIdentity(Matrix4* out);
// out := b x a (b acts first on a point); computed in a temporary, so out may be a or b.
void MatrixMultiply(Matrix4* out, const Matrix4* a, const Matrix4* b);
// A rotation by angle (radians) about the axis (x, y, z). Returns 0 and leaves
// out unchanged when the axis is shorter than 1e-7, else 1.
[[nodiscard]] int MatrixRotationAxis(Matrix4* out, float angle, float x, float y, float z);
// The inverse of an affine matrix (upper 3x3 by cofactors over the determinant,
// translation from the same cofactors, last column (0, 0, 0, 1)). A singular
// matrix gives non-finite entries; nothing tests for it.
void MatrixInverse(const Matrix4* m, Matrix4* out);
// v := (v, 1) x m, the fourth column ignored; in place.
void TransformPoint(Vec3* v, const Matrix4* m);
// (x, y, z, w) := (v, 1) x m; v := (x / w, y / w, z / w); returns w.
float TransformPointProjected(Vec3* v, const Matrix4* m);
// out_i = m[i][0] v.x + m[i][1] v.y + m[i][2] v.z: the vector through the
// transposed upper 3x3 block, which undoes a pure rotation; out may be v.
void InverseRotateVector(const Matrix4* m, const Vec3* v, Vec3* out);
// The left-handed look-at matrix from eye towards at with the given up vector:
// z = normalise(at - eye), x = normalise(up x z), y = z x x; the rows hold the
// axes as columns and the last row (-x.eye, -y.eye, -z.eye, 1).
void MatrixLookAtLH(Matrix4* out, const Vec3* eye, const Vec3* at, const Vec3* up);
