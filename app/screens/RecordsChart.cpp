// The records chart of the current level.
#include "app/screens/RecordsChart.h"

#include "app/StateMachine.h"
#include "app/screens/MainMenu.h"
#include "app/screens/Menu.h"
#include "app/screens/ScreenDraw.h"
#include "app/states/Game.h"
#include "foundation/Timer.h"
#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/Screen.h"
#include "gui/Skin.h"
#include "gui/Tooltip.h"
#include "gui/WindowManager.h"
#include "online/NetDialog.h"
#include "online/NetTasks.h"
#include "platform/d3d8/D3D.h"
#include "scene/WorldScene.h"
#include "world/Run.h"

#include <algorithm>
#include <cstdio>

CRecordsChart g_RecordsChart;
int g_nChartShown = kLocalChart;
CLabelButton g_RefreshButton;
bool g_bRefreshHover = false;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kNoSpecular = 0xFF000000;
constexpr uint32_t kOtherRecordColour = 0xFF8FC3E2;
constexpr uint32_t kNoReplayGrey = 0xFFA9A9A9;
constexpr uint32_t kRowHoverBar = 0x5F000000;
constexpr uint32_t kLowerTabTint = 0xFF202020;
constexpr uint32_t kUpperTabTint = 0xFF101010;
constexpr int32_t kFullChartRows = 20;
constexpr int32_t kGridTop = 82;       // px below the window's top
constexpr int32_t kScrollStrip = 30;   // px at the screen's right edge
constexpr float kArrowRadius = 22.63f;  // px from the arrows' centre to the corners of their square
constexpr float kArrowTurn = 4.0f;      // radians a second

constexpr uint32_t kTipRefresh = 0x52430001;
constexpr uint32_t kTipLocalTab = 0x52430002;
constexpr uint32_t kTipGlobalTab = 0x52430003;

int32_t SmallLineHeight()
{
    // At least 1, because SetChart, Open and OnMessage divide by the row height.
    return std::max(1, static_cast<int32_t>(g_FontSmall.GetLineHeight()));
}

bool InPlayingState()
{
    return g_pCurState == &g_Game;
}

// No online-task dialog on the screen.
bool NoDialogShown()
{
    // The state is atomic, so it is read once and that one value is compared twice.
    const uint32_t state = g_NetSync.nAnimState.load();
    return state == kNetAnimIdle || state == kNetAnimClosed;
}

}  // namespace

int32_t CRecordsChart::GetListLeft() const
{
    // The 30 px of the scroll bar are left out before centring. On a window from 0 to 800 the
    // centre is 385, so the list runs from 155 to 615.
    const int32_t cx = (m_rcScreen.x1 + m_rcScreen.x2 - 30) / 2;
    return cx - kChartListWidth / 2;
}

const RecordEntry* CRecordsChart::GetRowEntry(int32_t row) const
{
    // m_nChartRows dates from the last SetChart, and the entry itself can still be null, so
    // callers test the result.
    if (!g_pCurrentLevel || row < 0 || row >= m_nChartRows)
        return nullptr;
    return g_pCurrentLevel->GetRecords().GetRecord(g_nChartShown, static_cast<uint32_t>(row));
}

void CRecordsChart::Open()
{
    CMenuList::Open();
    m_pFont = &g_FontSmall;
    m_nHighlightRow = -1;
    m_nListWidth = kChartListWidth;
    // Row height and visible rows must be set before SetChart, which divides by the one and uses
    // the other to bring the highlighted row into view.
    m_nRowHeight = SmallLineHeight();
    m_nVisibleRows = std::max(1, (GetScreenAreaBottom() - kChartRowsTop) / m_nRowHeight);
    SetChart(g_nChartShown);
    // The position is relative to the list's left edge and the window's top; Paint and OnMessage
    // pass that same origin.
    g_RefreshButton.Init(m_pFont, 412, 32, "");
    g_bRefreshHover = false;
    // Escape reaches the page only with the keyboard focus.
    SetFocus(1);
}

