// The window on SDL2: one window, a message queue fed from SDL's events, window
// timers and the periodic frame event. Thread: main, except Window_PostMessage.
#include "platform/window/PlatformWindow.h"

#include "platform/window/WindowLocal.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The window layer's part of a handle (WindowHandle::pOwnerData).
struct WindowData {
    SDL_Window* pWindow = nullptr;
    // May be null; Window_DispatchMessage then answers 0.
    WNDPROC pfnWndProc = nullptr;
    // While set, size changes are not announced as the user's and Window_SetWindowRect does
    // nothing.
    bool bFullscreen = false;
    // The last state announced, which lets SetFocus drop repeated focus events.
    bool bFocused = false;
    bool bMinimized = false;
    // Armed by Window_TrackMouseLeave and cleared when the leave is reported, so each request
    // yields at most one WM_CURSORLEFT.
    bool bTrackLeave = false;
    // Kept while minimized, so that a restore can announce the old size again.
    int nClientWidth = 0;   // the size last announced by WM_SIZE
    int nClientHeight = 0;
};

// Needs a live handle: neither a null nor a destroyed one is caught here, so callers check first.
WindowData* Data(HWND hWnd)
{
    return static_cast<WindowData*>(hWnd->pOwnerData);
}

// A repeating timer, known by its id alone; its messages go to the main window.
struct WindowTimer {
    uintptr_t id;
    uint32_t dwPeriodMs;
    // Due time on the NowMs clock.
    uint64_t qwNextMs;
};

using Clock = std::chrono::steady_clock;

// The only window; Window_Create refuses a second one. SDL events and timers are addressed to it
// without looking at SDL's window ids.
WindowHandle* g_pMainWindow = nullptr;
bool g_bVideoStarted = false;
std::string g_VideoProblem;  // Thread: main
bool g_bGlLoaded = false;
uint32_t g_dwWakeEvent = 0;  // SDL user event that wakes a waiting GetMessage

// Window_PostMessage may run on another thread, so the queue is touched only under this lock.
std::mutex g_QueueLock;
std::deque<MSG> g_Queue;  // Guarded by g_QueueLock

std::vector<WindowTimer> g_Timers;  // Thread: main

uint32_t g_dwFramePeriodMs = 0;
// Ticks are counted from this moment: tick n falls n periods after it.
Clock::time_point g_FrameStart;
// The number of the last tick handed out by Window_WaitFrameEvent.
uint64_t g_qwFrameTicksTaken = 0;

// Steady time, so a change of the system clock neither delays nor bunches the timers. Only
// differences between two values mean anything.
uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void Enqueue(HWND hWnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    std::scoped_lock lock(g_QueueLock);
    g_Queue.push_back(MSG{hWnd, message, wParam, lParam});
}

// The button and modifier bits for the wParam of mouse messages. They are SDL's state at the time
// of translation, not one stored in the event.
WPARAM MouseKeyState()
{
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    const SDL_Keymod mod = SDL_GetModState();
    WPARAM state = 0;
    if (buttons & SDL_BUTTON_LMASK)
        state |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        state |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        state |= MK_MBUTTON;
    if (mod & KMOD_SHIFT)
        state |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        state |= MK_CONTROL;
    return state;
}

// Queues the two activation messages only when the state changes. Window_Create calls it ahead of
// SDL's own event, which then finds nothing new to tell.
void SetFocus(HWND hWnd, bool bFocused)
{
    if (Data(hWnd)->bFocused == bFocused)
        return;
    Data(hWnd)->bFocused = bFocused;
    Enqueue(hWnd, WM_ACTIVATE, bFocused ? WA_ACTIVE : WA_INACTIVE, 0);
    Enqueue(hWnd, WM_ACTIVATEAPP, bFocused ? 1 : 0, 0);
}

