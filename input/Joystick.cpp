// The first usable joystick as a tilt controller (built-in row 1): axes in
// -1000..1000, followed smoothly over 50 ms so a jittery stick does not shake the table.
#include "input/Controllers.h"

#include "foundation/Timer.h"
#include "platform/input/PlatformInput.h"

namespace {

constexpr int32_t kGenericFailure = static_cast<int32_t>(0x80004005);
constexpr int32_t kAxisRange = 1000;
constexpr float kAxisScale = 0.001f;
constexpr float kFollowTime = 0.05f;  // s

InputJoystick* g_pJoystick = nullptr;
bool g_bJoystickAccess = false;  // this row's own start of joystick access
bool g_bJoystickStarted = false;
float g_fKeptX = 0.0f;
float g_fKeptY = 0.0f;
unsigned g_nJoystickButtons = 0;

// Moves towards the target by the share of the time constant that passed; the
// target itself once the frame is longer than the time constant.
float LerpClamped(float current, float target, float elapsed, float timeConstant)
{
    if (elapsed > timeConstant)
        return target;
    return current + (target - current) * elapsed / timeConstant;
}

// Gives back the device and this row's joystick access.
void Joystick_Release()
{
    Input_JoystickClose(g_pJoystick);
    g_pJoystick = nullptr;
    if (g_bJoystickAccess)
        Input_JoystickShutdown();
    g_bJoystickAccess = false;
}

// The row opens joystick access of its own, so that it works whether or not the
// input manager has started yet (the controllers are set up first).
int32_t Joystick_Open()
{
    if (!g_bJoystickAccess) {
        if (InputFailed(Input_JoystickStartup()))
            return kGenericFailure;
        g_bJoystickAccess = true;
    }
    const int count = Input_JoystickCount();
    for (int i = 0; i < count && !g_pJoystick; ++i) {
        InputJoystick* pDevice = Input_JoystickOpen(i);
        if (!pDevice)
            continue;
        if (InputFailed(Input_JoystickSetRange(pDevice, 0, -kAxisRange, kAxisRange)) ||
            InputFailed(Input_JoystickSetRange(pDevice, 1, -kAxisRange, kAxisRange))) {
            Input_JoystickClose(pDevice);
            break;
        }
        g_pJoystick = pDevice;
    }
    if (!g_pJoystick) {
        Joystick_Release();
        return kGenericFailure;
    }
    const int32_t result = Input_JoystickAcquire(g_pJoystick);
    if (InputFailed(result))
        Joystick_Release();
    return result;
}

// One reading into the kept values; false when the joystick could not be read.
bool Joystick_Poll()
{
    if (!g_pJoystick)
        return false;
    int32_t result = Input_JoystickPoll(g_pJoystick);
    if (result == kInputErrNotAcquired) {
        if (InputFailed(Input_JoystickAcquire(g_pJoystick)))
            return false;
        result = Input_JoystickPoll(g_pJoystick);
    }
    if (InputFailed(result))
        return false;
    InputJoystickState state{};
    result = Input_JoystickGetState(g_pJoystick, &state);
    if (result == kInputErrInputLost || result == kInputErrNotAcquired) {
        if (InputFailed(Input_JoystickAcquire(g_pJoystick)))
            return false;
        result = Input_JoystickGetState(g_pJoystick, &state);
    }
    if (InputFailed(result))
        return false;
    g_nJoystickButtons = 0;
    if (state.rgbButtons[0] & 0x80)
        g_nJoystickButtons |= 1;
    if (state.rgbButtons[1] & 0x80)
        g_nJoystickButtons |= 2;
    const float x = static_cast<float>(state.lX) * kAxisScale;
    const float y = -static_cast<float>(state.lY) * kAxisScale;
    g_fKeptX = LerpClamped(g_fKeptX, x, g_FrameDelta, kFollowTime);
    g_fKeptY = LerpClamped(g_fKeptY, y, g_FrameDelta, kFollowTime);
    return true;
}

}  // namespace

const char* Joystick_GetName()
{
    return "Joystick";
}

int Joystick_Start()
{
    g_bJoystickStarted = !InputFailed(Joystick_Open());
    if (g_bJoystickStarted) {
        g_fKeptX = g_fKeptY = 0.0f;
        g_nJoystickButtons = 0;
    }
    return g_bJoystickStarted ? 1 : 0;
}

void Joystick_Stop()
{
    Joystick_Release();
    g_bJoystickStarted = false;
}

int Joystick_IsAvailable()
{
    if (g_bJoystickStarted)
        return 1;
    if (InputFailed(Joystick_Open()))
        return 0;
    Joystick_Stop();
    return 1;
}

void Joystick_Play()
{
    g_nJoystickButtons = 0;
}

int Joystick_Read(float* pX, float* pY)
{
    if (!g_bJoystickStarted)
        return 0;
    *pX = 0.0f;
    *pY = 0.0f;
    if (Joystick_Poll()) {
        *pX = g_fKeptX;
        *pY = g_fKeptY;
    }
    return 1;
}

int Joystick_ReadButtons(unsigned* pBits)
{
    if (!g_bJoystickStarted)
        return 0;
    *pBits = g_nJoystickButtons;
    return 1;
}
