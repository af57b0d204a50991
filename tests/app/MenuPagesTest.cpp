// The menu pages in the program run in this process on the recording device
// with scripted input: a name typed on the first-player page, the level list
// inside the first pack with its locked levels, the records chart of a level
// holding a record of the test's own, and options that survive a restart.
#include "app/screens/LevelSelect.h"
#include "app/screens/MainMenu.h"
#include "app/screens/OptionsScreen.h"
#include "app/screens/PlayerScreens.h"
#include "app/screens/Quit.h"
#include "app/screens/RecordsChart.h"
#include "app/states/Game.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Updates.h"
#include "gui/Tooltip.h"
#include "online/NetDialog.h"
#include "online/NetServer.h"
#include "online/NetTasks.h"
#include "sound/Sound.h"
#include "tests/app/MenuScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace menuscript;

// Drives the whole program through scripted pages and checks what they showed and what reached the
// settings file. A test first queues its steps with Add, and RunProgram then plays them while the
// program runs. Steps copy what they see into locals of the test, captured by reference, and most
// checks follow after the run. Positions are computed inside the steps, because the screens have
// their layout only by then. Tests that look at saved settings call ResetConfig before LoadConfig,
// so that the values can come only from the file.
constexpr uint32_t kEnterKey = 13;
constexpr uint32_t kFixtureTime = 12345;  // ms

// Adds nothing to the base fixture; it gives the tests here a suite name of their own.
class MenuPages : public MenuScriptTest {};

// The centre of a row of the level list, x px from the row's left edge.
std::pair<int32_t, int32_t> LevelRow(int32_t row, int32_t x = 300)
{
    // Rows count from the top of the list as drawn, so inside a pack row 0 is the back row and
    // item n is in row n + 1. The result is in screen pixels, with y in the middle of the row.
    const CLevelSelectScreen& s = g_LevelSelectScreen;
    return {s.RowOriginX() + x, s.RowOriginY() + row * kLevelRowHeight + kLevelRowHeight / 2};
}

// The first pack at the top is open, inside it the level list.
void EnterFirstPack()
{
    // Has to be queued before steps that use rows inside the pack: the click needs the list at its
    // top level, and the last step waits until the back row is there.
    Add([] { return MenusReady() && g_pScreen == &g_LevelSelectScreen; });
    Add(ClickAt([] { return LevelRow(0); }));
    Add([] { return g_LevelSelectScreen.m_bBackRow == 1; });
}

TEST_F(MenuPages, ANameTypedOnTheFirstPlayerPageGivesTheMainMenu)
{
    // No profile is written first, which is why the program is expected to open on the
    // first-player page.
    bool bFirstPlayerPage = false;
    std::string typed;
    std::string player;
    Add([] { return MenusReady(); });
    Add(Do([&] { bFirstPlayerPage = g_pScreen == &g_NewPlayerScreen; }));
    Add(Type("Tester"));
    // Gives the typed characters some frames to arrive before the entry is read, and the entry is
    // read before Enter closes the page.
    Add(Frames(3));
    Add(Do([&] { typed = g_NewPlayerScreen.GetEntry(); }));
    Add(Key(kEnterKey));
    Add([] { return MenusReady() && g_pPanel == &g_MainMenu; });
    Add(Do([&] {
        player = g_pCurrentPlayer ? g_pCurrentPlayer->szName : "";
        EXPECT_EQ(g_pScreen, &g_LevelSelectScreen) << "the main menu opens on the level selection";
    }));
    Add(Close());
    EXPECT_EQ(RunProgram(), 0);
    ExpectScriptDone();
    EXPECT_TRUE(bFirstPlayerPage);
    EXPECT_EQ(typed, "Tester");
    EXPECT_EQ(player, "Tester");
    ResetConfig();
    ASSERT_EQ(LoadConfig(), EConfigSource::Main);
    // An assertion rather than an expectation, since the next line indexes the first player.
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    EXPECT_STREQ(g_LocalPlayers[0]->szName, "Tester") << "the new profile was saved";
    ResetConfig();
}

