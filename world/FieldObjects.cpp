// Fields, handles, drag-creation and outlines of finish circles, balls, springs,
// magnets, holes and wind.
#include "world/FieldObjects.h"

#include "world/WorldHooks.h"
#include "world/WorldMath.h"

#include <cmath>

namespace {

// Gives the round objects and the wind their behaviour in the editor, and the wind its force test.
// The fields are the truth and the handles are derived from them: a drag first writes position,
// radius or strength, then RebuildHandles places the handles again at the values that were
// accepted. All but the wind define CreateStep here, which sets the centre while nCreateStage is 0
// and the radius or strength once a click has raised it. Springs and holes also own a mesh, which
// is built and released through the mesh hook.
constexpr float kMinBallRadius = 0.15f;
constexpr float kMaxBallRadius = 1.0f;
constexpr float kMaxMagnetStrength = 3.0f;
constexpr int kCircleOutlineSegments = 16;

// Measures to the rim, not to the disc: with radius 2 the centre itself is 2 away and a point on
// the rim is 0 away. The distance is taken in 3D, so a difference in z counts too.
float DistanceToCircle(const Vec3* centre, float radius, float x, float y, float z)
{
    const Vec3 point{x, y, z};
    return std::fabs(Vec3Distance(centre, &point) - radius);
}

// The editor's magnet strength: snapped, magnitudes below 1 become -1 or +1 by
// their sign (0 becomes +1), then [-3, 3].
float MagnetStrengthFrom(float raw)
{
    float value = World_Editor().SnapScalar(raw);
    if (std::fabs(value) < 1.0f)
        value = Sign(value);
    return ClampF(value, -kMaxMagnetStrength, kMaxMagnetStrength);
}

// The first frame of a drag-creation: the snapped point becomes the centre.
void StartCreation(CLevelObject* object, Vec3* pCentre, float x, float y, float z, int bClick)
{
    Vec3 point{x, y, z};
    World_Editor().SnapVec3(&point);
    *pCentre = point;
    // Without a click the stage stays 0, so the next call comes back here and the centre keeps
    // following the point. The click fixes the centre and moves creation on to the radius or
    // strength.
    object->nCreateStage += bClick;
}

// The ring lies flat at the given height; centre->z is not used. Each chord ends at the angle
// where the next one starts and the last ends at a full turn, so the ring closes: 16 segments give
// steps of 22.5 degrees.
void DrawCircleLines(const Vec3* centre, float radius, float height, int segments, uint32_t colour)
{
    IWorldDraw& draw = World_Draw();
    for (int i = 0; i < segments; ++i) {
        const float a0 = kTrigTwoPi * static_cast<float>(i) / segments;
        const float a1 = kTrigTwoPi * static_cast<float>(i + 1) / segments;
        const Vec3 from{centre->x + radius * Trig_Cos(a0), centre->y + radius * Trig_Sin(a0), height};
        const Vec3 to{centre->x + radius * Trig_Cos(a1), centre->y + radius * Trig_Sin(a1), height};
        draw.DrawLine3D(&from, &to, colour);
    }
}

}  // namespace

// ---- CFinish

CFinish::CFinish(const Vec3* centre, float radius, int requiredBalls) : vPos(*centre), R(radius), balls(requiredBalls)
{
    EditHandle_ClearAll({&hCenter, &hRadius});
}

void CFinish::RebuildHandles()
{
    PlaceRoundHandles(&hCenter, &hRadius, &vPos, R);
}

void CFinish::MoveHandle(float x, float y, float z)
{
    // MoveRoundHandle writes vPos and R through the pointers. The handles are placed again only
    // when it returns true.
    if (MoveRoundHandle(x, y, z, &hCenter, &hRadius, &vPos, &R, kMinEditRadius, kMaxEditRadius))
        RebuildHandles();
}

void CFinish::Translate(float dx, float dy, float dz)
{
    TranslateFields({&vPos}, dx, dy, dz);
}

