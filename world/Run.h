// A run: the 1.5 s countdown while the camera flies in, the timed run under the
// physics, and its end when every finish circle has held exactly its balls for
// a quarter of a second, or at 600 s. Also the per-frame world update, the run
// keys, pausing, time formatting and committing a finished run's replay.
// Thread: main.
#pragma once

#include "foundation/Vector.h"

extern float g_fStartCountdown;   // s of countdown left
extern int g_bRunOver;
extern int g_bTimeout;            // the run ended by the time limit
extern float g_fFinalTime;        // s; the run's result
extern float g_fAllInTime;        // run time at which the finish condition last failed
extern int g_bSimPaused;
extern int g_nCameraMode;         // 0..3
extern float g_fFinishHoldTime;   // 0.25 s
extern float g_fRunEndDelay;      // 1 s
extern int g_nLastTick;           // the time-warning counter of the world drawing
extern int g_bShowingReplay;      // the playing state shows a replay (camera pulls back)
extern Vec3 g_vCamEye;
extern Vec3 g_vCamAt;
extern Vec3 g_vCamUp;

constexpr float kRunTimeLimit = 600.0f;

// Once a frame, after the frame timer.
void UpdateWorldFrame();
// After every tick; the result is g_bRunOver.
int CheckFinish();
void ResetRun();
void HandleRunKeys();
void PauseSimulation();
void ResumeSimulation();
int IsSimulationPaused();
// "s.mmm" below a minute, else "m:ss.mmm"; negative times get a '-'. szOut holds 32 bytes.
void FormatTime(char* szOut, float seconds);
float MsToSeconds(unsigned milliseconds);
// Cuts the global chart, stores the run's replay, reloads the records.
void CommitRunReplay();
