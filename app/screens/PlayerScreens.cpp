// The player account pages.
#include "app/screens/PlayerScreens.h"

#include "app/screens/ScreenDraw.h"

#include "app/screens/MainMenu.h"
#include "app/screens/Welcome.h"
#include "foundation/Timer.h"
#include "gamedata/Players.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/Skin.h"
#include "gui/Tooltip.h"
#include "gui/Window.h"
#include "online/NetDialog.h"
#include "online/NetTasks.h"

#include <cstdio>
#include <cstring>

CNewPlayerScreen g_NewPlayerScreen;
CProfilesScreen g_ProfilesScreen;
CNameEditScreen g_NameEditScreen;
CDeletePlayerScreen g_DeletePlayerScreen;
CLoginScreen g_LoginScreen;
CRenameScreen g_RenameScreen;

namespace {

constexpr int32_t kPageWidth = 360;
constexpr int32_t kProfilesWidth = 320;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kInfoGrey = 0xFFC0C0C0;
constexpr uint32_t kOtherProfileGrey = 0xFFA0A0A0;
constexpr uint32_t kHoverBand = 0x5F000000;
constexpr uint32_t kCurrentBand = 0x2F000000;
constexpr uint32_t kEnter = 13;
constexpr int32_t kCursorMargin = 2;  // px between the blinking bar and the row's right end
constexpr int32_t kOffScreen = -10000;

constexpr int32_t kProfilesPanelHalf = 235;  // half the profiles panel's 470 px
constexpr int32_t kProfileRowHeight = 20;
constexpr uint32_t kMaxProfileRows = 8;

constexpr int kProfilesNewPlayer = 0;
constexpr int kProfilesSelect = 1;
constexpr int kProfilesRemove = 2;
constexpr int kProfilesLogin = 3;
constexpr int kProfilesUpdateStats = 4;

const char* const kNoteRows[3] = {"NOTE: Enter a valid username as it might",
                                  "   be used online to associate you with your", "   records!"};

int32_t SmallLineHeight()
{
    return static_cast<int32_t>(g_FontSmall.GetLineHeight());
}

bool SideIsWelcomePanel()
{
    return GetPanel() == &g_WelcomePanel;
}

void StartSync(uint32_t bRequestStats)
{
    g_NetSync.dwSyncLevUID = 0;
    g_NetSync.bRequestStats = bRequestStats;
    (void)g_NetSync.Start();  // another task running: the click only sounds
}

PlayerProfile* FindLocalProfile(uint32_t playerUID)
{
    for (PlayerProfile* pProfile : g_LocalPlayers)
        if (pProfile->dwPlayerUID == playerUID)
            return pProfile;
    return nullptr;
}

void CopyName(char* szDest, size_t size, const char* szName)
{
    std::snprintf(szDest, size, "%s", szName ? szName : "");
}

}  // namespace

bool IsNewPlayerNameValid(const char* szName)
{
    if (!szName || !szName[0])
        return false;
    for (const PlayerProfile* pProfile : g_LocalPlayers)
        if (std::strcmp(pProfile->szName, szName) == 0)
            return false;
    return true;
}

bool IsLoginCodeValid(const char* szCode)
{
    if (!szCode || !szCode[0])
        return false;
    return gameUID == 0 || std::strcmp(szCode, FormatGameCode(gameUID)) != 0;
}

void CEntryItem::Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int hover)
{
    CListItem::Draw(x1, y1, x2, y2, hover);
    CFont* font = m_pList ? m_pList->m_pFont : nullptr;
    if (!font || !m_szEntry)
        return;
    const int32_t y = (y1 + y2) / 2 - static_cast<int32_t>(font->GetLineHeight() / 2.0f);
    const int32_t barX = x2 - kCursorMargin;
    const int32_t barWidth = static_cast<int32_t>(font->GetLineWidth("|"));
    ScreenDraw_Text(*font, m_szEntry, barX - barWidth, y, 2, kWhite);
    if (static_cast<int32_t>(g_GameTime * 5.0f) % 2 == 1)
        ScreenDraw_Text(*font, "|", barX, y, 2, kWhite);
}

void CEntryScreen::SetEntry(const char* szText)
{
    const size_t length = szText ? strnlen(szText, kEntryMaxChars) : 0;
    std::memcpy(m_szEntry, szText ? szText : "", length);
    m_szEntry[length] = '\0';
    UpdateConfirm();
}

void CEntryScreen::UpdateConfirm()
{
    if (!m_Labels.IsEmpty())
        m_Labels[0].SetEnabled(IsEntryValid() ? 1 : 0);
}

