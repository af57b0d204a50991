// Start-up pieces: the command-line switches, the graphics check's version
// numbers, the single-instance lock, and the hooks that tie the window's
// messages and the frame driver to input and sound.
#include "app/AppServices.h"
#include "app/CommandLine.h"
#include "app/DirectXCheck.h"
#include "app/MainFrame.h"
#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "graphics/DXBase.h"
#include "input/Input.h"
#include "online/NetDialog.h"
#include "sound/Sound.h"
#include "platform/os/SingleInstance.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the start-up helpers in the test process without opening the game's window: options are
// preset and switches applied, GL versions are injected, and window messages are handed straight
// to the framework's window procedure or its hooks. Main_InstallHooks connects those hooks to
// input, volumes and options, so it has to run before messages are sent. The hook tests then put
// the default hook tables back, since these are global. The lock, rectangle and closing tests use
// real file locks and threads, and the order of their steps matters.
TEST(CommandLine, SwitchesApplyInOrderAndOnlyTwoCharactersCount)
{
    struct Case {
        const char* szLine;
        uint32_t bFullscreen;
        uint32_t dwWidth;
        int32_t nWindowRight;
    };
    // The presets differ from what the switches write, so an untouched field is recognisable. /d
    // changes the display size and leaves bFullscreen alone; /w clears bFullscreen and sets the
    // window's right edge to 800 without touching dwWidth. Spaces and tabs both separate tokens,
    // and unknown tokens are passed over.
    const Case cases[] = {
        {"", 1, 1280, 1000},          // nothing changes
        {"/d", 1, 800, 1000},
        {"/w", 0, 1280, 800},
        {"/d /w", 0, 800, 800},       // the last one wins
        {"/w\t/d", 1, 800, 800},
        {"/dfoo", 1, 800, 1000},      // a longer token acts like the switch
        {"/D /W", 1, 1280, 1000},     // upper case is not recognised
        {"x /q /", 1, 1280, 1000},
    };
    for (const Case& c : cases) {
        ResetOptions();
        g_Options.dwWidth = 1280;
        g_Options.dwHeight = 1024;
        g_Options.dwBpp = 16;
        g_Options.bFullscreen = 1;
        g_Options.rcWindow[2] = 1000;
        ApplyCommandLine(c.szLine);
        EXPECT_EQ(g_Options.bFullscreen, c.bFullscreen) << c.szLine;
        EXPECT_EQ(g_Options.dwWidth, c.dwWidth) << c.szLine;
        EXPECT_EQ(g_Options.rcWindow[2], c.nWindowRight) << c.szLine;
        // A depth of 0 means that no options edit was left open, including for lines with two
        // switches or none.
        EXPECT_EQ(GetOptionsDepth(), 0) << c.szLine << ": every switch commits";
    }
    ResetOptions();
    ApplyCommandLine("/d");
    EXPECT_EQ(g_Options.dwBpp, 32u);
    EXPECT_EQ(g_Options.dwHeight, 600u);
}

TEST(DirectXCheck, VersionsPackAndPrint)
{
    struct Case {
        uint32_t major, minor;
        char letter;
        uint32_t packed;
        const char* szText;
    };
    // The packed number is major x 0x10000 + minor x 0x100 + the letter's place in the alphabet:
    // 9, 0 and c give 0x90003. An upper-case B counts as 2 and prints in lower case, while a
    // space, a zero or another sign counts as 0 and prints nothing.
    const Case cases[] = {
        {9, 0, 'c', 0x90003, "9.0c"}, {8, 1, ' ', 0x80100, "8.1"}, {8, 1, 'B', 0x80102, "8.1b"},
        {8, 0, 0, 0x80000, "8.0"},    {8, 1, '!', 0x80100, "8.1"},
    };
    for (const Case& c : cases) {
        char text[32];
        EXPECT_EQ(MakeDirectXVersion(c.major, c.minor, c.letter, text, sizeof(text)), c.packed) << c.szText;
        EXPECT_STREQ(text, c.szText);
    }
    const uint64_t v = (uint64_t{0x00040008} << 32) | 0x00010371;  // 4.08.0001.0881
    EXPECT_EQ(CompareVersion64(v, v), 0);
    EXPECT_EQ(CompareVersion64(v, v + 1), -1);
    // With the top bit set, a signed comparison would take this value as negative and return -1.
    EXPECT_EQ(CompareVersion64(uint64_t{0x80000000} << 32, v), 1) << "compared unsigned";
}

