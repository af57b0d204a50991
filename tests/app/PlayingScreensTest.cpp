// The playing screen's windows on the recording device with a stepped clock
// and the real screen manager: every item of the five pop-up menus with and
// without a next level (the action, the mode, the screen and the click), the
// level-complete window's places, differences and ordinals, the
// congratulations, the tutorials with their demonstrations and hints, and the
// replay timeline's scale, labels and a replay without length.
#include "tests/app/PlayTestSupport.h"
#include "tests/gamedata/GameDataTestUtil.h"

#include "app/StateMachine.h"
#include "app/screens/LevelComplete.h"
#include "app/screens/Menu.h"
#include "app/screens/OptionsScreen.h"
#include "app/screens/PopupMenus.h"
#include "app/screens/RecordsChart.h"
#include "app/states/Game.h"
#include "app/states/Tutorial.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "graphics/DXBase.h"
#include "gui/ClickSounds.h"
#include "gui/GameScreen.h"
#include "gui/Screen.h"
#include "input/Input.h"
#include "platform/input/PlatformInput.h"
#include "tools/levelbot/LevelBot.h"
#include "world/FieldObjects.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The rig player's own records carry this game UID, unlike the demonstrations, whose record
// carries game UID 1.
constexpr uint32_t kGameUID = 77;
constexpr uint32_t kPlayerUID = 1001;
constexpr uint32_t kRest = 0x1234;     // the ball rests in the finish: a run ends by itself
constexpr uint32_t kNext = 0x1235;     // the same, the next item of the folder
constexpr uint32_t kThird = 0x1236;    // the last open level of the folder
constexpr uint32_t kFourth = 0x1237;   // locked until a level is finished
// The ID of the level that counts as tutorial 0. The tutorial tests enter it by this ID after
// opening the Tutorials folder.
constexpr uint32_t kBasicControls = 0x80010001;

// Each test gets its own pack, demonstration database, player and scanned folder, with the rig
// driving the game frame by frame. The folder's order is part of the fixture's contract: the
// next-level tests rely on Rest being followed by Next, Third by Fourth, and Fourth by nothing.
class PlayingScreens : public CGameDataTest {
protected:
    // The order matters. The base fixture and the rig come first, then the game UID and the
    // player, so that records made with these IDs belong to the current player. The pack must be
    // mounted and the demonstrations written before the levels are rescanned. A fatal assertion in
    // here makes the test framework skip the test body.
    void SetUp() override
    {
        CGameDataTest::SetUp();
        m_Rig.SetUp();
        gameUID = kGameUID;
        (void)AssignGameFileIndex(kGameUID);
        AddPlayer("Tester", kPlayerUID);
        // The top folder: the tutorials' folder, then four levels (the folder
        // opens one place more: Rest, Next and Third are open, Fourth is not).
        WriteFile(Path("Zenthar.dat"),
                  BuildPackImage({
                      {"Levels\\A Rest.lev", RestingLevelText(kRest)},
                      {"Levels\\B Next.lev", RestingLevelText(kNext)},
                      {"Levels\\C Third.lev", FarLevelText(kThird)},
                      {"Levels\\D Fourth.lev", FarLevelText(kFourth)},
                      {"Levels\\Tutorials\\01 First Roll.lev", ReadSourceFile("data/levels/01 First Roll.lev")},
                      {"Levels\\Tutorials\\05 Helping Walls.lev", ReadSourceFile("data/levels/05 Helping Walls.lev")},
                      {"Levels\\Tutorials\\06 Holes.lev", ReadSourceFile("data/levels/06 Holes.lev")},
                  }));
        // The pack is written scrambled, so it is mounted with the matching filter. The mount has
        // to precede the rescan, which is what finds the levels inside.
        ASSERT_NE(g_FileSystem.Mount(Path("Zenthar.dat").c_str(), nullptr, &g_PackScrambler), nullptr);
        // The demonstrations, as the content build writes them.
        const uint32_t stamp = g_Options.dwDataVersion;
        // The demonstrations are built from the source tree. Without the environment variable the
        // working directory is taken as its root, so the test must then be started from there.
        const char* szSource = std::getenv("ZENTHAR_SOURCE_DIR");
        const std::string source = szSource ? szSource : ".";
        // The builder reports by string: an empty one is success, anything else is its message and
        // shows up in the failed assertion.
        ASSERT_EQ(Bot_BuildTutorialDB(source + "/data/levels", source + "/data/replays", Path("Levels/tutorials.replayDB")),
                  "");
        // The data version is put back to its value from before the build, so that building the
        // demonstrations leaves no trace in the options the tests run with.
        g_Options.dwDataVersion = stamp;
        RescanLevels();
        ASSERT_NE(FindLevelByID(kRest), nullptr);
        SetCurrentFolder("");
        // Five items are the Tutorials subfolder at index 0 and the four levels at indices 1 to 4,
        // which is why the loop below reads item i + 1.
        ASSERT_EQ(GetFolderItemCount(), 5);
        const uint32_t order[] = {kRest, kNext, kThird, kFourth};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(GetFolderItem(i + 1)->pLevel->GetID(), order[i]) << "the folder's order";
    }

    void TearDown() override
    {
        // Taken down in the reverse order of the setup: the rig goes while the base fixture's
        // environment still stands.
        m_Rig.TearDown();
        CGameDataTest::TearDown();
    }

    // A run on the resting level to its end: the finished pop-up beside the
    // level-complete window, the run filed.
    void FinishRestingRun()
    {
        // The ball already rests in the finish, so no input is needed. Entering and stepping
        // frames is enough for the run to complete, and 200 frames are the limit for the pop-up to
        // appear.
        CPlayTestRig::Enter(kRest, kGameModePlay);
        ASSERT_GT(CPlayTestRig::FramesUntilPopup(200), 0) << "the run never ended";
        ASSERT_EQ(GetPanel(), &g_FinishedPopup);
        // Callers copy this record or replay it, so the helper insists that the finished run has
        // set it.
        ASSERT_NE(g_pReplayRecord, nullptr);
    }

