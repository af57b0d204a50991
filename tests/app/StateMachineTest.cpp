// The state machine, the fades and the fade's click with fake states, an injected clock and a fake screen.
#include "gamedata/Options.h"
#include "app/AppServices.h"
#include "app/StateMachine.h"
#include "gui/ClickSounds.h"
#include "platform/audio/PlatformAudio.h"
#include "tests/platform/audio/AudioTestSounds.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

// Drives the state machine frame by frame with two states that only log their calls, while
// replaced services record clears, overlays, volumes and quit requests in these globals. Time
// moves only when a test sets g_fClock, so fade levels can be computed exactly. RunFrame does the
// switch step before the fade step, which is why a switch requested by a finished fade starts one
// frame later. The fixture clears the records and installs the services; the click test at the end
// stands outside it and prepares its own state and audio.
std::vector<std::string> g_Calls;
float g_fClock = 0.0f;
int g_nQuitRequests = 0;
std::vector<uint32_t> g_Clears;
std::vector<uint32_t> g_Overlays;
std::vector<float> g_MusicVolumes;

class FakeState : public gsState {
public:
    explicit FakeState(const char* szName) : m_szName(szName) {}
    int32_t Init() override { return Log("Init"); }
    int32_t Close() override { return Log("Close"); }
    int32_t FrameMove() override { return Log("FrameMove"); }
    int32_t Render() override { return Log("Render"); }

private:
    // Writes entries such as "A.Init", so one list shows both which state ran and in what order.
    int32_t Log(const char* szWhat)
    {
        g_Calls.push_back(std::string(m_szName) + "." + szWhat);
        return 0;
    }
    // Only the pointer is kept, so the name must outlive the state; the string literals below do.
    const char* m_szName;
};

FakeState g_StateA("A");
FakeState g_StateB("B");

// The frame driver's state steps, as each focused frame runs them.
void RunFrame()
{
    ProcessStateChange();
    // Between the two halves of a switch, and after the last state has closed, there is nothing to
    // run, and the fade stands still too.
    if (!g_pCurState)
        return;
    UpdateFade();
    (void)g_pCurState->FrameMove();
    (void)g_pCurState->Render();
    // Drawn after Render so that the fade colour covers the state's picture.
    DrawFadeOverlay();
}

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the services are replaced and the records are used, so nothing of the
        // previous test's switch or fade carries over.
        StateMachine_ResetForTests();
        g_Calls.clear();
        g_Clears.clear();
        g_Overlays.clear();
        g_MusicVolumes.clear();
        g_fClock = 0.0f;
        g_nQuitRequests = 0;
        g_Options.fMusicVolume = 0.5f;
        g_AppServices = AppServices_Defaults();
        g_AppServices.pfnGetGameTime = [] { return g_fClock; };
        g_AppServices.pfnRequestQuit = [] { ++g_nQuitRequests; };
        g_AppServices.pfnClearScreen = [](uint32_t argb) { g_Clears.push_back(argb); };
        g_AppServices.pfnDrawScreenRect = [](uint32_t argb) { g_Overlays.push_back(argb); };
        g_AppServices.pfnSetMusicVolume = [](float volume) { g_MusicVolumes.push_back(volume); };
    }
    void TearDown() override { g_AppServices = AppServices_Defaults(); }
};

