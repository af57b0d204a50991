// Tilt controllers: the laptop accelerometer, a joystick and controller plug-in
// libraries found beside the game, as rows of one table with the same entry
// points. At most one is active; each frame its tilt and buttons are copied
// into the globals the playing state and the physics read. Thread: main.
#pragma once

#include "foundation/Array.h"

#include <cstdint>

struct PluginLibrary;

using ControllerGetNameFn = const char* (*)();
using ControllerIsAvailableFn = int (*)();
using ControllerStartFn = int (*)();
using ControllerStopFn = void (*)();
using ControllerPlayFn = void (*)();
using ControllerReadFn = int (*)(float* pX, float* pY);
using ControllerReadButtonsFn = int (*)(unsigned* pBits);
using ControllerCenterFn = void (*)();

struct ControllerEntry {
    PluginLibrary* pModule;  // the plug-in library; null for the built-in rows
    ControllerGetNameFn GetName;
    ControllerIsAvailableFn IsAvailable;
    ControllerStartFn Start;
    ControllerStopFn Stop;
    ControllerPlayFn Play;
    ControllerReadFn Read;
    ControllerReadButtonsFn ReadButtons;  // may be null
    ControllerCenterFn Center;            // present in every row; nothing calls it

    bool operator==(const ControllerEntry& other) const = default;
};

// Plug-in file names, searched in the program's own folder on disk only.
constexpr const char* kControllerPluginPattern = "ZentharController_*.so";
constexpr int kControllerNameLength = 16;

extern TArray<ControllerEntry> g_Controllers;
extern int g_nActiveController;         // index of the active row, -1 none
extern float g_fControllerX;            // the active controller's tilt, -1..1
extern float g_fControllerY;
extern uint32_t g_dwControllerButtons;  // button bits
extern uint32_t g_dwControllerPressed;  // bits that went down this frame

// Registers the built-in rows and the plug-ins, and starts the row whose
// filtered name equals szPreferred.
void DllControllers_Init(const char* szPreferred);
// Stops the active controller, frees every plug-in library, empties the table.
void DllControllers_Close();
// Whether any row is available; asked once, then cached for the run.
int AnyControllerAvailable();
void PollController();
void PlayController();
// A copy, in one static buffer, of at most 16 characters of szName, keeping
// only the characters 0x20 to 0x7F.
const char* FilterControllerName(const char* szName);

// The built-in rows.
const char* ThinkPad_GetName();
int ThinkPad_IsAvailable();
int ThinkPad_Start();
void ThinkPad_Stop();
void ThinkPad_Play();
int ThinkPad_Read(float* pX, float* pY);
void ThinkPad_Center();

const char* Joystick_GetName();
int Joystick_IsAvailable();
int Joystick_Start();
void Joystick_Stop();
void Joystick_Play();
int Joystick_Read(float* pX, float* pY);
int Joystick_ReadButtons(unsigned* pBits);

// Test seam: forgets the cached answer of AnyControllerAvailable.
void Controllers_ResetAvailabilityCache();
