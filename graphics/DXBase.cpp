// The framework's state, creation and tear-down, the message loop, the frame, the
// window procedure and the fatal-error reports.
#include "graphics/DXBase.h"

#include "foundation/ErrorReport.h"
#include "foundation/Log.h"
#include "graphics/Cursor.h"
#include "graphics/Enumeration.h"
#include "graphics/SurfaceFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

// Creates the Direct3D 8 object, the window and the device, runs the message and frame loop and
// tears it all down, with the game attached through a table of optional hooks. Create must succeed
// before Run, which alternates between WndProc, by dispatching messages, and RenderFrame. These
// share the globals below: g_bActive and g_bReady gate drawing, and g_bHasFocus picks the game's
// frame or its paused picture. Quit requests and fatal errors go through PostClose, so CleanUp
// runs from WM_CLOSE, under the device mutex, rather than in the middle of a frame.
DXFrameworkHooks g_DXHooks{};

CD3D* g_pD3D = nullptr;
CD3DDevice* g_pd3dDevice = nullptr;
HWND g_hWnd = nullptr;
// Made by Create and deleted at the end of Run or in Shutdown. CleanUp must not delete it, because
// WM_CLOSE holds it locked while CleanUp runs.
std::mutex* g_hDeviceMutex = nullptr;
// Follows WM_SIZE: false while the window is minimised or hidden. It is separate from g_bHasFocus,
// since a window can be visible without having the focus.
bool g_bActive = false;
// True while the device may be drawn with. It is cleared around a resize so that neither Run nor
// WM_PAINT uses the device before the reset has succeeded.
bool g_bReady = false;
bool g_bHasFocus = false;
bool g_bQuitRequested = false;
bool g_bCreateDeviceFailed = false;
// Frames still to be shown black; RenderFrame counts it down by one a frame. A value of 3 gives
// three black frames before the game's hook draws again.
int g_nBlackFrames = 0;
std::atomic<bool> g_bCrashReported{false};
D3DPRESENT_PARAMETERS g_d3dpp{};
D3DFORMAT g_BackBufferFormat = D3DFMT_UNKNOWN;
uint32_t g_dwScreenWidth = 0;
uint32_t g_dwScreenHeight = 0;
uint32_t g_dwScreenBpp = 0;
uint32_t g_dwStencilBits = 0;
uint32_t g_dwAvailableTextureMem = 0;
DataBuffer g_SysReport;

uint32_t CDXBase::m_dwCreateWidth = 0;
uint32_t CDXBase::m_dwCreateHeight = 0;
uint32_t CDXBase::m_dwCreateBpp = 0;
uint32_t CDXBase::m_dwBackgroundColor = 0;
bool CDXBase::m_bWindowed = true;
bool CDXBase::m_bUseDepthBuffer = true;
uint32_t CDXBase::m_dwMinDepthBits = 15;
uint32_t CDXBase::m_dwMinStencilBits = 1;
WinRect CDXBase::m_rcWindowRect{};
WinRect CDXBase::m_rcClientRect{};
CD3DSurface* CDXBase::m_d3dBackBuffer = nullptr;
D3DSURFACE_DESC CDXBase::m_BackBufferDesc{};
D3DCAPS8 CDXBase::m_d3dCaps{};
char CDXBase::m_szDevStats[256] = "";
// m_bClosePosted stops a second WM_CLOSE from being queued, while m_bClosed stops a second one
// from cleaning up again, for instance when the user closes the window after PostClose.
bool CDXBase::m_bClosePosted = false;
bool CDXBase::m_bClosed = false;

