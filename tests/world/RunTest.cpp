// Run rules: the finish hold, exact counts, the timeout, replays, the
// countdown, keys, camera and time texts.
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Counts the finish sounds but keeps only the latest GUI sound, with -1 for none requested.
class CCountingSound : public IWorldSound {
public:
    void PlayFinishedSound() override { ++finished; }
    void RequestGuiSound(int sound) override { lastGui = sound; }
    int finished = 0;
    int lastGui = -1;
};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        World_ResetForTest();
        World_SetInput(&m_Input);
        World_SetSound(&m_Sound);
    }
    void TearDown() override { World_ResetForTest(); }

    // Starts a run past its countdown.
    void StartRun(const char* szLevel)
    {
        ParseLevelText(szLevel);
        ResetRun();
        // This must follow ResetRun, which sets the countdown to 1.5 seconds; in the other order
        // no tick would run at first.
        g_fStartCountdown = 0.0f;
    }
    // Runs single ticks until the run is over; returns the ticks run.
    int TicksUntilOver(int limit)
    {
        // Counting from the current tick lets a test call this in the middle of a run. A result
        // equal to the limit can mean that the run did not end.
        const int start = g_nTick;
        while (!g_bRunOver && g_nTick - start < limit)
            AdvanceSimulation(0.004f);
        return g_nTick - start;
    }
    CScriptedInput m_Input;
    CCountingSound m_Sound;
};

TEST_F(RunTest, TheFinishHoldsFor63TicksAtAnyRunTime)
{
    // Floats grow coarser with size: near 550 they are about 0.00006 apart, so each added 0.004 is
    // rounded. The hold must still take 63 ticks, 0.252 s, at every start time.
    const float startTimes[] = {0.0f, 10.0f, 100.0f, 300.0f, 450.0f, 550.0f};
    for (float startTime : startTimes) {
        StartRun("ball 2 2 0.3\nfinish 2 2 0.5 1\n");
        // Both times are moved together, so the hold begins with nothing elapsed. Moving the clock
        // alone would make the hold look already served.
        g_fRunTime = startTime;
        g_fAllInTime = startTime;  // the condition failed at this moment
        EXPECT_EQ(TicksUntilOver(1000), 63) << startTime;
        EXPECT_EQ(g_bTimeout, 0);
        EXPECT_EQ(g_fFinalTime, g_fRunTime) << "without a recording the clock is the result";
        EXPECT_EQ(g_Balls[0]->bInFinish, 1);
        EXPECT_EQ(g_Balls[0]->pFinish, g_Finishes[0]);
    }
    // One sound for each of the six runs shows that finishing plays it once and does not repeat
    // it.
    EXPECT_EQ(m_Sound.finished, 6);
}

TEST_F(RunTest, BallsThatLeaveRestartTheHold)
{
    StartRun("ball 2 2 0.3\nfinish 2 2 0.5 1\n");
    CBall* ball = g_Balls[0];
    // Forty ticks are well short of the 63, so the run is still going when the ball leaves.
    for (int i = 0; i < 40; ++i)
        AdvanceSimulation(0.004f);
    // vStart serves as storage here: the settled position is kept in it and put back after the
    // tick outside.
    ball->vStart = ball->vPos;
    ball->vPos.x = -2.0f;  // out for one tick
    AdvanceSimulation(0.004f);
    EXPECT_EQ(g_Finishes[0]->nInside, 0);
    EXPECT_EQ(g_Finishes[0]->fChangeTime, g_fRunTime);
    const int failedAt = g_nTick;
    ball->vPos = ball->vStart;
    TicksUntilOver(1000);
    // The full 63 ticks are needed again; if the first 40 still counted, 23 would be enough.
    EXPECT_EQ(g_nTick - failedAt, 63);
}

TEST_F(RunTest, EveryCircleNeedsExactlyItsBallCount)
{
    const struct {
        const char* szLevel;
        bool bFinishes;
    } cases[] = {
        {"ball 2 2 0.3\nball 2 2.1 0.3\nfinish 2 2 1 1\n", false},   // two balls where one is asked
        {"ball 2 2 0.3\nball 2 2.1 0.3\nfinish 2 2 1 2\n", true},
        {"ball 2 2 0.3\nfinish 2 2 1 1\nfinish -2 -2 1 0\n", true},  // the second must stay empty
        {"ball -2 -2 0.3\nball 2 2 0.3\nfinish 2 2 1 1\nfinish -2 -2 1 0\n", false},
        {"ball 2 2 0.3\n", true},                                    // no circle at all
    };
    for (const auto& c : cases) {
        StartRun(c.szLevel);
        // The limit of 200 is far above the 63 ticks of the hold, so a run that is still open by
        // then is one whose counts do not fit.
        TicksUntilOver(200);
        EXPECT_EQ(g_bRunOver == 1, c.bFinishes) << c.szLevel;
    }
}

