// Keyboard, mouse and joysticks on SDL2, with a scripted stand-in for tests.
// The keyboard is read from SDL's key state; mouse motion and the wheel are
// summed from SDL's events by an event watch, so they arrive whoever pumps the
// events (the window layer does). Thread: main.
//
// Mouse motion is the device's own motion, as a mouse device gives it: on X11
// the XInput2 raw motion events (which SDL selects on the root window) are
// summed, so the motion goes on when the pointer stands at the edge of the
// screen or of the full-screen clip, or has left the window, and the cursor
// is shown or hidden just as the program says. Pointer motion that no raw
// event explains (an absolute pointing device, a pointer moved by another
// program) and every motion on other video drivers come from SDL's pointer
// motion, which stops at the edges.
#include "platform/input/PlatformInput.h"

#include "platform/input/DikCodes.h"
#include "platform/window/PlatformWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

struct InputJoystick {
    bool bScripted = false;
    SDL_Joystick* pSdl = nullptr;  // null for the scripted joystick, and while unplugged
    uint32_t dwAddedSeen = 0;      // the count of plugged-in joysticks when it was last opened
    bool bAcquired = false;
    int32_t aMin[2] = {-32768, -32768};
    int32_t aMax[2] = {32767, 32767};
    int32_t aRaw[2] = {0, 0};  // SDL range, as of the last poll
    uint32_t dwButtons = 0;
};

namespace {

struct DeviceState {
    bool bAcquired = false;
    int nFailReads = 0;  // scripted failures still to come
};

bool g_bStarted = false;
DeviceState g_aDevices[2];

int g_nJoystickUsers = 0;      // Input_JoystickStartup calls not yet stopped
bool g_bJoystickSdl = false;   // SDL's joystick subsystem was started for them
// Joysticks SDL has announced as plugged in; its event watch may run on any thread.
std::atomic<uint32_t> g_dwJoysticksAdded{0};

std::mutex g_MotionLock;
int32_t g_nMotionX = 0;  // Guarded by g_MotionLock
int32_t g_nMotionY = 0;
int32_t g_nMotionWheel = 0;

struct Script {
    bool bEnabled = false;
    bool bFocused = true;
    uint8_t aKeys[256] = {};
    uint8_t aButtons[4] = {};
    bool bJoystickAttached = false;
    int32_t aJoystick[2] = {0, 0};
    uint32_t dwJoystickButtons = 0;
};
Script g_Script;

DeviceState& Device(EInputDevice device)
{
    return g_aDevices[static_cast<int>(device)];
}

// The window layer's focus: SDL's own keyboard focus is not set by every video
// driver (the offscreen one never sets it), and the frame follows the window layer.
bool HasFocus()
{
    if (g_Script.bEnabled)
        return g_Script.bFocused;
    return Window_HasFocus();
}

void AddMotion(int32_t dx, int32_t dy, int32_t wheel)
{
    std::scoped_lock lock(g_MotionLock);
    if (!g_aDevices[static_cast<int>(EInputDevice::Mouse)].bAcquired)
        return;  // like a foreground device, motion while not acquired is not kept
    g_nMotionX += dx;
    g_nMotionY += dy;
    g_nMotionWheel += wheel;
}

// Raw device motion from XInput2. The extension's functions are looked up in
// the X libraries SDL has loaded already; nothing is linked.
class CRawMotion {
public:
    // Whether raw events have been seen, so that pointer motion is counted
    // only where no raw event explains it.
    bool IsActive() const { return m_bActive; }
    // The raw motion of one relative device event, or false for any other
    // event. Marks the next pointer motion as explained by it.
    bool Take(const SDL_SysWMmsg* pMessage, int32_t* pDX, int32_t* pDY);
    // A pointer motion: true when a raw event before it already counted it.
    bool ExplainsPointerMotion()
    {
        const bool bExplained = m_bRawSincePointer;
        m_bRawSincePointer = false;
        return bExplained;
    }
    void Reset();

private:
#if defined(SDL_VIDEO_DRIVER_X11)
    bool Setup(Display* pDisplay);
    bool IsAbsoluteDevice(Display* pDisplay, int deviceId);

