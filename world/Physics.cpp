// The 250 Hz tick. Every step happens in the order below, in single precision,
// over the object lists in list order; replays depend on it bit for bit.
#include "world/Physics.h"

#include "world/Level.h"
#include "world/Run.h"
#include "world/WorldHooks.h"
#include "world/WorldMath.h"

#include <cmath>
#include <xmmintrin.h>

// Runs the ball simulation in fixed ticks and keeps the table's tilt. AdvanceSimulation turns
// frame time into ticks; SimulatePhysicsTick gets a tilt sample of two signed bytes, smooths it
// into the table tilt, derives gravity, then moves the balls through IntegrateBall and separates
// them with CollideBalls. Live input is squeezed through the same bytes that a replay uses, so
// both feed identical values to the rest of the tick. The globals carry this state from tick to
// tick, and Physics_ResetState must come before a run that is to be repeatable.
int g_nTicksPerSecond = 250;
int g_nTicksPerSample = 5;
float g_fSimSpeed = 1.0f;
int g_nTick = 0;
// Seconds of frame time not yet spent on ticks, carried into the next frame.
float g_fTickAccumulator = 0.0f;
float g_fRunTime = 0.0f;
// The tilt passes through g_vTiltTarget (what the player asks for), g_TiltSample (quantised),
// g_vTiltInput (decoded) and g_vTableTilt (smoothed); gravity comes from the last.
Vec3 g_vTiltTarget = {0.0f, 0.0f, 1.0f};
float g_fMouseDX = 0.0f;
float g_fMouseDY = 0.0f;
// At -1 the first controller read of a run passes the 0.02 s test, as the run clock starts at 0.
float g_fLastControllerRead = -1.0f;
int8_t g_TiltSample[2] = {0, 0};
Vec3 g_vTiltInput = {0.0f, 0.0f, 1.0f};
Vec3 g_vTableTilt = {0.0f, 0.0f, 1.0f};
Vec3 g_vGravity = {0.0f, 0.0f, -7.81f};
Matrix4 g_matTable = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                       {0.0f, 0.0f, 0.0f, 1.0f}}};
Vec3 g_vShadowOffset = {0.0f, 0.0f, 0.0f};
int g_bSilentSim = 0;