    // "Watch replay" (or "Replay again") of the tutorial window, pressed as the player does.
    static void PressWatchReplay()
    {
        // The press is aimed at the middle of the button's rectangle as it stands now, so the
        // tutorial window must already be open and laid out.
        const GuiRect r = g_TutorialWatchButton.m_rcRect;
        g_Input.nCursorX = (r.x1 + r.x2) / 2;
        g_Input.nCursorY = (r.y1 + r.y2) / 2;
        g_Input.bMousePressed[0] = 1;
        g_Game.UpdateTutorialWindow();
        // The press is taken back at once. Left set, it would count as a further press when the
        // next frame reads the input.
        g_Input.bMousePressed[0] = 0;
    }

    CPlayTestRig m_Rig;
};

// ---- The pop-up menus

// A switch to the state was asked for: fading out towards it, or, once the
// fade is over, requested from the state machine.
bool SwitchRequestedTo(const gsState* pState)
{
    // Both phases have to be asked for, because the request moves from the pending pair to the
    // next-state pair once the fade ends. Testing one alone would make the answer depend on when
    // it is asked.
    return (g_bStatePending && g_pPendingState == pState) || (g_nStateSwitch != 0 && g_pNextState == pState);
}

// The kinds of result an item can have. Refused doubles as the starting value of an outcome, so it
// also means that no other effect was seen.
enum class EAction { Resume, Start, Screen, Menu, NextLevel, Refused };

// Lets the expectations compare words, so a failure prints "resume" against "start" and not two
// bare enum values.
const char* ActionName(EAction action)
{
    switch (action) {
    case EAction::Resume:
        return "resume";
    case EAction::Start:
        return "start";
    case EAction::Screen:
        return "screen";
    case EAction::Menu:
        return "menu";
    case EAction::NextLevel:
        return "next level";
    case EAction::Refused:
        return "refused";
    }
    // Reached just for a value outside the enumerators. It also gives every path of the function a
    // return value.
    return "?";
}

// What an item did, read off the state machine, the screen manager, the run
// and the click request.
struct Outcome {
    EAction action = EAction::Refused;
    // The value -1 means that no mode was set. Going to the next level sets a mode too, so it is
    // filled in that case as well.
    int32_t nMode = -1;      // after a start
    bool bWatching = false;  // after a start
    const CScreen* pScreen = nullptr;
    int32_t nSound = 0;      // the click request left for the frame's end
};