void CEntryScreen::BuildRows(const char* const* aszRows, int32_t rowCount, int32_t entryRow, uint32_t centredMask)
{
    if (rowCount > kMaxRows)
        rowCount = kMaxRows;
    SetLayout(rowCount, kPageWidth, SmallLineHeight());
    for (int32_t row = 0; row < rowCount; ++row) {
        const int align = (centredMask >> row) & 1u ? 1 : 0;
        if (row == entryRow) {
            m_EntryRow.Init(this, row, aszRows[row], 0, align, kWhite);
            m_EntryRow.m_szEntry = m_szEntry;
        } else {
            // Text rows are read, not chosen: they take no hover.
            const uint32_t colour = align ? kWhite : kInfoGrey;
            m_aRows[row].Init(this, row, aszRows[row], 0, align, colour);
        }
    }
}

void CEntryScreen::OpenWithRows(const char* const* aszRows, int32_t rowCount, int32_t entryRow, uint32_t centredMask)
{
    CMenuList::Open();
    m_szEntry[0] = '\0';
    BuildRows(aszRows, rowCount, entryRow, centredMask);
}

void CEntryScreen::FinishOpen()
{
    UpdateConfirm();
    SetFocus(1);
}

void CEntryScreen::Paint()
{
    CMenuList::Paint();
    const int32_t cx = (m_rcScreen.x1 + m_rcScreen.x2 - 15) / 2;
    const int32_t cy = (m_rcScreen.y1 + m_rcScreen.y2) / 2;
    ScreenDraw_Text(g_FontBig, m_szTitle, cx, cy + m_nTitleDy, 1, kWhite);
}

bool CEntryScreen::AcceptEntry()
{
    if (IsEntryValid())
        return true;
    RequestGuiSound(kGuiSoundCancel);
    return false;
}

void CEntryScreen::AddPlayerFromEntry()
{
    RequestGuiSound(kGuiSoundEnter);
    KillFocus();
    char szName[kEntryBufferSize];
    CopyName(szName, sizeof szName, m_szEntry);
    AddPlayer(szName, 0);
}

int CEntryScreen::LeavePage()
{
    KillFocus();
    (void)PopScreen();
    return 1;
}

int CEntryScreen::OnItemChosen(int)
{
    return LeavePage();
}

int CEntryScreen::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    // The list's own input first; it may have closed the page (the back operation).
    if (CMenuList::OnMessage(message, p1, p2))
        return 1;
    if (message == GM_CHAR) {
        if (ApplyEntryChar(m_szEntry, p1, m_Rules))
            UpdateConfirm();
        return 1;
    }
    if (message == GM_KEYDOWN && p1 == kEnter)
        return OnItemClicked(0);
    return 0;
}

void CNewPlayerScreen::Open()
{
    const char* const rows[] = {"ENTER NAME:", "", "", "", "", kNoteRows[0], kNoteRows[1], kNoteRows[2], "", "_"};
    OpenWithRows(rows, 10, 0, 0);
    // Made with the longer text, so the clickable rectangle keeps its width.
    AddItem(185, 60, "Login as an existing user");
    m_Labels[0].SetText("Play");
    AddItem(185, 225, "Login as an existing user");
    FinishOpen();
}

int CNewPlayerScreen::OnItemClicked(int32_t label)
{
    if (label == 0) {
        if (!AcceptEntry())
            return 1;
        AddPlayerFromEntry();
        SetPanel(&g_MainMenu);
    } else if (label == 1) {
        RequestGuiSound(kGuiSoundEnter);
        (void)PushScreen(&g_LoginScreen);
    }
    return 1;
}

int CNewPlayerScreen::OnItemChosen(int)
{
    return 1;
}

void CNameEditScreen::Open()
{
    const char* const rows[] = {"ENTER NAME:", "", "", "", kNoteRows[0], kNoteRows[1], kNoteRows[2]};
    OpenWithRows(rows, 7, 0, 0);
    if (SideIsWelcomePanel()) {
        AddItem(185, 200, "    Ok    ");
    } else {
        AddItem(85, 200, "    Ok    ");
        AddItem(285, 200, "  Cancel  ");
    }
    FinishOpen();
}

int CNameEditScreen::OnItemClicked(int32_t label)
{
    if (label == 0) {
        if (!AcceptEntry())
            return 1;
        AddPlayerFromEntry();
        (void)PopScreen();
    } else if (label == 1) {
        RequestGuiSound(kGuiSoundCancel);
        return LeavePage();
    }
    return 1;
}

int CNameEditScreen::OnItemChosen(int)
{
    if (SideIsWelcomePanel())
        return 1;
    return LeavePage();
}