namespace {

constexpr int kSpaceKey = 0x39;
constexpr float kGravityScale = -7.81f;
constexpr float kTiltLimit = 0.3f;
// The z that makes a unit vector when the planar part is at kTiltLimit: 1 - 0.3 * 0.3 = 0.91.
constexpr float kTiltLimitZ = 0.9539392f;  // sqrt(0.91)
constexpr float kBrake = 0.92f;
constexpr float kTableKeep = 0.9f;
// This is 1 - 0.9 as single precision computes it. Writing 0.1f would give different bits and so
// different replays.
constexpr float kTableFollow = 0.100000024f;
constexpr float kRollFriction = 0.08f;
constexpr float kBowlFriction = 0.24f;
constexpr float kBowlClimb = 1.2f;
constexpr float kBounce = -1.7f;
constexpr float kWallBounce = -1.4f;
constexpr float kWallDamping = 0.997f;
constexpr float kBallRestitution = 0.8f;
constexpr float kBallDamping = 0.9995f;
constexpr float kSpringKick = -20.0f;
constexpr float kWindForce = 30.0f;
constexpr float kMagnetForce = 4.0f;
constexpr float kMagnetDistanceScale = 0.7f;
// Walls whose bounding disc lies this much further from a ball than its radius
// are skipped: their closest point cannot come within the radius, so skipping
// them changes no bit of the result.
constexpr float kBroadPhaseMargin = 0.01f;

const Vec3 kUp = {0.0f, 0.0f, 1.0f};

bool g_bBroadPhase = true;

// The mouse adds to the existing target, while a controller replaces it with its stick position.
// Both paths end in the same limit and quantisation.
void ReadLiveInput()
{
    IWorldInput& input = World_Input();
    IWorldOptions& options = World_Options();
    const float invert = options.GetInvertY() ? -1.0f : 1.0f;
    const float sensitivity = options.GetSensitivity();
    if (input.GetActiveController() < 0) {
        const float k = 2.0f * sensitivity + 0.3f;
        const Vec3 xUnit = {1.0f, 0.0f, 0.0f};
        const Vec3 yUnit = {0.0f, 1.0f, 0.0f};
        Vec3 tableX;
        Vec3 tableY;
        // The matrix is refreshed once per frame, after the ticks, so mouse steps follow the table
        // as it stood at the end of the previous frame.
        InverseRotateVector(&g_matTable, &xUnit, &tableX);
        InverseRotateVector(&g_matTable, &yUnit, &tableY);
        Vec3 step;
        Vec3Scale(&step, &tableX, g_fMouseDX * k * -0.15f);
        Vec3AddScaledTo(&step, &tableY, g_fMouseDY * k * invert * 0.15f);
        Vec3AddTo(&g_vTiltTarget, &step);
    } else if (std::fabs(g_fRunTime - g_fLastControllerRead) > 0.02f) {
        g_fLastControllerRead = g_fRunTime;
        const float k = 2.0f * sensitivity + 0.5f;
        const float x = input.GetControllerX() * k * -0.3f;
        const float y = input.GetControllerY() * k * invert * 0.3f;
        const float planar = x * x + y * y;
        // Lifts the stick position onto the unit sphere: x 0.6 and y 0 give z 0.8. From a planar
        // length of 1 on, z is 0, which avoids the root of a negative number.
        const float z = planar >= 1.0f ? 0.0f : std::sqrt(1.0f - planar);
        Vec3Set(&g_vTiltTarget, x, y, z);
        if (Vec3Length(&g_vTiltTarget) > 0.0f)
            Vec3Normalize(&g_vTiltTarget);
        else
            Vec3Set(&g_vTiltTarget, 0.0f, 0.0f, 1.0f);
    }
    // Used up whichever device is active, so mouse movement made while a controller steers does
    // not arrive later in one jump.
    g_fMouseDX = 0.0f;
    g_fMouseDY = 0.0f;

    const float planar = std::sqrt(g_vTiltTarget.x * g_vTiltTarget.x + g_vTiltTarget.y * g_vTiltTarget.y);
    if (planar > kTiltLimit) {
        // A target of (0.6, 0) gets scale 0.5 and becomes (0.3, 0), keeping its direction.
        const float scale = kTiltLimit / planar;
        g_vTiltTarget.x *= scale;
        g_vTiltTarget.y *= scale;
        g_vTiltTarget.z = kTiltLimitZ;
    }
    g_TiltSample[0] = Physics_QuantiseTilt(g_vTiltTarget.x);
    g_TiltSample[1] = Physics_QuantiseTilt(g_vTiltTarget.y);
}

// The sample carries no z, so the result depends on the samples before it as well. A replay
// therefore needs the same starting z and the same order of samples.
void DequantiseSample()
{
    g_vTiltInput.x = Physics_DequantiseTilt(g_TiltSample[0]);
    g_vTiltInput.y = Physics_DequantiseTilt(g_TiltSample[1]);
    Vec3Normalize(&g_vTiltInput);  // z keeps its last value before this (1 after a reset)
}

// Moves the tilt about a tenth of the way to the input per tick, so the five ticks of one sample
// cover about 41% of the gap (1 - 0.9^5). z is not blended; the normalising adjusts it.
void SmoothTable()
{
    g_vTableTilt.x = kTableKeep * g_vTableTilt.x + kTableFollow * g_vTiltInput.x;
    g_vTableTilt.y = kTableKeep * g_vTableTilt.y + kTableFollow * g_vTiltInput.y;
    Vec3Normalize(&g_vTableTilt);
}

void ApplyMagnets()
{
    // vForce is a running sum over the magnets, so it has to start from zero each tick. All balls
    // are done before any moves, so the forces rest on the positions at the start of the tick.
    for (CBall* ball : g_Balls)
        Vec3Set(&ball->vForce, 0.0f, 0.0f, 0.0f);
    for (CBall* ball : g_Balls) {
        for (const CMagnet* magnet : g_Magnets) {
            Vec3 d;
            Vec3Sub(&d, &magnet->vPos, &ball->vPos);
            d.z = 0.0f;
            const float distance = kMagnetDistanceScale * Vec3Length(&d);
            const float charge = std::fabs(ball->fMagnet);
            const float pull = std::fabs(magnet->strength);
            const float reach = charge > pull ? charge : pull;
            // The larger of the two magnitudes sets the range and their sum the power; the sign of
            // strength chooses pull or push. For strength 2, charge 1 and a ball 1 away, distance
            // is 0.7, reach 2 and scale 4 * mass * 3 * 1.3 = 15.6 * mass. As d is not normalised,
            // the force falls to zero at the magnet's centre too.
            if (distance < reach) {
                const float scale =
                    kMagnetForce * ball->fMass * Sign(magnet->strength) * (pull + charge) * (reach - distance);
                Vec3AddScaledTo(&ball->vForce, &d, scale);
            }
        }
    }
}

// Relies on GetBounds covering every closest point; too small a disc would drop real hits and
// change replays. With a disc of radius 1 and a ball of 0.2, walls are skipped beyond a centre
// distance of 1.21.
bool WallOutOfReach(const CWall* wall, const CBall* ball)
{
    float centerX = 0.0f;
    float centerY = 0.0f;
    float radius = 0.0f;
    wall->GetBounds(&centerX, &centerY, &radius);
    const float dx = ball->vPos.x - centerX;
    const float dy = ball->vPos.y - centerY;
    const float reach = radius + ball->R + kBroadPhaseMargin;
    // Compared squared; a non-finite position is never skipped.
    return dx * dx + dy * dy > reach * reach;
}

}  // namespace

