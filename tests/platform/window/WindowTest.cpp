// The window layer on SDL's offscreen driver: messages, accelerators, focus, timers.
#include "platform/window/PlatformWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Feeds the window layer with made-up SDL events, posted messages and direct calls, and checks the
// Windows-style messages that come out. Most tests empty the queue first, act, then compare what
// DrainMessages collects, in order. Only the dispatch test goes one step further, to
// RecordingProc, which stores what it receives in this list; the list is global because the window
// procedure is a plain function with no context of its own.
std::vector<MSG> g_Dispatched;

LRESULT RecordingProc(HWND /*hWnd*/, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    g_Dispatched.push_back(MSG{nullptr, message, wParam, lParam});
    return 0;
}

std::vector<MSG> DrainMessages()
{
    std::vector<MSG> messages;
    MSG msg;
    // Peeking also removes the message, so the loop ends once the queue is empty.
    while (Window_PeekMessage(&msg))
        messages.push_back(msg);
    return messages;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Window_InitVideo()) << SDL_GetError();
        WindowDesc desc{"Zenthar", 800, 600, false, 0, 0, RecordingProc};
        m_hWnd = Window_Create(desc);
        ASSERT_NE(m_hWnd, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        Window_Destroy(m_hWnd);
        // Messages left over from this window would otherwise be read by the next test, and the
        // start-up test does not empty the queue first.
        DrainMessages();
        // Video stays up: unloading the GL driver would turn its cached blocks into leaks.
    }

    void PushKey(SDL_Keycode key, uint16_t mod, bool bDown = true)
    {
        // Zeroed, so the repeat field is 0 and the event counts as a first press; held keys are
        // built separately in the typing test.
        SDL_Event event{};
        event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(SDL_GetWindowFromID(1));
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }

    HWND m_hWnd = nullptr;
};

