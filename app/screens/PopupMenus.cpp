// The in-game pop-up menus and what their items do.
#include "app/screens/PopupMenus.h"

#include "app/StateMachine.h"
#include "app/screens/LevelComplete.h"
#include "app/screens/Menu.h"
#include "app/screens/OptionsScreen.h"
#include "app/screens/RecordsChart.h"
#include "app/states/Game.h"
#include "gamedata/Level.h"
#include "gamedata/Replay.h"
#include "gamedata/ReplayDB.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/GameScreen.h"
#include "gui/Skin.h"
#include "input/Controllers.h"
#include "scene/WorldScene.h"

CPlayingPopup g_PlayingPopup;
CWatchingPopup g_WatchingPopup;
CFinishedPopup g_FinishedPopup;
CReplayEndPopup g_ReplayEndPopup;
CTimeoutPopup g_TimeoutPopup;

namespace {

// Radio (0x40000), caption (0x800), thick edge (0x100) and bit 0x1.
constexpr uint32_t kItemStyle = 0x40901;
constexpr int32_t kItemHeight = 44;
constexpr uint32_t kControllerButton0 = 1;  // pressed bit of controller button 0

// Back to the running level: the cancel click heard at once (no frame step
// plays it while the menu closes), the meshes rebuilt for a changed detail,
// no screen, the panel sliding shut.
void Resume()
{
    RequestGuiSound(kGuiSoundCancel);
    PlayGuiSound();
    ClearGuiSound();
    Game_RebuildMeshesForDetail();
    SwitchScreen(nullptr);
    ClosePanel();
}

// The level (re)started in the mode; with bSnapshot the new start is drawn
// and taken as the picture behind the closing menu.
void StartInMode(int32_t mode, bool bSnapshot)
{
    g_Game.m_nMode = mode;
    g_Game.StartLevel();
    if (bSnapshot) {
        g_Game.DrawScene();
        (void)GrabBackBuffer();  // without a new picture the old one shows while the menu closes
    }
    SwitchScreen(nullptr);
    ClosePanel();
}

// "Play Level" and the timeout's "Restart": a live run, whatever was shown.
void StartLiveRun(bool bSnapshot)
{
    g_bWatchingReplay = false;
    SetReplayRecord(nullptr);
    StartInMode(kGameModePlay, bSnapshot);
}

void BackToMenus()
{
    FadeToState(&g_Menu);
}

// The screen an item chose; switched to with the enter click when it is not
// the current one.
void ChooseScreen(CScreen* pScreen)
{
    if (pScreen && pScreen != GetScreen()) {
        SwitchScreen(pScreen);
        RequestGuiSound(kGuiSoundEnter);
    }
}

// "Replay": only the cancel click when there is nothing to show.
bool ReplayCheck()
{
    if (Popup_CanReplay())
        return true;
    RequestGuiSound(kGuiSoundCancel);
    return false;
}

bool RecordsChartShown()
{
    return GetScreen() == &g_RecordsChart;
}

bool LevelCompleteShown()
{
    return GetScreen() == &g_LevelCompleteWnd || GetScreen() == &g_CongratulationsWnd;
}

void RestartWithSnapshot()
{
    StartInMode(kGameModePlay, true);
}

void Restart()
{
    StartInMode(kGameModePlay, false);
}

void ReplayWithSnapshot()
{
    if (ReplayCheck())
        StartInMode(kGameModeReplay, true);
}

void Replay()
{
    if (ReplayCheck())
        StartInMode(kGameModeReplay, false);
}

// After a finished run the replay is watched as such.
void WatchReplay()
{
    if (ReplayCheck()) {
        g_bWatchingReplay = true;
        StartInMode(kGameModeReplay, false);
    }
}

void PlayLevelWithSnapshot()
{
    StartLiveRun(true);
}

void PlayLevel()
{
    StartLiveRun(false);
}

void ShowRecords()
{
    ChooseScreen(&g_RecordsChart);
}

void ShowOptions()
{
    ChooseScreen(&g_OptionsScreen);
}

void ShowLevelComplete()
{
    ChooseScreen(&g_LevelCompleteWnd);
}

constexpr PopupItem kRecordsItem = {"Records", ShowRecords, RecordsChartShown};
constexpr PopupItem kOptionsItem = {"Options", ShowOptions, nullptr};
constexpr PopupItem kBackItem = {"Back", BackToMenus, nullptr};

// Paused during a live run or over a tutorial window.
constexpr PopupItem kPlayingItems[] = {
    {"Continue", Resume, nullptr}, {"Restart", RestartWithSnapshot, nullptr}, kRecordsItem, kOptionsItem, kBackItem,
};
// Paused while a replay is shown.
constexpr PopupItem kWatchingItems[] = {
    {"Continue", Resume, nullptr}, {"Replay", ReplayWithSnapshot, nullptr},
    {"Play Level", PlayLevelWithSnapshot, nullptr}, kRecordsItem, kOptionsItem, kBackItem,
};
// After a finished live run.
constexpr PopupItem kFinishedItems[] = {
    {"Replay", WatchReplay, nullptr}, {"Restart", Restart, nullptr},
    {"Finished", ShowLevelComplete, LevelCompleteShown}, kRecordsItem, kBackItem,
};
// After a replay.
constexpr PopupItem kReplayEndItems[] = {
    {"Replay", Replay, nullptr}, {"Play Level", PlayLevel, nullptr}, kRecordsItem, kBackItem,
};
// After a timeout.
constexpr PopupItem kTimeoutItems[] = {
    {"Restart", PlayLevel, nullptr}, kRecordsItem, kBackItem,
};

template <size_t N>
constexpr int Count(const PopupItem (&)[N])
{
    return static_cast<int>(N);
}

}  // namespace

