// The menu state's rules that need no device: the automatic-synchronisation
// due check, the GAME CODE text, and the screen changes an online task asks
// for from its own thread, which wait for the main thread.
#include "online/NetMainQueue.h"
#include "app/screens/MainMenu.h"
#include "app/screens/Menu.h"
#include "app/screens/PlayerScreens.h"
#include "gui/Screen.h"
#include "gamedata/Options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

// Checks the due check for automatic synchronisation, the game code text and the queue that
// carries work from a task thread to the main thread. The due-check tests pass the current time
// in, so a fixed kNow replaces the clock, and they read the result both from the returned flags
// and from the times written back into g_Options. The queue tests post from a std::thread, join it
// and then call NetMain_RunPosted themselves, which plays the part of the main loop. g_Options and
// the queue are shared by the whole process, so tests reset or drain them.
constexpr uint64_t kNow = 133000000000000000ull;  // a file time in 2022
constexpr uint64_t kMinute = kFileTimeMinute;

TEST(AutoSyncDueCheck, Table)
{
    struct Case {
        const char* szWhat;
        uint32_t nMode;
        uint64_t ftLastSync;
        uint64_t ftLastCheck;
        bool bDue;
        bool bSave;
        uint64_t ftLastSyncAfter;
        uint64_t ftLastCheckAfter;
    };
    // A period has to be exceeded, not just reached: daily is 1200 minutes, so 1200 is not due and
    // 1201 is. Without a last sync the time is back-dated, so a daily first run with 240 minutes
    // already counted becomes due 961 minutes later. A last sync in the future must not be due,
    // though a plain unsigned subtraction would wrap to a huge age. The check time moves to kNow
    // in the due rows alone.
    const Case cases[] = {
        {"off changes nothing", 0, kNow - 20000 * kMinute, 0, false, false, kNow - 20000 * kMinute, 0},
        {"first run, daily: back-dated 4 hours", 1, 0, 0, false, true, kNow - 240 * kMinute, 0},
        {"first run, weekly: back-dated 3.5 days", 2, 0, 0, false, true, kNow - 5040 * kMinute, 0},
        {"first run, unknown mode", 7, 0, 0, false, true, kNow, 0},
        {"daily, 1200 minutes", 1, kNow - 1200 * kMinute, 0, false, true, kNow - 1200 * kMinute, 0},
        {"daily, 1201 minutes", 1, kNow - 1201 * kMinute, 0, true, true, kNow - 1201 * kMinute, kNow},
        {"weekly, 10080 minutes", 2, kNow - 10080 * kMinute, 0, false, true, kNow - 10080 * kMinute, 0},
        {"weekly, 10081 minutes", 2, kNow - 10081 * kMinute, 0, true, true, kNow - 10081 * kMinute, kNow},
        {"daily, 1201 minutes but a due check 10 minutes ago", 1, kNow - 1201 * kMinute, kNow - 10 * kMinute,
         false, true, kNow - 1201 * kMinute, kNow - 10 * kMinute},
        {"daily, an old due check and a late sync", 1, kNow - 1201 * kMinute, kNow - 5000 * kMinute, true, true,
         kNow - 1201 * kMinute, kNow},
        {"daily, a sync in the future is not due", 1, kNow + 60 * kMinute, 0, false, true, kNow + 60 * kMinute, 0},
        {"unknown mode with a last sync", 5, kNow - 90000 * kMinute, 0, false, true, kNow - 90000 * kMinute, 0},
    };
    for (const Case& c : cases) {
        ResetOptions();
        g_Options.nAutoSync = c.nMode;
        g_Options.ftLastSync = c.ftLastSync;
        g_Options.ftLastAutoSyncCheck = c.ftLastCheck;
        const AutoSyncCheck check = CheckAutoSyncDue(g_Options, kNow);
        EXPECT_EQ(check.bDue, c.bDue) << c.szWhat;
        EXPECT_EQ(check.bSave, c.bSave) << c.szWhat;
        EXPECT_EQ(g_Options.ftLastSync, c.ftLastSyncAfter) << c.szWhat;
        EXPECT_EQ(g_Options.ftLastAutoSyncCheck, c.ftLastCheckAfter) << c.szWhat;
    }
    ResetOptions();
}