void CFinish::Scale(float cx, float cy, float cz, float factor)
{
    ScaleFields({&vPos}, {&R}, cx, cy, cz, factor);
}

float CFinish::DistanceTo(float x, float y, float z)
{
    return DistanceToCircle(&vPos, R, x, y, z);
}

void CFinish::DrawOutline(uint32_t colour, float /*zOffset*/)
{
    DrawCircleLines(&vPos, R, 0.1f, kCircleOutlineSegments, colour);
}

int CFinish::CreateStep(float x, float y, float z, int bClick)
{
    if (nCreateStage == 0) {
        StartCreation(this, &vPos, x, y, z, bClick);
        // A small radius keeps the circle visible while its centre is still being chosen; the next
        // stage replaces it.
        R = 0.1f;
        return 1;
    }
    const Vec3 point{x, y, z};
    R = LevelObject_RadiusFrom(&point, &vPos, kMinEditRadius, kMaxEditRadius);
    return CreateStepResult(bClick);
}

// ---- CBall

CBall::CBall(const Vec3* position, float radius, float weight, float charge)
    : vStart{position->x, position->y, radius}, vPos{position->x, position->y, radius}, R(radius),
      vVel{0.0f, 0.0f, 0.0f}, fMass(radius * weight * 3.0f + 1.5f), fWeight(weight), fMagnet(charge),
      vForce{0.0f, 0.0f, 0.0f}, vPrevPos{position->x, position->y, radius}, vMoveVel{0.0f, 0.0f, 0.0f}
{
    MatrixIdentity(&mRot);
    EditHandle_ClearAll({&hCenter, &hRadius});
}

void CBall::Reset()
{
    // After editing, vStart can carry the z of a snapped point instead of the radius, so z is set
    // from R again. vPrevPos is copied after that, so that both positions agree and the run starts
    // without a displacement.
    vPos = vStart;
    vPos.z = R;
    vPrevPos = vPos;
    Vec3Set(&vVel, 0.0f, 0.0f, 0.0f);
    bInFinish = 0;
    pFinish = nullptr;
    fStateTime = 0.0f;
    nState = 0;
    // The x axis is never zero, so the rotation always succeeds.
    (void)MatrixRotationAxis(&mRot, -0.7853982f, 1.0f, 0.0f, 0.0f);
}

// While being edited the ball's centre lies on the table plane, z = 0, together with its handles.
// Reset lifts it back to z = R before a run.
void CBall::RebuildHandles()
{
    vPos.z = 0.0f;
    PlaceRoundHandles(&hCenter, &hRadius, &vPos, R);
}

void CBall::MoveHandle(float x, float y, float z)
{
    if (!MoveRoundHandle(x, y, z, &hCenter, &hRadius, &vPos, &R, kMinBallRadius, kMaxBallRadius))
        return;
    // The start takes the snapped centre before the rebuild puts vPos on the table.
    if (pActiveHandle == &hCenter)
        vStart = vPos;
    RebuildHandles();
}

void CBall::Translate(float dx, float dy, float dz)
{
    TranslateFields({&vPos}, dx, dy, dz);
}

void CBall::Scale(float cx, float cy, float cz, float factor)
{
    ScaleFields({&vPos}, {&R}, cx, cy, cz, factor);
}

float CBall::DistanceTo(float x, float y, float z)
{
    return DistanceToCircle(&vPos, R, x, y, z);
}

int CBall::CreateStep(float x, float y, float z, int bClick)
{
    if (nCreateStage == 0) {
        StartCreation(this, &vPos, x, y, z, bClick);
        // Taken before RebuildHandles, which sets vPos.z to 0.
        vStart = vPos;
        R = kMinBallRadius;
        RebuildHandles();
        return 1;
    }
    const Vec3 point{x, y, z};
    R = LevelObject_RadiusFrom(&point, &vPos, kMinBallRadius, kMaxBallRadius);
    fMass = R * fWeight * 3.0f;
    RebuildHandles();
    return CreateStepResult(bClick);
}

// ---- CMushroom

