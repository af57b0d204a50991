// Closest points, handles, drag-creation and outlines of the five wall kinds.
// ClosestPoint runs in every physics tick for every ball against every wall, so
// it is float arithmetic in a fixed order on the deterministic Trig functions.
#include "world/Wall.h"

#include "world/WorldHooks.h"
#include "world/WorldMath.h"

#include <cmath>

namespace {

constexpr float kMinRadius = 0.1f;
constexpr float kMaxRadius = 10.0f;
constexpr float kMinWidth = 0.05f;
constexpr float kMaxWidth = 3.0f;
constexpr float kCoordinateLimit = 10.0f;
constexpr float kNewArcSweep = 1.0471976f;    // pi/3
constexpr float kNewArcExSweep = 0.1f;

void ClearHandles(std::initializer_list<EditHandle*> list)
{
    for (EditHandle* handle : list)
        EditHandle_Clear(handle);
}

// The point of the segment p1-p2 nearest to point (a zero-length segment gives p1).
Vec3 SegmentPoint(const Vec3* p1, const Vec3* p2, const Vec3* point)
{
    Vec3 direction;
    Vec3Sub(&direction, p2, p1);
    const float lengthSquared = Vec3Dot(&direction, &direction);
    if (lengthSquared == 0.0f)
        return *p1;
    Vec3 offset;
    Vec3Sub(&offset, point, p1);
    const float t = Vec3Dot(&offset, &direction) / lengthSquared;
    if (t <= 0.0f)
        return *p1;
    if (t >= 1.0f)
        return *p2;
    Vec3 result;
    Vec3AddScaled(&result, p1, &direction, t);
    return result;
}

// Moves surface (at P's height) towards point by distance; when the two
// coincide, along fallback (a unit vector) instead.
void MoveTowards(Vec3* surface, const Vec3* point, float distance, const Vec3* fallback)
{
    Vec3 offset;
    Vec3Sub(&offset, point, surface);
    const float length = Vec3Length(&offset);
    if (length == 0.0f) {
        Vec3AddScaledTo(surface, fallback, distance);
        return;
    }
    Vec3AddScaledTo(surface, &offset, distance / length);
}

float FinishClosest(const Vec3* point, Vec3* pOut, Vec3 closest)
{
    closest.z = point->z;
    *pOut = closest;
    return Vec3Distance(point, &closest);
}

// The arc's angle clamp: a point beyond either end of the sweep takes that end.
float ClampToSweep(float angle, float startAngle, float sweep)
{
    const float fromStart = WrapAngle(angle - startAngle);
    const float fromEnd = WrapAngle(angle - (startAngle + sweep));
    if (std::fabs(fromEnd) <= std::fabs(fromStart) && fromEnd > 0.0f)
        return startAngle + sweep;
    if (std::fabs(fromEnd) > std::fabs(fromStart) && fromStart < 0.0f)
        return startAngle;
    return angle;
}

void TranslatePoint(Vec3* point, float dx, float dy, float dz)
{
    point->x += dx;
    point->y += dy;
    point->z += dz;
}

void ScalePoint(Vec3* point, float cx, float cy, float cz, float factor)
{
    point->x = cx + (point->x - cx) * factor;
    point->y = cy + (point->y - cy) * factor;
    point->z = cz + (point->z - cz) * factor;
}

float RadiusFromHandle(const EditHandle* handle, const Vec3* centre)
{
    const Vec3 position = EditHandle_Position(handle);
    return ClampF(World_Editor().SnapScalar(Vec3Distance(&position, centre)), kMinRadius, kMaxRadius);
}

// Handles shared by both arc kinds; out gets vMidDir.
void PlaceArcHandles(CLevelObject* object, EditHandle* hCenter, EditHandle* hRadius, EditHandle* hAng1,
                     EditHandle* hAng2, const Vec3* centre, float radius, float startAngle, float sweep,
                     Vec3* pMidDir)
{
    object->handles.Clear();
    const float middle = startAngle + sweep * 0.5f;
    Vec3Set(pMidDir, Trig_Cos(middle), Trig_Sin(middle), 0.0f);
    Vec3 position;
    object->PlaceHandle(hCenter, "center", centre, 0, 0.0f);
    Vec3AddScaled(&position, centre, pMidDir, radius);
    object->PlaceHandleTowards(hRadius, "radius", &position, centre);
    World_PolarPoint(&position, centre, radius, startAngle);
    object->PlaceHandle(hAng1, "ang1", &position, 1, World_AngleBetween(&position, centre) + kTrigHalfPi);
    World_PolarPoint(&position, centre, radius, startAngle + sweep);
    object->PlaceHandle(hAng2, "ang2", &position, 1, World_AngleBetween(&position, centre) + kTrigHalfPi);
}

// The "ang1" / "ang2" drag of both arc kinds. Returns true when it was one of them.
bool MoveArcAngleHandle(EditHandle* active, EditHandle* hAng1, EditHandle* hAng2, const Vec3* centre,
                        float* pStart, float* pEnd, float* pSweep)
{
    if (active != hAng1 && active != hAng2)
        return false;
    World_Editor().SetCursorSnap(0);
    const Vec3 position = EditHandle_Position(active);
    if (position.x == centre->x && position.y == centre->y)
        return true;  // the direction is undefined on the centre
    const float angle = World_Editor().SnapAngle(World_AngleBetween(centre, &position));
    if (active == hAng1)
        *pStart = angle;
    else
        *pEnd = angle;
    *pSweep = Wall_SweepFromEnds(*pStart, *pEnd);
    return true;
}

void DrawArcSpokes(const CLevelObject* object, const Vec3* centre, const EditHandle* hAng1,
                   const EditHandle* hAng2)
{
    if (!object->bShowHandles)
        return;
    const Vec3 first = EditHandle_Position(hAng1);
    const Vec3 second = EditHandle_Position(hAng2);
    World_Draw().DrawLine3D(centre, &first, object->dwOutlineColor);
    World_Draw().DrawLine3D(centre, &second, object->dwOutlineColor);
}

// An arc's angle fields on construction: the start angle is brought into
// [-pi, pi] so that the closest-point clamp, which wraps its differences by a
// single 2 pi step, sees the sweep where it is.
void InitArcAngles(float startAngle, float sweep, float* pStart, float* pEnd, float* pSweep)
{
    *pStart = World_WrapAngleFull(startAngle);
    *pSweep = sweep;
    *pEnd = *pStart + sweep;
}

}  // namespace

