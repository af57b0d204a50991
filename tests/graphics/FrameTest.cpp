// The framework on the recording device: creation, the frame table (ok, lost, not
// reset, black frames, the crash flag, no focus, a failing frame), the close that
// runs once, fatal errors reported once, and the stored window rectangle.
#include "foundation/ErrorReport.h"
#include "graphics/DXBase.h"
#include "graphics/Enumeration.h"
#include "platform/d3d8/D3DRecording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These tests run the framework on a device that logs its calls, with application hooks that count
// theirs. SetUp selects the recording backend and installs the hooks, a test creates the framework
// and calls it, and then the hook counts, the device log, the collected error reports and the
// framework's globals are compared with what is expected. All of this state is global, so a test
// that creates the framework repeatedly calls ResetForTests and InstallCountingHooks between
// rounds to start from zero.
struct HookCounts {
    int nInit = 0;
    int nFrame = 0;
    int nPaused = 0;
    int nClose = 0;
    int nRestore = 0;
    int nInvalidate = 0;
    int32_t frameResult = 0;
};
HookCounts g_Counts;
// The window rectangle hook hands out a pointer to this array. All zeros count as no usable
// rectangle, so creation takes the requested size.
int32_t g_aStoredRect[4] = {0, 0, 0, 0};
std::vector<std::string> g_Reports;

void InstallCountingHooks()
{
    g_Counts = HookCounts{};
    // Starts from an empty table, so a hook that one test replaced does not stay for the next.
    g_DXHooks = DXFrameworkHooks{};
    g_DXHooks.pfnAppInit = [] { return ++g_Counts.nInit, 0; };
    // The result is read when the frame runs, so a test can make frames fail after the hooks are
    // installed. The comma counts the call first and then yields the result.
    g_DXHooks.pfnAppFrame = [] { return ++g_Counts.nFrame, g_Counts.frameResult; };
    g_DXHooks.pfnAppRenderPaused = [] { return ++g_Counts.nPaused, 0; };
    g_DXHooks.pfnAppClose = [] { return ++g_Counts.nClose, 0; };
    g_DXHooks.pfnAppRestoreDeviceObjects = [] { return ++g_Counts.nRestore, 0; };
    g_DXHooks.pfnAppInvalidateDeviceObjects = [] { return ++g_Counts.nInvalidate, 0; };
    g_DXHooks.pfnWindowRectOption = [] { return g_aStoredRect; };
}

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D_SetBackend(ED3DBackend::Recording);
        D3DRec_SetConfig(D3DRec_DefaultConfig());
        D3DRec_ClearFailures();
        InstallCountingHooks();
        g_Reports.clear();
        ErrorReport_ResetForTests();
        // The sink has no captures and therefore collects into a global. The sink it replaces is
        // kept for TearDown.
        m_PreviousSink = ErrorReport_SetSink([](const char* szText) { g_Reports.push_back(szText); });
        g_aStoredRect[0] = g_aStoredRect[1] = g_aStoredRect[2] = g_aStoredRect[3] = 0;
    }
    void TearDown() override
    {
        // The framework is torn down first, while the recording backend and the test's sink are
        // still in place.
        CDXBase::ResetForTests();
        ErrorReport_SetSink(m_PreviousSink);
        ErrorReport_ResetForTests();
        D3DRec_ClearFailures();
        D3D_SetBackend(ED3DBackend::Gl);
    }

    // A failed ASSERT in here leaves only this helper, not the test that called it.
    static void CreateWindowed()
    {
        ASSERT_EQ(CDXBase::Create("", 0, 800, 600, 32, 0xED9D54), S_OK);
        ASSERT_TRUE(g_bActive);
        ASSERT_TRUE(g_bReady);
        // Without focus RenderFrame calls the paused hook instead of the application's frame, so
        // focus is set by hand.
        g_bHasFocus = true;
        D3DRec_ClearLog();
    }

    static int Count(const char* szPrefix)
    {
        int count = 0;
        // Counts the log lines that begin with the prefix, resuming one line after each hit until
        // the search returns a negative index.
        for (int at = D3DRec_FindInLog(szPrefix); at >= 0; at = D3DRec_FindInLog(szPrefix, at + 1))
            ++count;
        return count;
    }

    ErrorReportSink m_PreviousSink = nullptr;
};

TEST_F(FrameworkTest, CreationMakesTheDeviceAndRunsTheApplication)
{
    CreateWindowed();
    EXPECT_NE(g_pd3dDevice, nullptr);
    EXPECT_NE(g_hDeviceMutex, nullptr);
    EXPECT_EQ(g_Counts.nInit, 1);
    EXPECT_EQ(g_Counts.nRestore, 1);
    EXPECT_TRUE(CDXBase::m_bWindowed);
    EXPECT_EQ(g_dwScreenWidth, 800u);
    EXPECT_EQ(g_dwScreenHeight, 600u);
    EXPECT_EQ(g_d3dpp.Windowed, 1);
    EXPECT_NE(std::string(g_SysReport.GetText()).find("devStats=HAL"), std::string::npos);
}