// Table-driven: for each row the same starting state is built, the item is chosen by its label,
// and the effect is classified from global state and compared with the row. Each row rebuilds
// everything it depends on, so rows can be added or reordered freely.
TEST_F(PlayingScreens, EveryPopupItemActsWithTheModeScreenAndClickOfItsRow)
{
    // A real finished run supplies what the menus need: a filed replay to watch and a key that
    // names it.
    FinishRestingRun();
    m_Rig.LoadCountedEnterClick(Path(""));
    // Copied by value, because the loop sets and clears the current replay record. Rows with a
    // record restore it from this copy.
    const RecordKey runKey = *g_pReplayRecord;
    CScreen* const pChart = &g_RecordsChart;
    CScreen* const pComplete = &g_LevelCompleteWnd;
    CScreen* const pOptions = &g_OptionsScreen;
    struct Row {
        CPopupMenu* pMenu;
        const char* szItem;
        bool bWithRecord;          // the replay record names the run (else none)
        CScreen* pScreenBefore;    // the screen beside the menu when it is chosen
        EAction action;
        // Stays -1 for rows that start nothing. Next Level rows expect the play mode here although
        // the run itself begins only after the state switch.
        int32_t nMode;
        bool bWatching;
        // Starting or resuming removes the screen beside the menu, so those rows expect null.
        // Going to the main menu, going to the next level and a refusal leave it in place.
        CScreen* pScreenAfter;
        // The request still pending after the choice, not the sound heard. Next Level rows expect
        // none here, yet one click must already be playing.
        int32_t nSound;
    };
    // Some rows come in pairs that differ in one condition. Records with the chart already open
    // gives no click, while opening it from another screen does. Replay without a record is
    // refused with the cancel sound and leaves menu and screen alone.
    const Row rows[] = {
        {&g_PlayingPopup, "Continue", true, nullptr, EAction::Resume, -1, false, nullptr, kGuiSoundNone},
        {&g_PlayingPopup, "Restart", true, nullptr, EAction::Start, kGameModePlay, false, nullptr, kGuiSoundNone},
        {&g_PlayingPopup, "Records", true, nullptr, EAction::Screen, -1, false, pChart, kGuiSoundEnter},
        {&g_PlayingPopup, "Records", true, pChart, EAction::Screen, -1, false, pChart, kGuiSoundNone},
        {&g_PlayingPopup, "Options", true, nullptr, EAction::Screen, -1, false, pOptions, kGuiSoundEnter},
        {&g_PlayingPopup, "Back", true, nullptr, EAction::Menu, -1, false, nullptr, kGuiSoundNone},
        {&g_WatchingPopup, "Continue", true, pChart, EAction::Resume, -1, false, nullptr, kGuiSoundNone},
        {&g_WatchingPopup, "Replay", true, pChart, EAction::Start, kGameModeReplayNoTutorial, true, nullptr,
         kGuiSoundNone},
        {&g_WatchingPopup, "Replay", false, pChart, EAction::Refused, -1, false, pChart, kGuiSoundCancel},
        {&g_WatchingPopup, "Play Level", true, pChart, EAction::Start, kGameModePlay, false, nullptr, kGuiSoundNone},
        {&g_WatchingPopup, "Records", true, nullptr, EAction::Screen, -1, false, pChart, kGuiSoundEnter},
        {&g_WatchingPopup, "Options", true, pChart, EAction::Screen, -1, false, pOptions, kGuiSoundEnter},
        {&g_WatchingPopup, "Back", true, pChart, EAction::Menu, -1, false, pChart, kGuiSoundNone},
        {&g_FinishedPopup, "Replay", true, pComplete, EAction::Start, kGameModeReplayNoTutorial, true, nullptr,
         kGuiSoundNone},
        {&g_FinishedPopup, "Replay", false, pComplete, EAction::Refused, -1, false, pComplete, kGuiSoundCancel},
        {&g_FinishedPopup, "Restart", true, pComplete, EAction::Start, kGameModePlay, false, nullptr, kGuiSoundNone},
        {&g_FinishedPopup, "Finished", true, pChart, EAction::Screen, -1, false, pComplete, kGuiSoundEnter},
        {&g_FinishedPopup, "Records", true, pComplete, EAction::Screen, -1, false, pChart, kGuiSoundEnter},
        {&g_FinishedPopup, "Back", true, pComplete, EAction::Menu, -1, false, pComplete, kGuiSoundNone},
        {&g_ReplayEndPopup, "Replay", true, pChart, EAction::Start, kGameModeReplayNoTutorial, true, nullptr,
         kGuiSoundNone},
        {&g_ReplayEndPopup, "Replay", false, pChart, EAction::Refused, -1, false, pChart, kGuiSoundCancel},
        {&g_ReplayEndPopup, "Play Level", true, pChart, EAction::Start, kGameModePlay, false, nullptr, kGuiSoundNone},
        {&g_ReplayEndPopup, "Records", true, pChart, EAction::Screen, -1, false, pChart, kGuiSoundNone},
        {&g_ReplayEndPopup, "Back", true, pChart, EAction::Menu, -1, false, pChart, kGuiSoundNone},
        {&g_TimeoutPopup, "Restart", true, nullptr, EAction::Start, kGameModePlay, false, nullptr, kGuiSoundNone},
        {&g_TimeoutPopup, "Records", true, nullptr, EAction::Screen, -1, false, pChart, kGuiSoundEnter},
        {&g_TimeoutPopup, "Back", true, nullptr, EAction::Menu, -1, false, nullptr, kGuiSoundNone},
        // The last item of every menu with an open next level.
        {&g_PlayingPopup, "Next Level", true, nullptr, EAction::NextLevel, kGameModePlay, false, nullptr,
         kGuiSoundNone},
        {&g_WatchingPopup, "Next Level", true, pChart, EAction::NextLevel, kGameModePlay, false, pChart,
         kGuiSoundNone},
        {&g_FinishedPopup, "Next Level", true, pComplete, EAction::NextLevel, kGameModePlay, false, pComplete,
         kGuiSoundNone},
        {&g_ReplayEndPopup, "Next Level", true, pChart, EAction::NextLevel, kGameModePlay, false, pChart,
         kGuiSoundNone},
        {&g_TimeoutPopup, "Next Level", true, nullptr, EAction::NextLevel, kGameModePlay, false, nullptr,
         kGuiSoundNone},
    };
    for (const Row& row : rows) {
        // The menus have no printable name here, so a failure message numbers them 0 to 4 in the
        // order of this chain.
        const std::string what = std::string(row.szItem) + " of the menu with " +
                                 std::to_string(row.pMenu == &g_PlayingPopup    ? 0
                                                : row.pMenu == &g_WatchingPopup ? 1
                                                : row.pMenu == &g_FinishedPopup ? 2
                                                : row.pMenu == &g_ReplayEndPopup ? 3
                                                                                 : 4) +
                                 (row.bWithRecord ? "" : " without a replay record");
        // The state before: the menu open beside its screen, the run paused.
        StateMachine_ResetForTests();
        // The reset drops any switch the previous row asked for. Without it a Back row would make
        // the following row look like a return to the menu as well. The playing state is then made
        // current again by hand.
        g_pCurState = &g_Game;
        // Rest is the level whose next neighbour is open, so the menus offer Next Level. It is set
        // before the menu is attached, since the menu's item list depends on the level.
        SetCurrentLevel(FindLevelByID(kRest));
        SetReplayRecord(row.bWithRecord ? &runKey : nullptr);
        // A marker that none of the rows expects as a mode. If it is still there after the choice,
        // nothing was started; otherwise the new value is the mode of the start.
        g_Game.m_nMode = 99;
        g_bWatchingReplay = false;
        SwitchScreen(row.pScreenBefore);
        SetPanel(row.pMenu);
        SetPanelOpen(1);
        // Called by hand because the panel is forced open here instead of sliding open. It is the
        // call in which the menu marks the item of the screen beside it.
        row.pMenu->OnPanelOpen();
        PauseSimulation();
        // Building the state may itself leave a click request. Clearing it now makes the later
        // reading belong to the item alone.
        ClearGuiSound();
        // Clicks from earlier rows may still be sounding, and the checks below count playing
        // clicks, so the count has to start from zero.
        g_sndClickEnter.StopAll();

        // Looked up by label because the same item sits at different places in different menus:
        // Records is item 2 of the playing menu but item 3 of the finished one. An unknown label
        // leaves -1 and stops the test.
        int item = -1;
        for (int i = 0; i < row.pMenu->m_nItemCount; ++i)
            if (std::strcmp(row.pMenu->m_aItems[i].m_szText, row.szItem) == 0)
                item = i;
        ASSERT_GE(item, 0) << what << ": no such item";
        (void)row.pMenu->OnItemChosen(item);

        // The probes overlap, so their order decides. Next Level also sets a mode and must be
        // recognised before a start; a start also closes the menu and must be recognised before a
        // resume. What matches no probe stays refused.
        Outcome seen;
        if (SwitchRequestedTo(&g_Menu))
            seen.action = EAction::Menu;
        else if (SwitchRequestedTo(&g_Game))
            seen.action = EAction::NextLevel;
        else if (g_Game.m_nMode != 99)
            seen.action = EAction::Start;
        else if (GetPanelState() == kPanelClosing)
            seen.action = EAction::Resume;
        else if (GetScreen() != row.pScreenBefore || row.nSound == kGuiSoundNone)
            seen.action = EAction::Screen;
        // The marker is turned back into -1, so rows without a start need not know about 99.
        seen.nMode = g_Game.m_nMode == 99 ? -1 : g_Game.m_nMode;
        seen.bWatching = g_bWatchingReplay;
        seen.pScreen = GetScreen();
        // Read before the sound is played, since the row describes the request as the item left
        // it.
        seen.nSound = g_nGuiSound;
        PlayGuiSound();  // the frame's end

        EXPECT_STREQ(ActionName(seen.action), ActionName(row.action)) << what;
        EXPECT_EQ(seen.nMode, row.nMode) << what;
        EXPECT_EQ(seen.bWatching, row.bWatching) << what;
        EXPECT_EQ(seen.pScreen, row.pScreenAfter) << what;
        EXPECT_EQ(seen.nSound, row.nSound) << what;
        // Starting and resuming share this check because both hand control back to the run; the
        // panel must be on its way out, not still open.
        if (row.action == EAction::Start || row.action == EAction::Resume) {
            EXPECT_EQ(GetPanelState(), kPanelClosing) << what << ": the menu slides shut";
        }
        // Watching and playing exclude each other: a watched run plays the replay and records
        // nothing, a played run records and plays nothing back.
        if (row.action == EAction::Start) {
            EXPECT_EQ(g_Replay.IsPlaying() != 0, row.bWatching) << what;
            EXPECT_EQ(g_Replay.IsRecording() != 0, !row.bWatching) << what;
        }
        // The current level is Rest, so the level waiting behind the fade must be its neighbour.
        // No request was pending, so the one click counted here was started by the item itself; a
        // second request would have raised the count to two.
        if (row.action == EAction::NextLevel) {
            EXPECT_EQ(g_pPendingLevel, FindLevelByID(kNext)) << what;
            EXPECT_EQ(CPlayTestRig::EnterClicksPlaying(), 1) << what << ": the click sounds once";
        } else if (row.nSound == kGuiSoundEnter) {
            EXPECT_EQ(CPlayTestRig::EnterClicksPlaying(), 1) << what;
        }
        if (row.action == EAction::Refused) {
            EXPECT_EQ(GetPanelState(), kPanelOpen) << what << ": the menu stays";
        }
    }
}

