// The player account pages on the screen manager, without a device: deleting
// profiles, the statistics and the login after a synchronisation, and the
// rename a rejected registration asks for.
#include "app/screens/MainMenu.h"
#include "app/screens/PlayerScreens.h"
#include "app/screens/Welcome.h"
#include "foundation/Folders.h"
#include "foundation/Timer.h"
#include "gamedata/Config.h"
#include "gamedata/Players.h"
#include "graphics/DXBase.h"
#include "gui/Screen.h"
#include "gui/WindowManager.h"
#include "online/NetDialog.h"
#include "online/NetServer.h"
#include "online/NetTasks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests here play both the user and the network: they call OnItemClicked or SetEntry on the global
// page objects, write a synchronisation's outcome into g_NetSync, and check which screen and panel
// are current afterwards. An outcome takes effect only when Frame lets the GUI step and notice it.
// Profiles, pages and g_NetSync are globals shared by the tests, so SetUp starts from an empty
// configuration in a folder of its own and TearDown clears what was left.
class PlayerPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number and the test's name keep the folders of test processes running side
        // by side apart.
        m_sDataDir = ::testing::TempDir() + "zenthar-players-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(m_sDataDir.c_str(), 0700);
        setenv("ZENTHAR_DATA_DIR", m_sDataDir.c_str(), 1);
        // Follows the setenv and precedes the first use of the configuration, so that the folder
        // is looked up under the new variable.
        Folders_ResetForTests();
        ResetConfig();
        // Nothing listens there: a started synchronisation ends at once.
        NetServer_SetAddress("127.0.0.1", 9);
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        g_GameTime = 1.0f;
        GuiInit(800, 600);
        SetPanelOpen(1);
    }

    void TearDown() override
    {
        NetDialog_Shutdown();
        // g_NetSync outlives the test; a finished flag left at 1 would look like a fresh outcome
        // to the next test's page.
        g_NetSync.bFinished = 0;
        g_NetSync.bSuccess = 0;
        ResetGui();
        NetServer_SetAddress(nullptr, 0);
        ResetConfig();
        unsetenv("ZENTHAR_DATA_DIR");
        Folders_ResetForTests();
    }

    // A synchronisation that ended with that outcome, as the task leaves it.
    static void SyncEnded(bool bSuccess, int result)
    {
        g_NetSync.nResult = result;
        g_NetSync.bSuccess = bSuccess ? 1 : 0;
        // Written last: a page that sees the finished flag must already find the result and the
        // success flag in place.
        g_NetSync.bFinished = 1;
    }

    // One frame of the GUI: its step, then its paint (the side panel first).
    static void Frame()
    {
        // No frame timer runs here, so the game time is moved by hand, 0.05 s a frame.
        g_GameTime += 0.05f;
        UpdateGuiFrame();
        GuiRender();
    }

    std::string m_sDataDir;
};

TEST_F(PlayerPages, DeletingProfilesEndsAtTheWelcomePanel)
{
    AddPlayer("First", 0);
    AddPlayer("Second", 0);  // the current one
    SetPanel(&g_MainMenu);
    // The assertion below relies on -1 bringing up the profiles page beside the main menu.
    g_MainMenu.Select(-1);
    ASSERT_EQ(g_pScreen, &g_ProfilesScreen);
    (void)g_ProfilesScreen.OnItemClicked(2);  // "Remove Player"
    ASSERT_EQ(g_pScreen, &g_DeletePlayerScreen);
    (void)g_DeletePlayerScreen.OnItemClicked(1);  // "No"
    EXPECT_EQ(g_pScreen, &g_ProfilesScreen);
    EXPECT_EQ(g_LocalPlayers.GetCount(), 2u);

    (void)g_ProfilesScreen.OnItemClicked(2);
    (void)g_DeletePlayerScreen.OnItemClicked(0);  // "Yes"
    // "Yes" removes the current profile, Second, so First is the one left.
    ASSERT_EQ(g_LocalPlayers.GetCount(), 1u);
    ASSERT_NE(g_pCurrentPlayer, nullptr) << "the first remaining profile becomes current";
    EXPECT_STREQ(g_pCurrentPlayer->szName, "First");
    EXPECT_EQ(g_pScreen, &g_ProfilesScreen);
    EXPECT_EQ(g_pPanel, &g_MainMenu);

    (void)g_ProfilesScreen.OnItemClicked(2);
    (void)g_DeletePlayerScreen.OnItemClicked(0);
    // With no profile left to become current, the panel itself has to change, not just the page.
    EXPECT_EQ(g_LocalPlayers.GetCount(), 0u);
    EXPECT_EQ(g_pPanel, &g_WelcomePanel);
    EXPECT_EQ(g_pScreen, &g_NewPlayerScreen) << "the welcome panel opens the first-player page";
}