void Physics_SetBroadPhase(bool bOn)
{
    g_bBroadPhase = bOn;
}

// The register belongs to the calling thread and is not restored afterwards. Both tick functions
// set it on entry, so a mode left behind by other code cannot alter the rounding.
void Physics_SetFloatMode()
{
    // Round to nearest, flush-to-zero and denormals-are-zero off, all six
    // exceptions masked: the power-on state of the SSE unit.
    _mm_setcsr(0x1F80);
}

int8_t Physics_QuantiseTilt(float value)
{
    // The square root spends more of the 127 steps near level, where small tilts matter. For 0.075
    // the scaled value is 0.25, its root 0.5, and 63.5 is cut to 63; Physics_DequantiseTilt turns
    // that back into about 0.0738.
    float magnitude = 127.0f * std::sqrt(std::fabs(value * 3.3333333f));
    // Written as a negated comparison because NaN fails every comparison, and converting NaN to
    // int is undefined.
    if (!(magnitude >= 0.0f))
        magnitude = 0.0f;  // NaN
    if (magnitude > 127.0f)
        magnitude = 127.0f;
    const int q = static_cast<int>(magnitude);
    return static_cast<int8_t>(static_cast<int>(Sign(value) * static_cast<float>(q)));
}

float Physics_DequantiseTilt(int8_t sample)
{
    const float b = static_cast<float>(sample);
    const float unit = b * 0.007874016f;
    // Squaring undoes the root taken by Physics_QuantiseTilt but loses the sign, which is put back
    // here.
    return Sign(b) * std::fabs(unit * unit) * 0.3f;
}

// Playback speed, tick rates, the silent flag and the shadow offset keep their values. The tilt
// vectors' z must return to 1, since later samples build on it.
void Physics_ResetState()
{
    g_nTick = 0;
    g_fTickAccumulator = 0.0f;
    g_fRunTime = 0.0f;
    g_fLastControllerRead = -1.0f;
    g_fMouseDX = 0.0f;
    g_fMouseDY = 0.0f;
    g_TiltSample[0] = 0;
    g_TiltSample[1] = 0;
    Vec3Set(&g_vTableTilt, 0.0f, 0.0f, 1.0f);
    Vec3Set(&g_vTiltTarget, 0.0f, 0.0f, 1.0f);
    Vec3Set(&g_vTiltInput, 0.0f, 0.0f, 1.0f);
    Vec3Set(&g_vGravity, 0.0f, 0.0f, kGravityScale);
    const Vec3 eye = {0.0f, 0.0f, 0.0f};
    const Vec3 up = {0.0f, 1.0f, 0.0f};
    MatrixLookAtLH(&g_matTable, &eye, &kUp, &up);
}