TEST_F(MenuPages, InsideTheFirstPackTheFirstLevelsAreOpenAndTheRestLocked)
{
    WriteProfileSettings();
    std::vector<std::string> rows;
    int32_t firstLocked = -1;
    std::string lockedTip;
    bool bLockedPressIgnored = false;
    CLevel* pChosen = nullptr;
    bool bChosenIsCurrent = false;
    int32_t mode = -1;
    EnterFirstPack();
    Add(Do([&] {
        const CLevelSelectScreen& s = g_LevelSelectScreen;
        firstLocked = s.m_nFirstLocked;
        // RowText counts from the first item, so the back row is index -1: with m_bBackRow at 1,
        // row 0 asks for -1 and row 4 for 3, the first locked level.
        for (int32_t row = 0; row < s.m_nRows; ++row)
            rows.push_back(s.RowText(row - s.m_bBackRow));
    }));
    // Resting on the first locked level brings its tooltip.
    Add(PointAt([] { return LevelRow(4); }));
    // The tooltip comes only after the pointer has rested for a while, so the script lets frames
    // pass before it looks.
    Add(Frames(25));
    Add(Do([&] { lockedTip = g_bTooltipVisible ? g_Tooltip.szText : ""; }));
    Add(ClickAt([] { return LevelRow(4); }));
    // Leaves time for a wrongly accepted press to show itself as a fade, a pending state or
    // another screen.
    Add(Frames(10));
    Add(Do([&] { bLockedPressIgnored = !g_bStatePending && !IsFading() && g_pScreen == &g_LevelSelectScreen; }));
    // An open level starts the playing state.
    Add(Do([&] {
        // Item 1 is the second level, drawn in row 2 below the back row. It is noted before the
        // click, so that it can be compared with the level the game then starts.
        const CLevelPackNode* pItem = GetFolderItem(1);
        pChosen = pItem ? pItem->pLevel : nullptr;
    }));
    Add(ClickAt([] { return LevelRow(2); }));
    // The playing state becomes current some frames after the click, so the script waits for it
    // before reading the level and the mode.
    Add([] { return g_pCurState == &g_Game; });
    Add(Do([&] {
        bChosenIsCurrent = pChosen && g_pCurrentLevel == pChosen;
        mode = g_Game.m_nMode;
    }));
    Add(Close());
    EXPECT_EQ(RunProgram(), 0);
    ExpectScriptDone();
    EXPECT_EQ(firstLocked, 3);
    // Stops the test on a wrong count, because rows[0] to rows[6] are indexed below.
    ASSERT_EQ(rows.size(), 7u) << "the back row, three open, two locked and the hint row";
    EXPECT_EQ(rows[0], "[ Back ]");
    EXPECT_EQ(rows[6], "More levels to be unlocked...");
    EXPECT_NE(rows[5], rows[6]);
    EXPECT_EQ(lockedTip, "Level LOCKED!\nFinish more levels above!");
    EXPECT_TRUE(bLockedPressIgnored) << "a locked level does not start";
    EXPECT_TRUE(bChosenIsCurrent) << "the clicked level is the current one";
    EXPECT_EQ(mode, kGameModePlay);
    EXPECT_FALSE(g_bWatchingReplay);
}

TEST_F(MenuPages, AnOfferedPackCarriesADownloadLabel)
{
    WriteProfileSettings();
    // The address is set for the whole process, so it is put back after the run.
    NetServer_SetAddress("127.0.0.1", 9);  // nothing listens: the download ends at once
    int32_t packRow = -1;
    std::vector<std::string> labels;
    std::string packTip;
    bool bEmptyFolderRefused = false;
    bool bDownloadStarted = false;
    Add([] { return MenusReady() && g_pScreen == &g_LevelSelectScreen; });
    // The order matters: the record is added first, then the levels are rescanned and the update
    // states refreshed, and the screen is entered again before its rows and labels are read. The
    // list is at its top level here, so a row number is also the index for RowText.
    Add(Do([&] {
        // The server's list offers a pack that is not here.
        auto* pPack = new UpdateRecord;
        pPack->dwID = 77;
        pPack->dwType = kUpdateOffered;
        std::snprintf(pPack->szName, sizeof pPack->szName, "Extra");
        std::snprintf(pPack->szFolder, sizeof pPack->szFolder, "Extra.dat");
        std::snprintf(pPack->szDescription, sizeof pPack->szDescription, "Ten more levels.");
        AddUpdate(pPack);
        RescanLevelsKeep();
        RefreshUpdateStates();
        ReenterScreen();
        const CLevelSelectScreen& s = g_LevelSelectScreen;
        for (int32_t row = 0; row < s.m_nRows; ++row)
            if (std::string(s.RowText(row)) == "Extra")
                packRow = row;
        for (const CLabelButton& label : s.m_Labels)
            labels.push_back(label.m_szText);
    }));
    // packRow is captured by reference because it is found only during the run. If the pack were
    // missing it would stay -1 and the pointer would land half a row above the list.
    Add(PointAt([&] { return LevelRow(packRow, 150); }));
    Add(Frames(25));
    Add(Do([&] { packTip = g_bTooltipVisible ? g_Tooltip.szText : ""; }));
    Add(ClickAt([&] { return LevelRow(packRow, 150); }));
    Add(Frames(3));
    // Entering a pack would have set the back row, so 0 means that the press left the list at its
    // top level.
    Add(Do([&] { bEmptyFolderRefused = g_LevelSelectScreen.m_bBackRow == 0; }));
    Add(ClickAt([] {
        // Label rectangles are relative to the row origin, so the origin is added to get screen
        // pixels. Index 0 is the offered pack's label, as the check on labels after the run
        // confirms that there is just one.
        const CLevelSelectScreen& s = g_LevelSelectScreen;
        const GuiRect& r = s.m_Labels[0].m_rcRect;
        return std::pair<int32_t, int32_t>{s.RowOriginX() + (r.x1 + r.x2) / 2, s.RowOriginY() + (r.y1 + r.y2) / 2};
    }));
    Add(Do([&] { bDownloadStarted = g_LevelSelectScreen.m_bDownloadStarted != 0; }));
    Add(Frames(5));
    Add(Close());
    EXPECT_EQ(RunProgram(), 0);
    ExpectScriptDone();
    NetServer_SetAddress(nullptr, 0);
    EXPECT_EQ(packRow, 0) << "the offered pack sorts among the installed ones, before Journeyman";
    EXPECT_EQ(labels, std::vector<std::string>{"   Download   "}) << "only the offered pack has a Download label";
    EXPECT_EQ(packTip, "Ten more levels.\n\nClick on download!");
    EXPECT_TRUE(bEmptyFolderRefused) << "a pack that is not here cannot be entered";
    EXPECT_TRUE(bDownloadStarted);
    // 77 is the id given to the record above, which ties the started download to the clicked pack.
    EXPECT_EQ(g_NetDownload.dwPackID, 77u);
}