TEST(DirectXCheck, TheCheckFollowsTheGlVersionAndAFailureKeepsThePreset)
{
    struct Case {
        int major, minor;
        int loaded;
        HRESULT hr;
        uint32_t version;
        const char* szText;
    };
    // GL 2.1 is the lowest version here that reports 8.1. Version 2.0 still succeeds with S_OK but
    // reports 7.0, so a caller must look at the version as well as the result.
    const Case cases[] = {
        {4, 5, 1, S_OK, 0x80100, "8.1"},
        {2, 1, 1, S_OK, 0x80100, "8.1"},
        {2, 0, 1, S_OK, 0x70000, "7.0"},   // too old: start-up shows the missing-DirectX message
        {0, 0, 0, E_FAIL, 0x80000, "n/a"}, // no context: the preset stays
    };
    for (const Case& c : cases) {
        DirectXCheck_SetGlVersionForTests(c.major, c.minor);
        EXPECT_EQ(LoadDirectXLibraries(), c.loaded);
        // Both outputs are preset so that the failing case can show they were left alone.
        uint32_t version = 0x80000;
        char text[32] = "n/a";
        EXPECT_EQ(DetectDirectXVersion(&version, text, sizeof(text)), c.hr);
        EXPECT_EQ(version, c.version) << c.major << "." << c.minor;
        EXPECT_STREQ(text, c.szText);
        FreeDirectXLibraries();
    }
    DirectXCheck_SetGlVersionForTests(-1, 0);
}

// Another process sees the lock as this second open file description does.
bool AnotherCopyCouldLock(const std::string& path)
{
    // Opened without O_CREAT, so a missing lock file gives false and is not created by the probe.
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    // flock belongs to the open file description, so this second open conflicts even within one
    // process. LOCK_NB makes it fail at once; without it the test would wait for ever on its own
    // lock.
    const bool bLocked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Closing also drops the lock if the probe got it, so the probe never stays the holder.
    close(fd);
    return bLocked;
}

TEST(SingleInstance, ASecondCopyIsRefusedUntilTheFirstEnds)
{
    // The process id keeps test runs going on at the same time from contending for one lock file.
    const std::string folder = ::testing::TempDir() + "zenthar-instance-" + std::to_string(getpid());
    // Has to be set before the lock is taken, because the lock file's folder comes from it.
    setenv("ZENTHAR_DATA_DIR", folder.c_str(), 1);
    ASSERT_EQ(Os_AcquireSingleInstance("ZentharTest"), 1);
    EXPECT_EQ(Os_AcquireSingleInstance("ZentharTest"), 1) << "the holder asking again keeps it";
    const std::string path = folder + "/ZentharTest.lock";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << "the lock file lives in the user's data folder";
    // The mask 0077 covers all permission bits of the group and of others.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "and only its owner can open it";
    EXPECT_FALSE(AnotherCopyCouldLock(path));
    Os_ReleaseSingleInstance();
    // As the probe doesn't create files, this also shows that the lock file remains after the
    // release.
    EXPECT_TRUE(AnotherCopyCouldLock(path));
    unsetenv("ZENTHAR_DATA_DIR");
}