TEST(AutoSyncDueCheck, AFailedSyncIsNotTriedAgainBeforeItsNextPeriod)
{
    ResetOptions();
    g_Options.nAutoSync = 1;
    // 2000 minutes is past the daily limit, so the first check is due and stamps kNow as the check
    // time. From then on that stamp holds the next try back, although the last sync keeps getting
    // older.
    g_Options.ftLastSync = kNow - 2000 * kMinute;
    ASSERT_TRUE(CheckAutoSyncDue(g_Options, kNow).bDue);
    // The sync failed: ftLastSync stays. The next runs the same day are not due,
    // the first one a period after the check is.
    EXPECT_FALSE(CheckAutoSyncDue(g_Options, kNow + 60 * kMinute).bDue);
    EXPECT_FALSE(CheckAutoSyncDue(g_Options, kNow + 1200 * kMinute).bDue);
    // This works because the two refused checks above left the stamp at kNow; had they renewed it,
    // the age here would be 1 minute.
    EXPECT_TRUE(CheckAutoSyncDue(g_Options, kNow + 1201 * kMinute).bDue);
    ResetOptions();
}

TEST(FormatGameCode, Table)
{
    // Three letters A to Y are base-25 digits, lowest first, and the rest of the id follows in
    // decimal. 0xFFFFFFFF is 274877 * 15625 + 14170, and 14170 is 20 + 16 * 25 + 22 * 625, which
    // gives U, Q, W. Id 0 is the exception with an empty text.
    const struct {
        uint32_t nId;
        const char* szCode;
    } cases[] = {
        {0, ""}, {1, "BAA0"}, {15625, "AAA1"}, {15626, "BAA1"}, {0xFFFFFFFFu, "UQW274877"}, {25, "ABA0"}, {625, "AAB0"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FormatGameCode(c.nId), c.szCode) << c.nId;
}

TEST(NetMainQueue, WorkPostedByAnotherThreadRunsOnTheMainThreadInOrder)
{
    // Runs whatever an earlier test left in the queue, since the counts below assume it starts
    // empty.
    NetMain_RunPosted();
    std::vector<int> order;
    std::thread::id ranOn;
    std::thread task([&] {
        NetMain_Post([&] { order.push_back(1); ranOn = std::this_thread::get_id(); });
        NetMain_Post([&] {
            order.push_back(2);
            NetMain_Post([&] { order.push_back(3); });  // waits for the next run
        });
    });
    // The join also orders the thread's posts before the checks here, so order and ranOn need no
    // lock.
    task.join();
    EXPECT_TRUE(order.empty()) << "nothing runs on the posting thread";
    EXPECT_EQ(NetMain_PendingCount(), 2u);
    NetMain_RunPosted();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    NetMain_RunPosted();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(NetMain_PendingCount(), 0u);
}

TEST(ShowNetResultScreen, TheTaskThreadOnlyPostsTheChange)
{
    NetMain_RunPosted();
    for (int result : {2, 3}) {
        std::thread task([result] { ShowNetResultScreen(result); });
        task.join();
        EXPECT_EQ(NetMain_PendingCount(), 1u) << result;
        NetMain_RunPosted();
        EXPECT_EQ(GetScreen(), result == 3 ? static_cast<CScreen*>(&g_RenameScreen) : nullptr) << result;
        SwitchScreen(nullptr);  // the page closes again
    }
    // These results must not post at all, so a call straight from this thread is enough to see the
    // queue stay empty.
    for (int result : {0, -1, -3}) {
        ShowNetResultScreen(result);
        EXPECT_EQ(NetMain_PendingCount(), 0u) << result;
    }
}

}  // namespace