TEST_F(MenuPages, TheRecordsChartShowsTheRecordsOfTheLevel)
{
    WriteProfileSettings();
    RecordKey fixture{};
    bool bChartOpen = false;
    std::vector<uint32_t> localTimes;
    std::vector<uint32_t> globalTimes;
    bool bBack = false;
    EnterFirstPack();
    // The record is made in a step since the level and the current player exist only while the
    // program runs. Item 0 is the first level, which the click below finds in row 1, under the
    // back row.
    Add(Do([&] {
        // A record of the current player in the first level, in both charts.
        CLevel* pLevel = GetFolderItem(0)->pLevel;
        fixture = {pLevel->GetID(), gameUID, g_pCurrentPlayer->dwPlayerUID, 29000000, kFixtureTime};
        RecordEntry entry{};
        entry.Set(fixture);
        (void)pLevel->GetRecords().InsertRecord(kLocalChart, entry);
        (void)pLevel->GetRecords().InsertRecord(kGlobalChart, entry);
    }));
    // The records icon at the row's left end opens the chart beside the level panel.
    Add(ClickAt([] { return LevelRow(1, 15); }));
    // Waits for the panel to stop as well, because later clicks use the screen rectangles of the
    // chart and the panel.
    Add([] { return g_pScreen == &g_RecordsChart && !IsPanelMoving(); });
    Add(Do([&] {
        bChartOpen = g_pPanel == &g_LevelInfoPanel && g_nChartShown == kLocalChart;
        for (int32_t row = 0; row < g_RecordsChart.m_nChartRows; ++row)
            localTimes.push_back(g_RecordsChart.GetRowEntry(row)->dwTime);
    }));
    // The global tab.
    Add(ClickAt([] {
        // The point is taken from the list's left edge and the chart's top edge, so it follows the
        // chart wherever the layout puts it.
        return std::pair<int32_t, int32_t>{g_RecordsChart.GetListLeft() + 230 + 80, g_RecordsChart.m_rcScreen.y1 + 30};
    }));
    Add(Do([&] {
        for (int32_t row = 0; row < g_RecordsChart.m_nChartRows; ++row)
            globalTimes.push_back(g_RecordsChart.GetRowEntry(row)->dwTime);
    }));
    Add(ClickAt([] { return Centre(g_LevelInfoPanel.m_aItems[1].m_rcScreen); }));
    Add([] { return MenusReady() && g_pPanel == &g_MainMenu; });
    Add(Do([&] { bBack = g_pScreen == &g_LevelSelectScreen; }));
    Add(Close());
    EXPECT_EQ(RunProgram(), 0);
    ExpectScriptDone();
    EXPECT_TRUE(bChartOpen);
    // Comparing whole vectors also proves that each chart has exactly one row, with no other
    // record mixed in.
    EXPECT_EQ(localTimes, std::vector<uint32_t>{kFixtureTime});
    EXPECT_EQ(globalTimes, std::vector<uint32_t>{kFixtureTime});
    EXPECT_EQ(g_nChartShown, kGlobalChart) << "the chart shown is kept between openings";
    EXPECT_TRUE(bBack) << "\"Back\" brings the main menu and the level selection";
    // The choice outlives the program run, and this test itself expects the local chart on
    // opening, so it is put back for tests that follow.
    g_nChartShown = kLocalChart;
}

