// The window and device framework: creates the window and the device, runs the
// message loop, renders a frame whenever the loop is idle, survives device loss,
// switches between window and full screen, and turns fatal device errors into the
// error report. A module of global state and static functions. Thread: main.
#pragma once

#include "foundation/Buffer.h"
#include "platform/d3d8/D3D.h"
#include "platform/window/PlatformWindow.h"

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr HRESULT CDXERR_NODIRECT3D = MakeHResult(0x82000001u);
constexpr HRESULT CDXERR_NODEVICE = MakeHResult(0x82000003u);
constexpr HRESULT CDXERR_NOWINDOWED = MakeHResult(0x82000004u);
constexpr HRESULT CDXERR_REFCOUNT = MakeHResult(0x8200000Au);
constexpr HRESULT CDXERR_RESETFAILED = MakeHResult(0x8200000Cu);

// What the framework calls in the layers above it (the application, input, the
// resource registry, the 2D viewport, the matrix stack, the settings). Null
// entries are skipped. The application fills the table before CDXBase::Create.
struct DXFrameworkHooks {
    int32_t (*pfnAppInit)();       // Main_Init
    int32_t (*pfnAppFrame)();      // Main_Frame
    int32_t (*pfnAppRenderPaused)();
    void (*pfnAppPause)();         // Main_PAUSE
    void (*pfnAppResume)();        // Main_Resume
    int32_t (*pfnAppRestoreDeviceObjects)();
    int32_t (*pfnAppInvalidateDeviceObjects)();
    int32_t (*pfnAppClose)();      // Main_Close
    // AppMsgProc: non-zero lets default processing run.
    LRESULT (*pfnAppMsgProc)(HWND hWnd, uint32_t message, WPARAM wParam, LPARAM lParam);

    void (*pfnBeginResourceGroup)();
    void (*pfnReleaseResourceGroup)();
    void (*pfnInitAllResources)();
    void (*pfnRestoreAllResources)();
    void (*pfnInvalidateAllResources)();
    void (*pfnDeleteAllResources)();
    void (*pfnEnumTextureFormats)();
    void (*pfnSetViewportLayout)(int layout);
    void (*pfnInitMatrixStack)(int depth);
    void (*pfnFreeMatrixStack)();

    void (*pfnInputActivate)(int bActive);
    void (*pfnInputKeyDown)(uint32_t key);
    void (*pfnInputKeyUp)(uint32_t key);
    void (*pfnInputChar)(uint32_t character);
    void (*pfnInputSetMousePosition)(int x, int y);

    // The stored outer window rectangle {left, top, right, bottom} (g_Options.rcWindow).
    int32_t* (*pfnWindowRectOption)();
};

extern DXFrameworkHooks g_DXHooks;

extern CD3D* g_pD3D;
extern CD3DDevice* g_pd3dDevice;
extern HWND g_hWnd;
// Guards the device between the main thread and the loader thread. Lives from
// CDXBase::Create until the message loop has ended.
extern std::mutex* g_hDeviceMutex;
extern bool g_bActive;
extern bool g_bReady;
extern bool g_bHasFocus;
extern bool g_bQuitRequested;
extern bool g_bCreateDeviceFailed;
extern int g_nBlackFrames;
// Set by the crash handler (inside a signal handler); from then on frames clear black.
extern std::atomic<bool> g_bCrashReported;
extern D3DPRESENT_PARAMETERS g_d3dpp;
extern D3DFORMAT g_BackBufferFormat;
extern uint32_t g_dwScreenWidth;
extern uint32_t g_dwScreenHeight;
extern uint32_t g_dwScreenBpp;
extern uint32_t g_dwStencilBits;
extern uint32_t g_dwAvailableTextureMem;
// The system-report text that the error reports include; the framework and the
// enumeration append to it.
extern DataBuffer g_SysReport;

class CDXBase {
public:
    // Creates the window, the device and the application; 0 when all are ready.
    static HRESULT Create(const char* szCmdLine, int bFullscreen, uint32_t width, uint32_t height, uint32_t bpp,
                          uint32_t backgroundColor);
    // Runs the message loop until the quit message; returns its exit code. The
    // window and the device mutex are gone afterwards.
    static int Run();
    // Draws one frame; a negative result closes the window.
    static HRESULT RenderFrame();
    static LRESULT WndProc(HWND hWnd, uint32_t message, WPARAM wParam, LPARAM lParam);

    static HRESULT Initialize3DEnvironment();
    static HRESULT Resize3DEnvironment();
    static HRESULT RestoreAllDeviceObjects();
    static void InvalidateAllDeviceObjects();
    static void ApplyWindowStyle();
    static HRESULT ToggleFullscreen();
    static HRESULT FallBackToWindowed();

    static void Pause();
    static void Resume();
    static void RequestQuit();
    // Tears the device and the application down; safe to call again.
    static void CleanUp();
    // The close request: posted, so that it runs from the message loop, once.
    static void PostClose();
    // After a failed Create: the window and the device mutex go (the loop never ran).
    static void Shutdown();
    // Test seam: the whole framework back to its start state (window destroyed).
    static void ResetForTests();
    // Test seam: the next device-mutex creation fails.
    static void FailNextMutexForTests();

    static uint32_t m_dwCreateWidth;
    static uint32_t m_dwCreateHeight;
    static uint32_t m_dwCreateBpp;
    static uint32_t m_dwBackgroundColor;
    static bool m_bWindowed;
    static bool m_bUseDepthBuffer;
    static uint32_t m_dwMinDepthBits;
    static uint32_t m_dwMinStencilBits;
    static WinRect m_rcWindowRect;
    static WinRect m_rcClientRect;
    static CD3DSurface* m_d3dBackBuffer;
    static D3DSURFACE_DESC m_BackBufferDesc;
    static D3DCAPS8 m_d3dCaps;
    static char m_szDevStats[256];
    static bool m_bClosePosted;
    static bool m_bClosed;
};

HRESULT SetFullScreen(uint32_t width, uint32_t height, uint32_t bpp);
void SetDefaultRenderStates();
void LogDeviceStats(const char* szLabel);
// Reports hr; type 1 (every caller) shows the error report and closes the window.
// A fatal error is reported once: later fatal errors only return their code.
HRESULT DisplayErrorMsg(HRESULT hr, int type);
// What the device resources call on a failure: reports hr as fatal and returns it.
HRESULT ReportDeviceError(HRESULT hr);
int FatalErrorBox(const char* szText, const char* szCaption, uint32_t dwFlags);

// Bits per pixel and name of a format, from the surface-format table.
uint32_t DXFormatBits(D3DFORMAT format);
const char* DXFormatName(D3DFORMAT format);