float Wall_SweepFromEnds(float startAngle, float endAngle)
{
    return std::fmod(endAngle - startAngle + 2.0f * kTrigTwoPi, kTrigTwoPi);
}

// ---- CWallLine

CWallLine::CWallLine(const Vec3* start, const Vec3* end) : p1(*start), p2(*end)
{
    ClearHandles({&hPos1, &hPos2});
}

void CWallLine::RebuildHandles()
{
    handles.Clear();
    PlaceHandle(&hPos1, "pos1", &p1, 0, 0.0f);
    PlaceHandle(&hPos2, "pos2", &p2, 0, 0.0f);
}

void CWallLine::MoveHandle(float x, float y, float z)
{
    CLevelObject::MoveHandle(x, y, z);
    if (!pActiveHandle)
        return;
    Vec3 position = EditHandle_Position(pActiveHandle);
    World_Editor().SnapVec3(&position);
    if (pActiveHandle == &hPos1)
        p1 = position;
    else if (pActiveHandle == &hPos2)
        p2 = position;
    RebuildHandles();
}

void CWallLine::Translate(float dx, float dy, float dz)
{
    if (!bSelected)
        return;
    TranslatePoint(&p1, dx, dy, dz);
    TranslatePoint(&p2, dx, dy, dz);
    RebuildHandles();
}