TEST_F(StateMachineTest, SwitchesSpanTwoFrames)
{
    struct Case {
        const char* szWhat;
        gsState* pFrom;
        gsState* pTo;
        bool bCleared;  // the first frame clears only when a state is being left
        std::vector<std::string> secondFrame;
        int nQuits;
    };
    const Case cases[] = {
        {"start-up to A", nullptr, &g_StateA, false, {"A.Init", "A.FrameMove", "A.Render"}, 0},
        {"A to B", &g_StateA, &g_StateB, true, {"A.Close", "B.Init", "B.FrameMove", "B.Render"}, 0},
        {"A to A", &g_StateA, &g_StateA, true, {"A.Close", "A.Init", "A.FrameMove", "A.Render"}, 0},
        {"A to no state ends", &g_StateA, nullptr, true, {"A.Close"}, 1},
    };
    for (const Case& c : cases) {
        // The fixture calls SetUp once per test, so the cases after the first need it again for
        // empty logs and a reset machine.
        SetUp();
        // Set directly, without a switch, so no Init of the old state gets into the log.
        g_pCurState = c.pFrom;
        ChangeState(c.pTo);
        // The counter is 2 after a request and drops to 0 over two switch steps. The first step
        // takes the current state away and clears the screen; the second closes the old state,
        // then starts the new one, which also runs in that same frame.
        EXPECT_EQ(g_nStateSwitch, 2) << c.szWhat;
        RunFrame();
        EXPECT_TRUE(g_Calls.empty()) << c.szWhat << ": no state runs in the first frame";
        EXPECT_EQ(g_pCurState, nullptr) << c.szWhat;
        EXPECT_EQ(g_Clears.size(), c.bCleared ? 1u : 0u) << c.szWhat;
        RunFrame();
        EXPECT_EQ(g_Calls, c.secondFrame) << c.szWhat;
        EXPECT_EQ(g_pCurState, c.pTo) << c.szWhat;
        EXPECT_EQ(g_nQuitRequests, c.nQuits) << c.szWhat;
        EXPECT_EQ(g_nStateSwitch, 0) << c.szWhat;
    }
}

TEST_F(StateMachineTest, ALaterRequestOverridesAnEarlierOne)
{
    g_pCurState = &g_StateA;
    ChangeState(&g_StateB);
    // Replaces the target while A is still the state to leave: A is closed once, B is never
    // initialised, and the missing target becomes a quit request.
    ChangeState(nullptr);
    RunFrame();
    RunFrame();
    EXPECT_EQ(g_nQuitRequests, 1);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"A.Close"}));
}

TEST_F(StateMachineTest, APendingSwitchCompletesWithoutFocus)
{
    // Unfocused frames run only the switch step, never FrameMove or Render.
    g_pCurState = &g_StateA;
    ChangeState(&g_StateB);
    ProcessStateChange();
    ProcessStateChange();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"A.Close", "B.Init"}));
    EXPECT_EQ(g_pCurState, &g_StateB);
}

TEST_F(StateMachineTest, FadeToStateFadesOutSwitchesAndEndsOnBlack)
{
    g_pCurState = &g_StateA;
    SetFadeColor(0xFF004872);
    FadeToState(nullptr);
    EXPECT_EQ(g_dwNextFadeColor, 0xFF000000u);
    EXPECT_EQ(g_dwFadeColor, 0xFF000000u) << "taken at once: no fade ran when it was set";
    EXPECT_EQ(g_nFadeState, 2);
    // Half of the 0.44 s that a full fade takes.
    g_fClock = 0.22f;
    RunFrame();
    EXPECT_FLOAT_EQ(GetFadeLevel(), 0.5f);
    ASSERT_FALSE(g_Overlays.empty());
    EXPECT_EQ(g_Overlays.back(), 0x7F000000u) << "alpha (1 - 0.5) x 255 truncated";
    EXPECT_EQ(IsFading(), 1);
    g_fClock = 0.44f;
    // The fade step reaches 0 only after this frame's switch step has passed, so two more frames
    // are needed: one to take A away, one to close it and ask to quit.
    RunFrame();
    EXPECT_EQ(g_nFadeState, 3);
    EXPECT_EQ(g_nStateSwitch, 2) << "the update that reached 0 requested the switch";
    RunFrame();
    RunFrame();
    EXPECT_EQ(g_nQuitRequests, 1);
    EXPECT_EQ(g_Calls.back(), "A.Close");
}