CMushroom::CMushroom(const Vec3* centre, float radius, float springStrength)
    : vPos(*centre), R(radius), strength(springStrength)
{
    EditHandle_ClearAll({&hCenter, &hRadius});
}

CMushroom::~CMushroom()
{
    // The mesh goes back through the same hook that built it and is not deleted here. If no mesh
    // was ever built, pMesh still has its initial null and the hook is called with that.
    World_Mesh().ReleaseMesh(pMesh);
    pMesh = nullptr;
}

void CMushroom::BuildMesh()
{
    World_Mesh().BuildMushroomMesh(this);
}

void CMushroom::RebuildHandles()
{
    vPos.z = 0.0f;
    PlaceRoundHandles(&hCenter, &hRadius, &vPos, R);
}

void CMushroom::MoveHandle(float x, float y, float z)
{
    if (MoveRoundHandle(x, y, z, &hCenter, &hRadius, &vPos, &R, kMinEditRadius, kMaxEditRadius))
        RebuildHandles();
}

void CMushroom::Translate(float dx, float dy, float dz)
{
    TranslateFields({&vPos}, dx, dy, dz);
}

void CMushroom::Scale(float cx, float cy, float cz, float factor)
{
    ScaleFields({&vPos}, {&R}, cx, cy, cz, factor);
}

float CMushroom::DistanceTo(float x, float y, float z)
{
    return DistanceToCircle(&vPos, R, x, y, z);
}

void CMushroom::DrawOutline(uint32_t colour, float zOffset)
{
    IWorldDraw& draw = World_Draw();
    const int segments = draw.GetArcSegments(R, kTrigTwoPi);
    // The outline is drawn inside the true radius: R = 2 gives a ring of 1.4. DistanceTo still
    // measures to R itself.
    const float ring = 0.7f * R;
    draw.BeginPolyline();
    // Stops one step before the full turn, so the first point is not added twice.
    for (int i = 0; i < segments; ++i) {
        const float a = kTrigTwoPi * static_cast<float>(i) / segments;
        draw.AddPolylinePoint(vPos.x + ring * Trig_Cos(a), vPos.y + ring * Trig_Sin(a), vPos.z + zOffset, colour);
    }
    draw.DrawPolyline(1);
}

int CMushroom::CreateStep(float x, float y, float z, int bClick)
{
    if (nCreateStage == 0) {
        StartCreation(this, &vPos, x, y, z, bClick);
        // Every spring created by dragging starts with strength 1, whatever the constructor was
        // given; the drag sets only the radius.
        strength = 1.0f;
        return 1;
    }
    const Vec3 point{x, y, z};
    R = LevelObject_RadiusFrom(&point, &vPos, kMinEditRadius, kMaxEditRadius);
    return CreateStepResult(bClick);
}

// ---- CMagnet

CMagnet::CMagnet(const Vec3* position, float magnetStrength)
    : vPos(*position), strength(magnetStrength == 0.0f ? 1.0f : magnetStrength)
{
    EditHandle_ClearAll({&hCenter, &hStrength});
}

void CMagnet::RebuildHandles()
{
    handles.Clear();
    PlaceHandle(&hCenter, "center", &vPos, 0, 0.0f);
    // The strength handle sits on the x axis through the centre, on the side given by the sign: a
    // magnet at x = 1 with strength -2 has it at x = -1. MoveHandle does the reverse and reads the
    // strength from the x difference.
    const Vec3 position{vPos.x + strength, vPos.y, 0.0f};
    PlaceHandle(&hStrength, "strength", &position, 1, 0.0f);
}

void CMagnet::MoveHandle(float x, float y, float z)
{
    CLevelObject::MoveHandle(x, y, z);
    if (pActiveHandle == &hCenter)
        vPos = EditHandle_Snapped(pActiveHandle);
    else if (pActiveHandle == &hStrength)
        strength = MagnetStrengthFrom(pActiveHandle->x - vPos.x);
    // The rebuild also corrects the handle itself. Dragged 5 to the right of the centre and a
    // little up, it gives strength 3 and returns to vPos.x + 3 at the centre's y.
    if (pActiveHandle)
        RebuildHandles();
}