TEST_F(RunTest, SixHundredSecondsEndTheRun)
{
    StartRun("ball 2 2 0.3\nfinish -2 -2 0.5 1\n");
    // About five ticks remain until 600 seconds. The ball is not in the circle, so the finish rule
    // cannot end the run first.
    g_fRunTime = 599.98f;
    TicksUntilOver(100);
    EXPECT_EQ(g_bRunOver, 1);
    EXPECT_EQ(g_bTimeout, 1);
    EXPECT_EQ(g_fFinalTime, 600.0f);
    EXPECT_EQ(m_Sound.lastGui, 2);
    EXPECT_EQ(m_Sound.finished, 0);
    // Afterwards the clock runs on with the frames for the end effects.
    g_FrameDelta = 0.5f;
    const float runTime = g_fRunTime;
    UpdateWorldFrame();
    EXPECT_FLOAT_EQ(g_fRunTime, runTime + 0.5f);
}

TEST_F(RunTest, ARecordedRunTakesTheRecordersTime)
{
    CFakeReplay replay;
    World_SetReplay(&replay);
    StartRun("ball 2 2 0.3\nfinish 2 2 0.5 1\n");
    replay.StartRecording();
    TicksUntilOver(1000);
    // The recorder counts ticks, and 63 * 0.004 = 0.252. The result comes from this count and not
    // from the summed float clock.
    EXPECT_EQ(replay.m_nFrames, 63);
    EXPECT_FLOAT_EQ(g_fFinalTime, 0.252f);
}

TEST_F(RunTest, AReplayEndsByItsOwnCount)
{
    CFakeReplay replay;
    World_SetReplay(&replay);
    StartRun("ball 2 2 0.3\nfinish 2 2 0.5 1\n");  // would finish after 63 ticks live
    replay.StartPlaying(std::vector<int8_t>(80, 0), 100);
    // Two seconds would hold 500 ticks, so the stop at exactly 100 comes from the replay's count.
    // The balls already satisfy the circle after 63, which must not end a replay.
    AdvanceSimulation(2.0f);
    EXPECT_EQ(g_nTick, 100);
    EXPECT_EQ(g_bRunOver, 1);
    EXPECT_FLOAT_EQ(g_fFinalTime, 0.4f);

    // A replay played at double speed takes twice the ticks per frame.
    StartRun("ball 2 2 0.3\n");
    replay.StartPlaying(std::vector<int8_t>(400, 0), 1000);
    g_fSimSpeed = 2.0f;
    AdvanceSimulation(0.1f);
    // At double speed 0.1 s of frame time is 0.2 s of simulation: 0.2 / 0.004 = 50, with one tick
    // allowed for rounding.
    EXPECT_NEAR(g_nTick, 50, 1);
    EXPECT_EQ(g_bRunOver, 0);
}

TEST_F(RunTest, TheCountdownReachingExactlyZeroStartsTheController)
{
    ParseLevelText("ball 0 0 0.3\n");
    ResetRun();
    EXPECT_EQ(g_fStartCountdown, 1.5f);
    EXPECT_EQ(m_Input.m_nUpdates, 2) << "pending input is dropped";
    // Both 0.75 and 1.5 are exact in binary, so two frames bring the countdown to exactly 0 and
    // test that border.
    g_FrameDelta = 0.75f;
    UpdateWorldFrame();
    EXPECT_EQ(m_Input.m_nPlayControllerCalls, 0);
    UpdateWorldFrame();
    EXPECT_EQ(g_fStartCountdown, 0.0f);
    EXPECT_EQ(m_Input.m_nPlayControllerCalls, 1);
    EXPECT_EQ(g_nTick, 0) << "the countdown frame simulates nothing";
    g_FrameDelta = 0.1f;
    UpdateWorldFrame();
    // The controller is started once, when the countdown ends, and not again by the frames that
    // follow.
    EXPECT_EQ(m_Input.m_nPlayControllerCalls, 1);
    EXPECT_GE(g_nTick, 24);
}

