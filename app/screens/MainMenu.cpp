// The main menu panel, the GAME CODE text and the online tasks' screen hooks.
#include "app/screens/MainMenu.h"

#include "online/NetMainQueue.h"
#include "app/StateMachine.h"
#include "app/screens/Help.h"
#include "app/screens/Menu.h"
#include "app/screens/LevelSelect.h"
#include "app/screens/Network.h"
#include "app/screens/OptionsScreen.h"
#include "app/screens/PlayerScreens.h"
#include "app/screens/Quit.h"
#include "app/states/Intro.h"
#include "foundation/Timer.h"
#include "gamedata/Players.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "online/NetGuiLock.h"
#include "online/NetTasks.h"

#include <algorithm>
#include <cstdio>

// Keeps six radio buttons in step with the page shown in the screen area. Open creates the buttons
// and selects one, OnMessage turns a button's click message into Select, and Select checks the
// button and switches the page. Paint does more than draw: it picks up the end of a
// synchronisation and turns a press on the name panel into Select(-1). Online tasks reach the
// menus through hooks that post the window change to the main thread and hold the GUI lock while
// it is made.
CMainMenu g_MainMenu;
bool g_bNamePanelHover = false;

namespace {

constexpr uint32_t kMainMenuItemStyle = 0x40901;  // radio, captioned, big font
constexpr const char* kItemTexts[kMainMenuItems] = {"Play", "Network", "Options", "Help", "Exit", "Profiles"};
constexpr int kProfilesItem = 5;

// Shared by every FormatGameCode call, so a caller needing two codes must copy the first. The
// longest text is three letters and six digits (4294967295 / 15625 = 274877), which fits.
char g_szGameCode[32];

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// The clamp keeps the alpha within one byte before the shift. The fraction is cut off: 0.5 gives
// 127, hence 0x7FFFFFFF.
uint32_t WhiteWithAlpha(float visible)
{
    const auto alpha = static_cast<uint32_t>(Clamp01(visible) * 255.0f);
    return (alpha << 24) | 0x00FFFFFFu;
}

// Seconds into the opening animation: it plays only when the menus were
// entered from the loading screen (or as the first state).
float AnimationTime()
{
    // 100 seconds lies past the end of every fade in Paint, so the texts stand at their final
    // places from the first frame.
    return (g_pPrevState == nullptr || g_pPrevState == &g_Intro) ? g_GameTime : 100.0f;
}

bool NoTaskRuns()
{
    return g_CurrentNetDialog.load() == nullptr;
}

// The page the menus show now: closed and opened again once the change reaches
// the main thread. The GUI lock is held for it as for any GUI step.
void PostReenter()
{
    NetMain_Post([] {
        CGuiLockGuard lock;
        ReenterScreen();
    });
}

}  // namespace

// The case order must match kItemTexts, because Select uses one index for both the button and its
// page.
CScreen* MainMenu_ItemScreen(int index)
{
    switch (index) {
    case 0:
        return &g_LevelSelectScreen;
    case 1:
        return &g_NetworkScreen;
    case 2:
        return &g_OptionsScreen;
    case 3:
        return &g_HelpScreen;
    case 4:
        return &g_QuitScreen;
    case 5:
        return &g_ProfilesScreen;
    default:
        return nullptr;
    }
}

void CMainMenu::Open()
{
    Create(0, 0, 0, 0, nullptr, GWS_NOFRAME);
    // Layout runs twice: here for the panel's own rectangle, and again after the loop because
    // Create has just given each button an empty one.
    Layout();
    if (m_nSelectOnOpen < 0)
        m_nSelectOnOpen = 0;
    m_nItemCount = kMainMenuItems;
    for (int i = 0; i < m_nItemCount; ++i) {
        CMenuButton& item = m_aItems[i];
        item.Create(0, 0, 0, 0, this, kMainMenuItemStyle);
        item.m_pFont = &g_FontBig;
        // Links the buttons into one chain in index order, null at both ends. The links point into
        // m_aItems itself.
        item.m_pGroupPrev = i > 0 ? &m_aItems[i - 1] : nullptr;
        item.m_pGroupNext = i + 1 < m_nItemCount ? &m_aItems[i + 1] : nullptr;
        item.SetText(kItemTexts[i]);
    }
    Layout();
    Select(m_nSelectOnOpen);
    m_nSelectOnOpen = 0;
    // The menu state sets this flag before it opens the panel. Clearing it before the start keeps
    // a later opening of the menu from starting the task again.
    if (g_bAutoSyncDue) {
        g_bAutoSyncDue = false;
        g_NetSync.dwSyncLevUID = 0;
        g_NetSync.bRequestStats = 0;
        // Another task running drops this one; the next check is the next run.
        (void)g_NetSync.Start();
    }
}