namespace {

constexpr uintptr_t kCursorTimerId = 0;
constexpr uint32_t kCursorTimerMs = 20;

// One-shot switch for tests: Create clears it when it next has to make a mutex, so an existing
// mutex leaves it pending.
bool g_bFailNextMutex = false;

// A client position in back-buffer pixels. In full screen the window covers the
// desktop and shows the back buffer of the chosen mode stretched over it, so the
// pointer's window pixels are scaled to the picture the game draws and hit-tests.
WinPoint ClientToBackBuffer(HWND hWnd, int x, int y)
{
    // In a window the pixels already match. A zero screen size means no mode has been set yet, and
    // scaling by it would put every position at 0.
    if (CDXBase::m_bWindowed || g_dwScreenWidth == 0 || g_dwScreenHeight == 0)
        return WinPoint{x, y};
    WinRect client{};
    Window_GetClientRect(hWnd, &client);
    const int64_t width = client.right - client.left;
    const int64_t height = client.bottom - client.top;
    // An empty client area must be caught here because its sizes are the divisors below.
    if (width <= 0 || height <= 0 || (width == g_dwScreenWidth && height == g_dwScreenHeight))
        return WinPoint{x, y};
    // Rounded down, negative positions too, so that the last window pixel is the
    // last back-buffer pixel and a point left of the window stays left of it.
    auto scale = [](int64_t value, int64_t to, int64_t from) {
        // With a 1920 pixel wide client and an 800 pixel wide mode, x = 960 gives 768000 / 1920 =
        // 400, and the last pixel 1919 gives 1535200 / 1920 = 799.
        const int64_t product = value * to;
        // C++ division cuts toward zero, which would turn x = -1 into 0, a point inside the
        // picture. With the same sizes this branch gives -((800 + 1919) / 1920) = -1.
        return static_cast<int>(product >= 0 ? product / from : -((-product + from - 1) / from));
    };
    return WinPoint{scale(x, g_dwScreenWidth, width), scale(y, g_dwScreenHeight, height)};
}

void SetInputMousePosition(HWND hWnd, int x, int y)
{
    if (!g_DXHooks.pfnInputSetMousePosition)
        return;
    const WinPoint point = ClientToBackBuffer(hWnd, x, y);
    g_DXHooks.pfnInputSetMousePosition(point.x, point.y);
}
// Shared by DisplayErrorMsg and FatalErrorBox, so whichever comes first shows the one report of
// the run; ResetForTests clears it.
bool g_bFatalReported = false;

// Minimises the window so that the report's own window is seen over full screen.
// The display mode never changed, so there is none to restore.
void MoveWindowAside()
{
    if (g_hWnd)
        Window_Minimize(g_hWnd);
}

// The stored window rectangle, when it is usable: not empty, at least 800 x 600,
// its top-left corner at most 16 pixels off the screen and its bottom-right corner
// at most 16 pixels past it.
bool UsableWindowRect(const int32_t* pRect, int screenWidth, int screenHeight)
{
    if (!pRect)
        return false;
    // The four values are left, top, right and bottom, the order in which OnExitSizeMove stores
    // them.
    const int32_t width = pRect[2] - pRect[0];
    const int32_t height = pRect[3] - pRect[1];
    if (width < kMinClientWidth || height < kMinClientHeight)
        return false;
    // On a screen 1920 pixels wide a left edge of -16 and a right edge of 1935 still pass, while a
    // right edge of 1936 is refused.
    return pRect[0] >= -16 && pRect[1] >= -16 && pRect[2] - 16 < screenWidth && pRect[3] - 16 < screenHeight;
}

HRESULT CreateMainWindow()
{
    int screenWidth = 0;
    int screenHeight = 0;
    Window_GetDesktopSize(nullptr, &screenWidth, &screenHeight);
    const int32_t* pStored = g_DXHooks.pfnWindowRectOption ? g_DXHooks.pfnWindowRectOption() : nullptr;
    WindowDesc desc{"Zenthar", static_cast<int>(CDXBase::m_dwCreateWidth), static_cast<int>(CDXBase::m_dwCreateHeight),
                    false, 0, 0, CDXBase::WndProc};
    // This is also false when there is no hook or no stored rectangle, which is what allows
    // pStored to be read below without another null check.
    const bool bUseStored = UsableWindowRect(pStored, screenWidth, screenHeight);
    g_hWnd = Window_Create(desc);
    if (!g_hWnd)
        return E_FAIL;
    if (bUseStored)
        Window_SetWindowRect(g_hWnd, WinRect{pStored[0], pStored[1], pStored[2], pStored[3]});
    return S_OK;
}

void StartCursorTimer()
{
    Window_SetTimer(g_hWnd, kCursorTimerId, kCursorTimerMs);
}

// The size rule at the end of a move or resize in a window.
void OnExitSizeMove()
{
    if (!g_bActive || !CDXBase::m_bWindowed)
        return;
    // The old client size is kept to tell a resize from a plain move: a move leaves the size equal
    // and needs no device reset.
    const WinRect oldClient = CDXBase::m_rcClientRect;
    Window_GetWindowRect(g_hWnd, &CDXBase::m_rcWindowRect);
    Window_GetClientRect(g_hWnd, &CDXBase::m_rcClientRect);
    const int clientWidth = CDXBase::m_rcClientRect.right - CDXBase::m_rcClientRect.left;
    const int clientHeight = CDXBase::m_rcClientRect.bottom - CDXBase::m_rcClientRect.top;
    if (clientWidth < kMinClientWidth || clientHeight < kMinClientHeight) {
        // Each side is raised on its own, so a window that is too narrow but tall enough keeps its
        // height. The rectangles are read again afterwards because this call changes both of them.
        Window_SetClientSize(g_hWnd, std::max(clientWidth, kMinClientWidth), std::max(clientHeight, kMinClientHeight));
        Window_GetWindowRect(g_hWnd, &CDXBase::m_rcWindowRect);
        Window_GetClientRect(g_hWnd, &CDXBase::m_rcClientRect);
    }
    // The hook returns the option's own storage, which is written in place; CreateMainWindow reads
    // it back through the same hook.
    if (int32_t* pStored = g_DXHooks.pfnWindowRectOption ? g_DXHooks.pfnWindowRectOption() : nullptr) {
        pStored[0] = CDXBase::m_rcWindowRect.left;
        pStored[1] = CDXBase::m_rcWindowRect.top;
        pStored[2] = CDXBase::m_rcWindowRect.right;
        pStored[3] = CDXBase::m_rcWindowRect.bottom;
    }
    const int newWidth = CDXBase::m_rcClientRect.right - CDXBase::m_rcClientRect.left;
    const int newHeight = CDXBase::m_rcClientRect.bottom - CDXBase::m_rcClientRect.top;
    if (newWidth != oldClient.right - oldClient.left || newHeight != oldClient.bottom - oldClient.top) {
        // Stays false if the reset fails, so no frame is drawn between the error report and the
        // posted close.
        g_bReady = false;
        g_d3dpp.BackBufferWidth = static_cast<uint32_t>(newWidth);
        g_d3dpp.BackBufferHeight = static_cast<uint32_t>(newHeight);
        if (FAILED(CDXBase::Resize3DEnvironment()))
            DisplayErrorMsg(CDXERR_RESETFAILED, 1);
        else
            g_bReady = true;
    }
}

}  // namespace

