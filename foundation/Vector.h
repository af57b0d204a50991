// Vec3, the three-float vector of the level objects, the physics, the meshes and
// the editor, and the free functions on it. The world is z-up with the table in
// the x-y plane. Every function works on caller-owned storage and allocates
// nothing; an output may alias an input only where it says "in place".
// All arithmetic is single precision, so the physics that calls these gives the
// same bits in every build (see Trig.h for the transcendental functions).
#pragma once

struct Vec3 {
    float x;
    float y;
    float z;
};

// v = (x, y, z); returns v.
Vec3* Vec3Set(Vec3* v, float x, float y, float z);
// a += b, in place.
void Vec3AddTo(Vec3* a, const Vec3* b);
// v *= s, in place.
void Vec3ScaleBy(Vec3* v, float s);
// a += b * s, in place.
void Vec3AddScaledTo(Vec3* a, const Vec3* b, float s);
// out = a + b; returns out (out may be a or b).
Vec3* Vec3Add(Vec3* out, const Vec3* a, const Vec3* b);
// out = a - b; returns out (out may be a or b: each component is read before it is written).
Vec3* Vec3Sub(Vec3* out, const Vec3* a, const Vec3* b);
// out = v * s; returns out.
Vec3* Vec3Scale(Vec3* out, const Vec3* v, float s);
// out = a + b * s; returns out.
Vec3* Vec3AddScaled(Vec3* out, const Vec3* a, const Vec3* b, float s);
// out = a x b (right-handed); out may alias a or b.
Vec3* Vec3Cross(Vec3* out, const Vec3* a, const Vec3* b);
// The same cross product with the output last.
void CrossProduct(const Vec3* a, const Vec3* b, Vec3* out);
// a . b
float Vec3Dot(const Vec3* a, const Vec3* b);
// |v|
float Vec3Length(const Vec3* v);
// |b - a|
float Vec3Distance(const Vec3* a, const Vec3* b);
// v *= 1 / |v|, in place. A zero vector gives non-finite components: callers
// test the length first where a vector can be zero.
void Vec3Normalize(Vec3* v);
// (x, y, z) becomes (-y, x, z), in place: a quarter turn counter-clockwise about z.
void Vec3TurnPlus90(Vec3* v);
// (x, y, z) becomes (y, -x, z), in place: a quarter turn clockwise about z.
void Vec3TurnMinus90(Vec3* v);
// out = (v.y, -v.x, v.z); returns out.
Vec3* Vec3TurnedMinus90(Vec3* out, const Vec3* v);