void CMagnet::Translate(float dx, float dy, float dz)
{
    TranslateFields({&vPos}, dx, dy, dz);
}

void CMagnet::Scale(float cx, float cy, float cz, float factor)
{
    ScaleFields({&vPos}, {&strength}, cx, cy, cz, factor);
}

float CMagnet::DistanceTo(float x, float y, float z)
{
    // The sign is only the polarity, so the reach needs the magnitude. At strength -2 a point 2
    // away gives 0; with the sign left in it would give 4 and the rim could never be near.
    return DistanceToCircle(&vPos, std::fabs(strength), x, y, z);
}

void CMagnet::DrawOutline(uint32_t colour, float /*zOffset*/)
{
    // A negative strength needs no fabs here: a negative radius puts each point on the opposite
    // side of the centre, which gives the same circle.
    DrawCircleLines(&vPos, strength, vPos.z, kCircleOutlineSegments, colour);
}

int CMagnet::CreateStep(float x, float y, float z, int bClick)
{
    if (nCreateStage == 0) {
        StartCreation(this, &vPos, x, y, z, bClick);
        strength = 1.0f;
        return 1;
    }
    strength = MagnetStrengthFrom(x - vPos.x);
    return CreateStepResult(bClick);
}

// ---- CHole

CHole::CHole(const Vec3* centre, float radius, float ratio)
    : vPos(*centre), vBowlCenter(*centre), R(radius), fBowlRadius(0.0f), fBowlRatio(ClampF(ratio, 2.0f, 10.0f))
{
    EditHandle_ClearAll({&hCenter, &hRadius});
    // Comes after the clearing because it places the handles; it also replaces the provisional
    // bowl radius and centre from the initialiser list.
    UpdateShape();
}

CHole::~CHole()
{
    World_Mesh().ReleaseMesh(pMesh);
    pMesh = nullptr;
}

void CHole::BuildMesh()
{
    World_Mesh().BuildHoleMesh(this);
}

void CHole::UpdateShape()
{
    fBowlRadius = fBowlRatio * R;
    // Puts the sphere's centre so high that the sphere cuts the plane z = 0 in a circle of radius
    // R. R = 1 and ratio 2.5 give a bowl radius of 2.5 and a height of sqrt(5.25), about 2.29. The
    // ratio is at least 2, so the value under the root is never negative. Any change of R or vPos
    // must be followed by this update.
    Vec3Set(&vBowlCenter, vPos.x, vPos.y, std::sqrt(fBowlRadius * fBowlRadius - R * R));
    PlaceRoundHandles(&hCenter, &hRadius, &vPos, R);
}

// Every rebuild of the hole's handles (after a drag, a move or a scale) goes
// through the shape update.
void CHole::RebuildHandles()
{
    UpdateShape();
}

void CHole::MoveHandle(float x, float y, float z)
{
    if (MoveRoundHandle(x, y, z, &hCenter, &hRadius, &vPos, &R, kMinEditRadius, kMaxEditRadius))
        UpdateShape();
}

void CHole::Translate(float dx, float dy, float dz)
{
    TranslateFields({&vPos}, dx, dy, dz);
}

void CHole::Scale(float cx, float cy, float cz, float factor)
{
    ScaleFields({&vPos}, {&R}, cx, cy, cz, factor);
}

float CHole::DistanceTo(float x, float y, float z)
{
    return DistanceToCircle(&vPos, R, x, y, z);
}

void CHole::DrawOutline(uint32_t colour, float /*zOffset*/)
{
    const int segments = World_Draw().GetArcSegments(R, kTrigTwoPi) + 2;
    DrawCircleLines(&vPos, R, vPos.z, segments, colour);
}

