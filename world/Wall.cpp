// Closest points, handles, drag-creation and outlines of the five wall kinds.
// ClosestPoint runs in every physics tick for every ball against every wall, so
// it is float arithmetic in a fixed order on the deterministic Trig functions.
#include "world/Wall.h"

#include "world/WorldHooks.h"
#include "world/WorldMath.h"

#include <cmath>

namespace {

// Limits for the thick kinds: the full width stays within 0.05..3 after an edit, and the end
// points of a CWallLineEx stay within 10 units of the origin in x and y.
constexpr float kMinWidth = 0.05f;
constexpr float kMaxWidth = 3.0f;
constexpr float kCoordinateLimit = 10.0f;
// Provisional sweeps shown while the radius and start angle are being dragged; the next creation
// stage replaces them through SetArcEndFrom.
constexpr float kNewArcSweep = 1.0471976f;    // pi/3
constexpr float kNewArcExSweep = 0.1f;

// The point of the segment p1-p2 nearest to point (a zero-length segment gives p1).
Vec3 SegmentPoint(const Vec3* p1, const Vec3* p2, const Vec3* point)
{
    Vec3 direction;
    Vec3Sub(&direction, p2, p1);
    // A zero length has to leave here, since t divides by it. Otherwise t is the point's
    // projection as a fraction of the segment: for (0,0)-(4,0) and the point (1,2), t = 4 / 16 =
    // 0.25 and the result is (1,0). Values outside 0..1 lie past an end and take that end.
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
    // The move does not stop at the point. With the surface at 0, the point 0.2 away and a
    // distance of 0.5, the result lies at 0.5, beyond the point; so a centre inside a thick wall
    // still gets a point on the wall's edge, on its own side of the centre line.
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
    // Taking the point's height makes the returned distance purely horizontal, so walls act as if
    // they had no top or bottom. The distance carries no sign: a centre inside a thick wall gets a
    // positive value as well.
    closest.z = point->z;
    *pOut = closest;
    return Vec3Distance(point, &closest);
}

// The arc's angle clamp: a point beyond either end of the sweep takes that end.
float ClampToSweep(float angle, float startAngle, float sweep)
{
    // The nearer end decides which side is tested, which is what makes sweeps above pi work. With
    // start 0 and sweep 5, the angle 3.5 is -2.78 from the start after wrapping and would look as
    // if it lay before it; but the end is nearer at -1.5, and a negative value there means inside,
    // so the angle stays. On a tie the end is taken. With sweep 1, the angle 1.4 gives 1 and -0.2
    // gives 0.
    const float fromStart = WrapAngle(angle - startAngle);
    const float fromEnd = WrapAngle(angle - (startAngle + sweep));
    if (std::fabs(fromEnd) <= std::fabs(fromStart) && fromEnd > 0.0f)
        return startAngle + sweep;
    if (std::fabs(fromEnd) > std::fabs(fromStart) && fromStart < 0.0f)
        return startAngle;
    return angle;
}

// What the two arc kinds (CWallArc, CWallArcEx) share works on their common
// fields: vCenter, R, ang0, angEnd, dang, vMidDir and the handles hCenter,
// hRadius, hAng1, hAng2.

// The "center", "radius", "ang1" and "ang2" handles; sets vMidDir.
template <class Arc>
void PlaceArcHandles(Arc* arc)
{
    // The list is emptied here, so a kind with further handles has to add them after this call, as
    // CWallArcEx does with "width".
    arc->handles.Clear();
    const float middle = arc->ang0 + arc->dang * 0.5f;
    Vec3Set(&arc->vMidDir, Trig_Cos(middle), Trig_Sin(middle), 0.0f);
    const Vec3* centre = &arc->vCenter;
    Vec3 position;
    arc->PlaceHandle(&arc->hCenter, "center", centre, 0, 0.0f);
    Vec3AddScaled(&position, centre, &arc->vMidDir, arc->R);
    arc->PlaceHandleTowards(&arc->hRadius, "radius", &position, centre);
    World_PolarPoint(&position, centre, arc->R, arc->ang0);
    // The direction from the handle back to the centre plus a quarter turn lies along the arc's
    // tangent, the way this handle slides.
    arc->PlaceHandle(&arc->hAng1, "ang1", &position, 1, World_AngleBetween(&position, centre) + kTrigHalfPi);
    World_PolarPoint(&position, centre, arc->R, arc->ang0 + arc->dang);
    arc->PlaceHandle(&arc->hAng2, "ang2", &position, 1, World_AngleBetween(&position, centre) + kTrigHalfPi);
}

// The base drag and the drag of the four shared handles. Returns whether a
// handle is active; the caller applies its own handles and rebuilds.
template <class Arc>
bool MoveArcHandle(Arc* arc, float x, float y, float z)
{
    if (!arc->MoveRoundHandle(x, y, z, &arc->hCenter, &arc->hRadius, &arc->vCenter, &arc->R, kMinEditRadius,
                              kMaxEditRadius))
        return false;
    // The centre and radius drags have been applied to the fields by now, and "width" belongs to
    // the caller, so only the two angle handles go on from here.
    const EditHandle* active = arc->pActiveHandle;
    if (active != &arc->hAng1 && active != &arc->hAng2)
        return true;
    // The cursor's own snapping is switched off because the angle is snapped instead; snapping
    // both would pull the handle to grid points as well.
    World_Editor().SetCursorSnap(0);
    const Vec3 position = EditHandle_Position(active);
    if (position.x == arc->vCenter.x && position.y == arc->vCenter.y)
        return true;  // the direction is undefined on the centre
    const float angle = World_Editor().SnapAngle(World_AngleBetween(&arc->vCenter, &position));
    if (active == &arc->hAng1)
        arc->ang0 = angle;
    else
        arc->angEnd = angle;
    // Only the dragged end moves. The other keeps its angle and the sweep is derived again from
    // both, so dragging "ang1" changes the sweep rather than turning the whole arc.
    arc->dang = Wall_SweepFromEnds(arc->ang0, arc->angEnd);
    return true;
}

// The handles with lines from the centre to "ang1" and "ang2" under them.
template <class Arc>
void DrawArcHandles(Arc* arc)
{
    if (!arc->bShowHandles)
        return;
    // The handles are placed again first because the two lines below read their positions, which
    // have to match the current centre, radius and angles.
    arc->RebuildHandles();
    const Vec3 first = EditHandle_Position(&arc->hAng1);
    const Vec3 second = EditHandle_Position(&arc->hAng2);
    World_Draw().DrawLine3D(&arc->vCenter, &first, arc->dwOutlineColor);
    World_Draw().DrawLine3D(&arc->vCenter, &second, arc->dwOutlineColor);
    // The qualified call reaches the base version. A plain DrawHandles() on the arc would find the
    // arc's own method, which calls this function, and recurse without end.
    arc->CLevelObject::DrawHandles();
}

// Drag-creation stages 0 (the centre) and 1 (radius and start angle; the sweep
// starts at newSweep). Returns whether the frame was one of them; later stages
// run with the cursor's snapping off.
template <class Arc>
bool CreateArcStart(Arc* arc, float x, float y, float z, int bClick, float newSweep)
{
    IWorldEditor& editor = World_Editor();
    Vec3 point{x, y, z};
    if (arc->nCreateStage == 0) {
        editor.SnapVec3(&point);
        // The stage moves on with the click, yet the fields below still take this frame's point,
        // so the position clicked is the one kept. Until then each frame just overwrites the
        // centre.
        arc->nCreateStage += bClick;
        arc->vCenter = point;
        arc->R = 0.0f;
        arc->ang0 = 0.0f;
        arc->dang = 0.0f;
        return true;
    }
    editor.SetCursorSnap(0);
    if (arc->nCreateStage != 1)
        return false;
    arc->nCreateStage += bClick;
    // The same point gives both values: its distance from the centre becomes the radius, within
    // the edit limits, and its direction the start angle.
    arc->R = LevelObject_RadiusFrom(&point, &arc->vCenter, kMinEditRadius, kMaxEditRadius);
    arc->ang0 = editor.SnapAngle(World_AngleBetween(&arc->vCenter, &point));
    arc->dang = newSweep;
    arc->angEnd = arc->ang0 + newSweep;
    return true;
}

// A later creation frame's end angle: towards point, snapped, with the sweep rule.
template <class Arc>
void SetArcEndFrom(Arc* arc, float x, float y, float z)
{
    const Vec3 point{x, y, z};
    arc->angEnd = World_Editor().SnapAngle(World_AngleBetween(&arc->vCenter, &point));
    arc->dang = Wall_SweepFromEnds(arc->ang0, arc->angEnd);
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
    // Sweeps run counter-clockwise from start to end. Two full turns are added because fmod keeps
    // the sign of its first argument, and a negative difference would give a negative sweep. From
    // 3.0 to -3.0 the sum is -6 + 12.566 = 6.566, which leaves 0.283: the short way across pi.
    // Equal ends give 0, not a full circle.
    return std::fmod(endAngle - startAngle + 2.0f * kTrigTwoPi, kTrigTwoPi);
}

// ---- CWallLine

CWallLine::CWallLine(const Vec3* start, const Vec3* end) : p1(*start), p2(*end)
{
    EditHandle_ClearAll({&hPos1, &hPos2});
}

void CWallLine::RebuildHandles()
{
    handles.Clear();
    PlaceHandle(&hPos1, "pos1", &p1, 0, 0.0f);
    PlaceHandle(&hPos2, "pos2", &p2, 0, 0.0f);
}

void CWallLine::MoveHandle(float x, float y, float z)
{
    // The base call comes first; the active handle and its position are read only after it.
    CLevelObject::MoveHandle(x, y, z);
    if (!pActiveHandle)
        return;
    Vec3 position = EditHandle_Position(pActiveHandle);
    World_Editor().SnapVec3(&position);
    if (pActiveHandle == &hPos1)
        p1 = position;
    else if (pActiveHandle == &hPos2)
        p2 = position;
    // Placing the handles again puts the dragged one on the snapped end point instead of leaving
    // it under the cursor.
    RebuildHandles();
}

void CWallLine::Translate(float dx, float dy, float dz)
{
    TranslateFields({&p1, &p2}, dx, dy, dz);
}

void CWallLine::Scale(float cx, float cy, float cz, float factor)
{
    // The second list is empty because a thin line has no width or radius to scale; its length
    // follows from the two points.
    ScaleFields({&p1, &p2}, {}, cx, cy, cz, factor);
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
        // The first click fixes p1. Both ends follow the cursor until then, so the new wall has
        // zero length, which SegmentPoint answers with p1.
        nCreateStage = bClick;
        p1 = point;
        p2 = point;
        return 1;
    }
    p2 = point;
    return CreateStepResult(bClick);
}

