// The menu state: its textures and music, the automatic-synchronisation check
// and the per-frame GUI step and drawing of every menu screen.
#include "app/screens/Menu.h"

#include "app/AppServices.h"
#include "app/StateMachine.h"
#include "app/screens/MainMenu.h"
#include "app/screens/Welcome.h"
#include "gamedata/Players.h"
#include "gui/Screen.h"
#include "gui/WindowManager.h"
#include "online/NetDialog.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Updates.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Texture.h"
#include "gui/ClickSounds.h"
#include "gui/Tooltip.h"
#include "platform/os/Clock.h"
#include "sound/Sound.h"
#include "world/Run.h"

#include <algorithm>

// Runs the menu state from loading to release. Init loads the textures, decides whether an
// automatic synchronisation is due and opens the welcome panel or the main menu; FrameMove then
// steps the GUI, Render draws it, and Close gives the textures back. The due check starts nothing
// itself: it leaves g_bAutoSyncDue for the main menu panel, which reads it while opening, so the
// check has to come before the panel is set.
gsMenu g_Menu;

// Dropped by the first check, so returning to the menus does not repeat it.
bool g_bAutoSyncCheckPending = true;
bool g_bAutoSyncDue = false;
float g_fMenuEntryDetail = 0.0f;
uint32_t g_nMenuEntryBallMode = 0;

Texture* g_pTexLocked = nullptr;
Texture* g_pTexRecordsIcon = nullptr;
Texture* g_pTexHelpIcons = nullptr;
Texture* g_pTexHelpCameras = nullptr;
Texture* g_pTexClickHere = nullptr;
Texture* g_pTexMenuBack = nullptr;
CSkinFrame g_skinHelpIcons;
CSkinFrame g_skinRecordsIcon;

namespace {

constexpr uint32_t kMenuColor = 0xFF004872;
constexpr uint32_t kAutoSyncOff = 0;
constexpr uint32_t kAutoSyncDaily = 1;
constexpr uint32_t kAutoSyncWeekly = 2;

uint64_t (*g_pfnFileTimeNow)() = nullptr;

struct MenuTexture {
    Texture** ppTexture;
    const char* szName;
};

// Both loading and releasing walk this table, so a texture added here is covered by both.
const MenuTexture kMenuTextures[] = {
    {&g_pTexLocked, "tmap/locked.tga"},           {&g_pTexRecordsIcon, "tmap/GUIRecordsIcon.tga"},
    {&g_pTexHelpIcons, "tmap/helpIcons.tga"},     {&g_pTexHelpCameras, "tmap/helpCameras.tga"},
    {&g_pTexClickHere, "tmap/clickHere.tga"},     {&g_pTexMenuBack, "tmap\\GUIBackTex.tga"},
};

void LoadMenuTextures()
{
    for (const MenuTexture& entry : kMenuTextures)
        if (!*entry.ppTexture)
            *entry.ppTexture = GetTexture(entry.szName);
    g_skinHelpIcons.Init(g_pTexHelpIcons, {0, 0, 64, 32}, 5, 1);
    // A missing texture gives a size of 0 instead of a null access. The frame below takes half the
    // width as its source rectangle.
    const int32_t width = g_pTexRecordsIcon ? static_cast<int32_t>(g_pTexRecordsIcon->m_nSourceWidth) : 0;
    const int32_t height = g_pTexRecordsIcon ? static_cast<int32_t>(g_pTexRecordsIcon->m_nSourceHeight) : 0;
    g_skinRecordsIcon.Init(g_pTexRecordsIcon, {0, 0, width / 2, height}, 2, 0);
}

void ReleaseMenuTextures()
{
    // The skins drop their textures first, so neither refers to one that has been released. The
    // pointers are then nulled, which lets the next load fetch them again.
    g_skinHelpIcons.Init(nullptr, {0, 0, 0, 0}, 1, 1);
    g_skinRecordsIcon.Init(nullptr, {0, 0, 0, 0}, 1, 1);
    for (const MenuTexture& entry : kMenuTextures) {
        if (*entry.ppTexture)
            ReleaseTexture(*entry.ppTexture);
        *entry.ppTexture = nullptr;
    }
}

void ClearScreen()
{
    // An installed service replaces the device's own clear. With neither present, nothing is
    // cleared.
    if (g_AppServices.pfnClearScreen) {
        g_AppServices.pfnClearScreen(kMenuColor);
        return;
    }
    if (g_pd3dDevice)
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kMenuColor, 1.0f, 0);
}

// The background picture: a square of 1.01 x the smaller side of the screen
// area, centred on it.
void DrawBackground()
{
    if (!g_pTexMenuBack)
        return;
    const GuiRect area = GetScreenAreaRect();
    // For an area of 800 x 600 the side is 606, so the picture reaches 3 px past the top and
    // bottom edges.
    const float side = 1.01f * static_cast<float>(std::min(area.x2 - area.x1, area.y2 - area.y1));
    const float cx = static_cast<float>(area.x1 + area.x2) * 0.5f;
    const float cy = static_cast<float>(area.y1 + area.y2) * 0.5f;
    DrawTextureStretched(g_pTexMenuBack, cx - side * 0.5f, cy - side * 0.5f, side, side);
}

}  // namespace