// Follows the light, turned into table space, over a drop of one wall height. With local light (1,
// 0, -2) and height 0.6 the scale is 0.3 and the offset (0.3, 0). Uses g_matTable, so the matrix
// must be updated first.
void Physics_UpdateShadowOffset()
{
    const Vec3 light = World_Draw().GetLightDir();
    Vec3 local;
    InverseRotateVector(&g_matTable, &light, &local);
    if (local.z != 0.0f) {
        const float scale = -g_WallHeight / local.z;
        Vec3Set(&g_vShadowOffset, local.x * scale, local.y * scale, 0.0f);
    } else {
        Vec3Set(&g_vShadowOffset, 0.0f, 0.0f, 0.0f);  // light along the table: no finite shadow
    }
}

void AdvanceSimulation(float frameSeconds)
{
    IWorldReplay& replay = World_Replay();
    // Playback speed changes how many ticks a frame runs, not their length, so the replayed result
    // is the same at any speed.
    if (replay.IsPlaying())
        frameSeconds *= g_fSimSpeed;
    const float dt = 1.0f / static_cast<float>(g_nTicksPerSecond);
    float accumulator = g_fTickAccumulator + frameSeconds;
    // A frame of 16.67 ms with 4 ms ticks runs four ticks and leaves about 0.67 ms for the next
    // frame.
    while (accumulator >= dt) {
        if (SimulatePhysicsTick(dt)) {
            // The run clock is a float sum of 0.004 s steps and drifts with its
            // rounding: it reaches 600 s at tick 149,905, not 150,000. Kept so:
            // the finish hold (63 ticks at every run time) and the timeout are
            // defined on this clock, and records count ticks, not this sum.
            g_fRunTime += dt;
            g_nTick += 1;
        }
        // Checked after each tick, once the clock has moved. A tick that was not simulated leaves
        // the clock alone but still uses up its time, so the loop ends.
        if (CheckFinish())
            break;  // this tick's time stays in the accumulator
        accumulator -= dt;
    }
    g_fTickAccumulator = accumulator;

    const Vec3 eye = {0.0f, 0.0f, 0.0f};
    const Vec3 up = {0.0f, 1.0f, 0.0f};
    // Built once from the tilt after the last tick. The tilt stays close to z, far from parallel
    // to the up vector, which a look-at matrix needs.
    MatrixLookAtLH(&g_matTable, &eye, &g_vTableTilt, &up);

    Physics_UpdateShadowOffset();
}

// Returns 0, with the tilt and balls unchanged, when playback has no frame to give; otherwise 1.
// The caller advances the clock and g_nTick, so both still hold the old values in here.
int SimulatePhysicsTick(float tickSeconds)
{
    Physics_SetFloatMode();
    IWorldReplay& replay = World_Replay();
    const int bPlaying = replay.IsPlaying();
    if (bPlaying && !replay.PlayFrame())
        return 0;

    // Samples on ticks 0, 5, 10 and so on, 50 times a second; the ticks between keep steering
    // towards the last decoded input.
    if (g_nTick % g_nTicksPerSample == 0) {
        if (!bPlaying)
            ReadLiveInput();
        DequantiseSample();
    }
    // Comes after sampling, so the sample taken in this tick is already in place when the frame is
    // recorded.
    if (replay.IsRecording())
        (void)replay.RecordFrame();  // a full stream ends the recording by itself

    // Shrinks the target, not the current sample, so braking shows from the next sample on: five
    // ticks leave about 66% of the tilt (0.92^5). Playback skips it because the recorded samples
    // already contain its effect.
    if (!bPlaying && World_Input().GetActiveController() < 0 && World_Input().IsKeyDown(kSpaceKey)) {
        g_vTiltTarget.x *= kBrake;
        g_vTiltTarget.y *= kBrake;
    }

    SmoothTable();
    Vec3Scale(&g_vGravity, &g_vTableTilt, kGravityScale);

    ApplyMagnets();
    for (CBall* ball : g_Balls)
        IntegrateBall(ball, tickSeconds);
    // Every pair is visited in both orders, and a separation can push a ball into a third one.
    // Visiting pairs once would change the results and break replays.
    const uint32_t count = g_Balls.GetCount();
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = 0; j < count; ++j)
            if (i != j)
                CollideBalls(g_Balls[i], g_Balls[j]);
    return 1;
}