float CWallLine::ClosestPoint(float x, float y, float z, float /*threshold*/, Vec3* pOut)
{
    // With no width, the nearest point of the segment is already the surface. The threshold goes
    // unused here, as there is no shortcut for distant points.
    const Vec3 point{x, y, z};
    return FinishClosest(&point, pOut, SegmentPoint(&p1, &p2, &point));
}

// The circle has to enclose whatever point ClosestPoint can return. For the ends (0,0) and (6,8)
// the centre is (3,4) and the radius 5, half the length.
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
    EditHandle_ClearAll({&hPos1, &hPos2, &hWidth});
}

void CWallLineEx::ApplyClamps()
{
    // Snapping goes before clamping, so a value that snaps past a limit is still brought back
    // inside it. A width of 0, as set when creation starts, comes out as at least 0.05.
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
    // Without this case a zero-length direction would be normalised. The unit normal also gives
    // the "width" handle a side to sit on when both ends coincide.
    if (Vec3Length(&direction) == 0.0f)
        Vec3Set(&vNormal, 0.0f, 1.0f, 0.0f);  // a point-like wall has no direction of its own
    else {
        vNormal = direction;
        Vec3Normalize(&vNormal);
    }
}

void CWallLineEx::RebuildHandles()
{
    // The order matters: the middle and normal are derived from the snapped and clamped ends, and
    // the "width" handle is then placed from them at half the width. This is also where a dragged
    // end gets snapped, as MoveHandle stores it raw.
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
        // Only the part of the drag across the wall counts; sliding along it changes nothing. A
        // handle 0.4 from the centre line gives a width of 0.8, and the absolute value makes both
        // sides equal.
        Vec3 offset;
        Vec3Sub(&offset, &position, &vMid);
        width = std::fabs(2.0f * Vec3Dot(&offset, &vNormal));
    }
    RebuildHandles();
}