uint32_t DXFormatBits(D3DFORMAT format)
{
    return GetFormatInfo(format)->dwBpp;
}

const char* DXFormatName(D3DFORMAT format)
{
    return GetFormatName(format);
}

HRESULT CDXBase::Create(const char* /*szCmdLine*/, int bFullscreen, uint32_t width, uint32_t height, uint32_t bpp,
                        uint32_t backgroundColor)
{
    m_dwCreateWidth = width;
    m_dwCreateHeight = height;
    m_dwCreateBpp = bpp;
    m_dwBackgroundColor = backgroundColor;
    // A mutex left from an earlier Create is kept and used again.
    if (!g_hDeviceMutex) {
        g_hDeviceMutex = g_bFailNextMutex ? nullptr : new (std::nothrow) std::mutex;
        g_bFailNextMutex = false;
        if (!g_hDeviceMutex) {
            // Without the mutex the loader thread could change resources under the device.
            LogPrintf("ERROR: CreateMutex Failed.\n");
            return E_OUTOFMEMORY;
        }
    }
    m_bWindowed = !bFullscreen;
    m_dwNumAdapters = 0;
    m_dwCurrentAdapter = 0;
    // The pointers are overwritten, not released, so CleanUp must have run before Create is called
    // a second time.
    g_pD3D = nullptr;
    g_pd3dDevice = nullptr;
    g_bActive = false;
    g_bReady = false;
    m_bClosePosted = false;
    m_bClosed = false;
    m_bUseDepthBuffer = true;
    m_dwMinDepthBits = 15;
    m_dwMinStencilBits = 1;
    m_szDevStats[0] = 0;
    g_dwScreenWidth = width;
    g_dwScreenHeight = height;

    (void)TextPrintf(g_SysReport, "Dimensions: %i x %i\n", static_cast<int>(width), static_cast<int>(height));
    (void)TextPrintf(g_SysReport, "m_bUseDepthBuffer: %s\n", BoolText(m_bUseDepthBuffer));
    (void)TextPrintf(g_SysReport, "m_dwMinDepthBits: %i\n", static_cast<int>(m_dwMinDepthBits));
    (void)TextPrintf(g_SysReport, "m_dwMinStencilBits: %i\n", static_cast<int>(m_dwMinStencilBits));
    (void)TextPrintf(g_SysReport, "m_bWindowed: %i\n", m_bWindowed ? 1 : 0);

    g_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!g_pD3D)
        return DisplayErrorMsg(CDXERR_NODIRECT3D, 1);

    HRESULT hr = BuildDeviceList();
    if (FAILED(hr)) {
        LogPrintf("ERROR: BuildDeviceList Failed.\n");
        // Lack of windowed support is not fatal: creation carries on in full screen. Other
        // failures end here.
        if (hr == CDXERR_NOWINDOWED) {
            m_bWindowed = false;
        } else {
            D3D_SafeRelease(g_pD3D);
            return DisplayErrorMsg(hr, 1);
        }
    }

    // An existing window is reused, since g_hWnd is not reset above.
    if (!g_hWnd && FAILED(CreateMainWindow())) {
        LogPrintf("ERROR: CreateWindow Failed.\n");
        D3D_SafeRelease(g_pD3D);
        return DisplayErrorMsg(E_FAIL, 1);
    }
    Window_GetWindowRect(g_hWnd, &m_rcWindowRect);
    Window_GetClientRect(g_hWnd, &m_rcClientRect);

    if (g_DXHooks.pfnBeginResourceGroup)
        g_DXHooks.pfnBeginResourceGroup();
    if (g_DXHooks.pfnInitMatrixStack)
        g_DXHooks.pfnInitMatrixStack(64);
    // Needs the window, because the timer's messages are sent to it.
    StartCursorTimer();

    hr = Initialize3DEnvironment();
    if (FAILED(hr)) {
        LogPrintf("ERROR: Initialize3DEnvironment() Failed.\n");
        // The request already was the fallback size in full screen, so there is nothing smaller to
        // try. The colour depth plays no part in this test.
        if (!m_bWindowed && m_dwCreateWidth == 800 && m_dwCreateHeight == 600) {
            D3D_SafeRelease(g_pD3D);
            return DisplayErrorMsg(hr, 1);
        }
        // One retry in full screen at 800 x 600 x 16.
        m_bWindowed = false;
        m_dwCreateWidth = g_dwScreenWidth = 800;
        m_dwCreateHeight = g_dwScreenHeight = 600;
        m_dwCreateBpp = 16;
        // The list is built again because the wanted size and depth have just changed.
        // CDXERR_NOWINDOWED is accepted here, as the retry is in full screen anyway.
        hr = BuildDeviceList();
        if (FAILED(hr) && hr != CDXERR_NOWINDOWED) {
            LogPrintf("ERROR: BuildDeviceList(2) Failed.\n");
            D3D_SafeRelease(g_pD3D);
            // FatalErrorBox shows the report without posting a close, unlike DisplayErrorMsg; the
            // failed result tells the caller to stop.
            if (g_bCreateDeviceFailed) {
                LogPrintf("ERROR: CreateDevice Failed.\n");
                FatalErrorBox("CreateDevice Failed.\n", "Error", 0x10);
                return hr;
            }
            return DisplayErrorMsg(hr, 1);
        }
        // Set once more after BuildDeviceList so that the retry runs in full screen whatever the
        // list building left in it.
        m_bWindowed = false;
        hr = Initialize3DEnvironment();
        if (FAILED(hr)) {
            LogPrintf("ERROR: Initialize3DEnvironment() Failed.\n");
            D3D_SafeRelease(g_pD3D);
            return DisplayErrorMsg(hr, 1);
        }
    }

    g_bReady = true;
    if (g_DXHooks.pfnAppInit && FAILED(g_DXHooks.pfnAppInit())) {
        // CleanUp calls pfnAppClose even though pfnAppInit failed, so that hook has to cope with a
        // half-initialised game.
        CleanUp();
        return E_FAIL;
    }
    return S_OK;
}