// Updates the tilt alone: it reads no live input and leaves gravity, balls, clock and matrix as
// they are. Whether a sample is decoded depends on a g_nTick that it does not advance.
void UpdateTableTilt(float /*tickSeconds*/)
{
    Physics_SetFloatMode();
    IWorldReplay& replay = World_Replay();
    if (replay.IsPlaying() && !replay.PlayFrame())
        return;
    if (g_nTick % g_nTicksPerSample == 0)
        DequantiseSample();
    SmoothTable();
}

// Finds where the ball touches the table, a hole's rim or its bowl. The outputs are left unwritten
// when the ball is above reach, and are written but describe no contact when the final distance
// exceeds R.
int TestHoleContact(const CBall* ball, Vec3* pPoint, Vec3* pNormal)
{
    const float R = ball->R;
    if (ball->vPos.z > R)
        return 0;
    Vec3 point = {ball->vPos.x, ball->vPos.y, 0.0f};
    const CHole* pHole = nullptr;
    for (const CHole* hole : g_Holes) {
        Vec3 offset;
        Vec3Sub(&offset, &point, &hole->vPos);
        const float distance = Vec3Length(&offset);
        // Over a hole there is no table under the ball, so the contact point moves out to the rim:
        // 0.2 from the centre of a hole of radius 0.5, the offset is stretched by 2.5. The first
        // matching hole in the list wins.
        if (distance < hole->R) {
            pHole = hole;
            if (distance != 0.0f)  // exactly on the centre the point stays there
                Vec3AddScaled(&point, &hole->vPos, &offset, hole->R / distance);
            break;
        }
    }

    Vec3 normal;
    Vec3Sub(&normal, &ball->vPos, &point);
    float distance = Vec3Length(&normal);
    if (distance > 0.0f)
        Vec3ScaleBy(&normal, 1.0f / distance);
    else
        normal = kUp;  // a ball of no radius lying on the table

    if (pHole) {
        Vec3 w;
        Vec3Sub(&w, &ball->vPos, &pHole->vBowlCenter);
        const float bowlDistance = Vec3Length(&w);
        // The bowl is a sphere that the ball sits inside, so contact begins when bowlDistance + R
        // passes the bowl radius. With radius 1, distance 0.85 and R 0.2, depth is 0.05 and the
        // gap to the bowl 0.15. depth < R means the ball's centre is still inside the sphere.
        const float depth = bowlDistance + R - pHole->fBowlRadius;
        if (depth > 0.0f && depth < R && bowlDistance > 0.0f) {
            Vec3Normalize(&w);
            Vec3 bowlPoint;
            Vec3AddScaled(&bowlPoint, &pHole->vBowlCenter, &w, pHole->fBowlRadius);
            const float bowlGap = Vec3Distance(&bowlPoint, &ball->vPos);
            // The bowl counts only below the table plane and only when it is nearer than the rim.
            if (bowlPoint.z < 0.0f && bowlGap < distance) {
                point = bowlPoint;
                Vec3Scale(&normal, &w, -1.0f);
                distance = bowlGap;
            }
        }
    }
    *pPoint = point;
    *pNormal = normal;
    return distance <= R ? 1 : 0;
}