TEST_F(WindowTest, AShownWindowStartsFocusedWithItsSize)
{
    // No emptying beforehand: the messages looked for are the ones that creating the window in
    // SetUp has queued.
    const std::vector<MSG> messages = DrainMessages();
    bool bSize = false;
    bool bActivate = false;
    bool bActivateApp = false;
    for (const MSG& msg : messages) {
        if (msg.message == WM_SIZE && msg.wParam == SIZE_RESTORED) {
            EXPECT_EQ(LowWordSigned(msg.lParam), 800);
            EXPECT_EQ(HighWordSigned(msg.lParam), 600);
            bSize = true;
        }
        if (msg.message == WM_ACTIVATE && msg.wParam == WA_ACTIVE)
            bActivate = true;
        if (msg.message == WM_ACTIVATEAPP && msg.wParam == 1)
            bActivateApp = true;
    }
    EXPECT_TRUE(bSize && bActivate && bActivateApp);
    WinRect client;
    Window_GetClientRect(m_hWnd, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

TEST_F(WindowTest, AcceleratorsBecomeCommandsAndKeysBecomeKeyMessages)
{
    DrainMessages();
    // Shift+Escape and Alt+Enter must each give a single command, with no key or character message
    // beside it. Plain Escape gives a key press and character 27, and releasing 'a' gives only a
    // key-up, under the capital letter's code.
    PushKey(SDLK_ESCAPE, KMOD_LSHIFT);
    PushKey(SDLK_RETURN, KMOD_LALT);
    PushKey(SDLK_ESCAPE, KMOD_NONE);
    PushKey(SDLK_a, KMOD_NONE, false);
    const std::vector<MSG> messages = DrainMessages();
    std::vector<std::pair<uint32_t, WPARAM>> seen;
    for (const MSG& msg : messages)
        seen.emplace_back(msg.message, msg.wParam);
    const std::vector<std::pair<uint32_t, WPARAM>> expected = {
        {WM_COMMAND, kCommandClose}, {WM_COMMAND, kCommandToggleFullscreen},
        {WM_KEYDOWN, VK_ESCAPE},     {WM_CHAR, 27},
        {WM_KEYUP, 'A'},
    };
    // The whole sequence is compared, so an extra or reordered message fails too.
    EXPECT_EQ(seen, expected);
}

TEST_F(WindowTest, PostedMessagesWakeAWaitingLoopAndDispatchReachesTheProcedure)
{
    DrainMessages();
    // The post may come before or after the main thread starts to wait; both orders must deliver
    // the message.
    std::thread poster([] { Window_PostMessage(Window_GetMain(), WM_CLOSE, 0, 0); });
    MSG msg;
    ASSERT_TRUE(Window_GetMessage(&msg));
    poster.join();
    EXPECT_EQ(msg.message, WM_CLOSE);
    // Drops whatever the procedure received earlier, so that the count of one below belongs to
    // this dispatch alone.
    g_Dispatched.clear();
    Window_DispatchMessage(&msg);
    ASSERT_EQ(g_Dispatched.size(), 1u);
    EXPECT_EQ(g_Dispatched[0].message, WM_CLOSE);

    Window_PostQuitMessage(7);
    // False means quit, yet the message is still filled in, with the exit code in wParam.
    EXPECT_FALSE(Window_GetMessage(&msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(WindowTest, TimersAndTheFrameEventTick)
{
    DrainMessages();
    Window_SetTimer(m_hWnd, 0, 5);
    MSG msg;
    bool bTimer = false;
    // Other messages may arrive before the timer's, so up to 50 are taken. The limit counts
    // messages, not time.
    for (int i = 0; i < 50 && !bTimer; ++i) {
        ASSERT_TRUE(Window_GetMessage(&msg));
        bTimer = msg.message == WM_TIMER && msg.wParam == 0;
    }
    EXPECT_TRUE(bTimer);
    Window_KillTimer(m_hWnd, 0);

    Window_StartFrameEvent(16);
    int ticks = 0;
    for (int i = 0; i < 4; ++i)
        ticks += Window_WaitFrameEvent(100) ? 1 : 0;
    // Each wait may last 100 ms against a period of 16, which leaves room for a slow machine.
    EXPECT_EQ(ticks, 4);
    // A wait of 0 only looks at the signal; the fourth wait has just consumed it and the next
    // period is not yet due.
    EXPECT_FALSE(Window_WaitFrameEvent(0)) << "a just-taken period is not signalled twice";
    Window_StopFrameEvent();
}

TEST_F(WindowTest, UserResizeAnnouncesTheMoveAndProgrammaticSizeDoesNot)
{
    DrainMessages();
    Window_SimulateUserResize(m_hWnd, 1024, 700);
    std::vector<uint32_t> seen;
    for (const MSG& msg : DrainMessages())
        if (msg.message == WM_ENTERSIZEMOVE || msg.message == WM_SIZE || msg.message == WM_EXITSIZEMOVE)
            seen.push_back(msg.message);
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_ENTERSIZEMOVE, WM_SIZE, WM_EXITSIZEMOVE}));

    Window_SetClientSize(m_hWnd, 900, 650);
    seen.clear();
    // WM_SIZE is left out of this filter, because only the enter and exit pair sets a user's
    // resize apart from one made in code.
    for (const MSG& msg : DrainMessages())
        if (msg.message == WM_ENTERSIZEMOVE || msg.message == WM_EXITSIZEMOVE)
            seen.push_back(msg.message);
    EXPECT_TRUE(seen.empty());
    WinRect client;
    Window_GetClientRect(m_hWnd, &client);
    EXPECT_EQ(client.right, 900);
    // Asks for less than the minimum; the layer must raise the size rather than obey.
    Window_SetClientSize(m_hWnd, 300, 200);
    Window_GetClientRect(m_hWnd, &client);
    EXPECT_GE(client.right, kMinClientWidth);
    EXPECT_GE(client.bottom, kMinClientHeight);
}

TEST_F(WindowTest, FocusAndTheCursorLeavingAreReported)
{
    DrainMessages();
    EXPECT_TRUE(Window_HasFocus()) << "a shown window counts as focused";
    auto pushWindowEvent = [](SDL_WindowEventID id) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = id;
        SDL_PushEvent(&event);
    };
    pushWindowEvent(SDL_WINDOWEVENT_LEAVE);  // not tracked: no message
    ASSERT_TRUE(Window_TrackMouseLeave(m_hWnd));
    pushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    pushWindowEvent(SDL_WINDOWEVENT_LEAVE);  // one-shot: the second leave is not reported
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // no change, no message
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    std::vector<std::pair<uint32_t, WPARAM>> seen;
    // The cursor message's wParam is replaced by 0 so that its value is not part of the
    // comparison.
    for (const MSG& msg : DrainMessages())
        seen.emplace_back(msg.message, msg.message == WM_CURSORLEFT ? 0 : msg.wParam);
    // Six events give four messages: the first and third leave and the second focus loss are
    // silent, while the one real focus loss gives two, for the window and for the application.
    const std::vector<std::pair<uint32_t, WPARAM>> expected = {
        {WM_CURSORLEFT, 0}, {WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, 0}, {WM_SIZE, SIZE_MINIMIZED}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(Window_HasFocus());
    EXPECT_FALSE(Window_TrackMouseLeave(nullptr));
}

TEST_F(WindowTest, TypedTextAndTheControlKeysBecomeCharacterMessages)
{
    DrainMessages();
    EXPECT_TRUE(SDL_IsTextInputActive());
    auto pushText = [](const char* szUtf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, szUtf8, sizeof(event.text.text));
        SDL_PushEvent(&event);
    };
    auto pushRepeat = [](SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.state = SDL_PRESSED;
        event.key.repeat = 1;
        SDL_PushEvent(&event);
    };
    // Nine bytes of UTF-8 (1 + 2 + 3 + 3) become three messages: 'a', 0xE9 and 0x80. The last
    // character has no place in code page 1252 and is dropped.
    pushText("a\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80");  // a, e-acute, the euro sign, a CJK character
    PushKey(SDLK_BACKSPACE, KMOD_NONE);
    pushRepeat(SDLK_BACKSPACE);  // held: the system repeats the key
    PushKey(SDLK_BACKSPACE, KMOD_NONE, false);
    PushKey(SDLK_TAB, KMOD_LSHIFT);  // Shift+Tab is still a tab
    PushKey(SDLK_RETURN, KMOD_NONE);
    PushKey(SDLK_KP_ENTER, KMOD_NONE);
    PushKey(SDLK_ESCAPE, KMOD_NONE);
    PushKey(SDLK_RETURN, KMOD_LALT);  // the full-screen accelerator types nothing
    PushKey(SDLK_DELETE, KMOD_NONE);  // a key without a character
    struct Seen {
        uint32_t message;
        WPARAM wParam;
        bool bRepeat;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    // Commands are filtered out, so Alt+Enter must leave no trace here. Bit 30 of a key-down's
    // lParam says the key was already down, which marks a repeat.
    for (const MSG& msg : DrainMessages())
        if (msg.message == WM_CHAR || msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
            seen.push_back({msg.message, msg.wParam, msg.message == WM_KEYDOWN && ((msg.lParam >> 30) & 1) != 0});
    const std::vector<Seen> expected = {
        {WM_CHAR, 'a', false},         {WM_CHAR, 0xE9, false},        {WM_CHAR, 0x80, false},
        {WM_KEYDOWN, VK_BACK, false},  {WM_CHAR, 8, false},           {WM_KEYDOWN, VK_BACK, true},
        {WM_CHAR, 8, false},           {WM_KEYUP, VK_BACK, false},
        {WM_KEYDOWN, VK_TAB, false},   {WM_CHAR, 9, false},           {WM_KEYDOWN, VK_RETURN, false},
        {WM_CHAR, 13, false},          {WM_KEYDOWN, VK_RETURN, false}, {WM_CHAR, 13, false},
        {WM_KEYDOWN, VK_ESCAPE, false}, {WM_CHAR, 27, false},         {WM_KEYDOWN, 0x2E, false},
    };
    // Fatal, because the loop below indexes both lists by the expected length.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(seen[i] == expected[i]) << i << ": " << seen[i].message << " " << seen[i].wParam;
}

TEST(WindowText, KeycodesAndTextTranslate)
{
    EXPECT_EQ(Window_KeycodeToVirtualKey(SDLK_q), static_cast<uint32_t>('Q'));
    EXPECT_EQ(Window_KeycodeToVirtualKey(SDLK_F5), 0x74u);
    EXPECT_EQ(Window_KeycodeToVirtualKey(SDLK_LEFT), 0x25u);
    char out[16];
    // Returns the characters written, without the terminator: a, 0xE9, 0x80 and z make 4.
    EXPECT_EQ(Window_Utf8ToCp1252("a\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80z", out, sizeof(out)), 4);
    EXPECT_STREQ(out, "a\xE9\x80z") << "e-acute and the euro sign map, a CJK character is dropped";
    // Room for 4 bytes means 3 characters and the terminator; the rest is cut off.
    EXPECT_EQ(Window_Utf8ToCp1252("abcdef", out, 4), 3);
    EXPECT_STREQ(out, "abc");
}

}  // namespace