int CDXBase::Run()
{
    Window_StartFrameEvent(16);
    MSG msg{};
    int exitCode = 0;
    for (;;) {
        // Tested on each pass, so PostClose may be called many times for one request; its own flag
        // keeps that to a single message.
        if (g_bQuitRequested)
            PostClose();
        bool bGotMessage = false;
        // An active window polls, so that frames can run between messages. An inactive one blocks
        // in Window_GetMessage and uses no processor time while minimised.
        if (g_bActive) {
            bGotMessage = Window_PeekMessage(&msg);
        } else {
            bGotMessage = true;
            if (!Window_GetMessage(&msg)) {
                exitCode = static_cast<int>(msg.wParam);
                break;
            }
        }
        if (bGotMessage) {
            if (msg.message == WM_QUIT) {
                exitCode = static_cast<int>(msg.wParam);
                break;
            }
            Window_DispatchMessage(&msg);
            // Goes back for the next message, so the queue is emptied before a frame is drawn and
            // input is not a frame behind.
            continue;
        }
        if (g_bActive && g_bReady) {
            if (m_bWindowed)
                (void)Window_WaitFrameEvent(100);  // a missed period only delays the frame
            // Without the focus the loop drops to at most about ten frames a second, leaving the
            // processor to other programs.
            if (!g_bHasFocus)
                Window_Sleep(100);
            if (FAILED(RenderFrame()))
                PostClose();
        }
    }
    Window_StopFrameEvent();
    if (g_hWnd) {
        // WM_CLOSE has released the device but left the window standing, so it is destroyed here.
        Window_Destroy(g_hWnd);
        g_hWnd = nullptr;
    }
    // The loop has ended: nothing can wait for the device mutex any more.
    delete g_hDeviceMutex;
    g_hDeviceMutex = nullptr;
    return exitCode;
}