void CLoginScreen::Open()
{
    const char* const rows[] = {"Enter GAME CODE:",
                                "",
                                "",
                                "",
                                "",
                                "NOTE:",
                                " - Use this login method to play with the same",
                                "   player profiles on multiple machines.",
                                "",
                                " - You can retrieve your GAME CODE from the",
                                "   profiles menu (example:ABC12345).",
                                "",
                                " - You need to click on Update highscores",
                                "   to share data (records, replays & players)",
                                "   between multiple game installs."};
    OpenWithRows(rows, 15, 0, 0);
    AddItem(85, 60, "Login");
    AddItem(285, 60, "Cancel");
    FinishOpen();
}

// The end of the login's synchronisation, taken in the frame step: the side
// panel paints before this page and would re-enter it on a success, so the page
// would never see it there.
void CLoginScreen::Update()
{
    CMenuList::Update();
    if (!m_bCreated || !g_NetSync.bFinished.load())
        return;
    g_NetSync.bFinished = 0;
    if (!g_NetSync.bSuccess.load() || g_NetSync.nResult.load() == kNetResultWrongLogin) {
        ReenterScreen();  // the field is emptied
        return;
    }
    g_NetSync.bSuccess = 0;
    SetPanel(&g_MainMenu);
}

int CLoginScreen::OnItemClicked(int32_t label)
{
    if (label == 0) {
        if (!AcceptEntry())
            return 1;
        RequestGuiSound(kGuiSoundEnter);
        KillFocus();
        CopyName(g_NetSync.loginStr, sizeof g_NetSync.loginStr, m_szEntry);
        StartSync(0);
    } else if (label == 1) {
        return LeavePage();
    }
    return 1;
}

void CRenameScreen::Open()
{
    CMenuList::Open();
    // Written by the task under the GUI lock, which the GUI step holds.
    m_dwRejectedUID = g_NetSync.dwRejectedUID;
    char szPlayer[64];
    (void)GetPlayerName(gameUID, m_dwRejectedUID, szPlayer);
    char szUsed[96];
    std::snprintf(szUsed, sizeof szUsed, "'%s' is already used.", szPlayer);
    const char* const rows[] = {"Please rename your player.", szUsed, "", "Enter new name:", "",
                                kNoteRows[0],                 kNoteRows[1], kNoteRows[2]};
    BuildRows(rows, 8, 3, 0x3);
    AddItem(85, 200, " Rename ");
    AddItem(285, 200, "  Cancel  ");
    SetEntry(g_NetSync.szRejectedName);
    SetFocus(1);
}

int CRenameScreen::OnItemClicked(int32_t label)
{
    if (label == 0) {
        if (!AcceptEntry())
            return 1;
        PlayerProfile* pProfile = FindLocalProfile(m_dwRejectedUID);
        if (!pProfile)
            for (PlayerProfile& remote : g_RemotePlayers)
                if (remote.dwPlayerUID == m_dwRejectedUID)
                    pProfile = &remote;
        if (pProfile)
            CopyName(pProfile->szName, sizeof pProfile->szName, m_szEntry);
        RequestGuiSound(kGuiSoundEnter);
        KillFocus();
        (void)PopScreen();
        (void)g_NetSync.Start();  // registers the player again under the new name
        return 1;
    }
    if (label == 1)
        return OnItemChosen(kNoItem);
    return 1;
}

void CDeletePlayerScreen::Open()
{
    CMenuList::Open();
    SetLayout(4, kPageWidth, SmallLineHeight());
    const PlayerProfile* pProfile = FindLocalProfile(m_dwPlayerUID);
    m_aRows[0].Init(this, 0, "You are about to DELETE player", 0, 1, kWhite);
    m_aRows[1].Init(this, 1, pProfile ? pProfile->szName : "", 0, 1, kWhite);
    m_aRows[2].Init(this, 2, "", 0, 1, kWhite);
    m_aRows[3].Init(this, 3, "Are you sure?", 0, 1, kWhite);
    AddItem(95, 120, "Yes");
    AddItem(275, 120, "No");
    SetFocus(1);  // Escape reaches the page only with the keyboard focus
}

int CDeletePlayerScreen::OnItemClicked(int32_t label)
{
    if (label == 0) {
        RequestGuiSound(kGuiSoundEnter);
        RemovePlayer(FindLocalProfile(m_dwPlayerUID));  // a profile that is gone already: nothing
        (void)PopScreen();
        (void)PopScreen();
        if (!g_pCurrentPlayer && !g_LocalPlayers.IsEmpty())
            SelectPlayer(g_LocalPlayers[0]);
        if (g_LocalPlayers.IsEmpty() || !g_pCurrentPlayer) {
            RequestGuiSound(kGuiSoundEnter);
            SwitchScreen(nullptr);
            SetPanel(&g_WelcomePanel);
        }
    } else if (label == 1) {
        RequestGuiSound(kGuiSoundCancel);
        (void)PopScreen();
    }
    return 1;
}

