// The game-state machine that switches states at frame boundaries, the screen fade
// that masks every switch, and the loading counter of the loading bar.
// Thread: main, except LoadingTick (the loader thread).
#pragma once

#include "app/State.h"

#include <cstdint>

extern gsState* g_pCurState;
extern gsState* g_pPrevState;
extern gsState* g_pNextState;  // null: the program ends
extern int g_nStateSwitch;     // 0 none, 2 requested, 1 screen cleared

extern int g_nFadeState;  // 0 shown, 1 fading in, 2 fading out, 3 black
extern float g_fFadeLevel;
extern float g_fFadeStart;
extern float g_fFadeDuration;
extern uint32_t g_dwFadeColor;
extern uint32_t g_dwNextFadeColor;
extern float g_fFadeVolumeLevel;
extern bool g_bStatePending;
extern gsState* g_pPendingState;

extern uint32_t g_nLoadingTicks;
extern uint32_t g_nLoadingTotal;

// Records a switch to next (null ends the program); it happens over the next two frames.
void ChangeState(gsState* next);
// One step of a requested switch; called at the start of every frame.
void ProcessStateChange();

void FadeIn();
void FadeOut();
// Fades out, then switches to next (null ends the program, on black).
void FadeToState(gsState* next);
// FadeToState, with the enter click sounding as the fade-out begins.
void FadeToStateWithClick(gsState* next);
void SetFadeColor(uint32_t argb);
void UpdateFade();
int IsFading();
float GetFadeLevel();
void DrawFadeOverlay();

void LoadingTick();
uint32_t GetLoadingTicks();
void SetLoadingTotal(uint32_t total);
float GetLoadingProgress();

// Test seam: every global back to its start value.
void StateMachine_ResetForTests();
