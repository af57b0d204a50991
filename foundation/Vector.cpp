// Vec3 operations. Single precision throughout, in a fixed operation order:
// the physics replays bit for bit only if these give the same bits everywhere.
#include "foundation/Vector.h"

#include <cmath>

// Component-wise arithmetic, products, lengths and quarter turns on three-float vectors; the
// functions that return a pointer hand back the output they were given, so calls can be nested.
Vec3* Vec3Set(Vec3* v, float x, float y, float z)
{
    v->x = x;
    v->y = y;
    v->z = z;
    return v;
}

void Vec3AddTo(Vec3* a, const Vec3* b)
{
    a->x += b->x;
    a->y += b->y;
    a->z += b->z;
}

void Vec3ScaleBy(Vec3* v, float s)
{
    v->x *= s;
    v->y *= s;
    v->z *= s;
}

void Vec3AddScaledTo(Vec3* a, const Vec3* b, float s)
{
    a->x += b->x * s;
    a->y += b->y * s;
    a->z += b->z * s;
}

Vec3* Vec3Add(Vec3* out, const Vec3* a, const Vec3* b)
{
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
    return out;
}

Vec3* Vec3Sub(Vec3* out, const Vec3* a, const Vec3* b)
{
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
    return out;
}

Vec3* Vec3Scale(Vec3* out, const Vec3* v, float s)
{
    out->x = v->x * s;
    out->y = v->y * s;
    out->z = v->z * s;
    return out;
}

Vec3* Vec3AddScaled(Vec3* out, const Vec3* a, const Vec3* b, float s)
{
    out->x = a->x + b->x * s;
    out->y = a->y + b->y * s;
    out->z = a->z + b->z * s;
    return out;
}

Vec3* Vec3Cross(Vec3* out, const Vec3* a, const Vec3* b)
{
    // The results wait in locals until a and b have been read in full. Writing out->x at once
    // would spoil a->x or b->x for y and z when out is one of the inputs.
    const float x = a->y * b->z - a->z * b->y;
    const float y = a->z * b->x - a->x * b->z;
    const float z = a->x * b->y - a->y * b->x;
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

void CrossProduct(const Vec3* a, const Vec3* b, Vec3* out)
{
    Vec3Cross(out, a, b);
}

float Vec3Dot(const Vec3* a, const Vec3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

float Vec3Length(const Vec3* v)
{
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}

float Vec3Distance(const Vec3* a, const Vec3* b)
{
    Vec3 d;
    // The order b - a does not matter to the result, since the length squares each component.
    Vec3Sub(&d, b, a);
    return Vec3Length(&d);
}

void Vec3Normalize(Vec3* v)
{
    // One division and three multiplications: dividing each component by the length instead could
    // round differently in the last bit.
    const float inverse = 1.0f / Vec3Length(v);
    v->x *= inverse;
    v->y *= inverse;
    v->z *= inverse;
}

void Vec3TurnPlus90(Vec3* v)
{
    // x is saved because the next line overwrites it: (3, 4, 5) becomes (-4, 3, 5).
    const float x = v->x;
    v->x = -v->y;
    v->y = x;
}

void Vec3TurnMinus90(Vec3* v)
{
    const float x = v->x;
    v->x = v->y;
    v->y = -x;
}

Vec3* Vec3TurnedMinus90(Vec3* out, const Vec3* v)
{
    // With x saved first, (3, 4, 5) gives (4, -3, 5) even when out is v.
    const float x = v->x;
    out->x = v->y;
    out->y = -x;
    out->z = v->z;
    return out;
}