void CWallLineEx::Translate(float dx, float dy, float dz)
{
    TranslateFields({&p1, &p2}, dx, dy, dz);
}

void CWallLineEx::Scale(float cx, float cy, float cz, float factor)
{
    ScaleFields({&p1, &p2}, {&width}, cx, cy, cz, factor);
}

void CWallLineEx::DrawOutline(uint32_t colour, float zOffset)
{
    StoreOutlineColor(colour);
    IWorldDraw& draw = World_Draw();
    const float half = width * 0.5f;
    const int segments = draw.GetArcSegments(half, kTrigPi);
    // The outline is two half circles. The one around p2 turns from the right side of the wall to
    // the left, the one around p1 from the left back to the right; the straight sides are the
    // joins between them, the last made by closing the polyline.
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
        // The clamp turns the zero width into the smallest allowed one, so the wall is visible
        // from the first frame.
        ApplyClamps();
        return 1;
    }
    if (nCreateStage == 1) {
        p2 = point;
        // Assigned rather than added: without a click the stage stays 1, and with one it becomes
        // 2, where the width is dragged.
        nCreateStage = bClick + 1;
        ApplyClamps();
        return 1;
    }
    // The earlier stages call ApplyClamps, which does not refresh vMid and vNormal, so they are
    // brought up to date with the final ends before the width is measured against them.
    UpdateFrame();
    Vec3 offset;
    Vec3Sub(&offset, &point, &vMid);
    width = std::fabs(2.0f * Vec3Dot(&offset, &vNormal));
    ApplyClamps();
    return CreateStepResult(bClick);
}

