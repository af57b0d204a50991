// The task framework: the fade states, status timing, cancel and the one-task rule.
#include "online/NetDialog.h"

#include "gamedata/Options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs small scripted tasks on the real dialog code, with the test body in the role of the main
// thread. Start() puts Run() on a task thread, while Frames() applies finished tasks and ticks the
// current dialog, which moves the fades on. The two sides meet in atomics: a task waits at a known
// point until the test sets m_bRelease or the dialog is cancelled, and it notes the dialog clock
// for later checks. Clock, fade, current dialog and options are globals, so one test's leftovers
// would reach the next without the fixture's reset and shutdown.
class CScriptedDialog : public CNetDialog {
public:
    int Run() override
    {
        SetStatus("Working", true);
        // Returns once the fade-in is over, which needs frames from the main thread or a shutdown.
        WaitShown();
        m_fShownAt = g_fNetClock.load();
        while (!m_bRelease.load() && !bCancel.load())
            NetDialog_Sleep();
        SetFinalStatus(bCancel.load() ? "Cancelled" : "Done", true);
        m_fFinalAt = g_fNetClock.load();
        FadeOut(false);
        // By now both the hold of the final status and the fade have passed, so the distance from
        // m_fFinalAt covers the two together.
        m_fClosedAt = g_fNetClock.load();
        return bCancel.load() ? -2 : 42;
    }
    // The window's end, and the thread it ran on.
    void Destroy() override
    {
        m_DestroyThread = std::this_thread::get_id();
        ++m_nDestroys;
        CNetDialog::Destroy();
    }
    std::atomic<bool> m_bRelease{false};
    std::atomic<float> m_fShownAt{0}, m_fFinalAt{0}, m_fClosedAt{0};
    std::thread::id m_DestroyThread;
    int m_nDestroys = 0;
};

// Counts in its options block as the real tasks do, then waits to be released.
class CCountingDialog : public CNetDialog {
public:
    int Run() override
    {
        // Inside a running task this is the task's own copy, so the additions below stay invisible
        // in g_Options until they are handed back.
        Options& options = TaskOptions();
        m_bOwnCopy = &options != &g_Options;
        options.nBytesSent += 100;
        options.nBytesReceived += 200;
        ++options.syncCount;
        ++options.nSyncCounters[1];
        ++options.nPackDownloadsFinished;
        options.fTaskTimes[3] = 7.5f;
        options.ftLastSync = 1234;
        // Set after the last count, so a test that sees it knows that all the values above are
        // written.
        m_bCounted = true;
        while (!m_bRelease.load() && !bCancel.load())
            NetDialog_Sleep();
        return 0;
    }
    std::atomic<bool> m_bCounted{false}, m_bRelease{false}, m_bOwnCopy{false};
};

