// Small float helpers of the playfield and its physics, all single precision and
// on the deterministic Trig functions, so that everything a tick calls gives the
// same bits in every build. Sign, ClampF and WrapAngle come from MathHelpers.h.
#pragma once

#include "foundation/MathHelpers.h"
#include "graphics/Trig.h"
#include "graphics/Vector.h"

// Any finite angle into [-pi, pi]; angles already there are returned unchanged.
float World_WrapAngleFull(float angle);

// centre + (r cos a, r sin a, 0).
inline Vec3* World_PolarPoint(Vec3* out, const Vec3* centre, float radius, float angle)
{
    return Vec3Set(out, centre->x + radius * Trig_Cos(angle), centre->y + radius * Trig_Sin(angle), centre->z);
}

// The length of point - centre and its angle atan2(dy, dx).
inline void World_PointToPolar(const Vec3* centre, const Vec3* point, float* pLength, float* pAngle)
{
    *pLength = Vec3Distance(centre, point);
    *pAngle = Trig_Atan2(point->y - centre->y, point->x - centre->x);
}

// atan2(b.y - a.y, b.x - a.x).
inline float World_AngleBetween(const Vec3* a, const Vec3* b)
{
    return Trig_Atan2(b->y - a->y, b->x - a->x);
}
