// The GUI's four click samples and the one click a frame may ask for. Widgets
// request a click while they handle input; the state's frame step clears the
// request first and plays it last, so that one user action heard by several
// handlers sounds once. Thread: main, except LoadClickSounds (the loader thread).
#pragma once

#include "sound/Sound.h"

#include <cstdint>

// The pending click ids; within one frame the lowest non-zero id wins.
constexpr int32_t kGuiSoundNone = 0;
constexpr int32_t kGuiSoundEnter = 1;      // a confirmed choice
constexpr int32_t kGuiSoundCancel = 2;     // back, Escape, pause, a refused action
constexpr int32_t kGuiSoundHover = 3;      // heard as nothing
constexpr int32_t kGuiSoundLeftRight = 4;  // a value stepped sideways

extern CSound g_sndClickUpDown;  // loaded and freed with the others, never played
extern CSound g_sndClickLeftRight;
extern CSound g_sndClickEnter;
extern CSound g_sndClickCancel;
extern int32_t g_nGuiSound;

// One loading step after each sample (the loading screen's progress); may be null.
extern void (*g_pfnGuiLoadingTick)();

// Loads up/down, left/right, enter and cancel, each with one voice and
// followed by one loading step.
void LoadClickSounds();
// Frees the four in the same order.
void FreeClickSounds();
void ClearGuiSound();
// Keeps the pending click when it is set and id is not lower.
void RequestGuiSound(int id);
// Plays the pending click (enter, cancel or left/right; hover and none are
// silent) and leaves it pending.
void PlayGuiSound();