// A failed result makes Run close the program, so a lost device has to be reported as S_OK: the
// frame is skipped and the next call tests the device again.
HRESULT CDXBase::RenderFrame()
{
    if (!g_bActive || !g_pd3dDevice)
        return S_OK;
    HRESULT hr = g_pd3dDevice->TestCooperativeLevel();
    if (FAILED(hr)) {
        if (hr == D3DERR_DEVICELOST)
            return S_OK;
        if (hr != D3DERR_DEVICENOTRESET)
            return hr;
        // The desktop's format may have changed while the device was lost, and Direct3D 8 wants a
        // windowed back buffer in the desktop's format. If the query fails, the old format is
        // tried.
        if (m_bWindowed) {
            D3DDISPLAYMODE desktop{};
            if (SUCCEEDED(g_pD3D->GetAdapterDisplayMode(m_dwCurrentAdapter, &desktop))) {
                CurrentAdapter().d3ddmDesktop = desktop;
                g_d3dpp.BackBufferFormat = desktop.Format;
            }
        }
        hr = Resize3DEnvironment();
        if (FAILED(hr))
            return hr;
    }
    (void)g_pd3dDevice->BeginScene();  // a failed scene draws nothing and is shown as it is
    // The order matters: the black-frame count runs down first, then a reported crash keeps the
    // picture black, and only then is the game asked to draw.
    if (g_nBlackFrames > 0) {
        --g_nBlackFrames;
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    } else if (g_bCrashReported.load()) {
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    } else if (g_bHasFocus) {
        if (g_DXHooks.pfnAppFrame) {
            hr = g_DXHooks.pfnAppFrame();
            if (FAILED(hr))
                return hr;  // the window closes; the scene is left open
        }
    } else if (g_DXHooks.pfnAppRenderPaused) {
        (void)g_DXHooks.pfnAppRenderPaused();
    }
    (void)g_pd3dDevice->EndScene();
    hr = g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    Window_NoteFramePresented(g_hWnd);
    // A device lost during Present is no error; TestCooperativeLevel picks it up at the start of
    // the next frame.
    return hr == D3DERR_DEVICELOST ? S_OK : hr;
}