void CWallLine::Scale(float cx, float cy, float cz, float factor)
{
    if (!bSelected)
        return;
    if (factor != 1.0f) {
        ScalePoint(&p1, cx, cy, cz, factor);
        ScalePoint(&p2, cx, cy, cz, factor);
    }
    RebuildHandles();
}

void CWallLine::DrawOutline(uint32_t colour, float zOffset)
{
    StoreOutlineColor(colour);
    IWorldDraw& draw = World_Draw();
    draw.BeginPolyline();
    draw.AddPolylinePoint(p1.x, p1.y, p1.z + zOffset, colour);
    draw.AddPolylinePoint(p2.x, p2.y, p2.z + zOffset, colour);
    draw.DrawPolyline(0);
}

int CWallLine::CreateStep(float x, float y, float z, int bClick)
{
    Vec3 point{x, y, z};
    World_Editor().SnapVec3(&point);
    if (nCreateStage == 0) {
        nCreateStage = bClick;
        p1 = point;
        p2 = point;
        return 1;
    }
    p2 = point;
    if (bClick) {
        nCreateStage = 0;
        return 0;
    }
    return 1;
}

float CWallLine::ClosestPoint(float x, float y, float z, float /*threshold*/, Vec3* pOut)
{
    const Vec3 point{x, y, z};
    return FinishClosest(&point, pOut, SegmentPoint(&p1, &p2, &point));
}

void CWallLine::GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const
{
    *pCenterX = (p1.x + p2.x) * 0.5f;
    *pCenterY = (p1.y + p2.y) * 0.5f;
    *pRadius = std::sqrt((p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y)) * 0.5f;
}

// ---- CWallLineEx

CWallLineEx::CWallLineEx(const Vec3* start, const Vec3* end, float fullWidth)
    : p1(*start), p2(*end), width(fullWidth), vMid{0.0f, 0.0f, 0.0f}, vNormal{0.0f, 1.0f, 0.0f}
{
    ClearHandles({&hPos1, &hPos2, &hWidth});
}

void CWallLineEx::ApplyClamps()
{
    IWorldEditor& editor = World_Editor();
    editor.SnapVec3(&p1);
    editor.SnapVec3(&p2);
    width = ClampF(editor.SnapScalar(width), kMinWidth, kMaxWidth);
    p1.x = ClampF(p1.x, -kCoordinateLimit, kCoordinateLimit);
    p1.y = ClampF(p1.y, -kCoordinateLimit, kCoordinateLimit);
    p2.x = ClampF(p2.x, -kCoordinateLimit, kCoordinateLimit);
    p2.y = ClampF(p2.y, -kCoordinateLimit, kCoordinateLimit);
}

void CWallLineEx::UpdateFrame()
{
    Vec3Add(&vMid, &p1, &p2);
    Vec3ScaleBy(&vMid, 0.5f);
    Vec3 direction;
    Vec3Sub(&direction, &p2, &p1);
    Vec3TurnPlus90(&direction);
    if (Vec3Length(&direction) == 0.0f)
        Vec3Set(&vNormal, 0.0f, 1.0f, 0.0f);  // a point-like wall has no direction of its own
    else {
        vNormal = direction;
        Vec3Normalize(&vNormal);
    }
}

void CWallLineEx::RebuildHandles()
{
    ApplyClamps();
    UpdateFrame();
    handles.Clear();
    PlaceHandle(&hPos1, "pos1", &p1, 0, 0.0f);
    PlaceHandle(&hPos2, "pos2", &p2, 0, 0.0f);
    Vec3 position;
    Vec3AddScaled(&position, &vMid, &vNormal, width * 0.5f);
    PlaceHandleTowards(&hWidth, "width", &position, &vMid);
}

