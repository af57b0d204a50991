// The ball physics: 250 fixed ticks a second, whatever the frame rate. A tick
// turns the input into a table tilt, quantises it every fifth tick into the two
// signed bytes a replay stores, and moves every ball under gravity, table and
// hole contact, friction, springs, magnets and wind, then resolves walls and
// ball pairs. Replays and seeking re-run these ticks from the stored bytes, so a
// tick is float arithmetic in a fixed order under a fixed floating-point mode
// and gives the same bits in every build. Thread: main.
#pragma once

#include "foundation/Matrix.h"
#include "world/FieldObjects.h"

#include <cstdint>

extern int g_nTicksPerSecond;   // 250
extern int g_nTicksPerSample;   // 5
extern float g_fSimSpeed;       // time factor while a replay plays
extern int g_nTick;             // ticks of the current run
extern float g_fTickAccumulator;  // seconds not yet simulated
extern float g_fRunTime;        // seconds of the current run
extern Vec3 g_vTiltTarget;      // live tilt the player steers
extern float g_fMouseDX;        // mouse movement since the last sample
extern float g_fMouseDY;
extern float g_fLastControllerRead;  // run time of the last controller reading
extern int8_t g_TiltSample[2];  // the quantised tilt of the current sample (x, y)
extern Vec3 g_vTiltInput;       // dequantised tilt
extern Vec3 g_vTableTilt;       // smoothed unit normal of the table
extern Vec3 g_vGravity;         // -7.81 * g_vTableTilt
extern Matrix4 g_matTable;      // look-at from the origin towards the table normal
extern Vec3 g_vShadowOffset;    // shadow displacement of a wall top
extern int g_bSilentSim;        // impact sounds off while re-simulating

// The fixed-step loop for one frame of t seconds (scaled by g_fSimSpeed while a
// replay plays); stops early when the run ends.
void AdvanceSimulation(float frameSeconds);
// One tick; 0 when a playing replay has no further step (nothing simulated).
int SimulatePhysicsTick(float tickSeconds);
// The tilt part of a tick alone (replay input and table smoothing), for seeking.
void UpdateTableTilt(float tickSeconds);

void IntegrateBall(CBall* ball, float tickSeconds);
void CollideBallWalls(CBall* ball);
void CollideBalls(CBall* a, CBall* b);
// The table or hole surface under the ball: contact point and unit normal; 1 when touching.
int TestHoleContact(const CBall* ball, Vec3* pPoint, Vec3* pNormal);

// The tilt quantiser of the replay stream: truncate(127 sqrt(|v / 0.3|)) with v's sign.
int8_t Physics_QuantiseTilt(float value);
// Its inverse: sign(b) (b / 127)^2 * 0.3.
float Physics_DequantiseTilt(int8_t sample);
// Sets the floating-point mode every tick runs in (round to nearest, no
// flush-to-zero, no denormals-are-zero, all exceptions masked).
void Physics_SetFloatMode();
// The walls' shadow offset from the light and the table orientation.
void Physics_UpdateShadowOffset();
// Switches the skipping of walls out of a ball's reach (on by default). Test
// seam: the results are the same bit for bit either way.
void Physics_SetBroadPhase(bool bOn);
// Resets the simulation globals to their start values (tests and the run reset).
void Physics_ResetState();