// Cases that break go on to pfnAppMsgProc and, if there is no such hook or it returns non-zero, to
// the default procedure. Cases that return 0 keep the message from both.
LRESULT CDXBase::WndProc(HWND hWnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        g_bActive = !(wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE);
        break;
    case WM_ACTIVATE:
        if (g_DXHooks.pfnInputActivate)
            g_DXHooks.pfnInputActivate(wParam != WA_INACTIVE ? 1 : 0);
        break;
    case WM_PAINT:
        // Shows the back buffer again without drawing a new frame.
        if (g_pd3dDevice && g_bReady && m_bWindowed)
            (void)g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);  // a lost device repaints later
        break;
    case WM_CLOSE:
        // The close runs once, from the message loop; the mutex outlives it.
        if (!m_bClosed) {
            // Set before CleanUp: a WM_CLOSE arriving while it runs would otherwise try to lock
            // the mutex a second time on the same thread, which std::mutex does not allow.
            m_bClosed = true;
            if (g_hDeviceMutex) {
                std::scoped_lock lock(*g_hDeviceMutex);
                CleanUp();
            } else {
                CleanUp();
            }
            Window_PostQuitMessage(0);
        }
        // Keeps the message from the default procedure, whose usual answer to WM_CLOSE is to
        // destroy the window; Run does that after its loop.
        return 0;
    case WM_ACTIVATEAPP:
        LogPrintf("WM_ACTIVATEAPP %i\n", static_cast<int>(wParam));
        if (wParam)
            Resume();
        else
            Pause();
        break;
    case WM_SETCURSOR:
        if (g_bActive && g_bReady)
            UpdateCursor();
        break;
    case WM_KEYDOWN:
        if (g_DXHooks.pfnInputKeyDown)
            g_DXHooks.pfnInputKeyDown(static_cast<uint32_t>(wParam));
        break;
    case WM_KEYUP:
        if (g_DXHooks.pfnInputKeyUp)
            g_DXHooks.pfnInputKeyUp(static_cast<uint32_t>(wParam));
        break;
    case WM_CHAR:
        if (g_DXHooks.pfnInputChar)
            g_DXHooks.pfnInputChar(static_cast<uint32_t>(wParam));
        break;
    case WM_COMMAND:
        if (wParam == kCommandToggleFullscreen) {
            if (g_bActive && g_bReady && FAILED(ToggleFullscreen()))
                DisplayErrorMsg(CDXERR_RESETFAILED, 1);
            return 0;
        }
        if (wParam == kCommandClose) {
            PostClose();
            return 0;
        }
        break;
    case WM_TIMER: {
        // Polling gives a position even when no WM_MOUSEMOVE arrives. With the client origin at
        // screen (100, 50), a cursor at (340, 250) becomes (240, 200); left of or above the client
        // area the result is negative.
        const WinPoint cursor = Window_GetCursorPos();
        const WinPoint origin = Window_ClientToScreen(hWnd, WinPoint{0, 0});
        SetInputMousePosition(hWnd, cursor.x - origin.x, cursor.y - origin.y);
        break;
    }
    case WM_MOUSEMOVE:
        if (g_bActive && g_bReady && g_pd3dDevice) {
            // The halves are read as signed because a captured mouse can report positions left of
            // or above the window.
            const int x = LowWordSigned(lParam);
            const int y = HighWordSigned(lParam);
            const WinPoint screen = Window_ClientToScreen(hWnd, WinPoint{x, y});
            // The device takes screen coordinates, whereas the input hook below takes client ones
            // scaled to the back buffer.
            g_pd3dDevice->SetCursorPosition(screen.x, screen.y, 0);
            SetInputMousePosition(hWnd, x, y);
            if (!Window_HasMouseCapture(hWnd))
                (void)TrackMouseLeave(hWnd);
        }
        break;
    case WM_ENTERSIZEMOVE:
        LogPrintf("*** WM_ENTERSIZEMOVE ***\n");
        break;
    case WM_EXITSIZEMOVE:
        LogPrintf("*** WM_EXITSIZEMOVE ***\n");
        OnExitSizeMove();
        break;
    case WM_CURSORLEFT:
        // Here x and y come whole in wParam and lParam, not packed into one value as in
        // WM_MOUSEMOVE. The cast through intptr_t keeps the sign of x.
        SetInputMousePosition(hWnd, static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
        break;
    default:
        break;
    }
    if (!g_DXHooks.pfnAppMsgProc || g_DXHooks.pfnAppMsgProc(hWnd, message, wParam, lParam))
        return Window_DefWindowProc(hWnd, message, wParam, lParam);
    return 0;
}