    using QueryExtensionFn = Bool (*)(Display*, const char*, int*, int*, int*);
    using QueryDeviceFn = XIDeviceInfo* (*)(Display*, int, int*);
    using FreeDeviceInfoFn = void (*)(XIDeviceInfo*);
    void* m_pX11 = nullptr;
    void* m_pXi = nullptr;
    QueryDeviceFn m_pfnQueryDevice = nullptr;
    FreeDeviceInfoFn m_pfnFreeDeviceInfo = nullptr;
    Display* m_pDisplay = nullptr;
    int m_nOpcode = -1;
    bool m_bFailed = false;
    uint8_t m_aDeviceMode[256] = {};  // 0 not asked, 1 relative, 2 absolute
#endif
    bool m_bActive = false;
    bool m_bRawSincePointer = false;
    double m_dRemainder[2] = {0.0, 0.0};
};

CRawMotion g_RawMotion;

#if defined(SDL_VIDEO_DRIVER_X11)
bool CRawMotion::Setup(Display* pDisplay)
{
    if (m_bFailed)
        return false;
    if (m_pDisplay == pDisplay)
        return m_nOpcode >= 0;
    m_pDisplay = pDisplay;
    m_nOpcode = -1;
    if (!m_pX11)
        m_pX11 = SDL_LoadObject("libX11.so.6");
    if (!m_pXi)
        m_pXi = SDL_LoadObject("libXi.so.6");
    auto pfnQueryExtension =
        m_pX11 ? reinterpret_cast<QueryExtensionFn>(SDL_LoadFunction(m_pX11, "XQueryExtension")) : nullptr;
    m_pfnQueryDevice = m_pXi ? reinterpret_cast<QueryDeviceFn>(SDL_LoadFunction(m_pXi, "XIQueryDevice")) : nullptr;
    m_pfnFreeDeviceInfo =
        m_pXi ? reinterpret_cast<FreeDeviceInfoFn>(SDL_LoadFunction(m_pXi, "XIFreeDeviceInfo")) : nullptr;
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!pfnQueryExtension || !m_pfnQueryDevice || !m_pfnFreeDeviceInfo ||
        !pfnQueryExtension(pDisplay, "XInputExtension", &opcode, &firstEvent, &firstError)) {
        m_bFailed = true;  // no raw motion: pointer motion it is
        return false;
    }
    m_nOpcode = opcode;
    for (uint8_t& mode : m_aDeviceMode)
        mode = 0;
    return true;
}

bool CRawMotion::IsAbsoluteDevice(Display* pDisplay, int deviceId)
{
    if (deviceId < 0 || deviceId > 255)
        return false;
    if (m_aDeviceMode[deviceId] == 0) {
        m_aDeviceMode[deviceId] = 1;
        int count = 0;
        XIDeviceInfo* pInfo = m_pfnQueryDevice(pDisplay, deviceId, &count);
        for (int d = 0; pInfo && d < count; ++d)
            for (int c = 0; c < pInfo[d].num_classes; ++c) {
                const XIAnyClassInfo* pClass = pInfo[d].classes[c];
                if (pClass->type != XIValuatorClass)
                    continue;
                const auto* pValuator = reinterpret_cast<const XIValuatorClassInfo*>(pClass);
                if (pValuator->number < 2 && pValuator->mode == XIModeAbsolute)
                    m_aDeviceMode[deviceId] = 2;
            }
        if (pInfo)
            m_pfnFreeDeviceInfo(pInfo);
    }
    return m_aDeviceMode[deviceId] == 2;
}
#endif

