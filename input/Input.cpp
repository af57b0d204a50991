// The input manager over the platform's keyboard and mouse devices.
#include "input/Input.h"

#include "platform/input/PlatformInput.h"

CInput g_Input;

namespace {

// Reads a device with the re-acquire rule: a failed read acquires again; when
// that fails the caller keeps its previous state, else it reads once more.
template <typename TRead>
bool ReadWithReacquire(EInputDevice device, TRead read)
{
    if (!InputFailed(read()))
        return true;
    if (InputFailed(Input_Acquire(device)))
        return false;
    return !InputFailed(read());
}

}  // namespace

CInput::CInput() : aEvents(16) {}

int32_t CInput::Init(void* hInstance, HWND hWnd)
{
    m_hInstance = hInstance;
    m_hWnd = hWnd;
    int32_t result = Input_Startup();
    if (InputFailed(result))
        return result;
    m_bKeyboard = true;
    // Without the focus yet, the acquire fails; the first read or Activate acquires.
    (void)Input_Acquire(EInputDevice::Keyboard);
    ReadKeyboard();
    m_bMouse = true;
    (void)Input_Acquire(EInputDevice::Mouse);
    return 0;
}

void CInput::Close()
{
    if (m_bKeyboard)
        Input_Unacquire(EInputDevice::Keyboard);
    if (m_bMouse)
        Input_Unacquire(EInputDevice::Mouse);
    if (m_bKeyboard || m_bMouse)
        Input_Shutdown();
    m_bKeyboard = false;
    m_bMouse = false;
}

void CInput::Update()
{
    if (!bActive)
        return;
    ReadKeyboard();
    ReadMouse();
}

void CInput::ReadKeyboard()
{
    if (!m_bKeyboard)
        return;
    uint8_t state[256];
    if (ReadWithReacquire(EInputDevice::Keyboard, [&] { return Input_ReadKeyboard(state); })) {
        for (int k = 0; k < 256; ++k)
            m_aKeyState[k] = state[k];
    }
    // With a failed read the previous state stands, so every edge is 0.
    for (int k = 0; k < 256; ++k) {
        const uint8_t down = (m_aKeyState[k] & 0x80) ? 1 : 0;
        if (down != keyDown[k])
            keyChange[k] = down ? 1 : 255;
        else
            keyChange[k] = 0;
        keyDown[k] = down;
    }
}

void CInput::ReadMouse()
{
    bCursorMoved = m_bCursorMovePending;
    m_bCursorMovePending = 0;
    if (!m_bMouse)
        return;
    InputMouseState state{};
    if (!ReadWithReacquire(EInputDevice::Mouse, [&] { return Input_ReadMouse(&state); })) {
        // The previous buttons stand; nothing moved and no edge this frame.
        state = InputMouseState{};
        state.rgbButtons[0] = bMouseDown[0] ? 0x80 : 0;
        state.rgbButtons[1] = bMouseDown[1] ? 0x80 : 0;
    }
    fMouseDX = static_cast<float>(state.lX) * kMouseScale;
    fMouseDY = static_cast<float>(state.lY) * kMouseScale;
    fMouseWheel = static_cast<float>(state.lZ) * kMouseScale;
    for (int button = 0; button < 2; ++button) {
        const uint32_t down = (state.rgbButtons[button] & 0x80) ? 1 : 0;
        bMousePressed[button] = down && !bMouseDown[button];
        bMouseReleased[button] = bMouseDown[button] && !down;
        bMouseDown[button] = down;
    }
}

void CInput::Activate(int on)
{
    bActive = on ? 1 : 0;
    if (!on) {
        if (m_bKeyboard)
            Input_Unacquire(EInputDevice::Keyboard);
        if (m_bMouse)
            Input_Unacquire(EInputDevice::Mouse);
        return;
    }
    if (m_bKeyboard)
        (void)Input_Acquire(EInputDevice::Keyboard);  // a failure is retried by the reads
    if (m_bMouse)
        (void)Input_Acquire(EInputDevice::Mouse);
    // Twice, so that what is held across the switch counts as held but not as
    // pressed, and the movement of the switch is dropped.
    for (int pass = 0; pass < 2; ++pass) {
        ReadKeyboard();
        ReadMouse();
    }
}

int CInput::IsKeyDown(int scanCode) const
{
    if (scanCode < 0 || scanCode > 255)
        return 0;
    return keyDown[scanCode];
}

int CInput::WasKeyPressed(int scanCode) const
{
    if (scanCode < 0 || scanCode > 255)
        return 0;
    return keyChange[scanCode] == 1;
}

int CInput::GetControlChange(int /*controlId*/) const
{
    return 0;
}

void CInput::OnKeyDown(uint32_t virtualKey)
{
    PostInputEvent(kInputEventKeyDown, virtualKey);
}

void CInput::OnKeyUp(uint32_t virtualKey)
{
    PostInputEvent(kInputEventKeyUp, virtualKey);
}

void CInput::OnChar(char character)
{
    const int32_t value = static_cast<int8_t>(character);
    PostInputEvent(kInputEventChar, static_cast<uint32_t>(value));
}

int CInput::PopInputEvent(uint32_t* pType, uint32_t* pValue)
{
    if (aEvents.IsEmpty())
        return 0;
    const InputEvent event = aEvents[0];
    aEvents.RemoveAt(0);
    if (pType)
        *pType = event.dwType;
    if (pValue)
        *pValue = event.dwValue;
    return 1;
}

void CInput::PostInputEvent(uint32_t type, uint32_t value)
{
    if (aEvents.GetCount() >= kMaxInputEvents)
        aEvents.RemoveAt(0);
    aEvents.Add(InputEvent{type, value});
}

void CInput::SetMousePosition(int x, int y)
{
    nCursorX = x;
    nCursorY = y;
    m_bCursorMovePending = 1;
}
