// The mouse keeps tilting the table at every edge: under a virtual X display
// (Xvfb), the pointer is driven by XTest (xdotool) against the screen's edge,
// against the full-screen clip and out of the window, and the input manager
// still reports the motion, which the run turns into tilt. Skipped where Xvfb
// or xdotool is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/WorldLinks.h"
#include "foundation/Timer.h"
#include "input/Input.h"
#include "platform/input/PlatformInput.h"
#include "platform/window/PlatformWindow.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"

extern char** environ;

// SDL's X11 video start asks D-Bus for the screen saver; libdbus keeps a
// block of its own to the end. The sanitizer build's leak check is told so
// (the hook is only read by the leak checker).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kWindowX = 100;
constexpr int kWindowY = 100;

int RunCommand(const std::string& command)
{
    return std::system(command.c_str());
}

class CVirtualDisplay {
public:
    CVirtualDisplay()
    {
        for (int display = 71; display < 99 && m_nDisplay < 0; ++display) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            struct stat info;
            if (stat(socket.c_str(), &info) == 0 || stat(lock.c_str(), &info) == 0)
                continue;
            const std::string name = ":" + std::to_string(display);
            const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            char* argv[] = {const_cast<char*>(kXvfb), const_cast<char*>(name.c_str()), const_cast<char*>("-screen"),
                            const_cast<char*>("0"), const_cast<char*>(screen.c_str()),
                            const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
            if (posix_spawn(&m_nPid, kXvfb, nullptr, nullptr, argv, environ) != 0) {
                m_nPid = -1;
                return;
            }
            for (int wait = 0; wait < 100; ++wait) {
                if (stat(socket.c_str(), &info) == 0) {
                    m_nDisplay = display;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    ~CVirtualDisplay()
    {
        if (m_nPid > 0) {
            kill(m_nPid, SIGTERM);
            int status = 0;
            waitpid(m_nPid, &status, 0);
        }
    }
    int GetDisplay() const { return m_nDisplay; }

private:
    pid_t m_nPid = -1;
    int m_nDisplay = -1;
};

class MouseEdge : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(kXvfb, X_OK) != 0 || access(kXdotool, X_OK) != 0)
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        m_pDisplay = new CVirtualDisplay();
        ASSERT_GE(m_pDisplay->GetDisplay(), 0) << "no virtual display started";
        const std::string display = ":" + std::to_string(m_pDisplay->GetDisplay());
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_TRUE(Window_InitVideo());
        WindowDesc desc{"MouseEdgeTest", 800, 600, true, kWindowX, kWindowY, Window_DefWindowProc};
        m_hWnd = Window_Create(desc);
        ASSERT_NE(m_hWnd, nullptr);
        // The focus stays with the window when the pointer leaves it, as under
        // a desktop's click-to-focus.
        ASSERT_EQ(RunCommand("xdotool search --sync --name MouseEdgeTest windowfocus --sync >/dev/null 2>&1"), 0);
        ASSERT_EQ(Input_Startup(), kInputOk);
        for (int i = 0; i < 100 && InputFailed(Input_Acquire(EInputDevice::Mouse)); ++i)
            Pump(20);
        ASSERT_FALSE(InputFailed(Input_Acquire(EInputDevice::Mouse))) << "the window never got the focus";
        m_bReady = true;
    }

    void TearDown() override
    {
        if (m_bReady)
            Input_Shutdown();
        if (m_hWnd)
            Window_Destroy(m_hWnd);
        Window_ShutdownVideo();
        delete m_pDisplay;
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }

    // Takes the window's messages (which pumps SDL's events) for a while.
    static void Pump(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            MSG msg;
            while (Window_PeekMessage(&msg)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
    }

    // The motion read since the last call, after the display had time to deliver it.
    static InputMouseState Read()
    {
        Pump(150);
        InputMouseState state{};
        EXPECT_FALSE(InputFailed(Input_ReadMouse(&state)));
        return state;
    }

    static void MovePointerTo(int x, int y)
    {
        ASSERT_EQ(RunCommand("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y)), 0);
    }

    static void Nudge(int dx, int dy)
    {
        // "--" lets a negative amount through as a number.
        ASSERT_EQ(RunCommand("xdotool mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy)), 0);
    }

    static WinPoint Pointer()
    {
        Pump(50);
        return Window_GetCursorPos();
    }

    CVirtualDisplay* m_pDisplay = nullptr;
    HWND m_hWnd = nullptr;
    bool m_bReady = false;
};

TEST_F(MouseEdge, MotionGoesOnAtTheScreenEdgeTheClipAndOutsideTheWindow)
{
    MovePointerTo(kWindowX + 400, kWindowY + 300);
    (void)Read();
    Nudge(100, -30);
    InputMouseState state = Read();
    EXPECT_EQ(state.lX, 100);
    EXPECT_EQ(state.lY, -30);

    // At the right edge of the screen the pointer stands still; the motion does not.
    MovePointerTo(kScreenWidth - 1, kWindowY + 300);
    (void)Read();
    for (int i = 0; i < 3; ++i)
        Nudge(60, 0);
    state = Read();
    EXPECT_EQ(Pointer().x, kScreenWidth - 1);
    EXPECT_EQ(state.lX, 180);

    // Out of the window (it keeps the focus).
    MovePointerTo(kWindowX / 2, kWindowY / 2);
    (void)Read();
    for (int i = 0; i < 3; ++i)
        Nudge(-10, -10);
    state = Read();
    EXPECT_EQ(state.lX, -30);
    EXPECT_EQ(state.lY, -30);

    // Against the full-screen clip (right 1, bottom 4 pixels short of the client).
    WinRect clip{0, 0, 799, 596};
    Window_ClipCursor(m_hWnd, &clip);
    MovePointerTo(kWindowX + 300, kWindowY + 300);
    (void)Read();
    for (int i = 0; i < 4; ++i)
        Nudge(0, 200);
    state = Read();
    EXPECT_LE(Pointer().y, kWindowY + 596) << "the clip holds the pointer";
    EXPECT_EQ(state.lY, 800);
    Window_ClipCursor(m_hWnd, nullptr);
}

TEST_F(MouseEdge, TheTableKeepsTiltingWhileThePointerStandsAtTheEdge)
{
    ParseLevelText("ball 0 0 0.3\n");
    CAppWorldInput input;
    World_SetInput(&input);
    ASSERT_EQ(g_Input.Init(nullptr, m_hWnd), 0);
    g_Input.Activate(1);
    ResetRun();
    g_fStartCountdown = 0.0f;
    MovePointerTo(kScreenWidth - 1, kWindowY + 300);
    Pump(100);
    g_Input.Update();
    float previousTilt = g_vTiltTarget.x;
    // Each frame the pointer is pushed right against the edge; the tilt target
    // keeps moving (towards -x for motion to the right) until its 0.3 limit.
    for (int frame = 0; frame < 4; ++frame) {
        Nudge(8, 0);
        Pump(100);
        g_Input.Update();
        g_FrameDelta = 0.02f;  // five ticks: one input sample
        UpdateWorldFrame();
        EXPECT_LT(g_vTiltTarget.x, previousTilt) << "frame " << frame;
        previousTilt = g_vTiltTarget.x;
    }
    EXPECT_EQ(Pointer().x, kScreenWidth - 1);
    g_Input.Activate(0);
    g_Input.Close();
    World_SetInput(nullptr);
    m_bReady = false;  // the input manager shut the layer down
    ClearLevel();
}

}  // namespace
