// The loading screen on the recording device with a stepped frame clock and a
// stand-in loader: when the loader starts and when the screen hands over, the
// one deferred creation at the end, the bar's total on a first and a later run,
// and a close that comes while the loader still waits for the device.
#include "app/Main.h"
#include "app/screens/Menu.h"
#include "app/states/Intro.h"
#include "graphics/resources/Font.h"
#include "tests/app/MenuTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> g_nLoaderTicks{0};       // steps the stand-in loader counts
std::atomic<bool> g_bLoaderRan{false};
std::atomic<bool> g_bLoaderMayEnd{true};  // the test holds the loader back while false
std::atomic<int> g_nEndDeferredCalls{0};

void StandInLoader()
{
    g_bLoaderRan = true;
    for (int i = 0; i < g_nLoaderTicks; ++i)
        LoadingTick();
    while (!g_bLoaderMayEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HRESULT CountEndDeferred()
{
    ++g_nEndDeferredCalls;
    return EndDeferredCreation();
}

class Intro : public MenuTestBase {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MenuTestBase::SetUp());
        Main_InstallLayers();
        Intro_ResetForTests();
        g_nLoaderTicks = 60;
        g_bLoaderRan = false;
        g_bLoaderMayEnd = true;
        g_nEndDeferredCalls = 0;
        IntroHooks hooks;
        hooks.pfnLoad = StandInLoader;
        hooks.pfnEndDeferredCreation = CountEndDeferred;
        hooks.pfnSleepMs = [](uint32_t) {};
        Intro_SetHooksForTests(hooks);
        Menu_SetFileTimeClockForTests([] { return uint64_t{133000000000000000}; });
    }

    void TearDown() override
    {
        g_bLoaderMayEnd = true;
        (void)Main_Close();
        Intro_ResetForTests();
        Intro_SetHooksForTests(IntroHooks{});
        Menu_SetFileTimeClockForTests(nullptr);
        g_FontBig.Release();  // the program's fonts live until the device goes
        ReleaseDevice("a device object outlived the loading screen");
        MenuTestBase::TearDown();
    }

    // Runs frames from the start-up request until the menu state is current
    // (at most 10 s of frames), noting when things happened in game time.
    void RunUntilMenu()
    {
        ChangeState(&g_Intro);
        for (int frame = 0; frame < 625 && g_pCurState != &g_Menu; ++frame) {
            const bool bWasPending = g_bStatePending;
            Frame();
            if (g_bLoaderRan && m_fLoaderSeen < 0.0f)
                m_fLoaderSeen = g_GameTime;
            if (g_nIntroPhase >= kIntroHold && m_fDoneSeen < 0.0f)
                m_fDoneSeen = g_fIntroHoldEnd - 0.2f;
            if (!bWasPending && g_bStatePending && m_fHandOver < 0.0f)
                m_fHandOver = g_GameTime;
        }
    }

    float m_fLoaderSeen = -1.0f;  // first frame that saw the loader running
    float m_fDoneSeen = -1.0f;    // the frame that saw it done
    float m_fHandOver = -1.0f;    // the fade to the menus began
};

TEST_F(Intro, LoaderStartsAfterTheFadeInAndTheHandOverHoldsAfterIt)
{
    RunUntilMenu();
    ASSERT_EQ(g_pCurState, &g_Menu) << "the loading screen handed over";
    ASSERT_GE(m_fLoaderSeen, 0.0f);
    EXPECT_GE(m_fLoaderSeen, 0.44f) << "the loader starts only once the fade-in has ended";
    ASSERT_GE(m_fDoneSeen, 0.0f);
    EXPECT_GE(m_fHandOver - m_fDoneSeen, 0.2f - 1e-4f) << "the hold after loading";
    EXPECT_EQ(g_nEndDeferredCalls.load(), 1) << "the device objects are made once, when the screen closes";
    EXPECT_EQ(GetDeferredResourceCount(), 0u);
    EXPECT_EQ(g_bDeferCreation, false);
}

TEST_F(Intro, TheFirstRunsBarCountsFiftyAndTheNextRunTheCountedSteps)
{
    struct Case {
        uint32_t nStoredSteps;  // in the settings before the run
        int nTicks;             // steps this run's loading counts
        uint32_t nTotal;        // the bar's total this run
    };
    const Case cases[] = {
        {0, 73, 50},   // a first run
        {73, 80, 73},  // the next run is calibrated by the first one's count
        {30, 20, 50},  // never below 50
    };
    for (const Case& c : cases) {
        Intro_ResetForTests();
        StateMachine_ResetForTests();
        g_Options.nLoadSteps = c.nStoredSteps;
        g_nLoaderTicks = c.nTicks;
        RunUntilMenu();
        EXPECT_EQ(g_nLoadingTotal, c.nTotal) << c.nStoredSteps;
        EXPECT_EQ(g_Options.nLoadSteps, GetLoadingTicks()) << c.nStoredSteps;
        EXPECT_GE(GetLoadingProgress(), 0.0f);
        EXPECT_LE(GetLoadingProgress(), 1.0f);
        // The count reached the settings file.
        const uint32_t counted = g_Options.nLoadSteps;
        g_Options.nLoadSteps = 0;
        (void)LoadConfig();
        EXPECT_EQ(g_Options.nLoadSteps, counted) << c.nStoredSteps;
        (void)Main_Close();
    }
}

TEST_F(Intro, ACloseWhileTheLoaderWaitsForTheDeviceDoesNotHang)
{
    // The window's close took the device mutex before the new loader could.
    std::mutex deviceMutex;
    g_hDeviceMutex = &deviceMutex;
    {
        std::scoped_lock lock(deviceMutex);
        ChangeState(&g_Intro);
        for (int frame = 0; frame < 100 && g_nIntroPhase == kIntroStartLoader; ++frame)
            Frame();
        ASSERT_EQ(g_nIntroPhase, kIntroLoading);
        (void)Main_Close();
    }
    EXPECT_FALSE(g_bLoaderRan) << "a loader that never got the device loads nothing";
    g_hDeviceMutex = nullptr;
    EXPECT_TRUE(Intro_IsLoaderDone());
    EXPECT_EQ(g_nEndDeferredCalls.load(), 1);
}

}  // namespace