TEST_F(PlayerPages, TheProfilesPageShowsTheStatisticsOfASuccessfulSynchronisation)
{
    AddPlayer("Tester", 0);
    SetPanel(&g_MainMenu);
    g_MainMenu.Select(-1);
    ASSERT_EQ(g_pScreen, &g_ProfilesScreen);
    // Finished but not successful: the page must look at both flags before it takes statistics.
    SyncEnded(false, kNetResultNotConnected);
    Frame();
    EXPECT_EQ(g_ProfilesScreen.m_bStatsReceived, 0u) << "a failed synchronisation brings nothing";
    SyncEnded(true, kNetResultOk);
    Frame();
    // A second frame shows that the received mark survives another step and paint.
    Frame();
    EXPECT_EQ(g_pScreen, &g_ProfilesScreen);
    EXPECT_EQ(g_ProfilesScreen.m_bStatsReceived, 1u)
        << "the page took the outcome before the side panel's paint could re-enter it";
    // Both flags are back at 0, so a later frame cannot take the same outcome twice.
    EXPECT_EQ(g_NetSync.bFinished.load(), 0u);
    EXPECT_EQ(g_NetSync.bSuccess.load(), 0u);
    // The label is not removed but moved far to the left of the 800 pixel screen.
    EXPECT_LT(g_ProfilesScreen.m_Labels[4].m_rcRect.x2, -1000) << "\"Update stats\" leaves the page";
}

TEST_F(PlayerPages, TheLoginPageAfterItsSynchronisation)
{
    SetPanel(&g_WelcomePanel);
    ASSERT_EQ(g_pScreen, &g_NewPlayerScreen);
    (void)g_NewPlayerScreen.OnItemClicked(1);  // "Login as an existing user"
    ASSERT_EQ(g_pScreen, &g_LoginScreen);
    g_LoginScreen.SetEntry("ABC12");
    // The exchange itself succeeded and only the result code carries the refusal, so testing
    // bSuccess alone would let this login through.
    SyncEnded(true, kNetResultWrongLogin);
    Frame();
    EXPECT_EQ(g_pScreen, &g_LoginScreen);
    EXPECT_STREQ(g_LoginScreen.GetEntry(), "") << "a wrong GAME CODE shows the page again, empty";
    // Filled in again, so that the empty entry below comes from this failure and not from the one
    // before.
    g_LoginScreen.SetEntry("ABC12");
    SyncEnded(false, kNetResultNotConnected);
    Frame();
    EXPECT_STREQ(g_LoginScreen.GetEntry(), "");
    // The entry is still empty here; the outcome alone decides that the login worked.
    SyncEnded(true, kNetResultOk);
    Frame();
    EXPECT_EQ(g_pPanel, &g_MainMenu) << "a login that worked brings the main menu";
    EXPECT_EQ(g_NetSync.bSuccess.load(), 0u);
}

TEST_F(PlayerPages, ARejectedNameIsRenamedAndRegisteredAgain)
{
    AddPlayer("Tester", 0);
    const uint32_t uid = g_pCurrentPlayer->dwPlayerUID;
    SetPanel(&g_MainMenu);
    // The rejected UID is that of the current player, which makes this the rename of a local
    // profile.
    g_NetSync.dwRejectedUID = uid;
    std::snprintf(g_NetSync.szRejectedName, sizeof g_NetSync.szRejectedName, "%s", "Tester");
    ASSERT_EQ(PushScreen(&g_RenameScreen), 1);
    EXPECT_STREQ(g_RenameScreen.GetEntry(), "Tester") << "prefilled with the rejected name";
    EXPECT_EQ(g_RenameScreen.m_Labels[0].m_bEnabled, 0u) << "the name of a local profile cannot be kept";
    (void)g_RenameScreen.OnItemClicked(0);
    // The click is delivered straight to the page, past the disabled label, so the page itself
    // must refuse the unchanged name.
    EXPECT_EQ(g_pScreen, &g_RenameScreen) << "refused";
    g_RenameScreen.SetEntry("Tester 2");
    // A name different from the rejected one enables the label at once, without a frame in
    // between.
    EXPECT_EQ(g_RenameScreen.m_Labels[0].m_bEnabled, 1u);
    (void)g_RenameScreen.OnItemClicked(0);
    EXPECT_STREQ(g_pCurrentPlayer->szName, "Tester 2");
    EXPECT_NE(g_pScreen, &g_RenameScreen);
    // Only the start of the synchronisation is checked; its outcome is not awaited.
    EXPECT_EQ(g_CurrentNetDialog.load(), &g_NetSync) << "the synchronisation registers the player again";
}

}  // namespace