void CRecordsChart::ResetScroll()
{
    // Takes effect at the next SetChart. While the panel stands open, Paint stores the current
    // scroll again, so call this before the page is shown.
    m_anScrollPos[0] = m_anScrollPos[1] = 0;
}

void CRecordsChart::SetChart(int chart)
{
    // A value other than kGlobalChart selects the local chart, which keeps g_nChartShown a valid
    // index into m_anScrollPos.
    g_nChartShown = chart == kGlobalChart ? kGlobalChart : kLocalChart;
    const CLevelRecords* pRecords = g_pCurrentLevel ? &g_pCurrentLevel->GetRecords() : nullptr;
    m_nChartRows = pRecords ? static_cast<int32_t>(pRecords->GetRecordCount(g_nChartShown)) : 0;
    m_nRowCount = m_nChartRows;
    if (g_nChartShown == kLocalChart) {
        m_nHighlightRow = g_nLocalChartPos;
    } else {
        m_nHighlightRow = g_nGlobalChartPos;
        // Both positions are meant to name the same record. If both entries exist but their keys
        // differ, the global position belongs to another record and no row is highlighted.
        const RecordEntry* pLocal =
            pRecords && g_nLocalChartPos >= 0 ? pRecords->GetRecord(kLocalChart, static_cast<uint32_t>(g_nLocalChartPos))
                                               : nullptr;
        const RecordEntry* pGlobal = pRecords && g_nGlobalChartPos >= 0
                                         ? pRecords->GetRecord(kGlobalChart, static_cast<uint32_t>(g_nGlobalChartPos))
                                         : nullptr;
        if (pLocal && pGlobal && !(pLocal->GetKey() == pGlobal->GetKey()))
            m_nHighlightRow = -1;
    }
    // A position kept from a longer chart, or from before the level was gone, would point past the
    // last row.
    if (m_nHighlightRow >= m_nChartRows)
        m_nHighlightRow = -1;

    m_nHoverTab = -1;
    m_nHoverChartRow = -1;
    // A chart of 20 rows takes the fixed height, a shorter one the sum of its rows: 7 rows of 19
    // px give 133.
    m_nContentHeight = m_nChartRows == kFullChartRows ? kChartFullContent : m_nChartRows * m_nRowHeight;
    // The scroll of the chart shown before must not carry over, so it is cleared here and the
    // remembered one is applied after UpdateScroll.
    m_nScroll = 0;
    m_fScrollPos = m_fScrollTarget = 0.0f;
    m_nThumbPos = 0;
    UpdateScroll();

    int32_t scroll = m_anScrollPos[g_nChartShown];
    if (m_nHighlightRow >= 0) {
        // Moves the list just far enough to show the highlighted row. With 20 px rows, 10 of them
        // visible and a scroll of 0, row 14 makes first 14 - 10 + 1 = 5, a scroll of 100. A row
        // already in view still rounds the scroll down to a whole row.
        int32_t first = scroll / m_nRowHeight;
        if (m_nHighlightRow < first)
            first = m_nHighlightRow;
        else if (m_nHighlightRow >= first + m_nVisibleRows)
            first = m_nHighlightRow - m_nVisibleRows + 1;
        scroll = first * m_nRowHeight;
    }
    if (m_bScrollable) {
        const int32_t range = m_nContentHeight - m_nVisibleHeight;
        scroll = std::clamp(scroll, 0, range);
        m_nScroll = scroll;
        // Position and target are set alike, so the list stands at the remembered place instead of
        // gliding there.
        m_fScrollPos = m_fScrollTarget = static_cast<float>(scroll);
        // The thumb's free way is shared out like the scroll range: a track of 300 with a thumb of
        // 100, scrolled 50 of 200, puts it at 50. A range of 0 would divide by zero.
        m_nThumbPos = range > 0 ? (m_nTrackHeight - m_nThumbSize) * m_nScroll / range : 0;
    }
}