TEST_F(FrameworkTest, TheFrameTable)
{
    struct Case {
        const char* szWhat;
        // Runs on a freshly created framework, just before the single RenderFrame under test.
        void (*pfnPrepare)();
        HRESULT hrExpected;
        int nAppFrames;
        int nPausedFrames;
        int nPresents;
        int nBlackClears;
        int nResets;
    };
    // A lost device gives S_OK with nothing drawn, and so does a Present that reports the loss,
    // after the application's frame has run. Only a failed Reset or a failing application frame
    // comes back as an error.
    const Case cases[] = {
        {"ok", [] {}, S_OK, 1, 0, 1, 0, 0},
        {"lost", [] { D3D_LoseDevice(g_pd3dDevice); }, S_OK, 0, 0, 0, 0, 0},
        {"not reset", [] { D3D_LoseDevice(g_pd3dDevice); D3D_RegainDevice(g_pd3dDevice); }, S_OK, 1, 0, 1, 0, 1},
        {"reset fails", [] {
             D3D_LoseDevice(g_pd3dDevice);
             // Regaining a lost device leaves it waiting for a Reset. The armed failure then hits
             // that Reset, which is still logged and so counts as one.
             D3D_RegainDevice(g_pd3dDevice);
             D3DRec_FailNext("Reset", E_FAIL);
         }, E_FAIL, 0, 0, 0, 0, 1},
        {"black frame", [] { g_nBlackFrames = 1; }, S_OK, 0, 0, 1, 1, 0},
        {"crash flag", [] { g_bCrashReported = true; }, S_OK, 0, 0, 1, 1, 0},
        {"no focus", [] { g_bHasFocus = false; }, S_OK, 0, 1, 1, 0, 0},
        {"failing frame", [] { g_Counts.frameResult = E_FAIL; }, E_FAIL, 1, 0, 0, 0, 0},
        {"present lost", [] { D3DRec_FailNext("Present", D3DERR_DEVICELOST); }, S_OK, 1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        CreateWindowed();
        c.pfnPrepare();
        D3DRec_ClearLog();
        EXPECT_EQ(CDXBase::RenderFrame(), c.hrExpected) << c.szWhat;
        EXPECT_EQ(g_Counts.nFrame, c.nAppFrames) << c.szWhat;
        EXPECT_EQ(g_Counts.nPaused, c.nPausedFrames) << c.szWhat;
        EXPECT_EQ(Count("Present("), c.nPresents) << c.szWhat;
        EXPECT_EQ(Count("Clear(0, 1, 0xff000000"), c.nBlackClears) << c.szWhat;
        EXPECT_EQ(Count("Reset("), c.nResets) << c.szWhat;
        // Picks out the failing application frame. The failed Reset also returns E_FAIL, but its
        // application frame count is 0.
        if (c.hrExpected == E_FAIL && c.nAppFrames == 1) {
            EXPECT_EQ(Count("EndScene("), 0) << c.szWhat << ": the scene is left open";
        }
        CDXBase::ResetForTests();
        InstallCountingHooks();
    }
}

TEST_F(FrameworkTest, BlackFramesCountDown)
{
    CreateWindowed();
    g_nBlackFrames = 3;
    // Three of the four calls use up the black frames, 3 to 0, without calling the application.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CDXBase::RenderFrame(), S_OK);
    EXPECT_EQ(g_nBlackFrames, 0);
    EXPECT_EQ(g_Counts.nFrame, 1) << "the fourth frame is the application's";
}

TEST_F(FrameworkTest, TheCloseIsAPostedRequestThatRunsOnce)
{
    CreateWindowed();
    CDXBase::RequestQuit();
    CDXBase::PostClose();
    CDXBase::PostClose();
    // A fatal error on the way also only asks for the close.
    DisplayErrorMsg(CDXERR_RESETFAILED, 1);
    EXPECT_NE(g_pd3dDevice, nullptr) << "nothing is torn down from inside the caller";
    Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0);
    // Five requests are waiting by now: the quit, two posted closes, the fatal error and the
    // window message. The close hook must still run just once.
    EXPECT_EQ(CDXBase::Run(), 0);
    EXPECT_EQ(g_Counts.nClose, 1);
    EXPECT_EQ(g_pd3dDevice, nullptr);
    EXPECT_EQ(g_pD3D, nullptr);
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_EQ(g_hDeviceMutex, nullptr) << "the mutex goes once the loop has ended";
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(g_Reports[0], "Could not reset the Direct3D device.\r\n\r\nThis application will now exit.");
}

TEST_F(FrameworkTest, AFatalErrorIsReportedOnce)
{
    CreateWindowed();
    EXPECT_EQ(DisplayErrorMsg(CDXERR_RESETFAILED, 1), CDXERR_RESETFAILED);
    EXPECT_EQ(ReportDeviceError(D3DERR_OUTOFVIDEOMEMORY), D3DERR_OUTOFVIDEOMEMORY);
    // The three reporting functions share one limit. The later two show nothing, yet each still
    // returns its usual value.
    EXPECT_EQ(FatalErrorBox("CreateDevice Failed.\n", "Error", 0x10), 1);
    ASSERT_EQ(g_Reports.size(), 1u);
    EXPECT_EQ(DisplayErrorMsg(E_FAIL, 0), E_FAIL) << "type 0 shows nothing";
    EXPECT_EQ(g_Reports.size(), 1u);
}