bool Popup_CanReplay()
{
    if (!g_pReplayRecord)
        return false;
    const RecordKey key = *g_pReplayRecord;
    const CReplayDB* pDB = Replay_FindDatabase(key, g_pCurrentLevel);
    return pDB && pDB->Has(key);
}

void PlayNextLevel()
{
    // FadeToStateWithClick sounds the enter click itself: no request besides it.
    g_Game.m_nMode = kGameModePlay;
    SetPendingLevel(GetNextLevel());
    FadeToStateWithClick(g_pCurState);
}

CPlayingPopup::CPlayingPopup() : CPopupMenu(kPlayingItems, Count(kPlayingItems)) {}
CWatchingPopup::CWatchingPopup() : CPopupMenu(kWatchingItems, Count(kWatchingItems)) {}
CFinishedPopup::CFinishedPopup() : CPopupMenu(kFinishedItems, Count(kFinishedItems)) {}
CReplayEndPopup::CReplayEndPopup() : CPopupMenu(kReplayEndItems, Count(kReplayEndItems)) {}
CTimeoutPopup::CTimeoutPopup() : CPopupMenu(kTimeoutItems, Count(kTimeoutItems)) {}

void CPopupMenu::Open()
{
    Create(0, 0, 0, 0, nullptr, GWS_NOFRAME);
    Layout();
    m_nItemCount = 0;
    m_pNextLevel = nullptr;
    for (int i = 0; i < m_nTableCount; ++i)
        AddItem(m_pTable[i].szText);
    AddNextLevel();
}

void CPopupMenu::AddItem(const char* szText)
{
    if (m_nItemCount >= kPopupMaxItems)
        return;
    CMenuButton& item = m_aItems[m_nItemCount];
    item.Create(0, 0, 0, 0, this, kItemStyle);
    item.m_pFont = &g_FontBig;
    item.SetText(szText);
    ++m_nItemCount;
}

void CPopupMenu::AddNextLevel()
{
    CLevel* pNext = GetNextLevel();
    m_pNextLevel = nullptr;
    if (pNext && IsLevelUnlocked(pNext) && m_nItemCount < kPopupMaxItems) {
        m_pNextLevel = pNext;
        AddItem("Next Level");
    }
    for (int i = 0; i < m_nItemCount; ++i) {
        m_aItems[i].m_pGroupPrev = i > 0 ? &m_aItems[i - 1] : nullptr;
        m_aItems[i].m_pGroupNext = i + 1 < m_nItemCount ? &m_aItems[i + 1] : nullptr;
    }
    Layout();
}