TEST(StartupHooks, WindowMessagesReachInputAndTheFadeReachesTheVolumes)
{
    Main_InstallHooks();
    uint32_t type = 0;
    uint32_t value = 0;
    // Empties the queue of events left by earlier tests; otherwise the first pop below could
    // return one of those.
    while (g_Input.PopInputEvent(&type, &value)) {
    }
    (void)CDXBase::WndProc(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    (void)CDXBase::WndProc(nullptr, WM_CHAR, static_cast<WPARAM>(static_cast<uint8_t>('\xE9')), 0);
    (void)CDXBase::WndProc(nullptr, WM_KEYUP, VK_ESCAPE, 0);
    (void)CDXBase::WndProc(nullptr, WM_CURSORLEFT, static_cast<WPARAM>(-5), 17);
    // The byte 0xE9 is posted unsigned and comes out sign-extended as 0xFFFFFFE9. The cursor
    // message has no entry here, since it sets the position and queues nothing.
    const struct {
        uint32_t dwType;
        uint32_t dwValue;
    } expected[] = {{kInputEventKeyDown, VK_ESCAPE}, {kInputEventChar, 0xFFFFFFE9u}, {kInputEventKeyUp, VK_ESCAPE}};
    for (const auto& event : expected) {
        ASSERT_EQ(g_Input.PopInputEvent(&type, &value), 1);
        EXPECT_EQ(type, event.dwType);
        EXPECT_EQ(value, event.dwValue);
    }
    EXPECT_EQ(g_Input.PopInputEvent(&type, &value), 0);
    EXPECT_EQ(g_Input.nCursorX, -5) << "the position where the cursor left";
    EXPECT_EQ(g_Input.nCursorY, 17);

    g_Options.fSoundVolume = 0.8f;
    g_Options.fMusicVolume = 0.5f;
    ASSERT_NE(g_AppServices.pfnSetSoundVolume, nullptr);
    // The factor 0.5 plays the part of a half-way fade level: 0.8 becomes 0.4 and 0.5 becomes
    // 0.25.
    g_AppServices.pfnSetSoundVolume(g_Options.fSoundVolume * 0.5f);
    g_AppServices.pfnSetMusicVolume(g_Options.fMusicVolume * 0.5f);
    EXPECT_FLOAT_EQ(g_fSoundVolume, 0.4f);
    EXPECT_FLOAT_EQ(g_fMusicVolume, 0.25f);
    Main_PAUSE();
    EXPECT_EQ(g_fSoundVolume, 0.0f) << "focus loss mutes";
    EXPECT_EQ(g_fMusicVolume, 0.0f);
    g_DXHooks = DXFrameworkHooks{};
    g_AppServices = AppServices_Defaults();
}

// The framework writes the window's rectangle into a copy; it reaches the
// options block when the move ends, under the lock an online task's settings
// save holds, so the save never reads half a rectangle.
TEST(StartupHooks, TheWindowRectangleReachesTheOptionsUnderTheSettingsLock)
{
    Main_InstallHooks();
    const std::array<int32_t, 4> before = {1, 2, 3, 4};
    std::copy(before.begin(), before.end(), g_Options.rcWindow);
    auto rect = [] { return std::array<int32_t, 4>{g_Options.rcWindow[0], g_Options.rcWindow[1],
                                                   g_Options.rcWindow[2], g_Options.rcWindow[3]}; };
    // Asking for the pointer fills the copy from the options and marks a move as under way; the
    // message at the end of the move stores it.
    int32_t* pStored = g_DXHooks.pfnWindowRectOption();
    ASSERT_NE(pStored, nullptr);
    EXPECT_EQ((std::array<int32_t, 4>{pStored[0], pStored[1], pStored[2], pStored[3]}), before);
    const int32_t moved[4] = {10, 20, 830, 640};
    std::copy(moved, moved + 4, pStored);
    EXPECT_EQ(rect(), before) << "the framework wrote the copy only";

    std::unique_lock saving(g_ConfigLock);  // a task thread's save in progress
    std::atomic<bool> bDone{false};
    // The message needs its own thread: on this one it would wait for the lock held just above,
    // and the test would hang.
    std::thread frameworkThread([&] {
        (void)g_DXHooks.pfnAppMsgProc(nullptr, WM_EXITSIZEMOVE, 0, 0);
        bDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(bDone.load()) << "the store waits for the save";
    // Must come before the join, because the other thread can't end while the lock is held.
    saving.unlock();
    frameworkThread.join();
    EXPECT_EQ(rect(), (std::array<int32_t, 4>{10, 20, 830, 640}));

    // A move that ended without the framework taking the copy stores nothing.
    std::copy(before.begin(), before.end(), g_Options.rcWindow);
    (void)g_DXHooks.pfnAppMsgProc(nullptr, WM_EXITSIZEMOVE, 0, 0);
    // The copy still holds 10, 20, 830, 640 from the first move, so a store without a new request
    // would show up here.
    EXPECT_EQ(rect(), before);
    g_DXHooks = DXFrameworkHooks{};
    g_AppServices = AppServices_Defaults();
}

// A task that runs until it is cancelled (at most 5 s) and then takes a while to end.
class CLingeringTask : public CNetDialog {
public:
    int Run() override
    {
        // The deadline keeps the test from hanging if the cancel never arrives.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!bCancel.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Tells a cancelled run from one that merely reached the deadline.
        bSawCancel = bCancel.load() != 0;
        // Keeps the thread alive well after the cancel, so a close that only sets the flag returns
        // too early and is noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return kNetResultCancelled;
    }
    std::atomic<bool> bSawCancel{false};
};

TEST(StartupHooks, TheCloseCancelsAndJoinsARunningOnlineTask)
{
    // The task is a local object, so its thread must have ended before this function returns; the
    // join in Main_Close sees to that.
    CLingeringTask task;
    ASSERT_EQ(task.Start(), 1);
    EXPECT_EQ(Main_Close(), 0);
    EXPECT_TRUE(task.bSawCancel.load());
    EXPECT_EQ(task.bFinished.load(), 1u) << "the close returned before the task's thread ended";
    EXPECT_EQ(g_CurrentNetDialog.load(), nullptr);
}

}  // namespace
