// The player account pages: the first-player page of a first run, the profiles
// page (select, create and remove a profile, the GAME CODE and the player's
// statistics), the new-profile and delete pages, the login page where the GAME
// CODE of another installation is typed, and the rename page that the
// synchronisation opens when the server already knows a player's name. Each is
// a menu list of text rows, one editable row at most, and label buttons.
// The GAME CODE is shown on the profiles page only. Thread: main.
#pragma once

#include "app/screens/TextEntry.h"
#include "gui/MenuList.h"

#include <cstdint>

// A row with a label on its left and the typed text on its right, ending at a
// blinking bar 2 px left of the row's right end.
class CEntryItem : public CListItem {
public:
    void Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int hover) override;

    const char* m_szEntry = nullptr;  // the page's text (not owned)
};

// A page with one editable row: typed characters go into its text by the
// page's rules, backspace takes the last one off, and after each the confirm
// label (0) is enabled by the page's validity test. Enter chooses label 0,
// Escape and the right button are the back operation. The page takes the
// keyboard focus when it opens.
class CEntryScreen : public CMenuList {
public:
    // A page with the title centred in the big font over the list, titleDy px
    // from the window's vertical centre.
    CEntryScreen(const char* szTitle, int32_t titleDy, TextEntryRules rules = kNameRules)
        : m_Rules(rules), m_szTitle(szTitle), m_nTitleDy(titleDy)
    {
    }

    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    // The list, then the title.
    void Paint() override;
    // The back operation: leaves the page.
    int OnItemChosen(int item) override;

    // The typed text is acceptable (enables the confirm label).
    virtual bool IsEntryValid() const = 0;
    const char* GetEntry() const { return m_szEntry; }
    // Replaces the text (cut to 16 characters) and updates the confirm label.
    void SetEntry(const char* szText);

protected:
    // Lays out rows and labels: the texts in order (grey unless listed as
    // white), the editable row at entryRow, centred rows where asked.
    void BuildRows(const char* const* aszRows, int32_t rowCount, int32_t entryRow, uint32_t centredMask);
    // Opens the list with the text emptied and lays out the rows (BuildRows).
    void OpenWithRows(const char* const* aszRows, int32_t rowCount, int32_t entryRow, uint32_t centredMask);
    // The end of opening: the confirm label updated, the keyboard focus taken.
    void FinishOpen();
    void UpdateConfirm();
    // The confirm label's check: with an invalid text only the cancel click
    // sounds and false is returned.
    bool AcceptEntry();
    // The enter click, the focus given up and a profile of the typed name
    // added (it becomes current; the settings are saved).
    void AddPlayerFromEntry();
    // Gives up the focus and pops the page; 1.
    int LeavePage();

    TextEntryRules m_Rules;
    const char* m_szTitle;
    int32_t m_nTitleDy;
    char m_szEntry[kEntryBufferSize] = {};
    static constexpr int32_t kMaxRows = 16;
    CListItem m_aRows[kMaxRows];
    CEntryItem m_EntryRow;
};

// A valid new name: not empty and not the name of a local profile (exact,
// case-sensitive comparison).
bool IsNewPlayerNameValid(const char* szName);
// A valid GAME CODE to log in with: not empty and not this installation's own.
bool IsLoginCodeValid(const char* szCode);

class CNewPlayerScreen : public CEntryScreen {
public:
    CNewPlayerScreen() : CEntryScreen("New Player", -150, kFirstPlayerNameRules) {}
    void Open() override;
    int OnItemClicked(int32_t label) override;
    // Escape and the right button do nothing here.
    int OnItemChosen(int item) override;
    bool IsEntryValid() const override { return IsNewPlayerNameValid(m_szEntry); }
};

class CNameEditScreen : public CEntryScreen {
public:
    CNameEditScreen() : CEntryScreen("New Player", -120) {}
    void Open() override;
    int OnItemClicked(int32_t label) override;
    // Escape and the right button do nothing while the welcome panel is beside.
    int OnItemChosen(int item) override;
    bool IsEntryValid() const override { return IsNewPlayerNameValid(m_szEntry); }
};

class CLoginScreen : public CEntryScreen {
public:
    CLoginScreen() : CEntryScreen("Login as an existing user", -200, kGameCodeRules) {}
    void Open() override;
    // The end of the login's synchronisation.
    void Update() override;
    int OnItemClicked(int32_t label) override;
    bool IsEntryValid() const override { return IsLoginCodeValid(m_szEntry); }
};

class CRenameScreen : public CEntryScreen {
public:
    CRenameScreen() : CEntryScreen("Existing player name!", -130) {}
    void Open() override;
    int OnItemClicked(int32_t label) override;
    bool IsEntryValid() const override { return IsNewPlayerNameValid(m_szEntry); }

    uint32_t m_dwRejectedUID = 0;  // the player to rename, taken when the page opens
};

class CDeletePlayerScreen : public CMenuList {
public:
    void Open() override;
    int OnItemClicked(int32_t label) override;

    // The profile to delete, by its player id (set by the profiles page before
    // the push), so that a profile list changed meanwhile leaves nothing dangling.
    uint32_t m_dwPlayerUID = 0;

private:
    CListItem m_aRows[4];
};

class CProfilesScreen : public CMenuList {
public:
    void Open() override;
    void Paint() override;
    // A successful synchronisation brings the statistics.
    void Update() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    int OnItemClicked(int32_t label) override;
    // Escape and the right button leave the page as it is.
    int OnItemChosen(int item) override;

    // Where the panel lies: its centre x and its top, 235 px above the
    // window's centre.
    struct Geometry {
        int32_t cx = 0;
        int32_t nTop = 0;
        int32_t Y(int32_t offset) const { return nTop + offset; }
    };
    Geometry GetGeometry() const;
    // Screen y of the first name.
    int32_t ListTop() const;
    // The local profile row under a screen y (rows of 20 px from the list's
    // top), or -1.
    int32_t ProfileRowAt(int32_t y) const;

    int32_t m_nHoverProfile = -1;
    uint32_t m_bStatsReceived = 0;   // a synchronisation brought the statistics in this visit
};

extern CNewPlayerScreen g_NewPlayerScreen;
extern CProfilesScreen g_ProfilesScreen;
extern CNameEditScreen g_NameEditScreen;
extern CDeletePlayerScreen g_DeletePlayerScreen;
extern CLoginScreen g_LoginScreen;
extern CRenameScreen g_RenameScreen;
