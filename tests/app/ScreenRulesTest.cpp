// The menu pages' rules that need no device: the GAME CODE text, what each
// account page lets a player type, the options rows a device offers, the
// display-mode list, the age line of the network page, how long the level list
// is, and the controller cycle.
#include "app/screens/DisplayModes.h"
#include "app/screens/LevelSelect.h"
#include "app/screens/MainMenu.h"
#include "app/screens/Network.h"
#include "app/screens/OptionsScreen.h"
#include "app/screens/PlayerScreens.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "input/Controllers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls the menu pages' helper functions directly and compares their results with tables of
// literal inputs and expected values, so a rule change shows up as one failing row. The text-entry
// cases push characters through the real entry screens' message handler, while the rest call
// formatting, counting and list-building functions. Several of these read global state such as
// g_Options, gameUID, the player list and the controller table. The tests that change such globals
// put them back or reset them at the end, because later tests in the same process share them.
TEST(GameCode, FormatsTheAccountId)
{
    // The expected codes follow base 25 with the lowest digit first: three letters A to Y, then
    // the rest in decimal. Since 25 x 25 x 25 is 15625, that id gives AAA and 1. For 0xFFFFFFFF
    // the quotient is 274877 and the remainder 14170, whose digits 20, 16 and 22 read UQW. Id 0
    // means no account and gives an empty text.
    const struct {
        uint32_t id;
        const char* szCode;
    } cases[] = {
        {0, ""}, {1, "BAA0"}, {15625, "AAA1"}, {15626, "BAA1"}, {0xFFFFFFFFu, "UQW274877"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FormatGameCode(c.id), c.szCode) << c.id;
}

// Types the text into the page as the window manager would deliver it: one
// character message a byte (sign-extended as the input manager sends them).
std::string TypeInto(CEntryScreen& screen, const std::string& typed, const char* szStart = "")
{
    // The screens are shared globals, so the field is set before typing; otherwise text left by
    // the previous case would lead into this one.
    screen.SetEntry(szStart);
    for (const char c : typed)
        (void)screen.OnMessage(GM_CHAR, static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))), 0);
    return screen.GetEntry();
}