// Covers the three ways the folder can go on after a level: an open neighbour, a locked one and
// none. The last two must look the same to the player, a menu of five items.
TEST_F(PlayingScreens, NextLevelJoinsAtTheBottomOnlyForAnOpenLevel)
{
    struct Case {
        uint32_t levelID;
        bool bNext;
    };
    // Rest is followed by Next (open); Third by Fourth (locked); Fourth by nothing.
    const Case cases[] = {{kRest, true}, {kThird, false}, {kFourth, false}};
    for (const Case& c : cases) {
        SetCurrentLevel(FindLevelByID(c.levelID));
        SetPanel(&g_PlayingPopup);
        SetPanelOpen(1);
        EXPECT_EQ(g_PlayingPopup.m_pNextLevel != nullptr, c.bNext) << std::hex << c.levelID;
        // Continue, Restart, Records, Options and Back make five; an open next level adds the
        // sixth.
        ASSERT_EQ(g_PlayingPopup.m_nItemCount, c.bNext ? 6 : 5);
        const int32_t height = g_PlayingPopup.m_rcWindow.y2 - g_PlayingPopup.m_rcWindow.y1;
        // Items are 44 px high and centred as a block in the window's height plus 20. For a window
        // 600 px high, six items start at 310 - 132 = 178 and five at 310 - 110 = 200.
        const int32_t top = (height + 20) / 2 - (g_PlayingPopup.m_nItemCount * 44) / 2;
        // The items above are placed as if "Next Level" were still among them.
        EXPECT_EQ(g_PlayingPopup.m_aItems[0].m_rcWindow.y1, top);
        EXPECT_EQ(g_PlayingPopup.m_aItems[1].m_rcWindow.y1, top + 44);
        if (c.bNext) {
            // The sixth item leaves the centred block and sits 22 px above the bottom edge, 44 px
            // high. In a window 600 px high it spans 534 to 578.
            const GuiRect& last = g_PlayingPopup.m_aItems[5].m_rcWindow;
            EXPECT_STREQ(g_PlayingPopup.m_aItems[5].m_szText, "Next Level");
            EXPECT_EQ(last.y1, height - 66);
            EXPECT_EQ(last.y2, height - 22);
        }
        // The next pass attaches the same menu for another level, so it is detached first and the
        // item list is built afresh.
        SetPanel(nullptr);
    }
}

// The check mark is decided when the menu opens, from the screen shown at that moment. Every item
// is compared, so a mark on the wrong item fails as surely as a missing one.
TEST_F(PlayingScreens, TheMenuChecksTheItemOfTheScreenBesideIt)
{
    FinishRestingRun();
    struct Case {
        CPopupMenu* pMenu;
        CScreen* pScreen;
        const char* szChecked;  // null: none
    };
    const Case cases[] = {
        {&g_PlayingPopup, &g_RecordsChart, "Records"},    {&g_PlayingPopup, nullptr, nullptr},
        {&g_WatchingPopup, &g_RecordsChart, "Records"},   {&g_FinishedPopup, &g_RecordsChart, "Records"},
        {&g_FinishedPopup, &g_LevelCompleteWnd, "Finished"}, {&g_ReplayEndPopup, &g_RecordsChart, "Records"},
        {&g_TimeoutPopup, &g_RecordsChart, "Records"},    {&g_TimeoutPopup, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SwitchScreen(c.pScreen);
        // The panel starts closed and is opened through the normal call, so the menu's own opening
        // code sets the marks. The screen has to be switched before that.
        SetPanelOpen(0);
        SetPanel(c.pMenu);
        OpenPanel();
        for (int i = 0; i < c.pMenu->m_nItemCount; ++i) {
            // A null label makes this false for all items, which is how the cases without a screen
            // demand that nothing is checked.
            const bool bShould = c.szChecked && std::strcmp(c.pMenu->m_aItems[i].m_szText, c.szChecked) == 0;
            EXPECT_EQ(c.pMenu->m_aItems[i].m_bChecked != 0, bShould) << c.pMenu->m_aItems[i].m_szText;
        }
    }
}

// ---- The level-complete window

TEST(LevelCompletePlaces, OrdinalSuffixes)
{
    // The suffix follows the last digit except for 11, 12 and 13, and that exception holds in
    // every hundred: 21 gives "21st" but 111 gives "111th".
    const struct {
        int place;
        const char* szText;
    } cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},  {12, "12th"},
                 {13, "13th"}, {21, "21st"}, {22, "22nd"}, {111, "111th"}, {112, "112th"}, {113, "113th"}};
    for (const auto& c : cases) {
        char szPlace[16];
        // A chart place counts from 0, so the 21st place is passed as index 20.
        FormatPlace(szPlace, sizeof szPlace, ChartPlace{true, c.place - 1});
        EXPECT_STREQ(szPlace, c.szText) << c.place;
    }
    char szNone[16];
    // A default place is one that was not found, and it prints as "n/a" instead of a number.
    FormatPlace(szNone, sizeof szNone, ChartPlace{});
    EXPECT_STREQ(szNone, "n/a");
}