TEST_F(MenuPages, AnOptionAndAVolumeSurviveARestart)
{
    WriteProfileSettings();
    ResetConfig();
    (void)LoadConfig();
    // Read from the file that WriteProfileSettings saved, so the test expects the opposite of the
    // stored value without assuming a default. The reset after it leaves the loading to the
    // program.
    const uint32_t invertBefore = g_Options.bInvertY;
    ResetConfig();
    float mixerVolume = -1.0f;
    std::string invertText;
    // Finds a row by its kind instead of a fixed number, so the script keeps working when option
    // rows are added or moved.
    auto rowCentre = [](EOptionRow kind, int32_t x) {
        const COptionsScreen& s = g_OptionsScreen;
        return std::pair<int32_t, int32_t>{s.RowOriginX() + x,
                                           s.RowOriginY() + s.RowOf(kind) * s.m_nRowHeight + s.m_nRowHeight / 2};
    };
    Add([] { return MenusReady(); });
    Add(ClickAt([] { return Centre(g_MainMenu.m_aItems[2].m_rcScreen); }));
    Add([] { return g_pScreen == &g_OptionsScreen; });
    Add(ClickAt([&] { return rowCentre(EOptionRow::InvertY, 40); }));
    Add(Do([&] {
        const int32_t row = g_OptionsScreen.RowOf(EOptionRow::InvertY);
        invertText = g_OptionsScreen.m_Items[static_cast<uint32_t>(row)]->GetValueText();
    }));
    // The music slider dragged from its bar's left end to its right end.
    Add(PointAt([&] {
        // The cast holds only because the row looked up is the music volume, whose item is a
        // slider; another kind of row would make it invalid.
        const auto* pSlider = static_cast<const CSliderItem*>(
            g_OptionsScreen.m_Items[static_cast<uint32_t>(g_OptionsScreen.RowOf(EOptionRow::MusicVolume))]);
        return rowCentre(EOptionRow::MusicVolume, pSlider->m_nBarLeft + 5);
    }));
    Add(Do([] { InputScript_SetMouseButton(0, true); }));
    // The button stays down through these frames and the move that follows, which makes it a drag;
    // releasing earlier would leave the slider near its left end.
    Add(Frames(2));
    Add(PointAt([&] {
        const auto* pSlider = static_cast<const CSliderItem*>(
            g_OptionsScreen.m_Items[static_cast<uint32_t>(g_OptionsScreen.RowOf(EOptionRow::MusicVolume))]);
        // Two pixels short of the right end, yet the volume is expected to be exactly 1.0, so the
        // slider has to reach its full value slightly before the end of the bar.
        return rowCentre(EOptionRow::MusicVolume, pSlider->m_nBarRight - 2);
    }));
    Add(Do([] { InputScript_SetMouseButton(0, false); }));
    Add(Frames(2));
    // Taken while the program still runs, which shows that the drag reached the mixer without
    // waiting for the save.
    Add(Do([&] { mixerVolume = g_fMusicVolume; }));
    // Leaves through the exit item and "Yes" instead of a close request, so the options have to
    // survive the ordinary way out.
    Add(ClickAt([] { return Centre(g_MainMenu.m_aItems[4].m_rcScreen); }));
    Add([] { return g_pScreen == &g_QuitScreen; });
    Add(ClickAt([] {
        const CQuitScreen& s = g_QuitScreen;
        const GuiRect& r = s.m_Labels[static_cast<uint32_t>(kQuitYes)].m_rcRect;
        return std::pair<int32_t, int32_t>{s.RowOriginX() + (r.x1 + r.x2) / 2, s.RowOriginY() + (r.y1 + r.y2) / 2};
    }));
    EXPECT_EQ(RunProgram(), 0);
    ExpectScriptDone();
    // The text shows the value after the click: a stored 0 must now read "[ Yes ]" and be saved as
    // 1.
    EXPECT_EQ(invertText, invertBefore ? "[ No ]" : "[ Yes ]");
    EXPECT_FLOAT_EQ(mixerVolume, 1.0f) << "the mixer has the new volume at once";
    ResetConfig();
    ASSERT_EQ(LoadConfig(), EConfigSource::Main);
    EXPECT_EQ(g_Options.bInvertY, invertBefore ? 0u : 1u);
    EXPECT_FLOAT_EQ(g_Options.fMusicVolume, 1.0f);
    ResetConfig();
}

}  // namespace