TEST(TextEntry, EachPageTakesItsOwnAlphabetAndLength)
{
    // szStart is the text already in the field before typing; rows that leave it out start from an
    // empty field.
    struct Case {
        const char* szWhat;
        CEntryScreen* pScreen;
        std::string typed;
        std::string expect;
        const char* szStart = "";
    };
    // One character more than a field holds: the letters A to Q, of which the first 16 end in P.
    const std::string seventeen = "ABCDEFGHIJKLMNOPQ";
    // The last row starts from 16 letters ending in P: the backspace removes the P, which makes
    // room for the Z. The row with \xE9 sends a byte above 127, which arrives as a negative value
    // widened to 32 bits and must still be refused.
    const Case cases[] = {
        {"first player: a leading space is refused", &g_NewPlayerScreen, " Tester", "Tester"},
        {"first player: a space inside is kept", &g_NewPlayerScreen, "Big Tester", "Big Tester"},
        {"new profile: a leading space is kept", &g_NameEditScreen, " Tester", " Tester"},
        {"rename: a leading space is kept", &g_RenameScreen, " Tester", " Tester"},
        {"first player: the 17th character is ignored", &g_NewPlayerScreen, seventeen, seventeen.substr(0, 16)},
        {"new profile: the 17th character is ignored", &g_NameEditScreen, seventeen, seventeen.substr(0, 16)},
        {"rename: the 17th character is ignored", &g_RenameScreen, seventeen, seventeen.substr(0, 16)},
        {"login: the 17th character is ignored", &g_LoginScreen, seventeen, seventeen.substr(0, 16)},
        {"login: lower case is upper-cased, '-' and spaces ignored", &g_LoginScreen, "abc-12 z", "ABC12Z"},
        {"names keep lower case and the signs", &g_NameEditScreen, "a!#$&'()*+-/", "a!#$&'()*+-/"},
        {"and the other signs", &g_NameEditScreen, "<=>@[]z", "<=>@[]z"},
        {"names refuse other signs and bytes", &g_NameEditScreen, "a.b,c\"\xE9\t", "abc"},
        {"backspace on empty changes nothing", &g_NewPlayerScreen, "\b\bAb\b", "A"},
        {"backspace in a code", &g_LoginScreen, "\b", "AB", "ABC"},
        {"a full field still takes backspace", &g_RenameScreen, "\bZ", "ABCDEFGHIJKLMNOZ", "ABCDEFGHIJKLMNOP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeInto(*c.pScreen, c.typed, c.szStart), c.expect) << c.szWhat;
    // Enter and other keys are no characters of a name.
    g_NameEditScreen.SetEntry("");
    (void)g_NameEditScreen.OnMessage(GM_CHAR, 13, 0);
    EXPECT_STREQ(g_NameEditScreen.GetEntry(), "");
}

TEST(TextEntry, ConfirmNeedsANewNameOrAnotherInstallationsCode)
{
    // The name check compares against the stored profiles, so the list must hold exactly the one
    // added here.
    ResetPlayers();
    AddPlayer("Tester", 1000);
    EXPECT_FALSE(IsNewPlayerNameValid(""));
    EXPECT_FALSE(IsNewPlayerNameValid("Tester"));
    EXPECT_TRUE(IsNewPlayerNameValid("tester")) << "the comparison is case-sensitive";
    EXPECT_TRUE(IsNewPlayerNameValid("Tester2"));
    EXPECT_FALSE(IsLoginCodeValid(""));
    EXPECT_TRUE(IsLoginCodeValid("BAA1")) << "without a game account any code will do";
    // Id 15626 is written BAA1, as in the GameCode table, so the same code that was accepted above
    // now has to be refused. BAA2 would be id 31251 and stays acceptable.
    gameUID = 15626;
    EXPECT_FALSE(IsLoginCodeValid("BAA1")) << "this installation's own code";
    EXPECT_TRUE(IsLoginCodeValid("BAA2"));
    ResetPlayers();
}

TEST(OptionsRows, FollowTheDevice)
{
    // A row the device can't offer is left out, not greyed, so the rows below it move up by one.
    // Without windowed mode DrawMirror goes from 4 to 3 and AutoSync from 17 to 16; without all
    // three options 15 rows remain and AutoSync is at 14. An expected index of -1 means the row is
    // absent.
    const struct {
        bool bWindowed, bStencil, bController;
        int32_t rows;
        int32_t fullscreenRow, mirrorRow, controlRow, autoSyncRow;
    } cases[] = {
        {true, true, true, 18, 2, 4, 7, 17},
        {false, true, true, 17, -1, 3, 6, 16},
        {true, false, true, 17, 2, -1, 6, 16},
        {true, true, false, 17, 2, 4, -1, 16},
        {false, false, false, 15, -1, -1, -1, 14},
    };
    for (const auto& c : cases) {
        OptionRow rows[kMaxOptionRows];
        const int32_t count = ComposeOptionRows(c.bWindowed, c.bStencil, c.bController, rows);
        EXPECT_EQ(count, c.rows);
        // Looks only at the first count entries, since the array beyond them was never filled by
        // the call.
        auto rowOf = [&](EOptionRow kind) {
            for (int32_t i = 0; i < count; ++i)
                if (rows[i].kind == kind)
                    return i;
            return -1;
        };
        // Names the failing case by its three flags, for example 101 for a device without stencil.
        const std::string what = std::to_string(c.bWindowed) + std::to_string(c.bStencil) + std::to_string(c.bController);
        EXPECT_EQ(rowOf(EOptionRow::Fullscreen), c.fullscreenRow) << what;
        EXPECT_EQ(rowOf(EOptionRow::DrawMirror), c.mirrorRow) << what;
        EXPECT_EQ(rowOf(EOptionRow::ControlType), c.controlRow) << what;
        EXPECT_EQ(rowOf(EOptionRow::AutoSync), c.autoSyncRow) << what;
        // These rows keep their place at the top and bottom whatever the device offers. The
        // section title has no leading tab, while the choices under it do.
        EXPECT_STREQ(rows[0].szText, "GRAPHICS");
        EXPECT_STREQ(rows[1].szText, "\tDisplay mode...");
        EXPECT_STREQ(rows[count - 1].szText, "\tAuto synchronize");
    }
}

TEST(OptionsRows, ValueTexts)
{
    EXPECT_STREQ(DetailValueText(0.0f), "Low");
    EXPECT_STREQ(DetailValueText(0.5f), "Medium");
    EXPECT_STREQ(DetailValueText(1.0f), "High");
    // OptionValueText reads the global options, so the block is saved whole and put back at the
    // end. The checks between don't stop the test on failure, so the restore is reached even then.
    const Options saved = g_Options;
    char szText[64];
    const struct {
        uint32_t value;
        const char* szText;
    } autoSync[] = {{0, "[ Off ]"}, {1, "[ Daily ]"}, {2, "[ Weekly ]"}, {7, "[ Weekly ]"}};
    // The value 7 shows that a number beyond the known choices still gets a text, the one for 2.
    for (const auto& c : autoSync) {
        g_Options.nAutoSync = c.value;
        OptionValueText(EOptionRow::AutoSync, szText, sizeof szText);
        EXPECT_STREQ(szText, c.szText) << c.value;
    }
    g_Options.bFullscreenCursor = 0;
    OptionValueText(EOptionRow::FullscreenCursor, szText, sizeof szText);
    EXPECT_STREQ(szText, "[ Hide ]");
    g_Options.bInvertY = 1;
    OptionValueText(EOptionRow::InvertY, szText, sizeof szText);
    EXPECT_STREQ(szText, "[ Yes ]");
    g_Options = saved;
}

// Two stand-in controllers of which only the second is available.
int g_nStarted[2];
// Index 0 counts for the first controller and 1 for the second. The counters are at namespace
// scope because the lambdas below capture nothing.
int g_nStopped[2];

TEST(ControlType, CyclesThroughTheAvailableControllersAndBackToTheMouse)
{
    const TArray<ControllerEntry> saved = g_Controllers;
    const int savedActive = g_nActiveController;
    const Options savedOptions = g_Options;
    g_Controllers.Clear();
    ControllerEntry first{};
    first.GetName = [] { return "First"; };
    first.IsAvailable = [] { return 0; };
    first.Start = [] { return ++g_nStarted[0]; };
    first.Stop = [] { ++g_nStopped[0]; };
    // The copy only supplies a starting point: the four functions are replaced below, so the two
    // entries share no counter.
    ControllerEntry second = first;
    second.GetName = [] { return "Second pad with a long name"; };
    second.IsAvailable = [] { return 1; };
    second.Start = [] { return ++g_nStarted[1]; };
    second.Stop = [] { ++g_nStopped[1]; };
    g_Controllers.Add(first);
    g_Controllers.Add(second);
    // -1 stands for the mouse, that is, no controller from the table is active.
    g_nActiveController = -1;

    char szText[64];
    CycleController();
    // The step from -1 passes index 0, whose IsAvailable returns 0, and stops at 1.
    EXPECT_EQ(g_nActiveController, 1);
    EXPECT_EQ(g_nStarted[1], 1);
    EXPECT_STREQ(g_Options.szController, "Second pad with ") << "the filtered name, 16 characters";
    OptionValueText(EOptionRow::ControlType, szText, sizeof szText);
    // The two spaces before the bracket are right: the 16-character cut falls just after "with ",
    // and the format adds its own space.
    EXPECT_STREQ(szText, "[ Second pad with  ]");
    // No available entry follows index 1, so the cycle ends at the mouse, stops the running
    // controller and clears the stored name.
    CycleController();
    EXPECT_EQ(g_nActiveController, -1);
    EXPECT_EQ(g_nStopped[1], 1);
    EXPECT_STREQ(g_Options.szController, "");
    OptionValueText(EOptionRow::ControlType, szText, sizeof szText);
    EXPECT_STREQ(szText, "[ Mouse ]");
    CycleController();
    EXPECT_EQ(g_nActiveController, 1);
    EXPECT_EQ(g_nStarted[0], 0) << "an unavailable controller is never started";

    g_Controllers = saved;
    g_nActiveController = savedActive;
    g_Options = savedOptions;
}

TEST(DisplayModes, OneRowPerSizeWithTheLargerDepth)
{
    using M = DisplayModeEntry;
    // The fields are width, height, depth and the device's mode index. 800x600 first enters with
    // index 0 and is raised to 32 bits with index 2; 1024x768 moves from index 1 to 5, and the
    // later 16-bit mode 6 can't displace it.
    const std::vector<M> device = {
        {800, 600, 16, 0}, {1024, 768, 16, 1}, {800, 600, 32, 2}, {1280, 1024, 24, 3},
        {1280, 1024, 16, 4}, {1024, 768, 32, 5}, {1024, 768, 16, 6},
    };
    const std::vector<M> expect = {{800, 600, 32, 2}, {1024, 768, 32, 5}, {1280, 1024, 32, 3}};
    EXPECT_EQ(BuildDisplayModeList(device), expect)
        << "first-seen order; a size keeps the larger depth and its index; 24-bit colour counts as 32";
    EXPECT_TRUE(BuildDisplayModeList({}).empty());
    // A mode listed later at the same depth keeps the first index.
    EXPECT_EQ(BuildDisplayModeList({{640, 480, 32, 0}, {640, 480, 24, 1}}), (std::vector<M>{{640, 480, 32, 0}}));
    std::vector<M> many;
    // The widths 640 to 1039 are all different, so no merging shortens the list and only the row
    // limit can.
    for (uint32_t i = 0; i < 400; ++i)
        many.push_back({640 + i, 480, 32, i});
    EXPECT_EQ(BuildDisplayModeList(many).size(), kMaxDisplayModeRows - 1) << "room is left for \"<back>\"";
}

TEST(NetworkPage, AgeOfTheLastSynchronisation)
{
    // Parts of a unit are dropped: 30 days and 23 hours still read 30 days, and the ">30" text
    // starts at 31 full days. Zero and negative ages, such as after the clock was set back, give
    // an empty text.
    const struct {
        int64_t minutes;
        const char* szText;
    } cases[] = {
        {59, "(59 minute(s) since last update)"},
        {60, "(1 hour(s) since last update)"},
        {30 * 1440 + 23 * 60, "(30 day(s) since last update)"},
        {31 * 1440, "(>30 day(s) since last update)"},
        {0, ""},
        {-5, ""},
        {133000000000000000 / 600000000, "(>30 day(s) since last update)"},  // never synchronised
    };
    for (const auto& c : cases) {
        // The buffer starts uninitialised, so the empty-text cases pass only if the function
        // writes a terminator.
        char szText[64];
        FormatLastSyncAge(c.minutes, szText, sizeof szText);
        EXPECT_STREQ(szText, c.szText) << c.minutes;
    }
}

TEST(LevelList, EndsTwoItemsAfterTheFirstLockedOne)
{
    // The count is the smaller of items and firstLocked + 3, plus the back row. The index is
    // zero-based: with the first locked item at 3, items 0 to 5 are shown, which makes 6 rows, or
    // 7 inside a pack. kNoLockedItem leaves the list uncut.
    const struct {
        const char* szWhat;
        int32_t items, firstLocked, backRow, rows;
    } cases[] = {
        {"top folder, no record", 18, 3, 0, 6},
        {"inside a pack: the back row comes in front", 18, 3, 1, 7},
        {"two records opened two more", 18, 5, 1, 9},
        {"the cut lies past the end", 4, 3, 0, 4},
        {"nothing locked", 2, kNoLockedItem, 1, 3},
        {"an empty folder", 0, kNoLockedItem, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelSelect_RowCount(c.items, c.firstLocked, c.backRow), c.rows) << c.szWhat;
}

}  // namespace