// Forces act over the tick and impulses at once. Contact and springs first correct the position,
// then velocity and position advance, and walls come last, so the move just made cannot leave the
// ball inside the last wall it hits.
void IntegrateBall(CBall* ball, float tickSeconds)
{
    Vec3 force;
    // Not multiplied by the mass, unlike friction and magnets, so the division by mass below gives
    // a heavier ball less acceleration from it.
    Vec3Scale(&force, &g_vGravity, 9.81f);
    Vec3 impulse = {0.0f, 0.0f, 0.0f};
    const float R = ball->R;
    const float mass = ball->fMass;

    Vec3 contact;
    Vec3 normal;
    if (TestHoleContact(ball, &contact, &normal)) {
        Vec3 d;
        Vec3Sub(&d, &ball->vPos, &contact);
        const float length = Vec3Length(&d);
        if (length > 0.0f)
            Vec3AddScaledTo(&ball->vPos, &d, (R - length) / length);
        // Removing the part of the force along the normal leaves the part along the surface, which
        // is what makes the ball roll.
        const float normalForce = Vec3Dot(&force, &normal);
        const bool bInBowl = contact.z < 0.0f;
        if (bInBowl) {
            const Vec3 planarVel = {ball->vVel.x, ball->vVel.y, 0.0f};
            // Planar motion against the inward normal means the ball is climbing the bowl.
            // Dividing normal.z by 1.2 while scaling the support by 1.2 leaves its vertical part
            // unchanged and makes the push back to the middle 20% stronger.
            const float climb = Vec3Dot(&planarVel, &normal) < 0.0f ? kBowlClimb : 1.0f;
            normal.z = normal.z / climb;
            Vec3AddScaledTo(&force, &normal, -(climb * normalForce));
        } else {
            Vec3AddScaledTo(&force, &normal, -normalForce);
        }
        const float approach = Vec3Dot(&ball->vVel, &normal);
        // The bounce goes straight up, even in a bowl. On the flat table a ball falling at 2 gets
        // +3.4 and leaves at 1.4.
        if (approach < 0.0f)
            Vec3AddScaledTo(&impulse, &kUp, approach * mass * kBounce);
        float mu = kRollFriction;
        // Bowl friction grows with speed up to 2: at speed 1 mu is 0.08 + 0.24 * 0.5 = 0.2, and
        // from speed 2 on it is 0.32.
        if (bInBowl)
            mu = kRollFriction + kBowlFriction * ClampF(0.5f * Vec3Length(&ball->vVel), 0.0f, 1.0f);
        Vec3 planar = {ball->vVel.x, ball->vVel.y, 0.0f};
        const float speed = Vec3Length(&planar);
        if (speed > 0.0f) {
            Vec3Normalize(&planar);
            Vec3AddScaledTo(&force, &planar, mu * mass * -9.81f);
        }
    }

    for (CMushroom* spring : g_Mushrooms) {
        Vec3 d;
        Vec3Sub(&d, &spring->vPos, &ball->vPos);
        d.z = 0.0f;
        const float centreDistance = Vec3Length(&d);
        const float gap = centreDistance - R;
        if (gap < spring->R) {
            if (centreDistance > 0.0f)
                Vec3Normalize(&d);
            else
                Vec3Set(&d, 1.0f, 0.0f, 0.0f);  // exactly on the spring's centre: out along -x
            // d points to the spring and the factor is negative, so the ball is set back to the
            // edge. For R 0.2, spring radius 0.5 and a centre distance of 0.6, gap is 0.4 and the
            // ball moves 0.1 outwards.
            Vec3AddScaledTo(&ball->vPos, &d, gap - spring->R);
            // A ball already on its way out is moved to the edge but not kicked again.
            if (Vec3Dot(&d, &ball->vVel) >= 0.0f) {
                Vec3AddScaledTo(&impulse, &d, spring->strength * kSpringKick);
                spring->fHitTime = g_fRunTime;
                World_Sound().PlaySpringSound(Vec3Length(&ball->vMoveVel) * R * 0.05f + 0.2f);
            }
        }
    }

    Vec3AddTo(&force, &ball->vForce);

    for (const CWind* wind : g_Winds) {
        Vec3 push;
        if (wind->Test(&ball->vPos, &push, R))
            Vec3AddScaledTo(&force, &push, R * kWindForce);
    }

    // Needs a mass above zero, which the level limits grant with masses of at least 1.5.
    const float inverseMass = 1.0f / mass;
    Vec3 acceleration;
    Vec3Scale(&acceleration, &force, inverseMass);
    // The position uses the velocity just updated, while the impulses join afterwards and so move
    // the ball from the next tick on. Swapping these steps would alter every replay.
    Vec3AddScaledTo(&ball->vVel, &acceleration, tickSeconds);
    Vec3AddScaledTo(&ball->vPos, &ball->vVel, tickSeconds);
    Vec3AddScaledTo(&ball->vVel, &impulse, inverseMass);

    CollideBallWalls(ball);

    Vec3 moved;
    Vec3Sub(&moved, &ball->vPos, &ball->vPrevPos);
    // Velocity from the distance really covered, including pushes out of walls and springs, and
    // out of other balls since the last tick. The hit sounds use it.
    Vec3Scale(&ball->vMoveVel, &moved, 1.0f / tickSeconds);
    ball->vPrevPos = ball->vPos;
}