TEST(LevelCompletePlaces, PlacesAndDifferencesOfTheRun)
{
    // The run every case is measured against: level 7, game 77, player 1001, date 500 and a time
    // of 10000 ms.
    const RecordKey run{7, 77, 1001, 500, 10000};
    auto entry = [](uint32_t game, uint32_t player, uint32_t date, uint32_t time) {
        return MakeRecord(7, game, player, date, time);
    };
    struct Case {
        const char* szWhat;
        int chart;
        std::vector<RecordEntry> chartRecords;
        const char* szPlace;
        // False when the chart holds nothing to compare with: it is empty, or the run is its only
        // entry.
        bool bReference;
        const char* szDifference;  // when there is a reference
    };
    // The same level, game, player, date and time as the run, so a chart holding this entry holds
    // the run itself.
    const RecordEntry self = entry(77, 1001, 500, 10000);
    // The difference is the run's time minus the best other record. Against 10250 ms that is
    // -0.250 s; in third place it is measured from the leader, 10000 - 9000 = +1.000, not from the
    // 9500 just ahead. In the global chart the player's own entry at 12000 ms stands in for the
    // absent run, which is placed by time: first when alone, second behind 8000 ms.
    const Case cases[] = {
        {"alone in the local chart", kLocalChart, {self}, "1st", false, ""},
        {"best locally, a quarter second ahead", kLocalChart, {self, entry(77, 1002, 1, 10250)}, "1st", true,
         "(-0.250)"},
        {"best locally, level with the second", kLocalChart, {self, entry(77, 1002, 1, 10000)}, "1st", true,
         "(+0.000)"},
        {"third locally", kLocalChart, {entry(77, 1, 1, 9000), entry(77, 2, 1, 9500), self}, "3rd", true,
         "(+1.000)"},
        {"out of the local chart", kLocalChart, {entry(77, 1, 1, 9000)}, "n/a", true, "(+1.000)"},
        {"empty global chart", kGlobalChart, {}, "n/a", false, ""},
        {"kept out of the global chart by a better record of the player, before the first later time",
         kGlobalChart, {entry(77, 1001, 1, 12000)}, "1st", true, "(-2.000)"},
        {"kept out, behind a better record", kGlobalChart, {entry(9, 9, 1, 8000), entry(77, 1001, 1, 12000)},
         "2nd", true, "(+2.000)"},
        {"slower than every record and not in the chart", kGlobalChart, {entry(9, 9, 1, 8000)}, "n/a", true,
         "(+2.000)"},
    };
    for (const Case& c : cases) {
        // A new set of records for each case, so no entry carries over from the one before.
        CLevelRecords records;
        for (const RecordEntry& record : c.chartRecords)
            (void)records.InsertRecord(c.chart, record);
        char szPlace[16];
        FormatPlace(szPlace, sizeof szPlace, LevelComplete_FindPlace(records, c.chart, run));
        EXPECT_STREQ(szPlace, c.szPlace) << c.szWhat;
        // Starts at zero because the text is formatted even without a reference, and such cases
        // expect "(+0.000)".
        float difference = 0.0f;
        const bool bReference = LevelComplete_Difference(records, c.chart, run, MsToSeconds(run.dwTime), &difference);
        EXPECT_EQ(bReference, c.bReference) << c.szWhat;
        char szDifference[32];
        FormatDifference(szDifference, sizeof szDifference, difference);
        EXPECT_STREQ(szDifference, c.bReference ? c.szDifference : "(+0.000)") << c.szWhat;
    }
}