int CRecordsChart::OnItemChosen(int)
{
    // The item number does not matter. In other states, such as the playing state with its pop-up
    // menu, the side panel is left as it is.
    if (g_pCurState == &g_Menu)
        SetPanel(&g_MainMenu);  // the level panel goes
    (void)PopScreen();
    return 1;
}

int CRecordsChart::WatchReplay()
{
    if (!g_pCurrentLevel || !m_bHasSelection) {
        RequestGuiSound(kGuiSoundCancel);
        return 0;
    }
    // The key is looked up again: the charts may have been read anew since the click.
    const RecordKey key = m_SelectedKey;
    g_Replay.SetOwner(g_pCurrentLevel, g_pCurrentPlayer);
    // Loading here tests the replay before the state changes: on failure the chart positions, the
    // mode and the chosen record stay as they were. StartLevel loads it again by key when the
    // replay begins.
    if (!g_Replay.Load(key)) {
        RequestGuiSound(kGuiSoundCancel);
        return 0;
    }
    const CLevelRecords& records = g_pCurrentLevel->GetRecords();
    // From here on the charts highlight the watched record instead of the last run.
    g_nLocalChartPos = records.FindRecordIndex(kLocalChart, key);
    g_nGlobalChartPos = records.FindRecordIndex(kGlobalChart, key);
    const RecordEntry* pEntry = records.FindRecord(kGlobalChart, key);
    if (!pEntry)
        pEntry = records.FindRecord(kLocalChart, key);
    RecordEntry entry{};
    if (pEntry) {
        entry = *pEntry;
    } else {
        // The record may be in neither chart after a refresh. Just the key is used below, so an
        // entry made from it is enough.
        entry.Set(key);
        entry.bHasReplay = 1;
    }
    g_bWatchingReplay = true;
    const RecordKey replayKey = entry.GetKey();
    SetReplayRecord(&replayKey);  // the playing state keeps its own copy
    // With this mode StartLevel skips the tutorial check and sets g_bWatchingReplay itself. Mode
    // and record must both be set before it runs, here or through the fade.
    g_Game.m_nMode = kGameModeReplayNoTutorial;
    if (!InPlayingState()) {
        FadeToState(&g_Game);
        return 1;
    }
    // While the panel is still closing, the playing state draws the snapshot instead of the scene.
    // The level is therefore started and drawn first, so that the snapshot shows the replay and
    // not the picture from before.
    g_Game.StartLevel();
    g_Game.DrawReplayTimeline();
    (void)GrabBackBuffer();  // the paused picture falls back to the plain screen
    // Closes this page, so a caller must check m_bCreated before it goes on using the window.
    SwitchScreen(nullptr);
    ClosePanel();
    return 1;
}

void CRecordsChart::DrawRow(int32_t x, int32_t y, int32_t row, int hover)
{
    const RecordEntry* pEntry = GetRowEntry(row);
    if (!pEntry)
        return;
    SetDrawColor(kWhite, kNoSpecular);
    // Highlight and hover bar are drawn before the texts, which would otherwise be covered.
    if (row == m_nHighlightRow)
        g_skinChartRow.Draw(static_cast<float>(x - 2), static_cast<float>(y - 2),
                            static_cast<float>(x + kChartListWidth + 6), static_cast<float>(y + 30), 0);
    if (hover)
        DrawFilledRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(kChartListWidth),
                       static_cast<float>(m_nRowHeight), kRowHoverBar);
    // In the global chart a record of this gameUID counts as own, whichever player set it. In the
    // local chart the player must be the current one too, so without a current player no row is
    // own.
    const bool bOwnAccount = pEntry->dwGameUID == gameUID;
    const bool bOwn = g_nChartShown == kGlobalChart
                          ? bOwnAccount
                          : bOwnAccount && g_pCurrentPlayer && pEntry->dwPlayerUID == g_pCurrentPlayer->dwPlayerUID;
    const uint32_t colour = bOwn ? kWhite : kOtherRecordColour;
    char szText[64];
    std::snprintf(szText, sizeof szText, "%i.", static_cast<int>(row + 1));
    ScreenDraw_Text(g_FontSmall, szText, x + 20, y, 1, colour);
    char szName[64];
    (void)GetPlayerName(pEntry->dwGameUID, pEntry->dwPlayerUID, szName);
    ScreenDraw_Text(g_FontSmall, szName, x + 54, y, 0, colour);
    char szTime[32];
    FormatTime(szTime, MsToSeconds(pEntry->dwTime));
    ScreenDraw_Text(g_FontSmall, szTime, x + 372, y, 2, colour);
    if (pEntry->bHasReplay)
        ScreenDraw_Text(g_FontSmall, "[Replay]", x + 420, y, 1, colour);
    else
        ScreenDraw_Text(g_FontSmall, "n/a", x + 420, y, 1, kNoReplayGrey);
}