// Drawing goes on without the focus: RenderFrame switches to pfnAppRenderPaused, and g_bActive is
// left alone.
void CDXBase::Pause()
{
    g_bHasFocus = false;
    if (g_DXHooks.pfnAppPause)
        g_DXHooks.pfnAppPause();
}

void CDXBase::Resume()
{
    g_bHasFocus = true;
    if (g_DXHooks.pfnAppResume)
        g_DXHooks.pfnAppResume();
}

// Sets a flag and leaves the posting to Run, which sees it at the start of its next pass.
void CDXBase::RequestQuit()
{
    g_bQuitRequested = true;
}

void CDXBase::PostClose()
{
    // Without a window nothing is posted and the flag stays clear, so a later call can still post.
    if (m_bClosePosted || !g_hWnd)
        return;
    m_bClosePosted = true;
    Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0);
}

// Tears down from the top: the game first, then the resources that live on the device, then the
// device and last the Direct3D object. It may run twice, from WM_CLOSE and again from Shutdown;
// pfnFreeMatrixStack is called both times and must accept that.
void CDXBase::CleanUp()
{
    if (g_pD3D) {
        if (g_DXHooks.pfnAppClose)
            (void)g_DXHooks.pfnAppClose();  // the states are gone whatever they return
        if (g_DXHooks.pfnReleaseResourceGroup)
            g_DXHooks.pfnReleaseResourceGroup();
        g_bActive = false;
        g_bReady = false;
        if (g_pd3dDevice) {
            // Device objects have to go before the device that made them is released.
            InvalidateAllDeviceObjects();
            if (g_DXHooks.pfnDeleteAllResources)
                g_DXHooks.pfnDeleteAllResources();
            D3D_SafeRelease(g_pd3dDevice);
        }
        D3D_SafeRelease(g_pD3D);
    }
    if (g_hWnd)
        Window_KillTimer(g_hWnd, kCursorTimerId);
    if (g_DXHooks.pfnFreeMatrixStack)
        g_DXHooks.pfnFreeMatrixStack();
}