TEST_F(FrameworkTest, AMissingDeviceMutexIsAFailure)
{
    CDXBase::FailNextMutexForTests();
    EXPECT_TRUE(FAILED(CDXBase::Create("", 0, 800, 600, 32, 0)));
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_EQ(g_pd3dDevice, nullptr);
    // The failure comes before the application's init, so neither the init hook nor a device or
    // window is left to undo.
    EXPECT_EQ(g_Counts.nInit, 0);
}

TEST_F(FrameworkTest, AFailingApplicationInitCleansUp)
{
    g_DXHooks.pfnAppInit = [] { return ++g_Counts.nInit, static_cast<int32_t>(E_FAIL); };
    EXPECT_EQ(CDXBase::Create("", 0, 800, 600, 32, 0), E_FAIL);
    EXPECT_EQ(g_pd3dDevice, nullptr);
    // The close hook runs even though init failed, so an application's close has to cope with a
    // start that was only partly done.
    EXPECT_EQ(g_Counts.nClose, 1);
}

TEST_F(FrameworkTest, TheStoredWindowRectangleIsUsedOnlyWhenUsable)
{
    struct Case {
        const char* szWhat;
        int32_t rect[4];
        int nExpectedWidth;
    };
    // Rectangles are left, top, right, bottom: the first is 910 - 10 = 900 wide. The last is also
    // 900 wide and 600 high, so it is turned down for its position, not its size.
    const Case cases[] = {
        {"usable", {10, 10, 910, 710}, 900},
        {"empty", {0, 0, 0, 0}, 800},
        {"smaller than 800 x 600", {0, 0, 640, 480}, 800},
        {"far off the screen", {-500, 0, 400, 600}, 800},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i)
            g_aStoredRect[i] = c.rect[i];
        ASSERT_EQ(CDXBase::Create("", 0, 800, 600, 32, 0), S_OK) << c.szWhat;
        WinRect client;
        Window_GetClientRect(g_hWnd, &client);
        EXPECT_EQ(client.right, c.nExpectedWidth) << c.szWhat;
        // The back buffer follows the client area that was really made, not the size passed to
        // Create.
        EXPECT_EQ(g_d3dpp.BackBufferWidth, static_cast<uint32_t>(c.nExpectedWidth)) << c.szWhat;
        CDXBase::ResetForTests();
        InstallCountingHooks();
    }
}

TEST_F(FrameworkTest, ModeSwitches)
{
    CreateWindowed();
    ASSERT_TRUE(g_bWindowedPossible);
    EXPECT_EQ(CDXBase::ToggleFullscreen(), S_OK);
    EXPECT_FALSE(CDXBase::m_bWindowed);
    EXPECT_EQ(g_d3dpp.Windowed, 0);
    EXPECT_TRUE(g_bReady);
    // In full screen the cursor is the device's and cannot reach the last column
    // or the lowest four rows.
    EXPECT_GE(Count("SetCursorProperties("), 1);
    WinRect client{};
    WinRect clip{};
    Window_GetClientRect(g_hWnd, &client);
    ASSERT_TRUE(Window_GetCursorClip(g_hWnd, &clip));
    EXPECT_EQ(clip.left, client.left);
    EXPECT_EQ(clip.top, client.top);
    EXPECT_EQ(clip.right, client.right - 1);
    EXPECT_EQ(clip.bottom, client.bottom - 4);
    EXPECT_EQ(SetFullScreen(1024, 768, 32), S_OK);
    EXPECT_EQ(g_dwScreenWidth, 1024u);
    EXPECT_EQ(g_nBlackFrames, 3);
    D3DRec_ClearLog();
    // No frames are rendered here to count the black frames down, so the counter is cleared by
    // hand.
    g_nBlackFrames = 0;
    EXPECT_EQ(SetFullScreen(1024, 768, 32), S_OK);
    EXPECT_EQ(Count("Reset("), 0) << "the mode in use: nothing happens";
    EXPECT_EQ(SetFullScreen(800, 600, 24), S_OK) << "a size that exists only in other depths takes one";
    EXPECT_EQ(g_dwScreenWidth, 800u);
    EXPECT_EQ(CDXBase::ToggleFullscreen(), S_OK);
    EXPECT_TRUE(CDXBase::m_bWindowed);
    // The null pointer asks only whether a clip is set, without fetching it.
    EXPECT_FALSE(Window_GetCursorClip(g_hWnd, nullptr)) << "in a window the cursor is free";
    // The framework is windowed again at this point, so the next SetFullScreen has to reset the
    // device and meets the armed failure.
    D3DRec_FailNext("Reset", E_FAIL);
    EXPECT_EQ(SetFullScreen(1024, 768, 32), E_FAIL);
    EXPECT_FALSE(g_bReady) << "a failed switch leaves the framework not ready";
}

}  // namespace