// Records the size before queuing it. When SDL later reports a size that the program set itself,
// TranslateWindowEvent finds it equal to the record and does not announce it twice. A user's
// resize is bracketed by the enter and exit messages.
void AnnounceSize(HWND hWnd, int width, int height, bool bByUser)
{
    Data(hWnd)->nClientWidth = width;
    Data(hWnd)->nClientHeight = height;
    if (bByUser)
        Enqueue(hWnd, WM_ENTERSIZEMOVE, 0, 0);
    Enqueue(hWnd, WM_SIZE, SIZE_RESTORED, MakeLParam(width, height));
    if (bByUser)
        Enqueue(hWnd, WM_EXITSIZEMOVE, 0, 0);
}

void TranslateWindowEvent(HWND hWnd, const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        Data(hWnd)->bMinimized = false;
        // Sent even when the size is unchanged, since the receiver last heard SIZE_MINIMIZED with
        // a size of 0.
        Enqueue(hWnd, WM_SIZE, SIZE_RESTORED, MakeLParam(Data(hWnd)->nClientWidth, Data(hWnd)->nClientHeight));
        break;
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        Data(hWnd)->bMinimized = true;
        Enqueue(hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Outside fullscreen, a size that was not recorded beforehand is taken for the user's
        // doing.
        if (event.data1 != Data(hWnd)->nClientWidth || event.data2 != Data(hWnd)->nClientHeight)
            AnnounceSize(hWnd, event.data1, event.data2, !Data(hWnd)->bFullscreen);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        Enqueue(hWnd, WM_PAINT, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SetFocus(hWnd, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SetFocus(hWnd, false);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // With the mouse captured the leave is not reported, and the request stays armed for a
        // later one.
        if (Data(hWnd)->bTrackLeave && !Window_HasMouseCapture(hWnd)) {
            Data(hWnd)->bTrackLeave = false;
            int x = 0;
            int y = 0;
            int windowX = 0;
            int windowY = 0;
            SDL_GetGlobalMouseState(&x, &y);
            SDL_GetWindowPosition(Data(hWnd)->pWindow, &windowX, &windowY);
            // Position relative to the client area, negative when left of or above it: cursor 95
            // with the window at 100 gives -5. The step through intptr_t keeps the sign in the
            // unsigned WPARAM.
            Enqueue(hWnd, WM_CURSORLEFT, static_cast<WPARAM>(static_cast<intptr_t>(x - windowX)),
                    static_cast<LPARAM>(y - windowY));
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Enqueue(hWnd, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

// Handles the two shortcuts first, then turns the key into WM_KEYDOWN or WM_KEYUP, with a WM_CHAR
// where one is due. The press of a shortcut is not passed on as a key, but its release still
// arrives as WM_KEYUP.
void TranslateKey(HWND hWnd, const SDL_KeyboardEvent& event)
{
    const SDL_Keycode key = event.keysym.sym;
    const uint16_t mod = event.keysym.mod;
    const bool bDown = event.type == SDL_KEYDOWN;
    if (bDown && key == SDLK_ESCAPE && (mod & KMOD_SHIFT)) {
        Enqueue(hWnd, WM_COMMAND, kCommandClose, 0);
        return;
    }
    if (bDown && (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
        // Holding the keys down must not toggle the mode again and again; the repeats are
        // swallowed.
        if (!event.repeat)
            Enqueue(hWnd, WM_COMMAND, kCommandToggleFullscreen, 0);
        return;
    }
    const uint32_t vk = Window_KeycodeToVirtualKey(key);
    if (vk == 0)
        return;
    // lParam as Windows builds it: repeat count 1, scan code, previous-state and transition bits.
    LPARAM lParam = 1 | (static_cast<LPARAM>(event.keysym.scancode & 0xFF) << 16);
    // For scan code 0x2C the value is 0x002C0001 on the first press, 0x402C0001 on a repeat and
    // 0xC02C0001 on release.
    if (!bDown)
        lParam |= (static_cast<LPARAM>(1) << 30) | (static_cast<LPARAM>(1) << 31);
    else if (event.repeat)
        lParam |= static_cast<LPARAM>(1) << 30;
    Enqueue(hWnd, bDown ? WM_KEYDOWN : WM_KEYUP, vk, lParam);
    // The control characters that Windows turns key presses into.
    if (bDown && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE))
        Enqueue(hWnd, WM_CHAR, vk, lParam);
}

// Turns one SDL event into queued messages. Nothing is dispatched here, so the window procedure
// does not run while SDL's events are being drained.
void TranslateEvent(const SDL_Event& event)
{
    HWND hWnd = g_pMainWindow;
    // The wake event carries no data; it has done its work by ending the wait, and the posted
    // message is already in the queue.
    if (event.type == g_dwWakeEvent)
        return;
    if (event.type == SDL_QUIT) {
        // SIGINT, SIGTERM or the last window closing: a close request like the close box.
        if (hWnd)
            Enqueue(hWnd, WM_CLOSE, 0, 0);
        return;
    }
    if (!hWnd)
        return;
    switch (event.type) {
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(hWnd, event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(hWnd, event.key);
        break;
    case SDL_TEXTINPUT: {
        char text[64];
        const int count = Window_Utf8ToCp1252(event.text.text, text, sizeof(text));
        for (int i = 0; i < count; ++i) {
            // Unsigned first: with a signed char, bytes from 0x80 up would be negative and fail
            // the test below. Control characters are skipped because TranslateKey queues those it
            // supports.
            const uint8_t byte = static_cast<uint8_t>(text[i]);
            if (byte >= 32)
                Enqueue(hWnd, WM_CHAR, byte, 1);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        // Queued ahead of the move, so the cursor shape is settled before the move is handled.
        Enqueue(hWnd, WM_SETCURSOR, 0, 1);
        Enqueue(hWnd, WM_MOUSEMOVE, MouseKeyState(), MakeLParam(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool bDown = event.type == SDL_MOUSEBUTTONDOWN;
        uint32_t message = 0;
        if (event.button.button == SDL_BUTTON_LEFT)
            message = bDown ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            message = bDown ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else if (event.button.button == SDL_BUTTON_MIDDLE)
            message = bDown ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        // Other buttons leave the message at 0 and are ignored.
        if (message)
            Enqueue(hWnd, message, MouseKeyState(), MakeLParam(event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        const int delta = (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y) *
                          kWheelDelta;
        const WinPoint cursor = Window_GetCursorPos();
        // The high word holds the signed wheel distance, the low word the key state. With a
        // kWheelDelta of 120, one notch back is -120, stored as 0xFF88. The position is in screen
        // coordinates, unlike that of the other mouse messages.
        Enqueue(hWnd, WM_MOUSEWHEEL, (MouseKeyState() & 0xFFFF) | (static_cast<WPARAM>(delta & 0xFFFF) << 16),
                MakeLParam(cursor.x, cursor.y));
        break;
    }
    default:
        break;
    }
}

void PumpSdlEvents()
{
    if (!g_bVideoStarted)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        TranslateEvent(event);
}

void QueueDueTimers()
{
    const uint64_t now = NowMs();
    for (WindowTimer& timer : g_Timers) {
        // A timer of 100 ms due at 1000 but seen at 1350 is queued once and is next due at 1450.
        if (now >= timer.qwNextMs) {
            // Like Windows, a late timer yields one message, not a backlog.
            timer.qwNextMs = now + timer.dwPeriodMs;
            // Without a window the tick is lost, though the due time has moved on.
            if (g_pMainWindow)
                Enqueue(g_pMainWindow, WM_TIMER, timer.id, 0);
        }
    }
}

// Takes the oldest message; false, with *pMsg untouched, when there is none.
bool TakeQueued(MSG* pMsg)
{
    std::scoped_lock lock(g_QueueLock);
    if (g_Queue.empty())
        return false;
    *pMsg = g_Queue.front();
    g_Queue.pop_front();
    return true;
}

}  // namespace

// Replaces the stored explanation and adds SDL's error in brackets when there is one. szWhat must
// not be null. A later success does not clear the text, so it means something only after a
// failure.
void Window_SetVideoProblem(const char* szWhat, const char* szSdlError)
{
    g_VideoProblem = szWhat;
    if (szSdlError && *szSdlError) {
        g_VideoProblem += " (SDL: ";
        g_VideoProblem += szSdlError;
        g_VideoProblem += ")";
    }
}

// The pointer holds until the next Window_SetVideoProblem.
const char* Window_GetVideoProblem()
{
    return g_VideoProblem.c_str();
}

// Starts SDL's video on the first call; later calls return at once. A failed start leaves the flag
// false, so the next call tries again.
bool Window_InitVideo()
{
    if (g_bVideoStarted)
        return true;
    const char* szNamed = std::getenv("SDL_VIDEODRIVER");
    // An empty variable counts as not naming a driver.
    const bool bNamed = szNamed && *szNamed;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        const bool bNoDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
        Window_SetVideoProblem(bNoDisplay && !bNamed
                                   ? "no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set). Start Zenthar "
                                     "from a desktop session, or under a virtual X server: xvfb-run zenthar"
                                   : "the display could not be opened. Check that DISPLAY or WAYLAND_DISPLAY names a "
                                     "running display server that you may use",
                               SDL_GetError());
        return false;
    }
    // A driver that shows nothing is only for those who ask for it by name.
    const char* szDriver = SDL_GetCurrentVideoDriver();
    // SDL may have settled on such a driver by itself. Going on would run the program with nothing
    // on screen, so this is treated as a missing display and the subsystem is closed again.
    if (!bNamed && szDriver && (std::strcmp(szDriver, "offscreen") == 0 || std::strcmp(szDriver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        Window_SetVideoProblem("no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set). Start Zenthar "
                               "from a desktop session, or under a virtual X server: xvfb-run zenthar",
                               nullptr);
        return false;
    }
    // Registered before g_bVideoStarted is set, because Window_PostMessage uses this event type as
    // soon as the flag is true.
    g_dwWakeEvent = SDL_RegisterEvents(1);
    // Keeps the GL library loaded while video runs, so that a destroyed window does not
    // unload the driver (and with it the driver's caches) each time.
    g_bGlLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    // Does not depend on the GL library, whose result matters only for unloading it at shutdown.
    g_bVideoStarted = true;
    return true;
}

void Window_ShutdownVideo()
{
    // Does nothing while a window exists, so Window_Destroy must come first.
    if (!g_bVideoStarted || g_pMainWindow)
        return;
    if (g_bGlLoaded)
        SDL_GL_UnloadLibrary();
    g_bGlLoaded = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_bVideoStarted = false;
    std::scoped_lock lock(g_QueueLock);
    // Everything still queued goes, a pending WM_QUIT included.
    g_Queue.clear();
}

// Makes the main window and queues its first messages: WM_SIZE, then the two activation messages.
// They are delivered only once the message loop runs, so the caller has the handle before its
// procedure is called. Null when a window already exists, video cannot start or SDL refuses.
HWND Window_Create(const WindowDesc& desc)
{
    if (g_pMainWindow || !Window_InitVideo())
        return nullptr;
    // What the device's GL backend needs: an OpenGL 2.1 compatibility context on an
    // RGBA8 visual with a 24-bit depth and an 8-bit stencil buffer.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    // The attributes apply to windows created after them, so all are set before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const int width = std::max(desc.nClientWidth, kMinClientWidth);
    const int height = std::max(desc.nClientHeight, kMinClientHeight);
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    if (desc.bUsePosition) {
        x = desc.nX;
        y = desc.nY;
    }
    SDL_Window* pWindow = SDL_CreateWindow(desc.szTitle ? desc.szTitle : "", x, y, width, height,
                                           SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!pWindow)
        return nullptr;
    SDL_SetWindowMinimumSize(pWindow, kMinClientWidth, kMinClientHeight);
    if (desc.bUsePosition) {
        // The position names the outer corner; SDL places the client area.
        int top = 0;
        int left = 0;
        // The border sizes can be asked only once the window exists, hence the second placement.
        // With borders of 1 left and 30 on top, a wanted corner of (100, 100) puts the client area
        // at (101, 130).
        if (SDL_GetWindowBordersSize(pWindow, &top, &left, nullptr, nullptr) == 0)
            SDL_SetWindowPosition(pWindow, desc.nX + left, desc.nY + top);
    }
    auto* hWnd = new WindowHandle;
    hWnd->pNativeWindow = pWindow;
    hWnd->pOwnerData = new WindowData;
    Data(hWnd)->pWindow = pWindow;
    Data(hWnd)->pfnWndProc = desc.pfnWndProc;
    // The size SDL really gave, which may differ from the one asked for.
    SDL_GetWindowSize(pWindow, &Data(hWnd)->nClientWidth, &Data(hWnd)->nClientHeight);
    g_pMainWindow = hWnd;
    // Typed text arrives as text-input events (turned into CP-1252 WM_CHAR
    // bytes); SDL starts them with video on most systems, not on all.
    SDL_StartTextInput();
    Enqueue(hWnd, WM_SIZE, SIZE_RESTORED, MakeLParam(Data(hWnd)->nClientWidth, Data(hWnd)->nClientHeight));
    // A shown window counts as focused until a window manager says otherwise.
    SetFocus(hWnd, true);
    return hWnd;
}

// Frees the handle, so the caller must not use it again. All timers go too, whatever handle they
// were set with.
void Window_Destroy(HWND hWnd)
{
    if (!hWnd)
        return;
    SDL_DestroyWindow(Data(hWnd)->pWindow);
    // From here on TranslateEvent drops SDL events still under way for the window.
    if (g_pMainWindow == hWnd)
        g_pMainWindow = nullptr;
    g_Timers.clear();
    {
        // Messages for the destroyed window are dropped; WM_QUIT stays.
        std::scoped_lock lock(g_QueueLock);
        // Matched by handle; WM_QUIT is queued with a null one and so survives.
        std::erase_if(g_Queue, [hWnd](const MSG& msg) { return msg.hwnd == hWnd; });
    }
    delete Data(hWnd);
    delete hWnd;
}

HWND Window_GetMain()
{
    return g_pMainWindow;
}

bool Window_HasFocus()
{
    return g_pMainWindow && Data(g_pMainWindow)->bFocused;
}

void Window_PostMessage(HWND hWnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // Queued before the wake event is pushed, so that a woken Window_GetMessage finds it.
    Enqueue(hWnd, message, wParam, lParam);
    if (g_bVideoStarted) {
        SDL_Event wake{};
        wake.type = g_dwWakeEvent;
        SDL_PushEvent(&wake);  // a full SDL queue only delays the wake-up
    }
}

void Window_PostQuitMessage(int exitCode)
{
    // Goes to the back of the queue, so messages already waiting are still delivered first.
    Enqueue(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

// Collects SDL events and due timers, then hands out one message without waiting. WM_QUIT is
// returned like any other message, so a loop built on this must look for it.
bool Window_PeekMessage(MSG* pMsg)
{
    PumpSdlEvents();
    QueueDueTimers();
    return TakeQueued(pMsg);
}

// Waits for a message; false for WM_QUIT, with *pMsg filled in and the exit code in its wParam.
bool Window_GetMessage(MSG* pMsg)
{
    for (;;) {
        if (Window_PeekMessage(pMsg))
            return pMsg->message != WM_QUIT;
        // Waits no longer than 100 ms or until the next timer is due: with one due in 30 ms it
        // waits 30.
        uint64_t waitMs = 100;
        const uint64_t now = NowMs();
        for (const WindowTimer& timer : g_Timers)
            waitMs = std::min(waitMs, timer.qwNextMs > now ? timer.qwNextMs - now : 0);
        if (!g_bVideoStarted) {
            Window_Sleep(static_cast<uint32_t>(waitMs));
            continue;
        }
        SDL_Event event;
        // At least 1 ms, so that a timer falling due just now does not make the loop spin. The
        // event taken here must be translated, since it has left SDL's queue.
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<uint64_t>(waitMs, 1))))
            TranslateEvent(event);
    }
}

LRESULT Window_DispatchMessage(const MSG* pMsg)
{
    // The handle is compared with the main window before Data reads it, so a message for a window
    // destroyed meanwhile is answered with 0 instead of touching freed memory.
    if (!pMsg || !pMsg->hwnd || pMsg->hwnd != g_pMainWindow || !Data(pMsg->hwnd)->pfnWndProc)
        return 0;
    return Data(pMsg->hwnd)->pfnWndProc(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
}

LRESULT Window_DefWindowProc(HWND /*hWnd*/, uint32_t /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    return 0;
}

// Setting an id again replaces its timer. The period is at least 1 ms, but a period of 0 makes the
// first message due at once.
void Window_SetTimer(HWND /*hWnd*/, uintptr_t id, uint32_t periodMs)
{
    Window_KillTimer(nullptr, id);
    g_Timers.push_back(WindowTimer{id, std::max<uint32_t>(periodMs, 1), NowMs() + periodMs});
}

void Window_KillTimer(HWND /*hWnd*/, uintptr_t id)
{
    std::erase_if(g_Timers, [id](const WindowTimer& timer) { return timer.id == id; });
}

// Restarts the count, so the first tick comes one full period from now.
void Window_StartFrameEvent(uint32_t periodMs)
{
    g_dwFramePeriodMs = std::max<uint32_t>(periodMs, 1);
    g_FrameStart = Clock::now();
    g_qwFrameTicksTaken = 0;
}

// A later Window_WaitFrameEvent starts the event again with 16 ms.
void Window_StopFrameEvent()
{
    g_dwFramePeriodMs = 0;
}

// True when a new tick has come, false when maxWaitMs ran out first. Ticks stay on the grid laid
// by g_FrameStart, so a late caller does not shift the following ones.
bool Window_WaitFrameEvent(uint32_t maxWaitMs)
{
    if (g_dwFramePeriodMs == 0)
        Window_StartFrameEvent(16);
    const auto period = std::chrono::milliseconds(g_dwFramePeriodMs);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(maxWaitMs));
    // An auto-reset event: periods that passed unseen count as one.
    const uint64_t elapsedTicks = static_cast<uint64_t>((Clock::now() - g_FrameStart) / period);
    // With a 16 ms period and a first call after 50 ms, 50 / 16 gives tick 3: one true result
    // stands for three ticks, and the next is due at 64 ms.
    if (elapsedTicks > g_qwFrameTicksTaken) {
        g_qwFrameTicksTaken = elapsedTicks;
        return true;
    }
    const Clock::time_point nextTick =
        g_FrameStart + std::chrono::duration_cast<Clock::duration>(period * static_cast<int64_t>(g_qwFrameTicksTaken + 1));
    std::this_thread::sleep_until(std::min(nextTick, deadline));
    if (Clock::now() >= nextTick) {
        // Counted anew, since the sleep may have overrun by more than one period.
        g_qwFrameTicksTaken = static_cast<uint64_t>((Clock::now() - g_FrameStart) / period);
        return true;
    }
    return false;
}

void Window_Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The outer rectangle in screen coordinates, all zero for a null handle. An 800 by 600 client area
// at (101, 130) with borders of 30 on top and 1 elsewhere gives (100, 100, 902, 731).
void Window_GetWindowRect(HWND hWnd, WinRect* pRect)
{
    if (!pRect)
        return;
    *pRect = WinRect{0, 0, 0, 0};
    if (!hWnd)
        return;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(Data(hWnd)->pWindow, &x, &y);
    SDL_GetWindowSize(Data(hWnd)->pWindow, &width, &height);
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    // Without border sizes the client area stands for the whole window.
    if (SDL_GetWindowBordersSize(Data(hWnd)->pWindow, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    *pRect = WinRect{x - left, y - top, x + width + right, y + height + bottom};
}

void Window_GetClientRect(HWND hWnd, WinRect* pRect)
{
    if (!pRect)
        return;
    int width = 0;
    int height = 0;
    if (hWnd)
        SDL_GetWindowSize(Data(hWnd)->pWindow, &width, &height);
    *pRect = WinRect{0, 0, width, height};
}

WinPoint Window_ClientToScreen(HWND hWnd, WinPoint point)
{
    int x = 0;
    int y = 0;
    if (hWnd)
        SDL_GetWindowPosition(Data(hWnd)->pWindow, &x, &y);
    return WinPoint{point.x + x, point.y + y};
}

// Grows a client rectangle to the outer one; unchanged when SDL cannot tell the borders.
void Window_AdjustRect(HWND hWnd, WinRect* pRect)
{
    if (!pRect || !hWnd)
        return;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(Data(hWnd)->pWindow, &top, &left, &bottom, &right) != 0)
        return;
    pRect->left -= left;
    pRect->top -= top;
    pRect->right += right;
    pRect->bottom += bottom;
}

void Window_SetWindowRect(HWND hWnd, const WinRect& rect)
{
    if (!hWnd || Data(hWnd)->bFullscreen)
        return;
    WinRect border{0, 0, 0, 0};
    // Growing an empty rectangle leaves the borders themselves, left and top as negative numbers:
    // (-1, -30, 1, 1).
    Window_AdjustRect(hWnd, &border);
    // The reverse of Window_GetWindowRect: an outer width of 802 gives 802 - 1 - 1 = 800, before
    // the minimum is applied.
    const int width = std::max<int>(rect.right - rect.left + border.left - border.right, kMinClientWidth);
    const int height = std::max<int>(rect.bottom - rect.top + border.top - border.bottom, kMinClientHeight);
    SDL_SetWindowPosition(Data(hWnd)->pWindow, rect.left - border.left, rect.top - border.top);
    Window_SetClientSize(hWnd, width, height);
}

void Window_SetClientSize(HWND hWnd, int width, int height)
{
    if (!hWnd)
        return;
    width = std::max(width, kMinClientWidth);
    height = std::max(height, kMinClientHeight);
    SDL_SetWindowSize(Data(hWnd)->pWindow, width, height);
    int realWidth = 0;
    int realHeight = 0;
    // Read back because the size obtained may differ from the request; the real one is announced,
    // and only if it changed.
    SDL_GetWindowSize(Data(hWnd)->pWindow, &realWidth, &realHeight);
    if (realWidth != Data(hWnd)->nClientWidth || realHeight != Data(hWnd)->nClientHeight)
        AnnounceSize(hWnd, realWidth, realHeight, false);
}

void Window_NoteFramePresented(HWND hWnd)
{
    // Read once, at the first call. An unset variable, or text that is not a number, gives 0 and
    // turns the count off.
    static const long s_nCloseAfter = [] {
        const char* szValue = std::getenv("ZENTHAR_CLOSE_AFTER_FRAMES");
        return szValue ? std::strtol(szValue, nullptr, 10) : 0L;
    }();
    static long s_nFrames = 0;
    // Equality makes the request go out once: with 3, the third presented frame posts WM_CLOSE and
    // later ones post nothing.
    if (s_nCloseAfter > 0 && ++s_nFrames == s_nCloseAfter && hWnd)
        Window_PostMessage(hWnd, WM_CLOSE, 0, 0);
}

void Window_SimulateUserResize(HWND hWnd, int width, int height)
{
    if (!hWnd)
        return;
    // The minimum size is the window manager's to enforce; the framework corrects what slips through.
    SDL_SetWindowMinimumSize(Data(hWnd)->pWindow, 1, 1);
    SDL_SetWindowSize(Data(hWnd)->pWindow, width, height);
    SDL_SetWindowMinimumSize(Data(hWnd)->pWindow, kMinClientWidth, kMinClientHeight);
    int realWidth = 0;
    int realHeight = 0;
    SDL_GetWindowSize(Data(hWnd)->pWindow, &realWidth, &realHeight);
    // Announced even when the size is the same, with the messages that bracket a user's drag.
    AnnounceSize(hWnd, realWidth, realHeight, true);
}

void Window_SetFullscreen(HWND hWnd, bool bFullscreen)
{
    if (!hWnd || Data(hWnd)->bFullscreen == bFullscreen)
        return;
    // Set before the size changes, since TranslateWindowEvent uses it to tell a mode change from a
    // user's resize.
    Data(hWnd)->bFullscreen = bFullscreen;
    SDL_SetWindowFullscreen(Data(hWnd)->pWindow, bFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(Data(hWnd)->pWindow, &width, &height);
    // Announced at once when SDL already knows the new size; otherwise its later size event does
    // it.
    if (width != Data(hWnd)->nClientWidth || height != Data(hWnd)->nClientHeight)
        AnnounceSize(hWnd, width, height, false);
}

void Window_Minimize(HWND hWnd)
{
    if (hWnd)
        SDL_MinimizeWindow(Data(hWnd)->pWindow);
}

void Window_Show(HWND hWnd)
{
    if (!hWnd)
        return;
    SDL_ShowWindow(Data(hWnd)->pWindow);
    // Showing alone does not bring back a minimized window.
    if (Data(hWnd)->bMinimized)
        SDL_RestoreWindow(Data(hWnd)->pWindow);
}

void Window_GetDesktopSize(HWND hWnd, int* pWidth, int* pHeight)
{
    int display = hWnd ? SDL_GetWindowDisplayIndex(Data(hWnd)->pWindow) : 0;
    // SDL gives a negative index on failure; the first display stands in, and the minimum client
    // size if its mode cannot be read either.
    if (display < 0)
        display = 0;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(display, &mode) != 0) {
        mode.w = kMinClientWidth;
        mode.h = kMinClientHeight;
    }
    if (pWidth)
        *pWidth = mode.w;
    if (pHeight)
        *pHeight = mode.h;
}

void Window_ShowCursor(bool bShow)
{
    if (g_bVideoStarted)
        SDL_ShowCursor(bShow ? SDL_ENABLE : SDL_DISABLE);
}

void Window_ClipCursor(HWND hWnd, const WinRect* pClientRect)
{
    if (!hWnd)
        return;
    // A null rectangle lifts the restriction.
    if (!pClientRect) {
        SDL_SetWindowMouseRect(Data(hWnd)->pWindow, nullptr);
        return;
    }
    // SDL wants width and height instead of the right and bottom edges; Window_GetCursorClip
    // converts back.
    const SDL_Rect rect{pClientRect->left, pClientRect->top, pClientRect->right - pClientRect->left,
                        pClientRect->bottom - pClientRect->top};
    SDL_SetWindowMouseRect(Data(hWnd)->pWindow, &rect);
}

bool Window_GetCursorClip(HWND hWnd, WinRect* pClientRect)
{
    const SDL_Rect* pRect = hWnd ? SDL_GetWindowMouseRect(Data(hWnd)->pWindow) : nullptr;
    // No restriction is in force; the caller's rectangle stays as it was.
    if (!pRect)
        return false;
    if (pClientRect)
        *pClientRect = WinRect{pRect->x, pRect->y, pRect->x + pRect->w, pRect->y + pRect->h};
    return true;
}

WinPoint Window_GetCursorPos()
{
    int x = 0;
    int y = 0;
    if (g_bVideoStarted)
        SDL_GetGlobalMouseState(&x, &y);
    return WinPoint{x, y};
}

bool Window_HasMouseCapture(HWND hWnd)
{
    // Asks SDL's window flags instead of remembering the request, so a capture that the driver
    // refused does not count.
    return hWnd && (SDL_GetWindowFlags(Data(hWnd)->pWindow) & SDL_WINDOW_MOUSE_CAPTURE) != 0;
}

void Window_SetMouseCapture(bool bCapture)
{
    if (g_bVideoStarted)
        SDL_CaptureMouse(bCapture ? SDL_TRUE : SDL_FALSE);  // unsupported drivers keep no capture
}

bool Window_TrackMouseLeave(HWND hWnd)
{
    if (!hWnd)
        return false;
    // Good for one leave; the caller asks again after each WM_CURSORLEFT.
    Data(hWnd)->bTrackLeave = true;
    return true;
}