void CRecordsChart::Paint()
{
    // The results of both online tasks are collected here. The finished flag is cleared before
    // acting on it, so one result is handled once; a failed task changes nothing on the page.
    if (g_NetReplay.bFinished.load()) {
        g_NetReplay.bFinished = 0;
        if (g_NetReplay.bSuccess.load()) {
            g_NetReplay.bSuccess = 0;
            const int bStarted = WatchReplay();
            if (bStarted && !m_bCreated)
                return;  // the playing state closed the page
        }
    }
    if (g_NetSync.bFinished.load()) {
        g_NetSync.bFinished = 0;
        if (g_NetSync.bSuccess.load()) {
            g_NetSync.bSuccess = 0;
            ReenterScreen();  // rebuilt from the new charts
            return;
        }
    }
    // While the panel slides open the chart is set up anew at each paint, from the remembered
    // scroll. That scroll is stored only once the panel is fully open, so passing values do not
    // overwrite it; a negative one is stored as 0.
    if (GetPanelState() == kPanelOpening)
        SetChart(g_nChartShown);
    else if (GetPanelState() == kPanelOpen)
        m_anScrollPos[g_nChartShown] = std::max(0, m_nScroll);

    UpdateScroll();
    const GuiRect& r = m_rcScreen;
    const int32_t x0 = GetListLeft();
    const int32_t cx = x0 + kChartListWidth / 2;
    const bool bLocal = g_nChartShown == kLocalChart;

    // The other chart's tab behind, the shown one in front.
    SetDrawColor(kWhite, kNoSpecular);
    // The other tab reaches 50 px under the shown one and must be drawn first. With the local
    // chart shown and cx at 385, it spans 335 to 545 and the local tab 225 to 385.
    const int otherTab = bLocal ? kGlobalChart : kLocalChart;
    ScreenDraw_TintedFrame(g_skinChartTabOther, bLocal ? cx - 50 : cx - 160, r.y1 + 8, bLocal ? cx + 160 : cx + 50, r.y1 + 18,
               m_nHoverTab == otherTab ? kLowerTabTint : kNoSpecular);
    ScreenDraw_TintedFrame(g_skinChartTabShown, bLocal ? cx - 160 : cx, r.y1 + 8, bLocal ? cx : cx + 160, r.y1 + 18,
               m_nHoverTab == g_nChartShown ? kUpperTabTint : kNoSpecular);
    // Each caption at its own tab and column: spaces line a whole header up only
    // in the font it was measured with.
    ScreenDraw_Text(g_FontSmall, "Local Chart", cx - 80, r.y1 + 20, 1, kWhite);
    ScreenDraw_Text(g_FontSmall, "Global Chart", cx + 80, r.y1 + 20, 1, kWhite);
    ScreenDraw_Text(g_FontSmall, "Pos.", x0 + 20, r.y1 + 60, 1, kWhite);
    ScreenDraw_Text(g_FontSmall, "Player", x0 + 54, r.y1 + 60, 0, kWhite);
    ScreenDraw_Text(g_FontSmall, "Time", x0 + 372, r.y1 + 60, 2, kWhite);
    ScreenDraw_Text(g_FontSmall, "Replay", x0 + 420, r.y1 + 60, 1, kWhite);

    // The rows, cut at the grid's top. The rows stay under the header even
    // while the list would centre a short chart (its scroll below 0).
    const int32_t scroll = std::max(0, m_nScroll);
    D3DVIEWPORT8 saved{};
    // The old viewport is needed to undo the cut. If it cannot be read, the rows are drawn without
    // one.
    const bool bViewport = g_pd3dDevice && SUCCEEDED(g_pd3dDevice->GetViewport(&saved));
    if (bViewport) {
        const int32_t top = r.y1 + kGridTop;
        const int32_t height = static_cast<int32_t>(g_dwScreenHeight) - top;
        if (height > 0)
            SetViewport(0, top, static_cast<int32_t>(g_dwScreenWidth), height);
    }
    for (int32_t row = 0; row < m_nChartRows; ++row) {
        const int32_t y = r.y1 + kChartRowsTop + row * m_nRowHeight - scroll;
        // Rows wholly above the list or below the window are skipped. With 20 px rows, a scroll of
        // 30 and the window's top at 0, row 0 would start at 60 and is left out; row 1 starts at
        // 80 and is cut at 82.
        if (y > r.y1 + kChartRowsTop - m_nRowHeight && y < r.y2)
            DrawRow(x0, y, row, row == m_nHoverChartRow ? 1 : 0);
    }
    // Restored before the separator, which starts 2 px above the grid's top and would lose that
    // part.
    if (bViewport)
        (void)g_pd3dDevice->SetViewport(&saved);

    SetDrawColor(kWhite, kNoSpecular);
    g_skinSeparator.Draw(static_cast<float>(x0), static_cast<float>(r.y1 + kGridTop - 2),
                         static_cast<float>(x0 + kChartListWidth), static_cast<float>(r.y1 + kGridTop + 2), 0);
    for (const int32_t column : {41, 276, 377})
        g_skinGridLine.Draw(static_cast<float>(x0 + column - 2), static_cast<float>(r.y1 + kGridTop),
                            static_cast<float>(x0 + column + 2), static_cast<float>(r.y2), 0);

    g_RefreshButton.Draw(x0, r.y1, g_bRefreshHover ? 1 : 0);
    SetDrawColor(kWhite, kNoSpecular);
    DrawTextureRotated(g_texNetSync, static_cast<float>(x0 + 411), static_cast<float>(r.y1 + 31), kArrowRadius,
                       kArrowTurn * g_GameTime);

    // An online-task dialog suppresses the tips. The arrows are tested first because OnMessage
    // returns before updating m_nHoverTab while they are hovered.
    if (NoDialogShown()) {
        if (g_bRefreshHover)
            ShowTooltip(kTipRefresh, "Click here to refresh the records\ndatabase for this level!", -1, -1, 0);
        else if (m_nHoverTab == kLocalChart)
            ShowTooltip(kTipLocalTab, "Click here to view the LOCAL chart.", -1, -1, 0);
        else if (m_nHoverTab == kGlobalChart)
            ShowTooltip(kTipGlobalTab,
                        "Click here to view the GLOBAL chart.\n\nNOTE: you need to manually refresh the "
                        "database\nby clicking on the rotating arrows.",
                        -1, -1, 0);
    }

    if (m_bScrollable) {
        g_skinListTrack.Draw(static_cast<float>(r.x2 - 30), static_cast<float>(r.y1 - 6), static_cast<float>(r.x2),
                             static_cast<float>(r.y2 + 10), 0);
        const int32_t thumbTop = r.y1 + 2 + m_nThumbPos;
        g_skinListThumb.Draw(static_cast<float>(r.x2 - 30), static_cast<float>(thumbTop), static_cast<float>(r.x2),
                             static_cast<float>(thumbTop + m_nThumbSize), 0);
    }
}

