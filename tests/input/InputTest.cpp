// The input manager on scripted devices: key and button edges, activation,
// lost devices, the event queue and the mouse scale; and on SDL's devices
// under a headless window, whose focus the window layer decides.
#include "input/Input.h"

#include "platform/input/PlatformInput.h"
#include "platform/window/PlatformWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InputScript_Enable(true);
        ASSERT_EQ(m_Input.Init(nullptr, nullptr), 0);
        m_Input.Activate(1);
    }
    void TearDown() override
    {
        m_Input.Close();
        InputScript_Enable(false);
    }

    CInput m_Input;
};

}  // namespace

TEST_F(InputTest, KeysGiveOneFrameEdgesAndHeldKeysSurviveActivationWithoutAnEdge)
{
    InputScript_SetKey(DIK_SPACE, true);
    m_Input.Update();
    EXPECT_EQ(m_Input.IsKeyDown(DIK_SPACE), 1);
    EXPECT_EQ(m_Input.WasKeyPressed(DIK_SPACE), 1);
    m_Input.Update();
    EXPECT_EQ(m_Input.IsKeyDown(DIK_SPACE), 1);
    EXPECT_EQ(m_Input.WasKeyPressed(DIK_SPACE), 0);
    InputScript_SetKey(DIK_SPACE, false);
    m_Input.Update();
    EXPECT_EQ(m_Input.keyChange[DIK_SPACE], 255);
    EXPECT_EQ(m_Input.IsKeyDown(DIK_SPACE), 0);

    m_Input.Activate(0);
    InputScript_SetKey(DIK_LEFT, true);
    m_Input.Update();  // inactive: nothing is read
    EXPECT_EQ(m_Input.IsKeyDown(DIK_LEFT), 0);
    m_Input.Activate(1);
    EXPECT_EQ(m_Input.IsKeyDown(DIK_LEFT), 1);
    EXPECT_EQ(m_Input.WasKeyPressed(DIK_LEFT), 0);
    EXPECT_EQ(m_Input.IsKeyDown(-1) + m_Input.IsKeyDown(256) + m_Input.WasKeyPressed(999), 0);
    EXPECT_EQ(m_Input.GetControlChange(3), 0);
}

TEST_F(InputTest, ALostDeviceKeepsThePreviousStateWithoutEdgesUntilItComesBack)
{
    InputScript_SetKey(DIK_A, true);
    m_Input.Update();
    ASSERT_EQ(m_Input.WasKeyPressed(DIK_A), 1);
    // The focus goes: the read fails and so does the acquire.
    InputScript_SetFocus(false);
    InputScript_SetKey(DIK_A, false);
    InputScript_SetKey(DIK_B, true);
    m_Input.Update();
    EXPECT_EQ(m_Input.IsKeyDown(DIK_A), 1);
    EXPECT_EQ(m_Input.IsKeyDown(DIK_B), 0);
    EXPECT_EQ(m_Input.keyChange[DIK_A], 0);
    // The focus is back: the next read acquires again and sees the change.
    InputScript_SetFocus(true);
    m_Input.Update();
    EXPECT_EQ(m_Input.keyChange[DIK_A], 255);
    EXPECT_EQ(m_Input.WasKeyPressed(DIK_B), 1);
    // A single failed read with the focus kept is retried in the same frame.
    InputScript_FailReads(EInputDevice::Keyboard, 1);
    InputScript_SetKey(DIK_C, true);
    m_Input.Update();
    EXPECT_EQ(m_Input.WasKeyPressed(DIK_C), 1);
}

TEST_F(InputTest, MouseMovementIsScaledAndButtonsGiveEdges)
{
    InputScript_MoveMouse(10, -4, 120);
    InputScript_SetMouseButton(0, true);
    m_Input.Update();
    EXPECT_FLOAT_EQ(m_Input.fMouseDX, 0.05f);
    EXPECT_FLOAT_EQ(m_Input.fMouseDY, -0.02f);
    EXPECT_FLOAT_EQ(m_Input.fMouseWheel, 0.6f);
    EXPECT_EQ(m_Input.bMouseDown[0], 1u);
    EXPECT_EQ(m_Input.bMousePressed[0], 1u);
    EXPECT_EQ(m_Input.bMouseReleased[0], 0u);
    InputScript_SetMouseButton(0, false);
    InputScript_SetMouseButton(1, true);
    m_Input.Update();
    EXPECT_FLOAT_EQ(m_Input.fMouseDX, 0.0f);
    EXPECT_EQ(m_Input.bMouseReleased[0], 1u);
    EXPECT_EQ(m_Input.bMousePressed[1], 1u);

    // The motion of an activation switch is dropped; a held button is not pressed.
    m_Input.Activate(0);
    m_Input.Activate(1);
    InputScript_MoveMouse(50, 50, 0);
    m_Input.Activate(1);
    EXPECT_FLOAT_EQ(m_Input.fMouseDX, 0.0f);
    EXPECT_EQ(m_Input.bMouseDown[1], 1u);
    EXPECT_EQ(m_Input.bMousePressed[1], 0u);

    // A lost mouse neither moves nor repeats the last movement.
    InputScript_MoveMouse(30, 0, 0);
    m_Input.Update();
    EXPECT_FLOAT_EQ(m_Input.fMouseDX, 0.15f);
    InputScript_SetFocus(false);
    m_Input.Update();
    EXPECT_FLOAT_EQ(m_Input.fMouseDX, 0.0f);
    EXPECT_EQ(m_Input.bMouseDown[1], 1u);
    EXPECT_EQ(m_Input.bMousePressed[1], 0u);
}