// Ends the framework without the message loop, for a caller that does not go through Run.
void CDXBase::Shutdown()
{
    CleanUp();
    if (g_hWnd) {
        Window_Destroy(g_hWnd);
        g_hWnd = nullptr;
    }
    MSG msg;
    // The leftover messages are dropped without being dispatched, so an old WM_CLOSE or quit
    // message cannot end a loop started later.
    while (Window_PeekMessage(&msg)) {
    }
    delete g_hDeviceMutex;
    g_hDeviceMutex = nullptr;
}

void CDXBase::ResetForTests()
{
    // Has to come first, since CleanUp still needs the window and the state that is reset below.
    // The hooks stay installed.
    Shutdown();
    g_bActive = g_bReady = g_bHasFocus = g_bQuitRequested = g_bCreateDeviceFailed = false;
    g_nBlackFrames = 0;
    g_bCrashReported = false;
    g_bFatalReported = false;
    g_bFailNextMutex = false;
    m_bClosePosted = m_bClosed = false;
    m_bWindowed = true;
    g_d3dpp = D3DPRESENT_PARAMETERS{};
    g_SysReport.Clear();
}

void CDXBase::FailNextMutexForTests()
{
    g_bFailNextMutex = true;
}

// Returns hr unchanged in every case, so callers can report and return in one statement. A type
// other than 1 reports nothing.
HRESULT DisplayErrorMsg(HRESULT hr, int type)
{
    if (type != 1)
        return hr;
    // One fatal error is reported; a second one found on the way out only returns.
    if (g_bFatalReported)
        return hr;
    g_bFatalReported = true;
    const char* szText = "Generic application error.";
    // HRESULT is signed and failure codes are negative, so the cast is needed to match the
    // unsigned case values.
    switch (static_cast<uint32_t>(hr)) {
    case 0x82000001u:
        szText = "Could not initialize Direct3D. Please check\r\nthat the latest version of DirectX is correctly\r\n"
                 "installed on your system.\r\n";
        break;
    case 0x82000003u: szText = "Could not find any compatible Direct3D devices.\r\n"; break;
    case 0x8200000Au: szText = "A D3D object has a non-zero reference\r\ncount."; break;
    case 0x8200000Cu: szText = "Could not reset the Direct3D device."; break;
    case 0x8007000Eu: szText = "Not enough memory."; break;
    case 0x8876017Cu: szText = "Not enough video memory."; break;
    default: break;
    }
    char message[512];
    std::snprintf(message, sizeof(message), "%s\r\n\r\nThis application will now exit.", szText);
    MoveWindowAside();
    ErrorReport(message);
    // The close is posted, not carried out, so the failing call can return to the message loop
    // before CleanUp releases the device it was using.
    CDXBase::PostClose();
    return hr;
}

HRESULT ReportDeviceError(HRESULT hr)
{
    return DisplayErrorMsg(hr, 1);
}

// Shows the text as given and returns 1 even when an earlier report suppresses it. Closing the
// program is left to the caller.
int FatalErrorBox(const char* szText, const char* /*szCaption*/, uint32_t /*dwFlags*/)
{
    if (g_bFatalReported)
        return 1;
    g_bFatalReported = true;
    MoveWindowAside();
    ErrorReport(szText);
    return 1;
}