void CWallLineEx::MoveHandle(float x, float y, float z)
{
    CLevelObject::MoveHandle(x, y, z);
    if (!pActiveHandle)
        return;
    Vec3 position = EditHandle_Position(pActiveHandle);
    if (pActiveHandle == &hPos1)
        p1 = position;
    else if (pActiveHandle == &hPos2)
        p2 = position;
    else if (pActiveHandle == &hWidth) {
        Vec3 offset;
        Vec3Sub(&offset, &position, &vMid);
        width = std::fabs(2.0f * Vec3Dot(&offset, &vNormal));
    }
    RebuildHandles();
}

void CWallLineEx::Translate(float dx, float dy, float dz)
{
    if (!bSelected)
        return;
    TranslatePoint(&p1, dx, dy, dz);
    TranslatePoint(&p2, dx, dy, dz);
    RebuildHandles();
}

void CWallLineEx::Scale(float cx, float cy, float cz, float factor)
{
    if (!bSelected)
        return;
    if (factor != 1.0f) {
        ScalePoint(&p1, cx, cy, cz, factor);
        ScalePoint(&p2, cx, cy, cz, factor);
        width *= factor;
    }
    RebuildHandles();
}

void CWallLineEx::DrawOutline(uint32_t colour, float zOffset)
{
    StoreOutlineColor(colour);
    IWorldDraw& draw = World_Draw();
    const float half = width * 0.5f;
    const int segments = draw.GetArcSegments(half, kTrigPi);
    const float direction = World_AngleBetween(&p1, &p2);
    draw.BeginPolyline();
    for (int i = 0; i <= segments; ++i) {
        const float angle = direction + 3.0f * kTrigHalfPi + kTrigPi * static_cast<float>(i) / segments;
        draw.AddPolylinePoint(p2.x + half * Trig_Cos(angle), p2.y + half * Trig_Sin(angle), p2.z + zOffset, colour);
    }
    for (int i = 0; i <= segments; ++i) {
        const float angle = direction + kTrigHalfPi + kTrigPi * static_cast<float>(i) / segments;
        draw.AddPolylinePoint(p1.x + half * Trig_Cos(angle), p1.y + half * Trig_Sin(angle), p1.z + zOffset, colour);
    }
    draw.DrawPolyline(1);
}

int CWallLineEx::CreateStep(float x, float y, float z, int bClick)
{
    const Vec3 point{x, y, z};
    if (nCreateStage == 0) {
        nCreateStage = bClick;
        p1 = point;
        p2 = point;
        width = 0.0f;
        ApplyClamps();
        return 1;
    }
    if (nCreateStage == 1) {
        p2 = point;
        nCreateStage = bClick + 1;
        ApplyClamps();
        return 1;
    }
    UpdateFrame();
    Vec3 offset;
    Vec3Sub(&offset, &point, &vMid);
    width = std::fabs(2.0f * Vec3Dot(&offset, &vNormal));
    ApplyClamps();
    if (bClick) {
        nCreateStage = 0;
        return 0;
    }
    return 1;
}

float CWallLineEx::ClosestPoint(float x, float y, float z, float /*threshold*/, Vec3* pOut)
{
    const Vec3 point{x, y, z};
    Vec3 closest = SegmentPoint(&p1, &p2, &point);
    closest.z = point.z;
    // A centre exactly on the centre line is pushed out along the wall's normal.
    Vec3 fallback;
    Vec3Sub(&fallback, &p2, &p1);
    fallback.z = 0.0f;
    Vec3TurnPlus90(&fallback);
    if (Vec3Length(&fallback) == 0.0f)
        Vec3Set(&fallback, 0.0f, 1.0f, 0.0f);
    else
        Vec3Normalize(&fallback);
    MoveTowards(&closest, &point, width * 0.5f, &fallback);
    return FinishClosest(&point, pOut, closest);
}