void CMainMenu::Close()
{
    CScreen::Close();
}

void CMainMenu::Layout()
{
    const GuiRect area = g_rcScreenArea;
    SetRect(area.x1 - 256, area.y1 - 126, area.x1 - 42, area.y2 + 44);
    const int32_t height = m_rcWindow.y2 - m_rcWindow.y1;
    // Centres the column of five 44 px buttons 10 px below the panel's middle. An area 600 high
    // gives a panel of 770, so top is 395 - 110 = 285 and the column ends at 505.
    const int32_t top = (height + 20) / 2 - 110;
    for (int i = 0; i < 5 && i < m_nItemCount; ++i) {
        const int32_t y = top + 44 * i;
        m_aItems[i].SetRect(16, y, 194, y + 44);
    }
    if (m_nItemCount > kProfilesItem)
        m_aItems[kProfilesItem].SetRect(16, height - 66, 194, height - 22);
}

void CMainMenu::Select(int index)
{
    if (index >= 0 && index < m_nItemCount) {
        m_aItems[index].SetChecked(1);
        SwitchScreen(MainMenu_ItemScreen(index));
    } else if (index == -1) {
        SwitchScreen(&g_ProfilesScreen);
        m_aItems[kProfilesItem].SetChecked(1);
    } else {
        // Indices past the last button land here too, not only those below -1. The page stays as
        // it is, and the checks are cleared directly in the fields.
        for (CMenuButton& item : m_aItems)
            item.m_bChecked = 0;
    }
}

int CMainMenu::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    if (message == GM_CHILDCLICKED) {
        // The sender is matched by address, so a click message from any other window selects
        // nothing and returns 0.
        const CWindow* from = GuiWindowFromParam(p1);
        for (int i = 0; i < m_nItemCount; ++i) {
            if (from == &m_aItems[i]) {
                Select(i);
                RequestGuiSound(kGuiSoundEnter);
                return 1;
            }
        }
        return 0;
    }
    // Consumed here, so that the base class never handles a right press on this panel.
    if (message == GM_RBUTTONDOWN)
        return 1;
    return CScreen::OnMessage(message, p1, p2);
}