bool CRawMotion::Take(const SDL_SysWMmsg* pMessage, int32_t* pDX, int32_t* pDY)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!pMessage || pMessage->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& event = pMessage->msg.x11.event;
    if (event.type != GenericEvent)
        return false;
    const XGenericEventCookie& cookie = event.xcookie;
    if (!Setup(cookie.display) || cookie.extension != m_nOpcode || cookie.evtype != XI_RawMotion || !cookie.data)
        return false;
    m_bActive = true;
    const auto* pRaw = static_cast<const XIRawEvent*>(cookie.data);
    if (IsAbsoluteDevice(cookie.display, pRaw->sourceid))
        return false;  // positions, not motion: the pointer's motion counts
    double values[2] = {0.0, 0.0};
    const double* pValue = pRaw->raw_values;
    for (int bit = 0; bit < pRaw->valuators.mask_len * 8; ++bit) {
        if (!XIMaskIsSet(pRaw->valuators.mask, bit))
            continue;
        if (bit < 2)
            values[bit] = *pValue;
        ++pValue;
    }
    // Whole counts; a device with sub-unit steps keeps its remainder.
    m_dRemainder[0] += values[0];
    m_dRemainder[1] += values[1];
    *pDX = static_cast<int32_t>(m_dRemainder[0]);
    *pDY = static_cast<int32_t>(m_dRemainder[1]);
    m_dRemainder[0] -= *pDX;
    m_dRemainder[1] -= *pDY;
    m_bRawSincePointer = true;
    return true;
#else
    (void)pMessage;
    (void)pDX;
    (void)pDY;
    return false;
#endif
}

void CRawMotion::Reset()
{
    m_bRawSincePointer = false;
}

int SDLCALL WatchEvents(void* /*pUser*/, SDL_Event* pEvent)
{
    if (g_Script.bEnabled)
        return 0;
    if (pEvent->type == SDL_SYSWMEVENT) {
        int32_t dx = 0;
        int32_t dy = 0;
        if (g_RawMotion.Take(pEvent->syswm.msg, &dx, &dy))
            AddMotion(dx, dy, 0);
    } else if (pEvent->type == SDL_MOUSEMOTION) {
        if (pEvent->motion.which == SDL_TOUCH_MOUSEID || !g_RawMotion.IsActive() ||
            !g_RawMotion.ExplainsPointerMotion())
            AddMotion(pEvent->motion.xrel, pEvent->motion.yrel, 0);
    } else if (pEvent->type == SDL_MOUSEWHEEL) {
        const int notches = pEvent->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -pEvent->wheel.y : pEvent->wheel.y;
        AddMotion(0, 0, notches * 120);
    }
    return 0;
}

int SDLCALL WatchJoystickEvents(void* /*pUser*/, SDL_Event* pEvent)
{
    if (pEvent->type == SDL_JOYDEVICEADDED)
        g_dwJoysticksAdded.fetch_add(1);
    return 0;
}

// An unplugged joystick's place goes to the first joystick that opens, when one
// was plugged in since it was last opened; each plug-in is tried once.
bool ReopenJoystick(InputJoystick* pJoystick)
{
    SDL_JoystickUpdate();  // finds devices plugged in since the last events were pumped
    const uint32_t added = g_dwJoysticksAdded.load();
    if (added == pJoystick->dwAddedSeen)
        return false;
    pJoystick->dwAddedSeen = added;
    if (pJoystick->pSdl)
        SDL_JoystickClose(pJoystick->pSdl);
    pJoystick->pSdl = nullptr;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && !pJoystick->pSdl; ++i)
        pJoystick->pSdl = SDL_JoystickOpen(i);
    return pJoystick->pSdl != nullptr;
}

// A read of an acquired device checks that the focus is still there.
int32_t CheckReadable(EInputDevice device)
{
    DeviceState& state = Device(device);
    if (!state.bAcquired)
        return kInputErrNotAcquired;
    if (g_Script.bEnabled && state.nFailReads > 0) {
        --state.nFailReads;
        Input_Unacquire(device);
        return kInputErrInputLost;
    }
    if (!HasFocus()) {
        Input_Unacquire(device);
        return kInputErrInputLost;
    }
    return kInputOk;
}