CProfilesScreen::Geometry CProfilesScreen::GetGeometry() const
{
    Geometry g;
    g.cx = (m_rcScreen.x1 + m_rcScreen.x2) / 2;
    g.nTop = (m_rcScreen.y1 + m_rcScreen.y2) / 2 - kProfilesPanelHalf;
    return g;
}

void CProfilesScreen::Open()
{
    CMenuList::Open();
    SetLayout(0, kProfilesWidth, SmallLineHeight());
    m_bStatsReceived = 0;
    m_nHoverProfile = -1;
    const uint32_t count = g_LocalPlayers.GetCount();
    if (count < kMaxLocalPlayers)
        AddItem(75, 10, "New Player");
    else
        AddItem(kOffScreen, kOffScreen, "");
    AddItem(-848, 10, "Select Player");  // outside the window: never shown
    if (count > 0)
        AddItem(245, 10, "Remove Player");
    else
        AddItem(kOffScreen, kOffScreen, "");
    AddItem(160, 220, "Login as an existing user");
    AddItem(277, 110, "    Update stats    ");
}

int32_t CProfilesScreen::ListTop() const
{
    return GetGeometry().Y(125) - 10 * static_cast<int32_t>(g_LocalPlayers.GetCount());
}

int32_t CProfilesScreen::ProfileRowAt(int32_t y) const
{
    const int32_t offset = y - ListTop();
    if (offset < 0)
        return -1;
    const int32_t row = offset / kProfileRowHeight;
    if (row >= static_cast<int32_t>(kMaxProfileRows) || row >= static_cast<int32_t>(g_LocalPlayers.GetCount()))
        return -1;
    return row;
}

// The end of a synchronisation, taken in the frame step: the side panel paints
// before this page and re-enters it after a success, which would reset the
// statistics flag before this page could see it.
void CProfilesScreen::Update()
{
    CMenuList::Update();
    if (!m_bCreated || !g_NetSync.bFinished.load() || !g_NetSync.bSuccess.load())
        return;
    g_NetSync.bFinished = 0;
    g_NetSync.bSuccess = 0;
    m_bStatsReceived = 1;
    if (m_Labels.GetCount() > kProfilesUpdateStats) {
        CLabelButton& label = m_Labels[kProfilesUpdateStats];
        label.m_rcRect = {kOffScreen, kOffScreen, kOffScreen, kOffScreen};
    }
}