void CWallLineEx::GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const
{
    *pCenterX = (p1.x + p2.x) * 0.5f;
    *pCenterY = (p1.y + p2.y) * 0.5f;
    *pRadius = std::sqrt((p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y)) * 0.5f
        + std::fabs(width) * 0.5f;
}

// ---- CWallArc

CWallArc::CWallArc(const Vec3* centre, float radius, float startAngle, float sweep)
    : vCenter(*centre), R(radius), vMidDir{1.0f, 0.0f, 0.0f}
{
    InitArcAngles(startAngle, sweep, &ang0, &angEnd, &dang);
    ClearHandles({&hCenter, &hRadius, &hAng1, &hAng2});
}

void CWallArc::RebuildHandles()
{
    PlaceArcHandles(this, &hCenter, &hRadius, &hAng1, &hAng2, &vCenter, R, ang0, dang, &vMidDir);
}

void CWallArc::DrawHandles()
{
    if (!bShowHandles)
        return;
    RebuildHandles();
    DrawArcSpokes(this, &vCenter, &hAng1, &hAng2);
    CLevelObject::DrawHandles();
}

void CWallArc::MoveHandle(float x, float y, float z)
{
    CLevelObject::MoveHandle(x, y, z);
    if (!pActiveHandle)
        return;
    if (pActiveHandle == &hCenter) {
        Vec3 position = EditHandle_Position(pActiveHandle);
        World_Editor().SnapVec3(&position);
        vCenter = position;
    } else if (pActiveHandle == &hRadius) {
        R = RadiusFromHandle(pActiveHandle, &vCenter);
    } else {
        MoveArcAngleHandle(pActiveHandle, &hAng1, &hAng2, &vCenter, &ang0, &angEnd, &dang);
    }
    RebuildHandles();
}

void CWallArc::Translate(float dx, float dy, float dz)
{
    if (!bSelected)
        return;
    TranslatePoint(&vCenter, dx, dy, dz);
    RebuildHandles();
}

void CWallArc::Scale(float cx, float cy, float cz, float factor)
{
    if (!bSelected)
        return;
    if (factor != 1.0f) {
        ScalePoint(&vCenter, cx, cy, cz, factor);
        R *= factor;
    }
    RebuildHandles();
}

void CWallArc::DrawOutline(uint32_t colour, float zOffset)
{
    StoreOutlineColor(colour);
    IWorldDraw& draw = World_Draw();
    const int segments = draw.GetArcSegments(R, dang);
    draw.BeginPolyline();
    for (int i = 0; i <= segments; ++i) {
        const float angle = ang0 + dang * static_cast<float>(i) / segments;
        draw.AddPolylinePoint(vCenter.x + R * Trig_Cos(angle), vCenter.y + R * Trig_Sin(angle), vCenter.z + zOffset,
                              colour);
    }
    draw.DrawPolyline(0);
}

int CWallArc::CreateStep(float x, float y, float z, int bClick)
{
    IWorldEditor& editor = World_Editor();
    Vec3 point{x, y, z};
    if (nCreateStage == 0) {
        editor.SnapVec3(&point);
        nCreateStage += bClick;
        vCenter = point;
        R = 0.0f;
        ang0 = 0.0f;
        dang = 0.0f;
        return 1;
    }
    editor.SetCursorSnap(0);
    if (nCreateStage == 1) {
        nCreateStage += bClick;
        R = ClampF(editor.SnapScalar(Vec3Distance(&point, &vCenter)), kMinRadius, kMaxRadius);
        ang0 = editor.SnapAngle(World_AngleBetween(&vCenter, &point));
        dang = kNewArcSweep;
        angEnd = ang0 + kNewArcSweep;
        return 1;
    }
    angEnd = editor.SnapAngle(World_AngleBetween(&vCenter, &point));
    dang = Wall_SweepFromEnds(ang0, angEnd);
    if (bClick) {
        nCreateStage = 0;
        return 0;
    }
    return 1;
}