struct ScancodeDik {
    SDL_Scancode scancode;
    uint8_t dik;
};

constexpr ScancodeDik kScancodeTable[] = {
    {SDL_SCANCODE_A, DIK_A}, {SDL_SCANCODE_B, DIK_B}, {SDL_SCANCODE_C, DIK_C}, {SDL_SCANCODE_D, DIK_D},
    {SDL_SCANCODE_E, DIK_E}, {SDL_SCANCODE_F, DIK_F}, {SDL_SCANCODE_G, DIK_G}, {SDL_SCANCODE_H, DIK_H},
    {SDL_SCANCODE_I, DIK_I}, {SDL_SCANCODE_J, DIK_J}, {SDL_SCANCODE_K, DIK_K}, {SDL_SCANCODE_L, DIK_L},
    {SDL_SCANCODE_M, DIK_M}, {SDL_SCANCODE_N, DIK_N}, {SDL_SCANCODE_O, DIK_O}, {SDL_SCANCODE_P, DIK_P},
    {SDL_SCANCODE_Q, DIK_Q}, {SDL_SCANCODE_R, DIK_R}, {SDL_SCANCODE_S, DIK_S}, {SDL_SCANCODE_T, DIK_T},
    {SDL_SCANCODE_U, DIK_U}, {SDL_SCANCODE_V, DIK_V}, {SDL_SCANCODE_W, DIK_W}, {SDL_SCANCODE_X, DIK_X},
    {SDL_SCANCODE_Y, DIK_Y}, {SDL_SCANCODE_Z, DIK_Z},
    {SDL_SCANCODE_1, DIK_1}, {SDL_SCANCODE_2, DIK_2}, {SDL_SCANCODE_3, DIK_3}, {SDL_SCANCODE_4, DIK_4},
    {SDL_SCANCODE_5, DIK_5}, {SDL_SCANCODE_6, DIK_6}, {SDL_SCANCODE_7, DIK_7}, {SDL_SCANCODE_8, DIK_8},
    {SDL_SCANCODE_9, DIK_9}, {SDL_SCANCODE_0, DIK_0},
    {SDL_SCANCODE_RETURN, DIK_RETURN}, {SDL_SCANCODE_ESCAPE, DIK_ESCAPE}, {SDL_SCANCODE_BACKSPACE, DIK_BACK},
    {SDL_SCANCODE_TAB, DIK_TAB}, {SDL_SCANCODE_SPACE, DIK_SPACE}, {SDL_SCANCODE_MINUS, DIK_MINUS},
    {SDL_SCANCODE_EQUALS, DIK_EQUALS}, {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
    {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET}, {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH}, {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
    {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE}, {SDL_SCANCODE_GRAVE, DIK_GRAVE}, {SDL_SCANCODE_COMMA, DIK_COMMA},
    {SDL_SCANCODE_PERIOD, DIK_PERIOD}, {SDL_SCANCODE_SLASH, DIK_SLASH}, {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
    {SDL_SCANCODE_F1, DIK_F1}, {SDL_SCANCODE_F2, DIK_F2}, {SDL_SCANCODE_F3, DIK_F3}, {SDL_SCANCODE_F4, DIK_F4},
    {SDL_SCANCODE_F5, DIK_F5}, {SDL_SCANCODE_F6, DIK_F6}, {SDL_SCANCODE_F7, DIK_F7}, {SDL_SCANCODE_F8, DIK_F8},
    {SDL_SCANCODE_F9, DIK_F9}, {SDL_SCANCODE_F10, DIK_F10}, {SDL_SCANCODE_F11, DIK_F11},
    {SDL_SCANCODE_F12, DIK_F12}, {SDL_SCANCODE_F13, DIK_F13}, {SDL_SCANCODE_F14, DIK_F14},
    {SDL_SCANCODE_F15, DIK_F15},
    {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ}, {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL}, {SDL_SCANCODE_PAUSE, DIK_PAUSE},
    {SDL_SCANCODE_INSERT, DIK_INSERT}, {SDL_SCANCODE_HOME, DIK_HOME}, {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
    {SDL_SCANCODE_DELETE, DIK_DELETE}, {SDL_SCANCODE_END, DIK_END}, {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
    {SDL_SCANCODE_RIGHT, DIK_RIGHT}, {SDL_SCANCODE_LEFT, DIK_LEFT}, {SDL_SCANCODE_DOWN, DIK_DOWN},
    {SDL_SCANCODE_UP, DIK_UP}, {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK}, {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY}, {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, DIK_ADD}, {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
    {SDL_SCANCODE_KP_1, DIK_NUMPAD1}, {SDL_SCANCODE_KP_2, DIK_NUMPAD2}, {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
    {SDL_SCANCODE_KP_4, DIK_NUMPAD4}, {SDL_SCANCODE_KP_5, DIK_NUMPAD5}, {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
    {SDL_SCANCODE_KP_7, DIK_NUMPAD7}, {SDL_SCANCODE_KP_8, DIK_NUMPAD8}, {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
    {SDL_SCANCODE_KP_0, DIK_NUMPAD0}, {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102}, {SDL_SCANCODE_APPLICATION, DIK_APPS},
    {SDL_SCANCODE_LCTRL, DIK_LCONTROL}, {SDL_SCANCODE_LSHIFT, DIK_LSHIFT}, {SDL_SCANCODE_LALT, DIK_LMENU},
    {SDL_SCANCODE_LGUI, DIK_LWIN}, {SDL_SCANCODE_RCTRL, DIK_RCONTROL}, {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
    {SDL_SCANCODE_RALT, DIK_RMENU}, {SDL_SCANCODE_RGUI, DIK_RWIN},
};

}  // namespace

int32_t Input_Startup()
{
    if (g_bStarted)
        return kInputOk;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return kInputErrFail;
    // The window system's own events carry the raw mouse motion.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    g_RawMotion.Reset();
    SDL_AddEventWatch(WatchEvents, nullptr);
    g_bStarted = true;
    return kInputOk;
}

void Input_Shutdown()
{
    if (!g_bStarted)
        return;
    Input_Unacquire(EInputDevice::Keyboard);
    Input_Unacquire(EInputDevice::Mouse);
    SDL_DelEventWatch(WatchEvents, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    g_bStarted = false;
}

int32_t Input_Acquire(EInputDevice device)
{
    DeviceState& state = Device(device);
    if (state.bAcquired)
        return kInputNoEffect;
    if (!HasFocus())
        return kInputErrNoFocus;
    std::scoped_lock lock(g_MotionLock);
    state.bAcquired = true;
    if (device == EInputDevice::Mouse) {
        g_nMotionX = g_nMotionY = g_nMotionWheel = 0;
        if (!g_Script.bEnabled)
            SDL_GetRelativeMouseState(nullptr, nullptr);
    }
    return kInputOk;
}

void Input_Unacquire(EInputDevice device)
{
    std::scoped_lock lock(g_MotionLock);
    Device(device).bAcquired = false;
}

int32_t Input_ReadKeyboard(uint8_t state[256])
{
    const int32_t result = CheckReadable(EInputDevice::Keyboard);
    if (InputFailed(result))
        return result;
    if (g_Script.bEnabled) {
        std::memcpy(state, g_Script.aKeys, 256);
        return kInputOk;
    }
    int count = 0;
    const Uint8* pKeys = SDL_GetKeyboardState(&count);
    std::memset(state, 0, 256);
    for (const ScancodeDik& entry : kScancodeTable)
        if (entry.scancode < count && pKeys[entry.scancode])
            state[entry.dik] = 0x80;
    return kInputOk;
}

int32_t Input_ReadMouse(InputMouseState* pState)
{
    const int32_t result = CheckReadable(EInputDevice::Mouse);
    if (InputFailed(result))
        return result;
    {
        std::scoped_lock lock(g_MotionLock);
        pState->lX = g_nMotionX;
        pState->lY = g_nMotionY;
        pState->lZ = g_nMotionWheel;
        g_nMotionX = g_nMotionY = g_nMotionWheel = 0;
    }
    if (g_Script.bEnabled) {
        std::memcpy(pState->rgbButtons, g_Script.aButtons, 4);
        return kInputOk;
    }
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    pState->rgbButtons[0] = (buttons & SDL_BUTTON_LMASK) ? 0x80 : 0;
    pState->rgbButtons[1] = (buttons & SDL_BUTTON_RMASK) ? 0x80 : 0;
    pState->rgbButtons[2] = (buttons & SDL_BUTTON_MMASK) ? 0x80 : 0;
    pState->rgbButtons[3] = (buttons & SDL_BUTTON_X1MASK) ? 0x80 : 0;
    return kInputOk;
}

uint8_t Input_ScancodeToDik(int32_t sdlScancode)
{
    for (const ScancodeDik& entry : kScancodeTable)
        if (entry.scancode == sdlScancode)
            return entry.dik;
    return 0;
}

int32_t Input_JoystickStartup()
{
    if (g_nJoystickUsers == 0) {
        // SDL's joystick subsystem starts its events too, and counts its own users.
        g_bJoystickSdl = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        if (!g_bJoystickSdl && !g_Script.bEnabled)
            return kInputErrFail;
        if (g_bJoystickSdl)
            SDL_AddEventWatch(WatchJoystickEvents, nullptr);
    }
    ++g_nJoystickUsers;
    return kInputOk;
}

void Input_JoystickShutdown()
{
    if (g_nJoystickUsers == 0 || --g_nJoystickUsers > 0)
        return;
    if (g_bJoystickSdl) {
        SDL_DelEventWatch(WatchJoystickEvents, nullptr);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    g_bJoystickSdl = false;
}

int Input_JoystickCount()
{
    if (g_nJoystickUsers == 0)
        return 0;
    if (g_Script.bEnabled)
        return g_Script.bJoystickAttached ? 1 : 0;
    return g_bJoystickSdl ? std::max(0, SDL_NumJoysticks()) : 0;
}

InputJoystick* Input_JoystickOpen(int index)
{
    if (index < 0 || index >= Input_JoystickCount())
        return nullptr;
    auto* pJoystick = new InputJoystick;
    pJoystick->bScripted = g_Script.bEnabled;
    if (!pJoystick->bScripted) {
        pJoystick->dwAddedSeen = g_dwJoysticksAdded.load();
        pJoystick->pSdl = SDL_JoystickOpen(index);
        if (!pJoystick->pSdl) {
            delete pJoystick;
            return nullptr;
        }
    }
    return pJoystick;
}

void Input_JoystickClose(InputJoystick* pJoystick)
{
    if (!pJoystick)
        return;
    if (pJoystick->pSdl)
        SDL_JoystickClose(pJoystick->pSdl);
    delete pJoystick;
}

int32_t Input_JoystickSetRange(InputJoystick* pJoystick, int axis, int32_t minimum, int32_t maximum)
{
    if (!pJoystick || axis < 0 || axis > 1 || minimum >= maximum)
        return kInputErrFail;
    pJoystick->aMin[axis] = minimum;
    pJoystick->aMax[axis] = maximum;
    return kInputOk;
}

int32_t Input_JoystickAcquire(InputJoystick* pJoystick)
{
    if (!pJoystick)
        return kInputErrFail;
    if (pJoystick->bScripted) {
        if (!g_Script.bJoystickAttached)
            return kInputErrFail;
    } else if (!pJoystick->pSdl || !SDL_JoystickGetAttached(pJoystick->pSdl)) {
        if (!ReopenJoystick(pJoystick))
            return kInputErrFail;
        pJoystick->bAcquired = false;
    }
    if (pJoystick->bAcquired)
        return kInputNoEffect;
    pJoystick->bAcquired = true;
    return kInputOk;
}

int32_t Input_JoystickPoll(InputJoystick* pJoystick)
{
    if (!pJoystick)
        return kInputErrFail;
    if (!pJoystick->bAcquired)
        return kInputErrNotAcquired;
    if (!pJoystick->bScripted) {
        SDL_JoystickUpdate();
        if (!pJoystick->pSdl || !SDL_JoystickGetAttached(pJoystick->pSdl)) {
            pJoystick->bAcquired = false;
            return kInputErrInputLost;
        }
        pJoystick->aRaw[0] = SDL_JoystickGetAxis(pJoystick->pSdl, 0);
        pJoystick->aRaw[1] = SDL_JoystickGetAxis(pJoystick->pSdl, 1);
        pJoystick->dwButtons = 0;
        const int buttons = std::min(32, SDL_JoystickNumButtons(pJoystick->pSdl));
        for (int i = 0; i < buttons; ++i)
            if (SDL_JoystickGetButton(pJoystick->pSdl, i))
                pJoystick->dwButtons |= 1u << i;
        return kInputOk;
    }
    if (!g_Script.bJoystickAttached) {
        pJoystick->bAcquired = false;
        return kInputErrInputLost;
    }
    pJoystick->aRaw[0] = g_Script.aJoystick[0];
    pJoystick->aRaw[1] = g_Script.aJoystick[1];
    pJoystick->dwButtons = g_Script.dwJoystickButtons;
    return kInputOk;
}

int32_t Input_JoystickGetState(InputJoystick* pJoystick, InputJoystickState* pState)
{
    if (!pJoystick)
        return kInputErrFail;
    if (!pJoystick->bAcquired)
        return kInputErrNotAcquired;
    int32_t* aOut[2] = {&pState->lX, &pState->lY};
    for (int axis = 0; axis < 2; ++axis) {
        // -32768..32767 onto minimum..maximum, the middle of the SDL range onto the middle.
        const int64_t span = static_cast<int64_t>(pJoystick->aMax[axis]) - pJoystick->aMin[axis];
        const int64_t raw = static_cast<int64_t>(pJoystick->aRaw[axis]) + 32768;
        *aOut[axis] = static_cast<int32_t>(pJoystick->aMin[axis] + (raw * span + 32767) / 65535);
    }
    for (int i = 0; i < 32; ++i)
        pState->rgbButtons[i] = (pJoystick->dwButtons >> i) & 1 ? 0x80 : 0;
    return kInputOk;
}

void InputScript_Enable(bool bEnable)
{
    g_Script = Script{};
    g_Script.bEnabled = bEnable;
    for (DeviceState& state : g_aDevices)
        state = DeviceState{};
    std::scoped_lock lock(g_MotionLock);
    g_nMotionX = g_nMotionY = g_nMotionWheel = 0;
}

void InputScript_SetFocus(bool bFocused)
{
    g_Script.bFocused = bFocused;
}

void InputScript_SetKey(uint8_t dik, bool bDown)
{
    g_Script.aKeys[dik] = bDown ? 0x80 : 0;
}

void InputScript_MoveMouse(int32_t dx, int32_t dy, int32_t wheel)
{
    if (g_Script.bEnabled && g_Script.bFocused)
        AddMotion(dx, dy, wheel);
}

void InputScript_SetMouseButton(int button, bool bDown)
{
    if (button >= 0 && button < 4)
        g_Script.aButtons[button] = bDown ? 0x80 : 0;
}

void InputScript_FailReads(EInputDevice device, int count)
{
    Device(device).nFailReads = count;
}

void InputScript_SetJoystick(bool bAttached, int32_t x, int32_t y, uint32_t buttonBits)
{
    g_Script.bJoystickAttached = bAttached;
    g_Script.aJoystick[0] = x;
    g_Script.aJoystick[1] = y;
    g_Script.dwJoystickButtons = buttonBits;
}