TEST_F(StateMachineTest, FadeArithmetic)
{
    // A fade-out during a fade-in continues from the present level: at 0.75 it takes 0.33 s.
    FadeIn();
    // 0.33 / 0.44 is 0.75.
    g_fClock = 0.33f;
    UpdateFade();
    EXPECT_FLOAT_EQ(GetFadeLevel(), 0.75f);
    FadeOut();
    EXPECT_FLOAT_EQ(GetFadeLevel(), 0.75f);
    // The rate stays the same, so the remaining 0.75 takes 0.75 x 0.44 = 0.33 s and not the full
    // time.
    g_fClock = 0.33f + 0.33f;
    UpdateFade();
    EXPECT_NEAR(GetFadeLevel(), 0.0f, 1e-5f);

    // From shown, a fade-in restarts at 0 and takes the full 0.44 s.
    SetUp();
    // A start time other than 0 shows that the level depends on the time elapsed and not on the
    // clock's value.
    g_fClock = 10.0f;
    FadeIn();
    EXPECT_FLOAT_EQ(GetFadeLevel(), 0.0f);
    g_fClock = 10.11f;
    UpdateFade();
    EXPECT_NEAR(GetFadeLevel(), 0.25f, 1e-5f);
    // A full second has passed, more than the fade needs, so the level must stop at exactly 1 and
    // the fade state return to 0.
    g_fClock = 11.0f;
    UpdateFade();
    EXPECT_EQ(g_nFadeState, 0);
    EXPECT_EQ(GetFadeLevel(), 1.0f);

    // A colour set during a fade waits for its end.
    SetUp();
    // The fade has to be running before the colour is set; with no fade running, the colour would
    // be taken at once.
    FadeOut();
    SetFadeColor(0xFFED9D54);
    EXPECT_EQ(g_dwFadeColor, 0xFF000000u);
    g_fClock = 1.0f;
    UpdateFade();
    EXPECT_EQ(g_dwFadeColor, 0xFFED9D54u);
}

TEST_F(StateMachineTest, VolumesFollowTheFadeLevelOnlyWhenItChanges)
{
    FadeOut();
    g_fClock = 0.22f;
    UpdateFade();
    // The clock has not moved since the last update, so this one must not set the volume again.
    UpdateFade();
    ASSERT_EQ(g_MusicVolumes.size(), 2u) << "once at the start level, once at 0.5";
    EXPECT_FLOAT_EQ(g_MusicVolumes[0], 0.5f);
    EXPECT_FLOAT_EQ(g_MusicVolumes[1], 0.25f);
}

TEST_F(StateMachineTest, LoadingProgressIsBounded)
{
    // Without a total there is nothing to divide by, and the progress counts as complete.
    EXPECT_EQ(GetLoadingProgress(), 1.0f) << "no total set";
    SetLoadingTotal(4);
    LoadingTick();
    EXPECT_FLOAT_EQ(GetLoadingProgress(), 0.25f);
    // Makes six ticks against a total of 4: the tick count runs on, while the progress stays at 1.
    for (int i = 0; i < 5; ++i)
        LoadingTick();
    EXPECT_EQ(GetLoadingTicks(), 6u);
    EXPECT_EQ(GetLoadingProgress(), 1.0f);
}

}  // namespace

// The enter click of FadeToStateWithClick sounds as the fade-out begins, while
// the old state still runs.
TEST(FadeWithClick, TheEnterClickSoundsAsTheFadeOutBegins)
{
    StateMachine_ResetForTests();
    g_AppServices = AppServices_Defaults();
    g_AppServices.pfnGetGameTime = [] { return 0.0f; };
    // The device without output lets the test run on machines that have no sound hardware.
    ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
    const std::string path = "fade_click_" + std::to_string(getpid()) + ".wav";
    // 22050 samples at 22050 Hz last one second, long enough for the click to be still playing
    // when its channels are counted.
    const std::vector<uint8_t> wav = MakeWav16(22050, 1, std::vector<int16_t>(22050, 1000));
    FILE* pFile = std::fopen(path.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fwrite(wav.data(), 1, wav.size(), pFile);
    std::fclose(pFile);
    g_sndClickEnter.Load(path.c_str(), 1);
    // The sample has been loaded by now; removing the file here leaves nothing behind even if a
    // later check ends the test.
    std::remove(path.c_str());
    ASSERT_NE(g_sndClickEnter.m_hSample, 0u);

    g_pCurState = &g_StateA;
    FadeToStateWithClick(&g_StateB);
    // One playing channel straight after the call, with no frame run, shows that the click doesn't
    // wait for the fade or the switch.
    EXPECT_EQ(Audio_SampleGetChannels(g_sndClickEnter.m_hSample, nullptr), 1);
    EXPECT_EQ(IsFading(), 1);
    EXPECT_EQ(g_pCurState, &g_StateA) << "the new state has not begun";

    // The sample belongs to the audio system, so it is freed before that is shut down.
    g_sndClickEnter.Free();
    Audio_Free();
    StateMachine_ResetForTests();
    g_pCurState = nullptr;
    g_AppServices = AppServices_Defaults();
}