// Waits for at least 5 s before giving up. The condition is called once more for the result, so it
// must bear being called again after it has come true.
template <typename Done>
bool WaitFor(Done done)
{
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

std::string StatusOf(const CNetDialog& dialog)
{
    char szStatus[256];
    dialog.GetStatus(szStatus, sizeof szStatus);
    return szStatus;
}

// Plays the main loop: frames of frameSeconds until done() or a bound.
template <typename Done>
void Frames(float frameSeconds, Done done)
{
    // The bound gives up silently, so callers check the dialog's state afterwards. A pass sleeps
    // only 0.2 ms or a little more, so a 0.05 s frame runs dialog time far faster than real time.
    for (int i = 0; i < 20000 && !done(); ++i) {
        NetDialog_ApplyFinished();  // what the frame driver runs first in every frame
        TickCurrentNetDialog(frameSeconds);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

struct NetDialogTest : ::testing::Test {
    void SetUp() override
    {
        NetDialog_SetSleepSliceMs(1);
        ResetOptions();
    }
    void TearDown() override
    {
        // gtest calls this after the test body's local dialogs are gone, so a test must bring the
        // tasks it started to an end itself.
        NetDialog_Shutdown();
        NetDialog_SetSleepSliceMs(0);
    }
};

}  // namespace

TEST_F(NetDialogTest, FadesInHoldsTheFinalStatusAndFadesOut)
{
    CScriptedDialog dialog;
    ASSERT_EQ(dialog.Start(), 1);
    EXPECT_EQ(g_CurrentNetDialog.load(), &dialog);
    CScriptedDialog other;
    EXPECT_EQ(other.Start(), 0) << "one task at a time";
    std::vector<uint32_t> states;
    Frames(0.05f, [&] {
        // Sampled before bFinished is read, so the closing state is recorded in the same call that
        // ends the loop. Repeats are dropped, which leaves the list of changes.
        const uint32_t state = dialog.nAnimState.load();
        if (states.empty() || states.back() != state)
            states.push_back(state);
        // Released only once the shown state has been seen, so the task can't hurry past it.
        if (state == kNetAnimShown)
            dialog.m_bRelease = true;
        return dialog.bFinished.load() != 0;
    });
    ASSERT_EQ(dialog.bFinished.load(), 1u);
    EXPECT_EQ(dialog.nResult.load(), 42);
    EXPECT_EQ(states, (std::vector<uint32_t>{kNetAnimFadingIn, kNetAnimShown, kNetAnimFinalStatus, kNetAnimFadingOut,
                                             kNetAnimClosed}));
    // The 0.06 s allows for one frame of 0.05 s and rounding: with a fade of 0.7 s, at least 0.64
    // s must have passed.
    EXPECT_GE(dialog.m_fShownAt.load(), kNetFadeSeconds - 0.06f);
    // The held final status stays a second, then the fade takes 0.7 s.
    EXPECT_GE(dialog.m_fClosedAt.load() - dialog.m_fFinalAt.load(), 1.0f + kNetFadeSeconds - 0.06f);
    EXPECT_EQ(StatusOf(dialog), "Done");
    EXPECT_EQ(g_CurrentNetDialog.load(), nullptr);
    // The window went on the main thread, once, before the outcome was final.
    EXPECT_EQ(dialog.m_nDestroys, 1);
    EXPECT_EQ(dialog.m_DestroyThread, std::this_thread::get_id());
    EXPECT_FALSE(dialog.m_bCreated);
    NetDialog_Shutdown();
    EXPECT_EQ(other.Start(), 1) << "the next task may start";
    other.m_bRelease = true;
    Frames(0.05f, [&] { return other.bFinished.load() != 0; });
    EXPECT_EQ(other.nResult.load(), 42);
}

TEST_F(NetDialogTest, HeldStatusStaysASecondOfDialogClock)
{
    // No task is started here; the test sets the dialog clock by hand and a plain thread plays the
    // task.
    CNetDialog dialog;
    g_fNetClock = 0.0f;
    g_fNetStatusEnd = 0.0f;
    dialog.SetStatus("First", true);
    std::atomic<bool> bReplaced{false};
    std::thread task([&] {
        // Blocks until the hold on "First" runs out.
        dialog.SetStatus("Second", false);
        bReplaced = true;
    });
    float clock = 0.0f;
    while (!bReplaced.load() && clock < 5.0f) {
        EXPECT_EQ(StatusOf(dialog), "First") << clock;
        // Each step adds 0.1 s of dialog time for about 3 ms of real time. The hold therefore ends
        // after some ten steps, which shows that it follows g_fNetClock and not the wall clock.
        clock += 0.1f;
        g_fNetClock = clock;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    task.join();
    EXPECT_GE(clock, 1.0f);
    // Leaves about five steps for the other thread to wake and report.
    EXPECT_LT(clock, 1.5f);
    // Without hold the next status may follow at once.
    dialog.SetStatus("Third", false);
    EXPECT_EQ(StatusOf(dialog), "Third");
    dialog.SetStatus(std::string(400, 'x').c_str(), false);
    // Cut to 255 characters, a 256-byte buffer less its terminator.
    EXPECT_EQ(StatusOf(dialog).size(), 255u);
}

TEST_F(NetDialogTest, CancelCountsOnceAndFreezesTheBar)
{
    CScriptedDialog dialog;
    ASSERT_EQ(dialog.Start(), 1);
    Frames(0.05f, [&] { return dialog.nAnimState.load() == kNetAnimShown; });
    // Moves the bar first, so there is some progress to freeze.
    dialog.CompleteStep();
    dialog.UpdateProgress(0.1f);
    dialog.RequestCancel();
    dialog.RequestCancel();
    EXPECT_EQ(dialog.bCancel.load(), 1u);
    const float shown = dialog.GetProgress().GetShown();
    // The same call that advanced the bar before the cancel must now leave it where it is.
    dialog.UpdateProgress(0.1f);
    EXPECT_FLOAT_EQ(dialog.GetProgress().GetShown(), shown);
    Frames(0.05f, [&] { return dialog.bFinished.load() != 0; });
    EXPECT_EQ(dialog.nResult.load(), -2);
    EXPECT_EQ(StatusOf(dialog), "Cancelled");
    // Never started, so it is not the current dialog and its request is ignored.
    CScriptedDialog idle;
    idle.RequestCancel();
    EXPECT_EQ(idle.bCancel.load(), 0u) << "only the running task is cancelled";
}

TEST_F(NetDialogTest, StartResetsTheTaskOptionsAndLists)
{
    // Leftovers of an earlier run, in the options and in the dialog, which Start() must clear
    // before the task can see them.
    g_Options.nMaxGlobalRecords = 7;
    g_Options.nMaxReplayRequests = 3;
    CScriptedDialog dialog;
    dialog.aCrcFailedLevels = {1, 2};
    dialog.aReplayUploads.resize(4);
    strcpy(dialog.szRejectedName, "x");
    ASSERT_EQ(dialog.Start(), 1);
    EXPECT_EQ(g_Options.nMaxGlobalRecords, 20u);
    EXPECT_EQ(g_Options.nMaxReplayRequests, 0u);
    EXPECT_TRUE(dialog.aCrcFailedLevels.empty());
    EXPECT_TRUE(dialog.aReplayUploads.empty());
    EXPECT_STREQ(dialog.szRejectedName, "");
    EXPECT_EQ(dialog.GetProgress().GetStepCount(), 2u);
    // The dialog is a local, so its task has to end before the test returns.
    dialog.m_bRelease = true;
    Frames(0.05f, [&] { return dialog.bFinished.load() != 0; });
}

TEST_F(NetDialogTest, ShutdownEndsARunningTask)
{
    CScriptedDialog dialog;
    ASSERT_EQ(dialog.Start(), 1);
    // No frames at all: the task waits for a fade that never comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Has to free the task from WaitShown() and also finish it on this thread, since nothing here
    // calls NetDialog_ApplyFinished().
    NetDialog_Shutdown();
    EXPECT_EQ(dialog.bFinished.load(), 1u);
    EXPECT_EQ(g_CurrentNetDialog.load(), nullptr);
}

TEST_F(NetDialogTest, ATaskCountsInItsOwnOptionsUntilTheMainThreadTakesThemBack)
{
    g_Options.nBytesSent = 1000;
    g_Options.syncCount = 5;
    CCountingDialog dialog;
    EXPECT_EQ(&dialog.TaskOptions(), &g_Options) << "a dialog without a task reads the options block itself";
    ASSERT_EQ(dialog.Start(), 1);
    ASSERT_TRUE(WaitFor([&] { return dialog.m_bCounted.load(); }));
    EXPECT_TRUE(dialog.m_bOwnCopy.load());
    // Meanwhile the main thread reads, saves and changes the block as it likes.
    EXPECT_EQ(g_Options.nBytesSent, 1000u);
    EXPECT_EQ(g_Options.syncCount, 5u);
    EXPECT_EQ(g_Options.ftLastSync, 0u);
    // Changed while the task holds its older copy; a hand-back that copied the whole block would
    // undo both.
    g_Options.bFullscreen = 1;
    g_Options.nStarts = 9;

    dialog.m_bRelease = true;
    // bThreadEnded says only that Run() is over. bFinished follows when the main thread has
    // applied the outcome, so the old totals still stand in between.
    ASSERT_TRUE(WaitFor([&] { return dialog.bThreadEnded.load() != 0; }));
    EXPECT_EQ(g_Options.nBytesSent, 1000u) << "handed back on the main thread only";
    ASSERT_TRUE(WaitFor([&] {
        NetDialog_ApplyFinished();
        return dialog.bFinished.load() != 0;
    }));
    // Counters gain what the task added, 1000 + 100 here and 5 + 1 for syncCount, while the task
    // time and ftLastSync arrive as the values it set.
    EXPECT_EQ(g_Options.nBytesSent, 1100u);
    EXPECT_EQ(g_Options.nBytesReceived, 200u);
    EXPECT_EQ(g_Options.syncCount, 6u);
    EXPECT_EQ(g_Options.nSyncCounters[1], 1u);
    EXPECT_EQ(g_Options.nPackDownloadsFinished, 1u);
    EXPECT_EQ(g_Options.fTaskTimes[3], 7.5f);
    EXPECT_EQ(g_Options.ftLastSync, 1234u);
    EXPECT_EQ(g_Options.bFullscreen, 1u) << "the main thread's own changes stay";
    EXPECT_EQ(g_Options.nStarts, 9u);
    EXPECT_EQ(&dialog.TaskOptions(), &g_Options);

    // Once handed back, they are not handed back again over later changes.
    g_Options.nBytesSent = 5;
    NetDialog_ApplyFinished();
    EXPECT_EQ(g_Options.nBytesSent, 5u);
    // The next task starts from the block as it is then.
    dialog.m_bCounted = false;
    // Set in advance, so the second run counts and returns without waiting.
    dialog.m_bRelease = true;
    ASSERT_EQ(dialog.Start(), 1);
    NetDialog_Shutdown();
    // Shutdown hands the counts back too: 5 + 100 bytes, and 6 + 1 syncs.
    EXPECT_EQ(g_Options.nBytesSent, 105u);
    EXPECT_EQ(g_Options.syncCount, 7u);
}
