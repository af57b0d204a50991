// Small float helpers of the playfield and its physics, all single precision and
// on the deterministic Trig functions, so that everything a tick calls gives the
// same bits in every build. Sign, ClampF and WrapAngle come from MathHelpers.h.
#pragma once

#include "foundation/MathHelpers.h"
#include "foundation/Trig.h"
#include "foundation/Vector.h"

#include <cmath>

// Any finite angle into [-pi, pi]; angles already there are returned unchanged.
float World_WrapAngleFull(float angle);

// centre + (r cos a, r sin a, 0).
inline Vec3* World_PolarPoint(Vec3* out, const Vec3* centre, float radius, float angle)
{
    return Vec3Set(out, centre->x + radius * Trig_Cos(angle), centre->y + radius * Trig_Sin(angle), centre->z);
}

// Polar coordinates of point about centre in the table plane: the length of
// (dx, dy) and the angle atan2(dy, dx). The heights are left out: a ball's
// centre lies a radius above the table, and counting that height made the
// arcs' reach test misjudge a resting ball just outside an arc's circle as far
// off it, so that the whole circle, not the arc, pushed the ball back.
inline void World_PointToPolar(const Vec3* centre, const Vec3* point, float* pLength, float* pAngle)
{
    const float dx = point->x - centre->x;
    const float dy = point->y - centre->y;
    *pLength = std::sqrt(dx * dx + dy * dy);
    *pAngle = Trig_Atan2(dy, dx);
}

// atan2(b.y - a.y, b.x - a.x).
inline float World_AngleBetween(const Vec3* a, const Vec3* b)
{
    return Trig_Atan2(b->y - a->y, b->x - a->x);
}
