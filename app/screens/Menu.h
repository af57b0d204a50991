// The menu state: the state of all menus. It loads the menu textures, plays the
// menu music, decides once per run whether an automatic synchronisation is due,
// and shows the welcome panel (no local profile yet) or the main menu.
// Thread: main.
#pragma once

#include "app/State.h"
#include "gui/Skin.h"

#include <cstdint>

struct Options;
class Texture;

class gsMenu : public gsState {
public:
    using gsState::gsState;
    int32_t Init() override;
    int32_t Close() override;
    int32_t FrameMove() override;
    int32_t Render() override;
};

extern gsMenu g_Menu;

extern bool g_bAutoSyncCheckPending;  // 1 at program start; the first Init clears it
extern bool g_bAutoSyncDue;           // the main menu starts the synchronisation

// The detail and ball mode the menus were entered with; the playing state
// compares the options with them to see whether its meshes must be rebuilt.
extern float g_fMenuEntryDetail;
extern uint32_t g_nMenuEntryBallMode;

// The menu textures, loaded by Init and released by Close.
extern Texture* g_pTexLocked;        // "tmap/locked.tga"
extern Texture* g_pTexRecordsIcon;   // "tmap/GUIRecordsIcon.tga"
extern Texture* g_pTexHelpIcons;     // "tmap/helpIcons.tga"
extern Texture* g_pTexHelpCameras;   // "tmap/helpCameras.tga"
extern Texture* g_pTexClickHere;     // "tmap/clickHere.tga"
extern Texture* g_pTexMenuBack;      // "tmap\\GUIBackTex.tga"
extern CSkinFrame g_skinHelpIcons;   // 64 x 32 cells: ball, finish, hole, spring, magnet
extern CSkinFrame g_skinRecordsIcon; // two cells side by side

// One file-time unit is 100 ns.
constexpr uint64_t kFileTimeMinute = 600000000ull;
constexpr uint64_t kAutoSyncDailyBackdate = 144000000000ull;     // 4 hours
constexpr uint64_t kAutoSyncWeeklyBackdate = 3024000000000ull;   // 3.5 days
constexpr int64_t kAutoSyncDailyMinutes = 1200;    // due beyond 20 hours
constexpr int64_t kAutoSyncWeeklyMinutes = 10080;  // due beyond 7 days

struct AutoSyncCheck {
    bool bDue;
    bool bSave;  // the options changed (or were looked at) and are to be saved
};

// The due check on an options block at file time ftNow: with synchronisation
// off nothing changes; a first run back-dates the last synchronisation; a due
// one records ftNow as the last check, so that a failed synchronisation is not
// tried again before its next period.
AutoSyncCheck CheckAutoSyncDue(Options& options, uint64_t ftNow);
// The once-per-run check on g_Options with the wall clock; saves the settings
// unless synchronisation is off.
void RunAutoSyncDueCheck();

// The wall clock as a file time (100 ns units), as the menus read it.
uint64_t Menu_FileTimeNow();
// Test seam: the wall clock of the due check and the menus (null: the system's).
void Menu_SetFileTimeClockForTests(uint64_t (*pfnNow)());