AutoSyncCheck CheckAutoSyncDue(Options& options, uint64_t ftNow)
{
    const int64_t now = static_cast<int64_t>(ftNow);
    // Counts from the later of the last synchronisation and the last due check, so an attempt that
    // failed or was dropped waits a full period before the next. The signed types make a clock
    // that was set back give negative minutes instead of a wrapped, huge value.
    const int64_t base = std::max(static_cast<int64_t>(options.ftLastSync), static_cast<int64_t>(options.ftLastAutoSyncCheck));
    const int64_t minutes = (now - base) / static_cast<int64_t>(kFileTimeMinute);
    // Switched off, the options stay untouched and need no saving.
    if (options.nAutoSync == kAutoSyncOff)
        return {false, false};
    if (options.ftLastSync == 0) {
        // Never synchronised: the first one comes a period after this run,
        // less the back-dating.
        if (options.nAutoSync == kAutoSyncDaily)
            options.ftLastSync = ftNow - kAutoSyncDailyBackdate;
        else if (options.nAutoSync == kAutoSyncWeekly)
            options.ftLastSync = ftNow - kAutoSyncWeeklyBackdate;
        else
            options.ftLastSync = ftNow;
        // Nothing is due yet, but the starting point was just written and must be saved, or the
        // next run would begin the wait anew.
        return {false, true};
    }
    // Minutes are whole and the comparison is strict, so exactly one period is not enough: a
    // further full minute has to pass.
    bool bDue = false;
    if (options.nAutoSync == kAutoSyncDaily)
        bDue = minutes > kAutoSyncDailyMinutes;
    else if (options.nAutoSync == kAutoSyncWeekly)
        bDue = minutes > kAutoSyncWeeklyMinutes;
    // Stamped when the synchronisation falls due, whether or not it later succeeds.
    if (bDue)
        options.ftLastAutoSyncCheck = ftNow;
    return {bDue, true};
}

uint64_t Menu_FileTimeNow()
{
    // A clock installed by tests takes precedence; null means the system's time.
    return g_pfnFileTimeNow ? g_pfnFileTimeNow() : Os_FileTimeNow();
}

void RunAutoSyncDueCheck()
{
    g_bAutoSyncCheckPending = false;
    g_bAutoSyncDue = false;
    const uint64_t now = Menu_FileTimeNow();
    const AutoSyncCheck check = CheckAutoSyncDue(g_Options, now);
    g_bAutoSyncDue = check.bDue;
    if (check.bSave)
        SaveConfig();
}

void Menu_SetFileTimeClockForTests(uint64_t (*pfnNow)())
{
    g_pfnFileTimeNow = pfnNow;
}

int32_t gsMenu::Init()
{
    LogPrintf("FUNC:   gsMenu.Init()\n");
    // Records both values as they are on entry, before any menu page can change the options.
    g_fMenuEntryDetail = g_Options.fDetail;
    g_nMenuEntryBallMode = g_Options.nBallMode;
    SetPanelOpen(1);
    // Empties the screen area first; the main menu chooses its page when it opens further down.
    SwitchScreen(nullptr);
    EnableLevelIcons();
    LoadUpdateIcons();
    LoadMenuTextures();
    SetDefaultRenderStates();
    ResetRun();
    FadeIn();
    SetFadeColor(kMenuColor);
    g_Music.Play("sound/music/menu.ogg", 0);  // a running menu music goes on
    if (g_bAutoSyncCheckPending)
        RunAutoSyncDueCheck();
    // With no local player the welcome panel comes first. A due synchronisation then stays flagged
    // until the main menu opens.
    if (g_LocalPlayers.GetCount() == 0)
        SetPanel(&g_WelcomePanel);
    else
        SetPanel(&g_MainMenu);
    TimerInit();
    return 0;
}

int32_t gsMenu::Close()
{
    LogPrintf("FUNC:   gsMenu.Close()\n");
    ReleaseMenuTextures();
    ReleaseUpdateIcons();
    DisableLevelIcons();
    return 0;
}

int32_t gsMenu::FrameMove()
{
    // Controls only request a sound during the step. The old request is cleared here and the new
    // one played at the end of the frame.
    ClearGuiSound();
    if (g_AppServices.pfnTimerUpdate)
        g_AppServices.pfnTimerUpdate();
    // Input is refreshed before the GUI step, so that windows react to this frame's pointer and
    // buttons.
    if (g_AppServices.pfnUpdateInput)
        g_AppServices.pfnUpdateInput();
    UpdateGuiFrame();
    UpdateTooltipTimer();
    // A running task whose dialog window is not up has its clock and fade
    // stepped here, so that it goes on and ends.
    if (!g_pGuiTaskDialog)
        TickCurrentNetDialog(g_FrameDelta);
    PlayGuiSound();
    return 0;
}

int32_t gsMenu::Render()
{
    SetViewportLayout(0);
    // Drawn from back to front: the background over the cleared screen, then the windows, and the
    // tooltip last so that nothing covers it.
    ClearScreen();
    DrawBackground();
    GuiRender();
    UpdateTooltip();
    return 0;
}