void CPopupMenu::Close()
{
    for (int i = 0; i < m_nItemCount; ++i)
        m_aItems[i].Destroy();
    m_nItemCount = 0;
    m_pNextLevel = nullptr;
    Destroy();
}

void CPopupMenu::Layout()
{
    const GuiRect area = GetScreenAreaRect();
    SetRect(area.x1 - 256, area.y1 - 126, area.x1 - 42, area.y2 + 44);
    const int32_t height = m_rcWindow.y2 - m_rcWindow.y1;
    // The column is centred with "Next Level" counted, though it sits at the bottom.
    const int32_t top = (height + 20) / 2 - (m_nItemCount * kItemHeight) / 2;
    for (int i = 0; i < m_nItemCount; ++i)
        m_aItems[i].SetRect(16, top + kItemHeight * i, 194, top + kItemHeight * (i + 1));
    if (m_pNextLevel && m_nItemCount > 0)
        m_aItems[m_nItemCount - 1].SetRect(16, height - 66, 194, height - 22);
}

void CPopupMenu::Paint()
{
    Layout();
    DrawScreenFrame();
    const int slots = m_pNextLevel ? m_nItemCount - 1 : m_nItemCount;
    for (int i = 0; i < slots; ++i) {
        const GuiRect& r = m_aItems[i].m_rcScreen;
        g_skinItemSlot.Draw(static_cast<float>(r.x1 - 6), static_cast<float>(r.y1 - 2), static_cast<float>(r.x2 + 6),
                            static_cast<float>(r.y2 - 2), 0);
    }
    if (g_nActiveController >= 0 && (g_dwControllerPressed & kControllerButton0) && m_pNextLevel)
        (void)OnItemChosen(m_nItemCount - 1);
}

int CPopupMenu::IndexOf(const CWindow* pItem) const
{
    for (int i = 0; i < m_nItemCount; ++i)
        if (pItem == &m_aItems[i])
            return i;
    return -1;
}

int CPopupMenu::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    if (message == GM_CHILDCLICKED) {
        const int index = IndexOf(GuiWindowFromParam(p1));
        if (index >= 0)
            (void)OnItemChosen(index);
        return 1;
    }
    return CScreen::OnMessage(message, p1, p2);
}

void CPopupMenu::OnPanelOpen()
{
    for (int i = 0; i < m_nItemCount; ++i)
        m_aItems[i].m_bChecked = 0;
    Highlight();
}

void CPopupMenu::Highlight()
{
    for (int i = 0; i < m_nTableCount; ++i)
        if (m_pTable[i].pfnChecked && m_pTable[i].pfnChecked())
            CheckItem(i);
}

void CPopupMenu::CheckItem(int index)
{
    if (index >= 0 && index < m_nItemCount)
        m_aItems[index].SetChecked(1);
}

int CPopupMenu::OnItemChosen(int item)
{
    if (ChooseNextLevel(item))
        return 1;
    if (m_nTableCount == 0)
        return 0;
    if (item >= 0 && item < m_nTableCount)
        m_pTable[item].pfnChoose();
    return 1;
}

int CPopupMenu::ChooseNextLevel(int item)
{
    if (!m_pNextLevel || item != m_nItemCount - 1)
        return 0;
    PlayNextLevel();
    return 1;
}

void PopupMenus_Install()
{
    Game_SetPopup(EGamePopup::Playing, &g_PlayingPopup);
    Game_SetPopup(EGamePopup::Watching, &g_WatchingPopup);
    Game_SetPopup(EGamePopup::Finished, &g_FinishedPopup);
    Game_SetPopup(EGamePopup::ReplayEnd, &g_ReplayEndPopup);
    Game_SetPopup(EGamePopup::Timeout, &g_TimeoutPopup);
    Game_SetScreen(EGameScreen::LevelComplete, &g_LevelCompleteWnd);
    Game_SetScreen(EGameScreen::RecordsChart, &g_RecordsChart);
    g_pLevelCompleteScreen = &g_LevelCompleteWnd;
    // A replay that ended shows the chart from its top again.
    GameGuiCalls calls = Game_GetGuiCalls();
    calls.pfnResetRecordsChartView = [] { g_RecordsChart.ResetScroll(); };
    Game_SetGuiCalls(calls);
}