int CRecordsChart::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    const auto x = static_cast<int32_t>(p1);
    const auto y = static_cast<int32_t>(p2);
    // The areas are tested in a fixed order: scroll bar, arrows, tabs, rows. The first three can
    // end the message early, so the hover state of later areas is then left unchanged.
    if (HandleScrollBar(message, x, y))
        return 1;  // may have closed the page
    if (message != GM_MOUSEMOVE && message != GM_LBUTTONDOWN && message != GM_MOUSELEAVE)
        return 0;
    if (message == GM_MOUSELEAVE) {
        g_bRefreshHover = false;
        m_nHoverTab = -1;
        if (m_nHoverChartRow >= 0)
            RequestGuiSound(kGuiSoundHover);
        m_nHoverChartRow = -1;
        return 1;
    }
    const int32_t x0 = GetListLeft();
    const int32_t y1 = m_rcScreen.y1;
    const int32_t dy = y - y1;

    g_bRefreshHover = g_RefreshButton.Contains(x - x0, y - y1);
    if (g_bRefreshHover) {
        if (message == GM_LBUTTONDOWN) {
            // The chart is switched at the click, before the task has brought new records; Paint
            // rebuilds the page when it succeeds.
            SetChart(kGlobalChart);
            RequestGuiSound(kGuiSoundEnter);
            g_NetSync.dwSyncLevUID = 0;
            g_NetSync.bRequestStats = 0;
            (void)g_NetSync.Start();  // refused while another task runs: the click only sounds
        }
        return 1;
    }

    m_nHoverTab = -1;
    if (dy >= 8 && dy <= 59) {
        // Distance from the middle of the list, where the tabs meet. With the list at 155, a
        // pointer at 300 gives 300 - 155 - 230 = -85, the local tab.
        const int32_t d = x - x0 - kChartListWidth / 2;
        if (d >= -159 && d <= -1)
            m_nHoverTab = kLocalChart;
        else if (d >= 0 && d <= 159)
            m_nHoverTab = kGlobalChart;
        if (m_nHoverTab >= 0 && message == GM_LBUTTONDOWN) {
            SetChart(m_nHoverTab);
            RequestGuiSound(kGuiSoundEnter);
            return 1;
        }
    }

    // A plain move over a tab also comes here, so that a row hovered before is let go.
    const int32_t previous = m_nHoverChartRow;
    m_nHoverChartRow = -1;
    if (x >= x0 && x < x0 + kChartListWidth && dy >= kGridTop) {
        // With a scroll of 60, dy of 130 and 20 px rows this is (60 + 130 - 90) / 20 = row 5. In
        // the 8 px between the grid's top and the first row the unscrolled difference is negative,
        // and the division rounds it to row 0.
        const int32_t row = (std::max(m_nScroll, 0) + dy - kChartRowsTop) / m_nRowHeight;
        if (row < m_nChartRows)
            m_nHoverChartRow = row;
    }
    // On a narrow screen the list can reach under the scroll bar, where no row should react.
    if (m_bScrollable && x >= static_cast<int32_t>(g_dwScreenWidth) - kScrollStrip)
        m_nHoverChartRow = -1;
    // Sound and scroll request come with a change of row, not with each mouse move inside one.
    if (m_nHoverChartRow != previous) {
        RequestGuiSound(kGuiSoundHover);
        if (m_nHoverChartRow >= 0)
            SetScrollTarget(m_nHoverChartRow * m_nRowHeight, m_nRowHeight);
    }
    m_nHoverRow = m_nHoverChartRow;  // the list's paint keeps a scroll request only while a row is hovered

    if (message == GM_LBUTTONDOWN && m_nHoverChartRow >= 0) {
        const RecordEntry* pEntry = GetRowEntry(m_nHoverChartRow);
        if (!pEntry)
            return 1;
        m_SelectedKey = pEntry->GetKey();
        m_bHasSelection = true;
        // A replay marked as present that fails to load is downloaded like a missing one. When the
        // download has succeeded, Paint calls WatchReplay with the key stored here.
        if (pEntry->bHasReplay && WatchReplay())
            return 1;
        RequestGuiSound(kGuiSoundEnter);
        (void)StartReplayDownload(&m_SelectedKey);  // refused while another task runs
    }
    return 1;
}