void CMainMenu::Paint()
{
    DrawScreenFrame();
    // The flags are cleared as they are read, so one finished task re-enters the page once.
    // Without success only bFinished is cleared and the page stays.
    if (g_NetSync.bFinished.load()) {
        g_NetSync.bFinished = 0;
        if (g_NetSync.bSuccess.load()) {
            g_NetSync.bSuccess = 0;
            ReenterScreen();
        }
    }
    const GuiRect area = g_rcScreenArea;
    const auto width = static_cast<int32_t>(g_dwScreenWidth);
    const GuiRect name = {area.x1 + 108, area.y1 - 118, width, area.y1 - 45};
    // While an online task is current, the hover state keeps its last value and the press below is
    // ignored.
    if (NoTaskRuns()) {
        const int32_t x = g_Input.nCursorX;
        const int32_t y = g_Input.nCursorY;
        g_bNamePanelHover = x >= name.x1 && x <= name.x2 && y >= name.y1 && y <= name.y2;
    }
    if (g_bNamePanelHover) {
        g_skinNamePanelHighlight.Draw(static_cast<float>(name.x1), static_cast<float>(name.y1),
                                      static_cast<float>(name.x2), static_cast<float>(name.y2), 0);
        if (NoTaskRuns() && g_Input.bMousePressed[0]) {
            Select(-1);
            g_sndClickEnter.Play();
        }
    }

    const float s = AnimationTime();
    const float cx = static_cast<float>(name.x1 + name.x2) * 0.5f;
    const float fWidth = static_cast<float>(width);
    // a falls from 1 to 0 between 0.3 and 1.3 seconds, b half a second later. Their cubes make the
    // texts slide in from the right, slowing down as they fade in. At s = 0.8, a is 0.5 and its
    // cube 0.125, so "Welcome" is 1/24 of the screen width from its place, at alpha 0.875.
    const float a = Clamp01(1.3f - s);
    const float b = Clamp01(1.8f - s);
    g_FontBig.SetAlign(1);
    g_FontBig.SetColor(WhiteWithAlpha(1.0f - a * a * a));
    g_FontBig.DrawText("Welcome", cx + fWidth * a * a * a / 3.0f, static_cast<float>(area.y1 - 112), 0);
    char szName[80];
    // Without a current player the name is empty and only " !" is drawn.
    std::snprintf(szName, sizeof szName, "%s !", g_pCurrentPlayer ? g_pCurrentPlayer->szName : "");
    g_FontBig.SetColor(WhiteWithAlpha(1.0f - b * b * b));
    g_FontBig.DrawText(szName, cx + fWidth * b * b * b / 3.0f, static_cast<float>(area.y1 - 87), 0);
    // The font object is shared, so colour and alignment are put back for whatever draws with it
    // next.
    g_FontBig.SetColor(0xFFFFFFFF);
    g_FontBig.SetAlign(0);

    bool bAnyChecked = false;
    for (int i = 0; i < m_nItemCount; ++i)
        bAnyChecked = bAnyChecked || m_aItems[i].m_bChecked;
    // Shown only while some button is checked. It fades in last, reaching full alpha at 2.5
    // seconds, without sliding.
    if (bAnyChecked && g_pTexClickHere) {
        const float c = Clamp01(2.5f - s);
        SetDrawColor(WhiteWithAlpha(1.0f - c * c * c), 0xFF000000);
        DrawTexture(g_pTexClickHere, cx - 128.0f, static_cast<float>(area.y1 - 60));
        SetDrawColor(0xFFFFFFFF, 0xFF000000);
    }

    for (int i = 0; i < 5 && i < m_nItemCount; ++i) {
        // Slots follow the buttons' screen rectangles, whereas Layout works in panel coordinates.
        // Profiles gets no slot.
        const GuiRect& r = m_aItems[i].m_rcScreen;
        g_skinItemSlot.Draw(static_cast<float>(r.x1 - 6), static_cast<float>(r.y1 - 2), static_cast<float>(r.x2 + 6),
                            static_cast<float>(r.y2 - 2), 0);
    }
}

const char* FormatGameCode(uint32_t gameId)
{
    if (gameId == 0) {
        g_szGameCode[0] = '\0';
        return g_szGameCode;
    }
    // 15625 is 25 cubed, so the remainder gives three base-25 digits, lowest first. The last needs
    // no modulo, since r / 625 is at most 24. For 16303, q is 1 and r is 678, giving digits 3, 2
    // and 1: "DCB1".
    const uint32_t r = gameId % 15625;
    const uint32_t q = gameId / 15625;
    std::snprintf(g_szGameCode, sizeof g_szGameCode, "%c%c%c%u", static_cast<char>('A' + r % 25),
                  static_cast<char>('A' + (r / 25) % 25), static_cast<char>('A' + r / 625), q);
    return g_szGameCode;
}

void ShowNetResultScreen(int result)
{
    // The task calls this on its own thread: windows change on the main thread.
    if (result == 3) {
        // The lock is taken when the posted step runs on the main thread, not here on the task's
        // thread. Results other than 2 and 3 change nothing.
        NetMain_Post([] {
            CGuiLockGuard lock;
            (void)PushScreen(&g_RenameScreen);  // refused on a full stack: the page stays
        });
    } else if (result == 2) {
        PostReenter();
    }
}

void MainMenu_InstallNetHooks()
{
    // Starts from the hooks already installed, so those not set here keep their values.
    NetScreenHooks hooks = NetGui_GetScreenHooks();
    hooks.pShowResultScreen = ShowNetResultScreen;
    hooks.pRefreshScreen = PostReenter;
    hooks.pSelectPackFolder = LevelSelect_ShowPackFolder;
    NetGui_SetScreenHooks(hooks);
}
