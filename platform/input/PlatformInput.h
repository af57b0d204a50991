// The keyboard, the mouse and joysticks as the input manager and the joystick
// controller read them: devices that are acquired and read as whole states, with
// the result codes the game's code tests. The keyboard state is indexed by scan
// code (platform/input/DikCodes.h), bit 7 set while a key is down; the mouse
// gives relative motion and wheel movement (120 a notch) since the last read.
// No SDL type crosses this header. Thread: main.
#pragma once

#include <cstdint>

// Results of the input calls.
constexpr int32_t kInputOk = 0;
constexpr int32_t kInputNoEffect = 1;                                      // already acquired
constexpr int32_t kInputErrNotAcquired = static_cast<int32_t>(0x8007000C);  // acquire first
constexpr int32_t kInputErrInputLost = static_cast<int32_t>(0x8007001E);    // the focus went away
constexpr int32_t kInputErrNoFocus = static_cast<int32_t>(0x80070005);      // foreground device, no focus
constexpr int32_t kInputErrFail = static_cast<int32_t>(0x80004005);

inline bool InputFailed(int32_t result) { return result < 0; }

enum class EInputDevice { Keyboard = 0, Mouse = 1 };

struct InputMouseState {
    int32_t lX;  // relative motion in pixels since the last read
    int32_t lY;
    int32_t lZ;  // wheel, 120 a notch, positive away from the user
    uint8_t rgbButtons[4];  // left, right, middle, fourth; bit 7 while held
};

// Starts the keyboard and mouse layer (watches SDL's events for mouse motion and
// the wheel). Idempotent. kInputOk or kInputErrFail.
[[nodiscard]] int32_t Input_Startup();
void Input_Shutdown();

// A device is foreground and non-exclusive: it can be acquired only while the
// program's window has the focus as the window layer counts it (Window_HasFocus),
// and it is lost when the focus goes.
// Returns kInputOk, kInputNoEffect when already acquired, or kInputErrNoFocus.
int32_t Input_Acquire(EInputDevice device);
void Input_Unacquire(EInputDevice device);
// The 256-byte keyboard state. kInputOk, or kInputErrNotAcquired / kInputErrInputLost
// (the buffer is then left as it was).
int32_t Input_ReadKeyboard(uint8_t state[256]);
// The mouse state; the motion is what came since the last successful read.
int32_t Input_ReadMouse(InputMouseState* pState);

// The scan code for an SDL scancode; 0 when the key has none.
uint8_t Input_ScancodeToDik(int32_t sdlScancode);

// Joysticks, numbered 0..count-1 in the system's order. Joystick access stands on
// its own, apart from the keyboard and mouse layer: each user starts it and stops
// it again (counted), and until then there are no joysticks.
struct InputJoystick;  // opaque
[[nodiscard]] int32_t Input_JoystickStartup();  // kInputOk or kInputErrFail
void Input_JoystickShutdown();
struct InputJoystickState {
    int32_t lX;  // axes scaled to the range set by Input_JoystickSetRange
    int32_t lY;
    uint8_t rgbButtons[32];  // bit 7 while held
};
int Input_JoystickCount();
// Opens a joystick; null when it cannot be opened.
InputJoystick* Input_JoystickOpen(int index);
void Input_JoystickClose(InputJoystick* pJoystick);
// Sets the range of axis 0 (x) or 1 (y); kInputOk or kInputErrFail.
int32_t Input_JoystickSetRange(InputJoystick* pJoystick, int axis, int32_t minimum, int32_t maximum);
// A joystick is acquired in the background (no focus needed). One that was
// unplugged is acquired again once a joystick has been plugged in since: that
// device (the first one that opens) takes its place, with the same ranges.
int32_t Input_JoystickAcquire(InputJoystick* pJoystick);
// Updates the joystick's values; kInputErrNotAcquired until acquired,
// kInputErrInputLost when it was unplugged.
int32_t Input_JoystickPoll(InputJoystick* pJoystick);
int32_t Input_JoystickGetState(InputJoystick* pJoystick, InputJoystickState* pState);

// Test seam: scripted devices instead of SDL's. While on, the keyboard, mouse and
// joystick calls answer from the script below and SDL is not asked.
void InputScript_Enable(bool bEnable);
void InputScript_SetFocus(bool bFocused);  // losing it unacquires the keyboard and mouse
void InputScript_SetKey(uint8_t dik, bool bDown);
void InputScript_MoveMouse(int32_t dx, int32_t dy, int32_t wheel);
void InputScript_SetMouseButton(int button, bool bDown);
// The next `count` reads of the device fail with kInputErrInputLost and unacquire it.
void InputScript_FailReads(EInputDevice device, int count);
// Scripted joystick: attached or not; values in the SDL range -32768..32767.
void InputScript_SetJoystick(bool bAttached, int32_t x, int32_t y, uint32_t buttonBits);