float CWallArc::ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut)
{
    const Vec3 point{x, y, z};
    float length = 0.0f;
    float angle = 0.0f;
    World_PointToPolar(&vCenter, &point, &length, &angle);
    if (!(std::fabs(length - R) > threshold))
        angle = ClampToSweep(angle, ang0, dang);
    Vec3 closest;
    World_PolarPoint(&closest, &vCenter, R, angle);
    return FinishClosest(&point, pOut, closest);
}

void CWallArc::GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const
{
    // The whole circle: a point far off the arc's circle is answered unclamped.
    *pCenterX = vCenter.x;
    *pCenterY = vCenter.y;
    *pRadius = std::fabs(R);
}

// ---- CWallArcEx

CWallArcEx::CWallArcEx(const Vec3* centre, float radius, float startAngle, float sweep, float fullWidth)
    : vCenter(*centre), R(radius), width(fullWidth), vMidDir{1.0f, 0.0f, 0.0f}, vQuarterPoint(*centre),
      vQuarterDir{1.0f, 0.0f, 0.0f}
{
    InitArcAngles(startAngle, sweep, &ang0, &angEnd, &dang);
    ClearHandles({&hCenter, &hRadius, &hAng1, &hAng2, &hWidth});
}

void CWallArcEx::RebuildHandles()
{
    PlaceArcHandles(this, &hCenter, &hRadius, &hAng1, &hAng2, &vCenter, R, ang0, dang, &vMidDir);
    const float quarter = ang0 + dang * 0.25f;
    Vec3Set(&vQuarterDir, Trig_Cos(quarter), Trig_Sin(quarter), 0.0f);
    Vec3AddScaled(&vQuarterPoint, &vCenter, &vQuarterDir, R);
    Vec3 position;
    Vec3AddScaled(&position, &vCenter, &vQuarterDir, R + width * 0.5f);
    PlaceHandleTowards(&hWidth, "width", &position, &vCenter);
}

void CWallArcEx::DrawHandles()
{
    if (!bShowHandles)
        return;
    RebuildHandles();
    DrawArcSpokes(this, &vCenter, &hAng1, &hAng2);
    CLevelObject::DrawHandles();
}

void CWallArcEx::MoveHandle(float x, float y, float z)
{
    CLevelObject::MoveHandle(x, y, z);
    if (!pActiveHandle)
        return;
    IWorldEditor& editor = World_Editor();
    if (pActiveHandle == &hCenter) {
        Vec3 position = EditHandle_Position(pActiveHandle);
        editor.SnapVec3(&position);
        vCenter = position;
    } else if (pActiveHandle == &hRadius) {
        R = RadiusFromHandle(pActiveHandle, &vCenter);
    } else if (pActiveHandle == &hWidth) {
        const Vec3 position = EditHandle_Position(pActiveHandle);
        width = ClampF(editor.SnapScalar(std::fabs(2.0f * (Vec3Distance(&vCenter, &position) - R))), kMinWidth,
                            kMaxWidth);
    } else {
        MoveArcAngleHandle(pActiveHandle, &hAng1, &hAng2, &vCenter, &ang0, &angEnd, &dang);
    }
    RebuildHandles();
}

void CWallArcEx::Translate(float dx, float dy, float dz)
{
    if (!bSelected)
        return;
    TranslatePoint(&vCenter, dx, dy, dz);
    RebuildHandles();
}

void CWallArcEx::Scale(float cx, float cy, float cz, float factor)
{
    if (!bSelected)
        return;
    if (factor != 1.0f) {
        ScalePoint(&vCenter, cx, cy, cz, factor);
        R *= factor;
        width *= factor;
    }
    RebuildHandles();
}