float CWallLineEx::ClosestPoint(float x, float y, float z, float /*threshold*/, Vec3* pOut)
{
    const Vec3 point{x, y, z};
    Vec3 closest = SegmentPoint(&p1, &p2, &point);
    // The heights have to match before the push below; a difference in z would take up part of the
    // half width and leave the surface too close to the centre line.
    closest.z = point.z;
    // A centre exactly on the centre line is pushed out along the wall's normal.
    Vec3 fallback;
    // The normal is worked out from the ends here instead of taken from vNormal, so the result
    // does not depend on UpdateFrame having run since the ends last changed.
    Vec3Sub(&fallback, &p2, &p1);
    fallback.z = 0.0f;
    Vec3TurnPlus90(&fallback);
    if (Vec3Length(&fallback) == 0.0f)
        Vec3Set(&fallback, 0.0f, 1.0f, 0.0f);
    else
        Vec3Normalize(&fallback);
    // The push towards the point gives straight sides and round ends in one step. For a wall
    // (0,0)-(4,0) of width 1 and the point (2,2), the centre line gives (2,0), the surface is
    // (2,0.5) and the distance 1.5.
    MoveTowards(&closest, &point, width * 0.5f, &fallback);
    return FinishClosest(&point, pOut, closest);
}

// The farthest surface points are the tips of the round ends, half the length plus half the width
// from the middle: ends 10 apart and a width of 1 give 5.5.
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
    EditHandle_ClearAll({&hCenter, &hRadius, &hAng1, &hAng2});
}

void CWallArc::RebuildHandles()
{
    PlaceArcHandles(this);
}

void CWallArc::DrawHandles()
{
    DrawArcHandles(this);
}

void CWallArc::MoveHandle(float x, float y, float z)
{
    if (MoveArcHandle(this, x, y, z))
        RebuildHandles();
}

void CWallArc::Translate(float dx, float dy, float dz)
{
    TranslateFields({&vCenter}, dx, dy, dz);
}

void CWallArc::Scale(float cx, float cy, float cz, float factor)
{
    // The angles are left out, since one factor for all directions keeps the shape and with it the
    // sweep.
    ScaleFields({&vCenter}, {&R}, cx, cy, cz, factor);
}

void CWallArc::DrawOutline(uint32_t colour, float zOffset)
{
    StoreOutlineColor(colour);
    IWorldDraw& draw = World_Draw();
    const int segments = draw.GetArcSegments(R, dang);
    draw.BeginPolyline();
    // The loop includes i == segments because the polyline stays open: 4 segments need 5 points,
    // the last at the end angle.
    for (int i = 0; i <= segments; ++i) {
        const float angle = ang0 + dang * static_cast<float>(i) / segments;
        draw.AddPolylinePoint(vCenter.x + R * Trig_Cos(angle), vCenter.y + R * Trig_Sin(angle), vCenter.z + zOffset,
                              colour);
    }
    draw.DrawPolyline(0);
}