TEST_F(InputTest, CursorMovesAreSeenByTheNextFrameOnly)
{
    m_Input.SetMousePosition(320, 240);
    EXPECT_EQ(m_Input.nCursorX, 320);
    EXPECT_EQ(m_Input.nCursorY, 240);
    EXPECT_EQ(m_Input.bCursorMoved, 0);
    m_Input.Update();
    EXPECT_EQ(m_Input.bCursorMoved, 1);
    m_Input.Update();
    EXPECT_EQ(m_Input.bCursorMoved, 0);
}

TEST(InputEvents, QueueKeepsTheNewestSixtyFourInOrder)
{
    CInput input;
    uint32_t type = 0;
    uint32_t value = 0;
    EXPECT_EQ(input.PopInputEvent(&type, &value), 0);
    for (uint32_t i = 1; i <= 70; ++i)
        input.OnKeyDown(i);
    for (uint32_t i = 7; i <= 70; ++i) {
        ASSERT_EQ(input.PopInputEvent(&type, &value), 1);
        EXPECT_EQ(type, kInputEventKeyDown);
        EXPECT_EQ(value, i);
    }
    EXPECT_EQ(input.PopInputEvent(&type, &value), 0);

    input.OnKeyUp(0x41);
    input.OnChar(static_cast<char>(0xE9));
    input.OnChar('a');
    ASSERT_EQ(input.PopInputEvent(&type, &value), 1);
    EXPECT_EQ(type, kInputEventKeyUp);
    EXPECT_EQ(value, 0x41u);
    ASSERT_EQ(input.PopInputEvent(&type, &value), 1);
    EXPECT_EQ(type, kInputEventChar);
    EXPECT_EQ(static_cast<int32_t>(value), -23);
    ASSERT_EQ(input.PopInputEvent(&type, &value), 1);
    EXPECT_EQ(value, 97u);
}

TEST(InputEvents, AKeyPressedAndReleasedBetweenFramesIsOnlyInTheQueue)
{
    InputScript_Enable(true);
    CInput input;
    ASSERT_EQ(input.Init(nullptr, nullptr), 0);
    input.Activate(1);
    // The window procedure saw both messages; the key state at the frame shows nothing.
    input.OnKeyDown(0x20);
    input.OnKeyUp(0x20);
    input.Update();
    EXPECT_EQ(input.IsKeyDown(DIK_SPACE), 0);
    EXPECT_EQ(input.WasKeyPressed(DIK_SPACE), 0);
    uint32_t type = 0;
    uint32_t value = 0;
    ASSERT_EQ(input.PopInputEvent(&type, &value), 1);
    EXPECT_EQ(type, kInputEventKeyDown);
    ASSERT_EQ(input.PopInputEvent(&type, &value), 1);
    EXPECT_EQ(type, kInputEventKeyUp);
    input.Close();
    InputScript_Enable(false);
}

namespace {

LRESULT IgnoreMessage(HWND /*hWnd*/, uint32_t /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    return 0;
}

// The window layer takes SDL's events (and with them the focus changes).
void TakeWindowMessages()
{
    MSG msg;
    while (Window_PeekMessage(&msg)) {
    }
}

void PushFocus(bool bGained)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = bGained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
    TakeWindowMessages();
}

void PushMotion(int dx)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    SDL_PushEvent(&event);
}

}  // namespace

TEST(InputOnTheWindow, DevicesFollowTheWindowLayersFocus)
{
    // The offscreen driver never gives SDL's keyboard focus to a window; the
    // window layer counts a shown window as focused all the same.
    WindowDesc desc{"Zenthar", 800, 600, false, 0, 0, IgnoreMessage};
    HWND hWnd = Window_Create(desc);
    ASSERT_NE(hWnd, nullptr) << SDL_GetError();
    TakeWindowMessages();
    CInput input;
    ASSERT_EQ(input.Init(nullptr, hWnd), 0);
    input.Activate(1);
    uint8_t keys[256];
    EXPECT_EQ(Input_ReadKeyboard(keys), kInputOk) << "the keyboard is read while the window has the focus";
    PushMotion(10);
    input.Update();
    EXPECT_FLOAT_EQ(input.fMouseDX, 0.05f);

    // The window manager takes the focus away: the devices are lost with it.
    PushFocus(false);
    PushMotion(7);
    input.Update();
    EXPECT_FLOAT_EQ(input.fMouseDX, 0.0f);
    EXPECT_EQ(Input_Acquire(EInputDevice::Keyboard), kInputErrNoFocus);
    input.Activate(0);

    PushFocus(true);
    input.Activate(1);
    PushMotion(3);
    input.Update();
    EXPECT_FLOAT_EQ(input.fMouseDX, 0.015f);

    input.Close();
    Window_Destroy(hWnd);
    TakeWindowMessages();
    // Video stays up: unloading the GL driver would turn its cached blocks into leaks.
}
