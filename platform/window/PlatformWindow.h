// The program's one window on SDL2: SDL events become the window messages the
// device framework handles (same numbers), with the keyboard accelerators, window
// timers, the periodic 16 ms frame event, focus and the cursor. No SDL type crosses
// this header.
#pragma once

#include "platform/window/WindowHandle.h"

#include <cstdint>

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND hWnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// Rectangles and points of the window layer (right and bottom exclusive).
struct WinRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct WinPoint {
    int32_t x;
    int32_t y;
};

struct MSG {
    HWND hwnd;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// Window messages, with the numbers the framework's window procedure expects.
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t WM_USER = 0x0400;
// The cursor left the client area; wParam, lParam: its x, y relative to the client's corner.
constexpr uint32_t WM_CURSORLEFT = WM_USER + 2;

// WM_SIZE wParam values.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXHIDE = 4;
// WM_ACTIVATE wParam values.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
// WM_COMMAND ids of the accelerators: Alt+Enter and Shift+Escape.
constexpr WPARAM kCommandToggleFullscreen = 40001;
constexpr WPARAM kCommandClose = 40002;
// Mouse-button state bits in the wParam of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int kWheelDelta = 120;

// The smallest client area the window may be given by the user.
constexpr int kMinClientWidth = 800;
constexpr int kMinClientHeight = 600;

inline LPARAM MakeLParam(int low, int high)
{
    return static_cast<LPARAM>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
inline int LowWordSigned(LPARAM value) { return static_cast<int16_t>(value & 0xFFFF); }
inline int HighWordSigned(LPARAM value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

struct WindowDesc {
    const char* szTitle;
    int nClientWidth;
    int nClientHeight;
    bool bUsePosition;  // false: the system's default position
    int nX;             // outer top-left corner when bUsePosition
    int nY;
    WNDPROC pfnWndProc;
};

// Starts SDL's video subsystem (idempotent); false when there is no video driver,
// or when SDL picked one that shows nothing (offscreen, dummy) without
// SDL_VIDEODRIVER naming it.
[[nodiscard]] bool Window_InitVideo();
// Why video or the GL context could not be had, in words for the player: what is
// missing, how to get it, and what SDL said. Empty when nothing failed.
const char* Window_GetVideoProblem();
// Stops the video subsystem when no window is left.
void Window_ShutdownVideo();

// Creates and shows the window; null on failure. A shown window counts as focused
// until the window manager says otherwise, so WM_ACTIVATE / WM_ACTIVATEAPP (1) are
// queued at once. The window refuses a client area below 800 x 600.
HWND Window_Create(const WindowDesc& desc);
void Window_Destroy(HWND hWnd);
// The one window, or null.
HWND Window_GetMain();
// Whether the one window has the focus, as this layer counts it: from its
// creation until the window manager takes the focus away (some video drivers
// never report a focus at all). False without a window. The input layer's
// devices follow this too.
bool Window_HasFocus();

// Queue operations; Post may be called from any thread, the rest from the main thread.
void Window_PostMessage(HWND hWnd, uint32_t message, WPARAM wParam, LPARAM lParam);
void Window_PostQuitMessage(int exitCode);
// Takes the next message without waiting; false when none is waiting.
[[nodiscard]] bool Window_PeekMessage(MSG* pMsg);
// Waits for the next message; false when it is WM_QUIT (its wParam holds the exit code).
bool Window_GetMessage(MSG* pMsg);
// Calls the window procedure with the message and returns its result.
LRESULT Window_DispatchMessage(const MSG* pMsg);
// Messages for which the caller has no handling return 0.
LRESULT Window_DefWindowProc(HWND hWnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// A window timer: WM_TIMER (wParam = id) every periodMs while messages are taken.
void Window_SetTimer(HWND hWnd, uintptr_t id, uint32_t periodMs);
void Window_KillTimer(HWND hWnd, uintptr_t id);

// The periodic frame event (16 ms): waits until the next period boundary, at most
// maxWaitMs; true when a period boundary was reached. Starts the period on first use.
bool Window_WaitFrameEvent(uint32_t maxWaitMs);
void Window_StartFrameEvent(uint32_t periodMs);
void Window_StopFrameEvent();
void Window_Sleep(uint32_t ms);

// Geometry in screen pixels. The client rectangle is relative (left = top = 0).
void Window_GetWindowRect(HWND hWnd, WinRect* pRect);
void Window_GetClientRect(HWND hWnd, WinRect* pRect);
WinPoint Window_ClientToScreen(HWND hWnd, WinPoint point);
// Places and sizes the window by its outer rectangle.
void Window_SetWindowRect(HWND hWnd, const WinRect& rect);
// Sets the client size, keeping the position.
void Window_SetClientSize(HWND hWnd, int width, int height);
// Full screen is a desktop-sized borderless window: the display mode never changes.
void Window_SetFullscreen(HWND hWnd, bool bFullscreen);
void Window_Minimize(HWND hWnd);
void Window_Show(HWND hWnd);
// The outer size of a window with the given client size (adds the decorations when known).
void Window_AdjustRect(HWND hWnd, WinRect* pRect);
// The size of the desktop of the display that holds the window (or display 0).
void Window_GetDesktopSize(HWND hWnd, int* pWidth, int* pHeight);
// Counts a presented frame. Test seam: with ZENTHAR_CLOSE_AFTER_FRAMES=n in the
// environment, the n-th frame posts WM_CLOSE, as a close request of the user.
void Window_NoteFramePresented(HWND hWnd);
// Test seam: delivers a size change as if the user had resized the window.
void Window_SimulateUserResize(HWND hWnd, int width, int height);

// Cursor and mouse.
void Window_ShowCursor(bool bShow);
// Confines the cursor to a client-relative rectangle, or frees it (null).
void Window_ClipCursor(HWND hWnd, const WinRect* pClientRect);
// The confinement in force, client-relative; false when the cursor is free.
bool Window_GetCursorClip(HWND hWnd, WinRect* pClientRect);
// The cursor position in screen coordinates.
WinPoint Window_GetCursorPos();
bool Window_HasMouseCapture(HWND hWnd);
void Window_SetMouseCapture(bool bCapture);
// Arms a one-shot WM_CURSORLEFT for the next time the cursor leaves the client area;
// returns false for a null window.
bool Window_TrackMouseLeave(HWND hWnd);

// The connected displays.
int Window_GetDisplayCount();
// The display's name; "Unknown" when SDL gives none. Never null.
const char* Window_GetDisplayName(int display);

// Key translation (exposed for tests): an SDL keycode to the Windows virtual-key
// code the window messages carry; 0 when there is none.
uint32_t Window_KeycodeToVirtualKey(int32_t sdlKeycode);
// UTF-8 text to CP-1252 bytes; characters without a CP-1252 form are dropped.
// Writes at most capacity-1 bytes and a terminator; returns the count written.
int Window_Utf8ToCp1252(const char* szUtf8, char* out, int capacity);

// Virtual-key codes used by the accelerators and the control characters.
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;

// Checks that a window with an OpenGL 2.1 compatibility context can be made
// (a hidden 1 x 1 window, destroyed again). Gives the context's version. False
// when video or the context cannot be had.
bool Window_ProbeOpenGL(int* pMajor, int* pMinor);