TEST_F(RunTest, PausingStopsTheTicksButNotTheCountdown)
{
    ParseLevelText("ball 0 0 0.3\n");
    ResetRun();
    PauseSimulation();
    EXPECT_EQ(IsSimulationPaused(), 1);
    g_FrameDelta = 1.0f;
    UpdateWorldFrame();
    EXPECT_EQ(g_fStartCountdown, 0.5f);
    // These two frames take the remaining 0.5 s and more, so it is the pause and not the countdown
    // that holds back the ticks.
    UpdateWorldFrame();
    UpdateWorldFrame();
    EXPECT_EQ(g_nTick, 0);
    ResumeSimulation();
    UpdateWorldFrame();
    EXPECT_GT(g_nTick, 0);
}

TEST_F(RunTest, RunKeysCycleTheCameraAndReset)
{
    StartRun("ball 0 0 0.3\nfinish 4 4 0.5 1\n");
    g_FrameDelta = 0.01f;
    for (int i = 0; i < 4; ++i) {
        // The key is set again before each frame to make a new press. Four presses lead through
        // modes 1, 2 and 3 back to 0.
        m_Input.m_nKeyPressed = 0x2E;
        UpdateWorldFrame();
        EXPECT_EQ(g_nCameraMode, (i + 1) % 4);
    }
    EXPECT_EQ(g_vCamEye.z, 10.0f);  // mode 0: 8 + 2
    // One frame of mouse movement comes before the reset, so there is stored input to drop. The
    // fake's movement is then zeroed, or the reset frame could add it again.
    m_Input.m_fMouseDX = 3.0f;
    UpdateWorldFrame();
    m_Input.m_fMouseDX = 0.0f;
    m_Input.m_nKeyPressed = 0x13;
    UpdateWorldFrame();
    EXPECT_EQ(g_fStartCountdown, 1.5f) << "R resets the run";
    EXPECT_EQ(g_fMouseDX, 0.0f);
}

TEST_F(RunTest, CameraFliesInDuringTheCountdown)
{
    ParseLevelText("");
    ResetRun();
    EXPECT_FLOAT_EQ(g_vCamEye.x, -3.0f);
    EXPECT_FLOAT_EQ(g_vCamEye.z, 18.0f);
    EXPECT_FLOAT_EQ(g_vCamUp.y, 1.0f);
    // A single frame as long as the countdown takes the camera from the start of its flight
    // straight to the end position.
    g_FrameDelta = 1.5f;
    UpdateWorldFrame();
    EXPECT_FLOAT_EQ(g_vCamEye.y, -8.0f);
    EXPECT_FLOAT_EQ(g_vCamAt.z, 1.4f);
    EXPECT_FLOAT_EQ(g_vCamAt.y, -1.3f);
}

TEST(RunText, FormatTimeAndMilliseconds)
{
    // Minutes appear only from 60 seconds on, with the seconds then padded to two digits. Rounding
    // to milliseconds comes before the split, so 59.9999 carries into 1:00.000 instead of showing
    // 60.000. The huge value is cut to 2,000,000 s, which is 33333 minutes and 20 seconds.
    const struct {
        float seconds;
        const char* szText;
    } cases[] = {
        {61.5f, "1:01.500"}, {5.25f, "5.250"}, {-1.5f, "-1.500"}, {0.0f, "0.000"},
        {59.9999f, "1:00.000"}, {59.998f, "59.998"}, {600.0f, "10:00.000"}, {0.004f, "0.004"},
        {1e20f, "33333:20.000"},
    };
    for (const auto& c : cases) {
        char szText[32];
        FormatTime(szText, c.seconds);
        EXPECT_STREQ(szText, c.szText) << c.seconds;
    }
    // The argument counts as unsigned, so the largest value gives a large positive time. Floats of
    // this size are 0.5 apart, hence the wide tolerance.
    EXPECT_NEAR(MsToSeconds(0xFFFFFFFFu), 4294967.3f, 1.0f);
    // The conversion adds 0.0001 s to the plain quotient of 1.5.
    EXPECT_FLOAT_EQ(MsToSeconds(1500), 1.5001f);
}

}  // namespace