void CWallArcEx::DrawOutline(uint32_t colour, float zOffset)
{
    StoreOutlineColor(colour);
    IWorldDraw& draw = World_Draw();
    const float half = width * 0.5f;
    const float height = vCenter.z + zOffset;
    const int arcSegments = draw.GetArcSegments(R, dang);
    const int capSegments = draw.GetArcSegments(half, kTrigPi);
    const float endAngle = ang0 + dang;
    Vec3 endPoint;
    Vec3 startPoint;
    World_PolarPoint(&endPoint, &vCenter, R, endAngle);
    World_PolarPoint(&startPoint, &vCenter, R, ang0);
    draw.BeginPolyline();
    for (int i = 0; i < arcSegments; ++i) {
        const float angle = ang0 + dang * static_cast<float>(i) / arcSegments;
        draw.AddPolylinePoint(vCenter.x + (R + half) * Trig_Cos(angle), vCenter.y + (R + half) * Trig_Sin(angle),
                              height, colour);
    }
    for (int i = 0; i < capSegments; ++i) {
        const float angle = endAngle + kTrigPi * static_cast<float>(i) / capSegments;
        draw.AddPolylinePoint(endPoint.x + half * Trig_Cos(angle), endPoint.y + half * Trig_Sin(angle), height,
                              colour);
    }
    for (int i = arcSegments; i >= 1; --i) {
        const float angle = ang0 + dang * static_cast<float>(i) / arcSegments;
        draw.AddPolylinePoint(vCenter.x + (R - half) * Trig_Cos(angle), vCenter.y + (R - half) * Trig_Sin(angle),
                              height, colour);
    }
    for (int i = 0; i < capSegments; ++i) {
        const float angle = ang0 + kTrigPi + kTrigPi * static_cast<float>(i) / capSegments;
        draw.AddPolylinePoint(startPoint.x + half * Trig_Cos(angle), startPoint.y + half * Trig_Sin(angle), height,
                              colour);
    }
    draw.DrawPolyline(1);
}

int CWallArcEx::CreateStep(float x, float y, float z, int bClick)
{
    IWorldEditor& editor = World_Editor();
    Vec3 point{x, y, z};
    if (nCreateStage == 0) {
        editor.SnapVec3(&point);
        nCreateStage += bClick;
        vCenter = point;
        R = 0.0f;
        ang0 = 0.0f;
        dang = 0.0f;
        width = 0.0f;
        return 1;
    }
    editor.SetCursorSnap(0);
    if (nCreateStage == 1) {
        nCreateStage += bClick;
        R = ClampF(editor.SnapScalar(Vec3Distance(&point, &vCenter)), kMinRadius, kMaxRadius);
        ang0 = editor.SnapAngle(World_AngleBetween(&vCenter, &point));
        dang = kNewArcExSweep;
        angEnd = ang0 + kNewArcExSweep;
        return 1;
    }
    if (nCreateStage == 2) {
        nCreateStage += bClick;
        angEnd = editor.SnapAngle(World_AngleBetween(&vCenter, &point));
        dang = Wall_SweepFromEnds(ang0, angEnd);
        return 1;
    }
    width = ClampF(editor.SnapScalar(2.0f * std::fabs(Vec3Distance(&point, &vCenter) - R)), kMinWidth,
                        kMaxWidth);
    if (bClick) {
        nCreateStage = 0;
        return 0;
    }
    return 1;
}

float CWallArcEx::ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut)
{
    const Vec3 point{x, y, z};
    const float half = width * 0.5f;
    float length = 0.0f;
    float angle = 0.0f;
    World_PointToPolar(&vCenter, &point, &length, &angle);
    Vec3 closest;
    if (R - half - length > threshold) {
        World_PolarPoint(&closest, &vCenter, R - half, angle);
        return FinishClosest(&point, pOut, closest);
    }
    if (length - (R + half) > threshold) {
        World_PolarPoint(&closest, &vCenter, R + half, angle);
        return FinishClosest(&point, pOut, closest);
    }
    angle = ClampToSweep(angle, ang0, dang);
    World_PolarPoint(&closest, &vCenter, R, angle);
    closest.z = point.z;
    // A centre exactly on the centre line is pushed out radially.
    const Vec3 fallback{Trig_Cos(angle), Trig_Sin(angle), 0.0f};
    MoveTowards(&closest, &point, half, &fallback);
    return FinishClosest(&point, pOut, closest);
}

