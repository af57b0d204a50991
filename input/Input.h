// The input manager: once a frame it reads the keyboard and the mouse and keeps,
// for the states and the GUI, which keys are held and went down, how far the
// mouse moved and which buttons went down or up; the window procedure feeds it
// the cursor position and the key and character messages, which it queues for
// the GUI. Thread: main.
#pragma once

#include "foundation/Array.h"
#include "platform/input/DikCodes.h"
#include "platform/window/WindowHandle.h"

#include <cstdint>

// Types of the queued window key events.
constexpr uint32_t kInputEventKeyDown = 1;  // value: the virtual-key code
constexpr uint32_t kInputEventKeyUp = 2;    // value: the virtual-key code
constexpr uint32_t kInputEventChar = 3;     // value: the character byte, sign-extended from 8 bits

constexpr uint32_t kMaxInputEvents = 64;
constexpr float kMouseScale = 0.005f;  // mouse movement units per pixel (and per wheel unit)

struct InputEvent {
    uint32_t dwType;
    uint32_t dwValue;
};

class CInput {
public:
    CInput();
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    // Opens the keyboard and the mouse for the window; 0 or the failing step's
    // error code (the game then runs without input).
    int32_t Init(void* hInstance, HWND hWnd);
    // Unacquires and releases the devices.
    void Close();
    // Reads the keyboard, then the mouse; nothing while bActive is 0.
    void Update();
    // From the window's activation changes.
    void Activate(int on);

    int IsKeyDown(int scanCode) const;
    int WasKeyPressed(int scanCode) const;
    // No named controls exist: always 0.
    int GetControlChange(int controlId) const;

    void OnKeyDown(uint32_t virtualKey);
    void OnKeyUp(uint32_t virtualKey);
    void OnChar(char character);
    // 0 when the queue is empty, else 1 with the oldest event taken out.
    int PopInputEvent(uint32_t* pType, uint32_t* pValue);
    void PostInputEvent(uint32_t type, uint32_t value);
    // Client coordinates of the cursor, from the window procedure.
    void SetMousePosition(int x, int y);

    void ReadKeyboard();
    void ReadMouse();

    void* m_hInstance = nullptr;
    HWND m_hWnd = nullptr;
    bool m_bKeyboard = false;  // the keyboard device is open
    bool m_bMouse = false;     // the mouse device is open

    uint32_t bActive = 0;
    uint8_t keyDown[256] = {};
    uint8_t keyChange[256] = {};  // 1 went down this frame, 255 went up, 0 otherwise
    TArray<InputEvent> aEvents;
    float fMouseDX = 0.0f;
    float fMouseDY = 0.0f;
    float fMouseWheel = 0.0f;
    uint32_t bMouseDown[2] = {};
    uint32_t bMousePressed[2] = {};
    uint32_t bMouseReleased[2] = {};
    int32_t nCursorX = 0;
    int32_t nCursorY = 0;
    uint8_t bCursorMoved = 0;
    uint8_t m_bCursorMovePending = 0;

private:
    uint8_t m_aKeyState[256] = {};  // the last state read
};

extern CInput g_Input;