void CProfilesScreen::Paint()
{
    const Geometry g = GetGeometry();
    const int32_t cx = g.cx;
    SetDrawColor(kWhite, 0xFF000000);
    g_skinPanelFrame.Draw(static_cast<float>(cx - 260), static_cast<float>(g.Y(270)), static_cast<float>(cx + 260),
                          static_cast<float>(g.Y(405)), 0);
    CMenuList::Paint();
    ScreenDraw_Text(g_FontBig, "Select Player", cx, g.nTop, 1, kWhite);
    g_skinSeparator.Draw(static_cast<float>(cx - 200), static_cast<float>(g.Y(35)), static_cast<float>(cx + 200),
                         static_cast<float>(g.Y(35) + 4), 0);
    g_skinSeparator.Draw(static_cast<float>(cx - 200), static_cast<float>(g.Y(210)), static_cast<float>(cx + 200),
                         static_cast<float>(g.Y(210) + 4), 0);

    const int32_t listTop = ListTop();
    for (uint32_t i = 0; i < g_LocalPlayers.GetCount() && i < kMaxProfileRows; ++i) {
        const PlayerProfile* pProfile = g_LocalPlayers[i];
        const int32_t y = listTop + static_cast<int32_t>(i) * kProfileRowHeight;
        const bool bCurrent = pProfile == g_pCurrentPlayer;
        if (static_cast<int32_t>(i) == m_nHoverProfile)
            DrawFilledRect(static_cast<float>(cx - 200), static_cast<float>(y), 400.0f,
                           static_cast<float>(kProfileRowHeight), kHoverBand);
        else if (bCurrent)
            DrawFilledRect(static_cast<float>(cx - 200), static_cast<float>(y), 400.0f,
                           static_cast<float>(kProfileRowHeight), kCurrentBand);
        const int32_t textY = y + (kProfileRowHeight - SmallLineHeight()) / 2;
        ScreenDraw_Text(g_FontSmall, pProfile->szName, cx, textY, 1, bCurrent ? kWhite : kOtherProfileGrey);
    }

    // This installation's GAME CODE: shown on this page and nowhere else.
    ScreenDraw_Text(g_FontSmall, "GAME CODE:", cx - 10, g.Y(410), 2, kWhite);
    ScreenDraw_Text(g_FontSmall, gameUID ? FormatGameCode(gameUID) : "n/a", cx + 10, g.Y(410), 0, kInfoGrey);

    if (const PlayerProfile* pProfile = g_pCurrentPlayer) {
        ScreenDraw_Text(g_FontSmall,
                   "Player Name:\nNumber of World Records:\nNumber of Top 10 times:\nNumber of Top 50 "
                   "times:\nNumber of Top 100 times:",
                   cx - 220, g.Y(288), 0, kWhite);
        char szValues[160];
        const char* szName = (pProfile->dwFlags & kPlayerRegistered) ? pProfile->szName : "Not Registered";
        if (m_bStatsReceived)
            std::snprintf(szValues, sizeof szValues, "%s\n%i\n%i\n%i\n%i", szName,
                          static_cast<int>(pProfile->nWorldRecords), static_cast<int>(pProfile->nTop10),
                          static_cast<int>(pProfile->nTop50), static_cast<int>(pProfile->nTop100));
        else
            std::snprintf(szValues, sizeof szValues, "%s\n?\n?\n?\n?", szName);
        ScreenDraw_Text(g_FontSmall, szValues, cx + 220, g.Y(288), 2, kOtherProfileGrey);
    }

    if (m_nHoverLabel == kProfilesNewPlayer && g_LocalPlayers.GetCount() < kMaxLocalPlayers) {
        ShowTooltip(GuiParam(this) * 8 + kProfilesNewPlayer, "Create a new player\nprofile.", -1, -1, 0);
    } else if ((m_nHoverLabel == kProfilesSelect || m_nHoverLabel == kProfilesRemove) && g_pCurrentPlayer) {
        char szTip[160];
        std::snprintf(szTip, sizeof szTip, "%s:\n   %s",
                      m_nHoverLabel == kProfilesSelect ? "Select Player" : "Remove Player", g_pCurrentPlayer->szName);
        ShowTooltip(GuiParam(this) * 8 + static_cast<uint32_t>(m_nHoverLabel), szTip, -1, -1, 0);
    }
}

int CProfilesScreen::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    if (message == GM_MOUSELEAVE)
        m_nHoverProfile = -1;
    // Labels first; a label may switch the page.
    if (CMenuList::OnMessage(message, p1, p2))
        return 1;
    const auto y = static_cast<int32_t>(p2);
    if (message == GM_MOUSEMOVE) {
        m_nHoverProfile = m_nHoverLabel >= 0 ? -1 : ProfileRowAt(y);
        return 1;
    }
    if (message == GM_LBUTTONDOWN && m_nHoverProfile >= 0 &&
        static_cast<uint32_t>(m_nHoverProfile) < g_LocalPlayers.GetCount()) {
        RequestGuiSound(kGuiSoundEnter);
        SelectPlayer(g_LocalPlayers[static_cast<uint32_t>(m_nHoverProfile)]);
        return 1;
    }
    return 0;
}

int CProfilesScreen::OnItemClicked(int32_t label)
{
    switch (label) {
    case kProfilesNewPlayer:
        if (g_LocalPlayers.GetCount() >= kMaxLocalPlayers)
            return 1;
        RequestGuiSound(kGuiSoundEnter);
        (void)PushScreen(&g_NameEditScreen);
        break;
    case kProfilesSelect:
        RequestGuiSound(kGuiSoundEnter);
        SwitchScreen(nullptr);
        SetPanel(&g_MainMenu);
        break;
    case kProfilesRemove:
        if (!g_pCurrentPlayer)
            return 1;
        RequestGuiSound(kGuiSoundEnter);
        g_DeletePlayerScreen.m_dwPlayerUID = g_pCurrentPlayer->dwPlayerUID;
        (void)PushScreen(&g_DeletePlayerScreen);
        break;
    case kProfilesLogin:
        RequestGuiSound(kGuiSoundEnter);
        (void)PushScreen(&g_LoginScreen);
        break;
    case kProfilesUpdateStats:
        RequestGuiSound(kGuiSoundEnter);
        StartSync(1);
        break;
    default:
        break;
    }
    return 1;
}

int CProfilesScreen::OnItemChosen(int)
{
    return 1;
}