void CWallArcEx::GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const
{
    *pCenterX = vCenter.x;
    *pCenterY = vCenter.y;
    *pRadius = std::fabs(R) + std::fabs(width) * 0.5f;
}

// ---- CWallCircle

CWallCircle::CWallCircle(const Vec3* centre, float radius) : vCenter(*centre), R(radius)
{
    ClearHandles({&hCenter, &hRadius});
}

void CWallCircle::RebuildHandles()
{
    if (R < 0.05f)
        R = 0.05f;
    handles.Clear();
    PlaceHandle(&hCenter, "center", &vCenter, 0, 0.0f);
    const Vec3 position{vCenter.x + R, vCenter.y, 0.0f};
    PlaceHandleTowards(&hRadius, "radius", &position, &vCenter);
}

void CWallCircle::MoveHandle(float x, float y, float z)
{
    CLevelObject::MoveHandle(x, y, z);
    if (!pActiveHandle)
        return;
    if (pActiveHandle == &hCenter) {
        Vec3 position = EditHandle_Position(pActiveHandle);
        World_Editor().SnapVec3(&position);
        vCenter = position;
    } else if (pActiveHandle == &hRadius) {
        R = RadiusFromHandle(pActiveHandle, &vCenter);
    }
    RebuildHandles();
}

void CWallCircle::Translate(float dx, float dy, float dz)
{
    if (!bSelected)
        return;
    TranslatePoint(&vCenter, dx, dy, dz);
    RebuildHandles();
}

void CWallCircle::Scale(float cx, float cy, float cz, float factor)
{
    if (!bSelected)
        return;
    if (factor != 1.0f) {
        ScalePoint(&vCenter, cx, cy, cz, factor);
        R *= factor;
    }
    RebuildHandles();
}

void CWallCircle::DrawOutline(uint32_t colour, float zOffset)
{
    StoreOutlineColor(colour);
    IWorldDraw& draw = World_Draw();
    const int segments = draw.GetArcSegments(R, kTrigTwoPi);
    draw.BeginPolyline();
    for (int i = 0; i < segments; ++i) {
        const float angle = kTrigTwoPi * static_cast<float>(i) / segments;
        draw.AddPolylinePoint(vCenter.x + R * Trig_Cos(angle), vCenter.y + R * Trig_Sin(angle), vCenter.z + zOffset,
                              colour);
    }
    draw.DrawPolyline(1);
}

int CWallCircle::CreateStep(float x, float y, float z, int bClick)
{
    IWorldEditor& editor = World_Editor();
    Vec3 point{x, y, z};
    if (nCreateStage == 0) {
        editor.SnapVec3(&point);
        nCreateStage += bClick;
        vCenter = point;
        R = 0.0f;
        return 1;
    }
    R = ClampF(editor.SnapScalar(Vec3Distance(&point, &vCenter)), kMinRadius, kMaxRadius);
    RebuildHandles();
    if (bClick) {
        nCreateStage = 0;
        return 0;
    }
    return 1;
}

float CWallCircle::ClosestPoint(float x, float y, float z, float /*threshold*/, Vec3* pOut)
{
    const Vec3 point{x, y, z};
    float length = 0.0f;
    float angle = 0.0f;
    World_PointToPolar(&vCenter, &point, &length, &angle);
    Vec3 closest;
    World_PolarPoint(&closest, &vCenter, R, angle);
    return FinishClosest(&point, pOut, closest);
}

void CWallCircle::GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const
{
    *pCenterX = vCenter.x;
    *pCenterY = vCenter.y;
    *pRadius = std::fabs(R);
}