int CWallArc::CreateStep(float x, float y, float z, int bClick)
{
    // Handles the centre and the radius with the start angle. The third stage, below, drags the
    // end angle, and its click completes the arc.
    if (CreateArcStart(this, x, y, z, bClick, kNewArcSweep))
        return 1;
    SetArcEndFrom(this, x, y, z);
    return CreateStepResult(bClick);
}

float CWallArc::ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut)
{
    const Vec3 point{x, y, z};
    float length = 0.0f;
    float angle = 0.0f;
    World_PointToPolar(&vCenter, &point, &length, &angle);
    // Points farther than threshold from the full circle keep their angle and get the circle's
    // nearest point, which may lie off the sweep. With R = 3, a threshold of 0.5 and a point 5
    // from the centre, the result is 2; the real arc cannot be nearer than that, so a test against
    // the threshold comes out the same.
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
    EditHandle_ClearAll({&hCenter, &hRadius, &hAng1, &hAng2, &hWidth});
}

void CWallArcEx::RebuildHandles()
{
    PlaceArcHandles(this);
    // "width" sits on the outer edge a quarter of the way along the sweep, since "radius" already
    // takes the middle.
    const float quarter = ang0 + dang * 0.25f;
    Vec3Set(&vQuarterDir, Trig_Cos(quarter), Trig_Sin(quarter), 0.0f);
    Vec3AddScaled(&vQuarterPoint, &vCenter, &vQuarterDir, R);
    Vec3 position;
    Vec3AddScaled(&position, &vCenter, &vQuarterDir, R + width * 0.5f);
    PlaceHandleTowards(&hWidth, "width", &position, &vCenter);
}

void CWallArcEx::DrawHandles()
{
    DrawArcHandles(this);
}

void CWallArcEx::MoveHandle(float x, float y, float z)
{
    if (!MoveArcHandle(this, x, y, z))
        return;
    if (pActiveHandle == &hWidth) {
        const Vec3 position = EditHandle_Position(pActiveHandle);
        // The width is twice the handle's radial distance from the centre line: with R = 3 and the
        // handle 3.4 from the centre, 0.8. Dragging inside the centre line works alike through the
        // absolute value, and the clamp comes last so that snapping cannot leave the range.
        width = ClampF(World_Editor().SnapScalar(std::fabs(2.0f * (Vec3Distance(&vCenter, &position) - R))),
                       kMinWidth, kMaxWidth);
    }
    RebuildHandles();
}

void CWallArcEx::Translate(float dx, float dy, float dz)
{
    TranslateFields({&vCenter}, dx, dy, dz);
}

void CWallArcEx::Scale(float cx, float cy, float cz, float factor)
{
    ScaleFields({&vCenter}, {&R, &width}, cx, cy, cz, factor);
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
    // One closed loop: the outer edge from start to end, the cap at the end, the inner edge back,
    // the cap at the start. Each part omits its last point because the next one begins there; the
    // outer edge stops before the end angle, where the cap's first point lies at R + half.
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
    // Runs backwards so that it continues from the end cap; walking it forwards would draw a line
    // across the wall.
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
    // The width stays 0 until the last stage, so the outline collapses onto the centre line while
    // the radius and angles are set.
    if (nCreateStage == 0)
        width = 0.0f;
    if (CreateArcStart(this, x, y, z, bClick, kNewArcExSweep))
        return 1;
    // Stage 2 sets the end angle and its click leads to stage 3, where the width follows the
    // cursor's distance from the centre line by the same rule as the "width" handle.
    if (nCreateStage == 2) {
        nCreateStage += bClick;
        SetArcEndFrom(this, x, y, z);
        return 1;
    }
    const Vec3 point{x, y, z};
    width = ClampF(World_Editor().SnapScalar(2.0f * std::fabs(Vec3Distance(&point, &vCenter) - R)), kMinWidth,
                   kMaxWidth);
    return CreateStepResult(bClick);
}