TEST_F(PlayingScreens, LevelCompleteWindowOffersTheNextLevelAndGoesBackOnlyWhenItCan)
{
    FinishRestingRun();
    ASSERT_EQ(GetScreen(), &g_LevelCompleteWnd);
    EXPECT_EQ(g_LevelCompleteWnd.m_pNextLevel, FindLevelByID(kNext));
    // Places count from 0, so the run just filed leads the local chart.
    EXPECT_EQ(g_nLocalChartPos, 0);
    // Escape and a right click with nothing to go back to change nothing.
    (void)g_LevelCompleteWnd.OnMessage(GM_KEYDOWN, 27, 0);
    (void)g_LevelCompleteWnd.OnMessage(GM_RBUTTONDOWN, 400, 300);
    EXPECT_EQ(GetScreen(), &g_LevelCompleteWnd);

    // A press on "Next Level" (the bottom edge reaches 4 px further) plays the next level.
    m_Rig.LoadCountedEnterClick(Path(""));
    ClearGuiSound();
    // The label's rectangle is relative to the window's content area, while mouse messages carry
    // screen positions. The content origin is therefore added to both coordinates below.
    const GuiRect r = g_LevelCompleteWnd.m_NextLabel.m_rcRect;
    const int32_t x = g_LevelCompleteWnd.ContentX() + (r.x1 + r.x2) / 2;
    // The lowest row that still hits the label. One pixel further down misses, as the next two
    // checks show.
    const int32_t y = g_LevelCompleteWnd.ContentY() + r.y2 + 4;
    EXPECT_TRUE(g_LevelCompleteWnd.HitsLabel(g_LevelCompleteWnd.m_NextLabel, x, y));
    EXPECT_FALSE(g_LevelCompleteWnd.HitsLabel(g_LevelCompleteWnd.m_NextLabel, x, y + 1));
    (void)g_LevelCompleteWnd.OnMessage(GM_LBUTTONDOWN, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    // The frame's end is played out by hand. If the press had both sounded a click and left a
    // request, the count below would be two.
    PlayGuiSound();
    EXPECT_TRUE(SwitchRequestedTo(&g_Game));
    EXPECT_EQ(g_pPendingLevel, FindLevelByID(kNext));
    EXPECT_EQ(g_Game.m_nMode, kGameModePlay);
    EXPECT_EQ(CPlayTestRig::EnterClicksPlaying(), 1) << "one click for one press";
}

// Three of the four levels get their records by hand and the run on Rest adds the fourth, so
// finishing it completes the folder. The levels in the Tutorials subfolder have no records here
// and do not stand in the way.
TEST_F(PlayingScreens, CongratulationsComeFirstWhenEveryTopLevelIsFinished)
{
    // The player holds a record of every other level of the top folder.
    for (uint32_t id : {kNext, kThird, kFourth}) {
        const RecordEntry record = MakeRecord(id, kGameUID, kPlayerUID, 10, 9000);
        (void)FindLevelByID(id)->GetRecords().InsertRecord(kLocalChart, record);
    }
    FinishRestingRun();
    EXPECT_TRUE(g_bShowCongratulations);
    EXPECT_EQ(g_pCurrentPlayer->bFinishedAll, 1u);
    EXPECT_EQ(GetScreen(), &g_CongratulationsWnd) << "the congratulations stand in for the window";
    // Opening the menu again refreshes its check marks, now with the congratulations as the screen
    // beside it.
    g_FinishedPopup.OnPanelOpen();
    EXPECT_TRUE(g_FinishedPopup.m_aItems[2].m_bChecked) << "\"Finished\" names the congratulations too";
    ASSERT_EQ(g_CongratulationsWnd.m_Labels.GetCount(), 1u);
    EXPECT_STREQ(g_CongratulationsWnd.m_Labels[0].m_szText, "Continue");
    // A few frames are run so that the window's drawing is exercised too, not just its state.
    for (int i = 0; i < 3; ++i)
        CPlayTestRig::Frame();  // the window paints

    (void)g_CongratulationsWnd.OnItemClicked(0);
    // Dismissing the congratulations clears the flag. This is what sends "Finished" to the
    // level-complete window from here on.
    EXPECT_FALSE(g_bShowCongratulations);
    EXPECT_EQ(GetScreen(), &g_LevelCompleteWnd);
    // "Finished" brings the level-complete window back, not the congratulations.
    (void)g_FinishedPopup.OnItemChosen(3);  // Records
    EXPECT_EQ(GetScreen(), &g_RecordsChart);
    (void)g_FinishedPopup.OnItemChosen(2);  // Finished
    EXPECT_EQ(GetScreen(), &g_LevelCompleteWnd);
}

// ---- The tutorials

TEST_F(PlayingScreens, TutorialLevelOpensItsWindowUntilThePlayerHasARecord)
{
    SetCurrentFolder("Tutorials");
    CPlayTestRig::Enter(kBasicControls, kGameModePlay);
    EXPECT_EQ(g_nTutorial, 0);
    // The window opens before the run: the simulation is held while the player chooses between
    // playing and watching.
    EXPECT_TRUE(g_bTutorialPrompt);
    EXPECT_EQ(g_nTutorialWindow, 1);
    EXPECT_TRUE(IsSimulationPaused());
    ASSERT_NE(g_pReplayRecord, nullptr);
    // The replay record points at the demonstration, so the code that plays replays finds it
    // without a special path.
    EXPECT_EQ(g_pReplayRecord, &g_TutorialRecord);
    EXPECT_EQ(g_TutorialRecord.dwLevelID, kBasicControls);
    // Game UID 1 marks the demonstration's record as different from any record this test's player
    // makes under game 77.
    EXPECT_EQ(g_TutorialRecord.dwGameUID, 1u);
    EXPECT_STREQ(g_TutorialPlayButton.m_szText, "Play");
    EXPECT_STREQ(g_TutorialWatchButton.m_szText, "Watch replay");
    CPlayTestRig::Leave();

    // With a record of the level: a normal run, the demonstration still offered.
    const RecordEntry record = MakeRecord(kBasicControls, kGameUID, kPlayerUID, 10, 30000);
    (void)FindLevelByID(kBasicControls)->GetRecords().InsertRecord(kLocalChart, record);
    CPlayTestRig::Enter(kBasicControls, kGameModePlay);
    // The player's own local record is what turns the prompt off. The demonstration stays the
    // current replay record, so it can still be watched.
    EXPECT_FALSE(g_bTutorialPrompt);
    EXPECT_EQ(g_nTutorialWindow, 0);
    EXPECT_TRUE(g_Replay.IsRecording());
    EXPECT_EQ(g_pReplayRecord, &g_TutorialRecord);
    CPlayTestRig::Leave();

    // Without the demonstrations' database: no window.
    std::filesystem::remove(Path("Levels/tutorials.replayDB"));
    (void)FindLevelByID(kBasicControls)->GetRecords().DeleteRecord(record.GetKey());
    // The earlier entries left the demonstration as the replay record, so it is cleared. The
    // player's record was deleted as well; otherwise that record alone would keep the window shut
    // and the missing database would not be tested.
    SetReplayRecord(nullptr);
    CPlayTestRig::Enter(kBasicControls, kGameModePlay);
    EXPECT_FALSE(g_bTutorialPrompt);
    EXPECT_EQ(g_nTutorialWindow, 0);
    EXPECT_TRUE(g_Replay.IsRecording());
}

// Ties the hint tables to the recorded demonstrations: if a replay gets shorter, or a hint is
// moved, the text could be cut off or never appear. Every tutorial is watched from start to finish
// and its hints are checked against the times really reached.
TEST_F(PlayingScreens, EachDemonstrationPlaysInsideItsHintsTimeWindows)
{
    SetCurrentFolder("Tutorials");
    for (int tutorial = 0; tutorial < kTutorialCount; ++tutorial) {
        const uint32_t id = g_TutorialLevelIDs[tutorial];
        CPlayTestRig::Enter(id, kGameModePlay);
        ASSERT_EQ(g_nTutorialWindow, 1) << tutorial;
        PressWatchReplay();
        ASSERT_TRUE(g_bWatchingReplay) << tutorial;
        ASSERT_TRUE(g_Replay.IsPlaying()) << tutorial;
        // This mode skips the tutorial check. With the check in force, the watched run would open
        // the choice window again instead of playing.
        EXPECT_EQ(g_Game.m_nMode, kGameModeReplayNoTutorial);
        EXPECT_EQ(g_nTutorialWindow, 0);

        // Played to its end, with the hint that was shown at every frame.
        std::vector<float> firstSeen(kTutorialHintsPer, -1.0f);
        float lastRunTime = 0.0f;
        // The condition does the sampling as well as the waiting. It notes the run time at which
        // each hint first becomes visible and ends when the window returns in its second form;
        // 1200 frames are the limit.
        const bool bEnded = CPlayTestRig::FramesUntil(20 * 60, [&] {
            for (int h = 0; h < kTutorialHintsPer; ++h)
                if (Tutorial_HintFade(g_TutorialHints[tutorial][h], g_fRunTime) > 0.0f && firstSeen[h] < 0.0f)
                    firstSeen[h] = g_fRunTime;
            // Noted before the window is tested, so it ends up as the run time at which the
            // closing window appeared.
            lastRunTime = g_fRunTime;
            return g_nTutorialWindow == 2;
        });
        ASSERT_TRUE(bEnded) << tutorial << ": the demonstration never ended";
        EXPECT_TRUE(g_bRunOver);
        EXPECT_STREQ(g_TutorialWatchButton.m_szText, "Replay again");
        // The finish time is kept apart from the last run time, because the window may open some
        // frames after the ball has finished.
        const float finish = g_fFinalTime;
        int lastHint = -1;
        for (int h = 0; h < kTutorialHintsPer; ++h) {
            const TutorialHint& hint = g_TutorialHints[tutorial][h];
            // A tutorial may use fewer hints than it has slots; slots without text are skipped.
            if (!hint.szText[0])
                continue;
            lastHint = h;
            // A time of -1 means the hint's fade was never above zero in a sampled frame.
            EXPECT_GE(firstSeen[h], 0.0f) << tutorial << ": hint " << h << " was never shown";
            EXPECT_LT(hint.fStart, finish) << tutorial << ": hint " << h << " begins after the finish";
            // Every hint's object is on the level.
            if (hint.nAnchorKind >= kHintBall) {
                Vec3 point;
                // Only the success counts here, not the position: it fails when the hint names an
                // object the level does not have.
                EXPECT_TRUE(Tutorial_HintAnchor(hint, &point)) << tutorial << ": hint " << h;
            }
        }
        ASSERT_GE(lastHint, 0);
        const TutorialHint& last = g_TutorialHints[tutorial][lastHint];
        // Together the two limits keep the end inside the last hint's window: it has begun by the
        // finish and has not ended when the closing window covers it.
        EXPECT_GE(finish, last.fStart) << tutorial << ": the finish comes while the last hint shows";
        EXPECT_LE(lastRunTime, last.fEnd) << tutorial << ": the window opens before the last hint ends";
        CPlayTestRig::Leave();
    }
}

TEST_F(PlayingScreens, ReplayDuringTheDemonstrationAsksTheTutorialsDatabase)
{
    SetCurrentFolder("Tutorials");
    CPlayTestRig::Enter(kBasicControls, kGameModePlay);
    ASSERT_EQ(g_nTutorialWindow, 1);
    PressWatchReplay();
    ASSERT_TRUE(g_bWatchingReplay) << "the demonstration plays";
    ASSERT_EQ(g_pReplayRecord, &g_TutorialRecord);
    // This makes the next check meaningful: the replay can be found only by asking the tutorials'
    // database too.
    EXPECT_FALSE(FindLevelByID(kBasicControls)->GetReplayDB().Has(g_TutorialRecord))
        << "the level's own database does not hold the demonstration";
    EXPECT_TRUE(Popup_CanReplay());

    // Paused, "Replay" starts in mode 1: the tutorial check opens the window again.
    SetPanel(&g_WatchingPopup);
    SetPanelOpen(1);
    ClearGuiSound();
    (void)g_WatchingPopup.OnItemChosen(1);
    EXPECT_NE(g_nGuiSound, kGuiSoundCancel) << "not refused";
    // On a tutorial level the replay starts in the mode that does run the tutorial check, unlike
    // the menu items on ordinary levels, which start in the mode without it.
    EXPECT_EQ(g_Game.m_nMode, kGameModeReplay);
    EXPECT_EQ(g_nTutorialWindow, 1) << "a player without a record gets the tutorial window";
    EXPECT_FALSE(g_bWatchingReplay);
}

// Guards the timeline's divisions by the replay's length. The replay is made through the real
// recorder and saved, then opened like any other.
TEST_F(PlayingScreens, AReplayWithoutLengthShowsItsTimelineWithoutMarks)
{
    // A recording stopped before its first step: a replay of no frames and no time.
    CLevel* pLevel = FindLevelByID(kRest);
    SetCurrentLevel(pLevel);
    ASSERT_EQ(pLevel->LoadLevel(), 1);
    // The owner has to be known before recording, since the key the replay is saved under is made
    // from the level and the player.
    g_Replay.SetOwner(pLevel, g_pCurrentPlayer);
    g_Replay.StartRecording();
    g_Replay.Finish();
    ASSERT_EQ(g_Replay.Save(), 1);
    // Copied before the level is cleared, then used to choose the replay when the level is entered
    // again.
    const RecordKey key = g_Replay.GetKey();
    ASSERT_EQ(key.dwTime, 0u);
    ClearLevel();
    SetReplayRecord(&key);
    CPlayTestRig::Enter(kRest, kGameModeReplayNoTutorial);
    ASSERT_TRUE(g_bWatchingReplay);
    EXPECT_EQ(g_Replay.GetTime(), 0.0f);
    // With no length to divide, the step stays at its smallest value of one second.
    EXPECT_EQ(g_fTimelineStep, 1.0f);
    int32_t x0 = 0;
    int32_t track = 0;
    Timeline_GetTrack(&x0, &track);
    // The knob falls back to the track's left end, which is the position for time zero.
    EXPECT_EQ(Timeline_PositionOf(g_fRunTime, g_Replay.GetTime()), x0) << "the knob at the start";
    // Drawn and run to its end: the after-replay menu beside the chart.
    EXPECT_GT(CPlayTestRig::FramesUntilPopup(200), 0);
    EXPECT_EQ(GetPanel(), &g_ReplayEndPopup);
    EXPECT_EQ(GetScreen(), &g_RecordsChart);
}

TEST(TutorialHints, FadeAndAnchors)
{
    const TutorialHint& early = g_TutorialHints[0][0];  // from -1 s
    // The fade-in is already over when the run begins at 0, because the hint started a second
    // earlier.
    EXPECT_EQ(Tutorial_HintFade(early, 0.0f), 1.0f) << "fully visible from the first frame";
    const TutorialHint& hole = g_TutorialHints[2][0];  // 0 .. 4 s
    // The fade takes 0.3 s at either end, so 0.15 s after the start and 0.15 s before the end of 4
    // s both give one half.
    EXPECT_NEAR(Tutorial_HintFade(hole, 0.15f), 0.5f, 1e-5f);
    EXPECT_NEAR(Tutorial_HintFade(hole, 3.85f), 0.5f, 1e-5f);
    // Past the end the value may fall below zero, so callers test for greater than zero.
    EXPECT_LE(Tutorial_HintFade(hole, 4.5f), 0.0f);

    // A ball index past the list points at the last ball; no ball, no anchor.
    ClearLevel();
    TutorialHint second{};
    std::strcpy(second.szText, "x");
    second.nAnchorKind = kHintBall;
    // Index 1 asks for a second ball. With one ball on the level the first is used, and with none
    // the anchor is reported as missing.
    second.nAnchorIndex = 1;
    Vec3 point;
    EXPECT_FALSE(Tutorial_HintAnchor(second, &point));
    const Vec3 position = {1.0f, 2.0f, 0.25f};
    g_Balls.Add(new CBall(&position, 0.25f, 1.0f, 0.0f));
    ASSERT_TRUE(Tutorial_HintAnchor(second, &point));
    EXPECT_EQ(point.x, 1.0f);
    EXPECT_EQ(point.y, 2.0f);
    // The ball's centre is at 0.25 and its radius is 0.25, so the hint points at its top, 0.5.
    EXPECT_EQ(point.z, 0.5f) << "twice the radius up";
    ClearLevel();
}

// ---- The replay timeline

TEST(ReplayTimeline, ScaleTrackAndLabels)
{
    // The step is the smallest that keeps the marks readably apart. At 540 px and 21.32 s, marks
    // every second would be about 25 px apart and every two seconds about 51 px, so 2 s is chosen.
    // A very long replay gets the largest step however close its marks come.
    const struct {
        int width;
        float length;
        float step;
    } steps[] = {
        {675, 0.5f, 1.0f},      // shorter than a second: one mark at 0
        {675, 0.0f, 1.0f},      // no length at all
        {675, 600.0f, 60.0f},   // 30 s would leave 33 px between marks
        {540, 21.32f, 2.0f},
        {675, 7200.0f, 600.0f},
        {675, 1.0e6f, 1800.0f}, // the search stops at 1800 s, never 3600 s
    };
    for (const auto& s : steps)
        EXPECT_EQ(Timeline_StepFor(s.width, s.length), s.step) << s.width << " px, " << s.length << " s";

    // The track is computed from these globals, so they are set by hand; no device is needed.
    g_dwScreenWidth = 640;
    g_nTimelineWidth = 540;
    int32_t x0 = 0;
    int32_t track = 0;
    Timeline_GetTrack(&x0, &track);
    // A 540 px timeline centred on 640 px leaves 50 px at each side, and the track is inset by a
    // further 15 px at both ends: it starts at 65 and is 540 - 30 = 510 px long.
    EXPECT_EQ(x0, 65);
    EXPECT_EQ(track, 510);
    EXPECT_EQ(Timeline_PositionOf(0.0f, 20.0f), 65);
    // Halfway through the replay is half of the 510 px track.
    EXPECT_EQ(Timeline_PositionOf(10.0f, 20.0f), 65 + 255);
    EXPECT_EQ(Timeline_PositionOf(30.0f, 20.0f), 65 + 510) << "limited to the replay's length";
    // A replay without length: every mark and the knob at the start, no division.
    EXPECT_EQ(Timeline_PositionOf(0.0f, 0.0f), 65);
    // Even a time past zero stays at the start when the length is zero.
    EXPECT_EQ(Timeline_PositionOf(5.0f, 0.0f), 65);

    // Fractions of a second are cut off, not rounded, so 0.9 reads "0s". Minutes join from 60 and
    // hours from 3600, and the smaller units stay even when zero: 3599 is 59 * 60 + 59, while 3600
    // reads "1h0m0s".
    const struct {
        float seconds;
        const char* szLabel;
    } labels[] = {{0.0f, "0s"}, {0.9f, "0s"}, {59.0f, "59s"}, {60.0f, "1m0s"}, {3599.0f, "59m59s"}, {3600.0f, "1h0m0s"}};
    for (const auto& l : labels) {
        char szLabel[32];
        Timeline_FormatMark(szLabel, sizeof szLabel, l.seconds);
        EXPECT_STREQ(szLabel, l.szLabel) << l.seconds;
    }
    // The screen size is global, so it goes back to zero and later tests in the same process do
    // not inherit it.
    g_dwScreenWidth = g_dwScreenHeight = 0;
}

}  // namespace