void CollideBallWalls(CBall* ball)
{
    const float R = ball->R;
    // Each wall sees the position and velocity left by the one before, so the list order affects
    // the result in corners.
    for (CWall* wall : g_Walls) {
        if (g_bBroadPhase && WallOutOfReach(wall, ball))
            continue;
        Vec3 closest;
        const float distance = wall->ClosestPoint(ball->vPos.x, ball->vPos.y, ball->vPos.z, R, &closest);
        if (!(distance < R))
            continue;
        Vec3 n;
        Vec3Sub(&n, &ball->vPos, &closest);
        const float length = Vec3Length(&n);
        if (length == 0.0f)
            continue;  // the centre on a thin wall: no side to push it to this tick
        Vec3AddScaledTo(&ball->vPos, &n, (R - length) / length);
        Vec3Normalize(&n);
        // Turns the speed into the wall around and keeps 40% of it: -2 along the normal gets +2.8
        // and becomes 0.8. Speed along the wall loses just the damping.
        Vec3AddScaledTo(&ball->vVel, &n, Vec3Dot(&ball->vVel, &n) * kWallBounce);
        Vec3ScaleBy(&ball->vVel, kWallDamping);
        // vVel has already been turned around here, so the loudness comes from the previous tick's
        // movement.
        World_Sound().PlayWallHitSound(std::fabs(Vec3Dot(&ball->vMoveVel, &n)) * 0.1f);
    }
}

void CollideBalls(CBall* a, CBall* b)
{
    Vec3 n;
    Vec3Sub(&n, &b->vPos, &a->vPos);
    const float distance = Vec3Length(&n);
    const float overlap = distance - a->R - b->R;
    if (!(overlap < 0.0f))
        return;
    if (distance > 0.0f)
        Vec3ScaleBy(&n, 1.0f / distance);
    else
        Vec3Set(&n, 1.0f, 0.0f, 0.0f);  // coincident centres: apart along x
    // The heavier ball yields less. With masses 3 and 1 and an overlap of -0.1, wA is 0.75, so a
    // moves back 0.025 and b forward 0.075.
    const float wA = a->fMass / (a->fMass + b->fMass);
    Vec3AddScaledTo(&a->vPos, &n, (1.0f - wA) * overlap);
    Vec3AddScaledTo(&b->vPos, &n, -(wA * overlap));
    Vec3 relative;
    Vec3Sub(&relative, &a->vVel, &b->vVel);
    const float dv = 2.0f * Vec3Dot(&relative, &n);
    // Positive while the balls approach; a pair already parting is separated but keeps its
    // velocities. Two equal masses closing at speed 1 each change by 0.8 and part at 0.6, before
    // damping. The mass shares keep the total momentum.
    if (dv > 0.0f) {
        Vec3AddScaledTo(&a->vVel, &n, -kBallRestitution * (1.0f - wA) * dv);
        Vec3AddScaledTo(&b->vVel, &n, kBallRestitution * wA * dv);
        Vec3ScaleBy(&a->vVel, kBallDamping);
        Vec3ScaleBy(&b->vVel, kBallDamping);
        Vec3 relativeMove;
        Vec3Sub(&relativeMove, &a->vMoveVel, &b->vMoveVel);
        World_Sound().PlayBallHitSound(2.0f * Vec3Dot(&relativeMove, &n) * 0.05f);
    }
}