float CWallArcEx::ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut)
{
    const Vec3 point{x, y, z};
    const float half = width * 0.5f;
    float length = 0.0f;
    float angle = 0.0f;
    World_PointToPolar(&vCenter, &point, &length, &angle);
    Vec3 closest;
    // The thick form of CWallArc's shortcut, measured from the edges. With R = 3, width 1 and
    // threshold 0.5, a point 1.5 from the centre is 1.0 short of the inner edge at 2.5 and gets
    // that edge with no clamp to the sweep; a point 5 from the centre gets the outer edge at 3.5.
    if (R - half - length > threshold) {
        World_PolarPoint(&closest, &vCenter, R - half, angle);
        return FinishClosest(&point, pOut, closest);
    }
    if (length - (R + half) > threshold) {
        World_PolarPoint(&closest, &vCenter, R + half, angle);
        return FinishClosest(&point, pOut, closest);
    }
    angle = ClampToSweep(angle, ang0, dang);
    // Near the ring the clamped centre-line point is pushed out by half the width, which rounds
    // the ends as for the straight wall. At 3.9 from the centre and within the sweep, the surface
    // is at 3.5 and the distance 0.4.
    World_PolarPoint(&closest, &vCenter, R, angle);
    closest.z = point.z;
    // A centre exactly on the centre line is pushed out radially.
    const Vec3 fallback{Trig_Cos(angle), Trig_Sin(angle), 0.0f};
    MoveTowards(&closest, &point, half, &fallback);
    return FinishClosest(&point, pOut, closest);
}

// The whole ring out to its outer edge, not just the sweep, because the unclamped answers of
// ClosestPoint can lie anywhere around it.
void CWallArcEx::GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const
{
    *pCenterX = vCenter.x;
    *pCenterY = vCenter.y;
    *pRadius = std::fabs(R) + std::fabs(width) * 0.5f;
}

// ---- CWallCircle

CWallCircle::CWallCircle(const Vec3* centre, float radius) : vCenter(*centre), R(radius)
{
    EditHandle_ClearAll({&hCenter, &hRadius});
}

void CWallCircle::RebuildHandles()
{
    // Raised before the handles are placed, so that the "radius" handle does not fall onto
    // "center" and R is never left at the 0 that creation starts with.
    if (R < 0.05f)
        R = 0.05f;
    PlaceRoundHandles(&hCenter, &hRadius, &vCenter, R);
}

void CWallCircle::MoveHandle(float x, float y, float z)
{
    if (MoveRoundHandle(x, y, z, &hCenter, &hRadius, &vCenter, &R, kMinEditRadius, kMaxEditRadius))
        RebuildHandles();
}

void CWallCircle::Translate(float dx, float dy, float dz)
{
    TranslateFields({&vCenter}, dx, dy, dz);
}

void CWallCircle::Scale(float cx, float cy, float cz, float factor)
{
    ScaleFields({&vCenter}, {&R}, cx, cy, cz, factor);
}

void CWallCircle::DrawOutline(uint32_t colour, float zOffset)
{
    StoreOutlineColor(colour);
    IWorldDraw& draw = World_Draw();
    const int segments = draw.GetArcSegments(R, kTrigTwoPi);
    draw.BeginPolyline();
    // Stops one short of the full turn: the point at i == segments would repeat the first, and the
    // closed polyline draws that last side.
    for (int i = 0; i < segments; ++i) {
        const float angle = kTrigTwoPi * static_cast<float>(i) / segments;
        draw.AddPolylinePoint(vCenter.x + R * Trig_Cos(angle), vCenter.y + R * Trig_Sin(angle), vCenter.z + zOffset,
                              colour);
    }
    draw.DrawPolyline(1);
}

int CWallCircle::CreateStep(float x, float y, float z, int bClick)
{
    Vec3 point{x, y, z};
    if (nCreateStage == 0) {
        World_Editor().SnapVec3(&point);
        nCreateStage += bClick;
        vCenter = point;
        R = 0.0f;
        return 1;
    }
    R = LevelObject_RadiusFrom(&point, &vCenter, kMinEditRadius, kMaxEditRadius);
    // The handles are placed during the drag already, so they follow the radius in each frame of
    // this stage.
    RebuildHandles();
    return CreateStepResult(bClick);
}

float CWallCircle::ClosestPoint(float x, float y, float z, float /*threshold*/, Vec3* pOut)
{
    const Vec3 point{x, y, z};
    float length = 0.0f;
    float angle = 0.0f;
    // The nearest rim point lies on the ray from the centre through the point, inside and outside
    // alike: with R = 2, a point 0.5 from the centre is 1.5 from the wall. With no ends there is
    // nothing to clamp, so the threshold is not needed.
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
