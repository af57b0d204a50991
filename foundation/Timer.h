// The frame timer: measures the real time between frames and turns it into the
// frame delta the states, the GUI and the physics step with, plus a game clock,
// a clock that is never reset, and a frame-rate estimate. Each game state steps
// it once per frame itself. Thread: main.
#pragma once

#include <cstdint>

extern float g_FrameDelta;  // s; the delta of the current frame (1/60 before the first update)
extern float g_GameTime;    // s since the last TimerReset
extern float g_TotalTime;   // s; advanced like g_GameTime but never reset

// Both frame rates := 60, TimerReset, and a first clock reading.
void TimerInit();
// g_GameTime := 0 and a new clock reading as the base of the next delta.
void TimerReset();
// The per-frame step with the measured time since the last reading.
void TimerUpdate();
// The same step with a given delta (replays played at a set pace).
void SetFrameDelta(float delta);
float GetGameTime();

// Instant and smoothed frames per second (the level editor shows the smoothed one).
float Timer_GetFrameRate();
float Timer_GetSmoothedFrameRate();

// Whether the program has the input focus; without it the frame delta is 0 and
// the clocks stand still. The window layer installs its query; until then the
// program counts as focused.
using TimerFocusQuery = bool (*)();
void Timer_SetFocusQuery(TimerFocusQuery query);

// The counter the timer reads: ticks and ticks per second. Null restores the
// monotonic clock of the operating system. Test seam.
using TimerCounter = uint64_t (*)();
void Timer_SetCounter(TimerCounter counter, uint64_t frequency);