int CHole::CreateStep(float x, float y, float z, int bClick)
{
    if (nCreateStage == 0) {
        StartCreation(this, &vPos, x, y, z, bClick);
        // With R = 0 the bowl shrinks to a point until the centre has been clicked. UpdateShape
        // then runs in each step, so the bowl follows the radius as it is dragged.
        R = 0.0f;
        UpdateShape();
        return 1;
    }
    const Vec3 point{x, y, z};
    R = LevelObject_RadiusFrom(&point, &vPos, kMinEditRadius, kMaxEditRadius);
    UpdateShape();
    return CreateStepResult(bClick);
}

// ---- CWind

CWind::CWind(const Vec3* position, float windAngle, float windStrength)
    : vPos(*position), vDir{Trig_Cos(windAngle), Trig_Sin(windAngle), 0.0f}, angle(windAngle),
      strength(windStrength == 0.0f ? 1.0f : windStrength)
{
    EditHandle_ClearAll({&hCenter, &hDirection});
}

void CWind::RebuildHandles()
{
    vPos.z = 0.0f;
    handles.Clear();
    PlaceHandle(&hCenter, "center", &vPos, 0, 0.0f);
    Vec3 position;
    // vDir has length 1, so the handle's distance from the centre is the strength: at (1, 1) with
    // angle 0 and strength 2 it stands at (3, 1).
    Vec3AddScaled(&position, &vPos, &vDir, strength);
    PlaceHandle(&hDirection, "direction", &position, 0, 0.0f);
}

void CWind::MoveHandle(float x, float y, float z)
{
    CLevelObject::MoveHandle(x, y, z);
    if (pActiveHandle == &hCenter)
        vPos = EditHandle_Position(pActiveHandle);
    else if (pActiveHandle == &hDirection) {
        const Vec3 position = EditHandle_Position(pActiveHandle);
        Vec3 direction;
        Vec3Sub(&direction, &position, &vPos);
        const float length = Vec3Length(&direction);
        // A handle dropped exactly on the centre has no direction and would divide by zero.
        // Strength and direction then stay as they were, and the rebuild puts the handle back.
        if (length > 0.0f) {
            // Strength, vDir and angle describe one arrow and must change together. An offset of
            // (3, 4, 0) gives strength 5, vDir (0.6, 0.8, 0) and an angle of about 0.927.
            strength = length;
            Vec3Scale(&vDir, &direction, 1.0f / length);
            angle = Trig_Atan2(vDir.y, vDir.x);
        }
    }
    if (pActiveHandle)
        RebuildHandles();
}

void CWind::Translate(float dx, float dy, float dz)
{
    TranslateFields({&vPos}, dx, dy, dz);
}

void CWind::Scale(float cx, float cy, float cz, float factor)
{
    ScaleFields({&vPos}, {&strength}, cx, cy, cz, factor);
}

// For a wind at the origin with angle 0 and strength 4, a ball of radius 0.5 at (2, 1, 0) passes
// all three tests: along is 2, the sideways part 1 - 0.5 is below 1, and the distance is about
// 2.24. The force is then about (1.76, 0, 0). *pForce is left untouched when the result is 0.
int CWind::Test(const Vec3* point, Vec3* pForce, float radius) const
{
    Vec3 offset;
    Vec3Sub(&offset, point, &vPos);
    const float along = Vec3Dot(&vDir, &offset);
    Vec3 across;
    Vec3TurnedMinus90(&across, &vDir);
    const float distance = Vec3Length(&offset);
    // Rejects points behind the source or beyond the reach. With a negative strength no point can
    // pass.
    if (!(along >= 0.0f && along < strength))
        return 0;
    // The stream reaches 1 unit to either side, and the ball counts as soon as its edge is inside.
    if (!(std::fabs(Vec3Dot(&across, &offset)) - radius < 1.0f))
        return 0;
    // The distance is never less than along, so a point near the far end and off to the side can
    // pass the first test and fail here. This also keeps the force from turning against the wind.
    if (!(strength - distance > 0.0f))
        return 0;
    Vec3Scale(pForce, &vDir, strength - distance);
    return 1;
}
