// The level selection and the level panel beside the records chart.
#include "app/screens/LevelSelect.h"

#include "app/StateMachine.h"
#include "app/screens/MainMenu.h"
#include "app/screens/Menu.h"
#include "app/screens/ScreenDraw.h"
#include "app/screens/RecordsChart.h"
#include "app/states/Game.h"
#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "gamedata/Records.h"
#include "gamedata/Updates.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "gui/ClickSounds.h"
#include "gui/Skin.h"
#include "gui/Tooltip.h"
#include "input/Input.h"
#include "online/NetTasks.h"
#include "world/Run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Shows one folder of the level tree as rows and turns clicks into folder changes, downloads or
// the start of a level. Build reads the current folder into the row and lock fields and has to
// follow each folder change; drawing and clicks then take row minus m_bBackRow as the item, so -1
// is the back row. Scroll positions are kept in the folder nodes, so a folder reopens where it was
// left. A level click sets the current level first and then fades to the game or opens the records
// chart with CLevelInfoPanel beside it.
CLevelSelectScreen g_LevelSelectScreen;
CLevelInfoPanel g_LevelInfoPanel;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kNoSpecular = 0xFF000000;
constexpr uint32_t kHoverSpecular = 0xFF606060;
constexpr uint32_t kBestTimeColour = 0xFF6090AC;
constexpr uint32_t kIconSlotColour = 0x40000000;
constexpr int32_t kRecordsIconWidth = 33;   // px of the row's left strip that opens the chart
constexpr int32_t kRecordsIconHeight = 72;  // px below the row's top (4 into the next row)
constexpr int32_t kRowFrameHeight = 72;
constexpr int32_t kWashHeight = 66;
constexpr int32_t kIconWidth = 128;
constexpr int32_t kIconHeight = 64;
constexpr int32_t kDownloadX = 330;
constexpr int32_t kDownloadY = 47;
constexpr uint32_t kPanelItemStyle = 0x40901;  // as the main menu's items
constexpr const char kDownloadText[] = "   Download   ";

// Tooltip owners: a kind and the row.
constexpr uint32_t kTipLocked = 1;
constexpr uint32_t kTipRecords = 2;
constexpr uint32_t kTipPack = 3;
constexpr uint32_t kTipDownload = 4;

uint32_t TipOwner(uint32_t kind, int32_t row)
{
    // The kind goes above the low 12 bits and the row into them: kind 3 with row 5 gives
    // 0x4C533005. Moving to another row or part of a row thus changes the owner.
    return (0x4C530000u | (kind << 12)) + static_cast<uint32_t>(row & 0xFFF);
}

uint32_t WhiteWithAlpha(float alpha)
{
    // The clamp keeps the value within 0 to 255, so the shift cannot push bits out. An alpha of
    // 0.525 gives 133 and the colour 0x85FFFFFF.
    const auto a = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    return (a << 24) | 0x00FFFFFFu;
}

bool HasOwnRecord(const CLevel* pLevel)
{
    // With no player chosen there is nobody to own a record, so no level gets the finished mark.
    if (!pLevel || !g_pCurrentPlayer)
        return false;
    return pLevel->GetRecords().FindRecordByPlayer(kLocalChart, gameUID, g_pCurrentPlayer->dwPlayerUID) != nullptr;
}

// The lock's strength of item i: 0 for open items, then 0.475, 0.65 and 0.825.
float LockFactor(int32_t item, int32_t firstLocked)
{
    if (firstLocked == kNoLockedItem)
        return 0.0f;
    float f = static_cast<float>(item - firstLocked + 1) * 0.25f;
    // Items above the first locked one come out at zero or below and end as exactly 0; the first
    // locked one gives 0.25, the next 0.5.
    f = std::clamp(f, 0.0f, 1.0f);
    // The 0.3 makes even the first locked item clearly shaded. Zero must stay zero, since DrawItem
    // takes f <= 0 as "open".
    return f > 0.0f ? f * 0.7f + 0.3f : 0.0f;
}

}  // namespace

UpdateRecord* LevelSelect_FindPack(const CLevelPackNode* pItem)
{
    // Null stands for a plain folder or a level; callers test for it before they ask about a
    // download.
    if (!pItem || !pItem->IsFolder())
        return nullptr;
    const int index = FindUpdateIndex(pItem->GetName());
    if (index < 0 || static_cast<uint32_t>(index) >= g_Updates.GetCount())
        return nullptr;
    return g_Updates[static_cast<uint32_t>(index)];
}

bool LevelSelect_PackOffersDownload(const UpdateRecord& pack)
{
    // An installed pack that is out of date is still offered, as an update; one that is installed
    // and current is not, nor is one of the installed type.
    return pack.dwType != kUpdateInstalledPack && !(pack.bInstalled && pack.bUpToDate);
}

int32_t LevelSelect_RowCount(int32_t itemCount, int32_t firstLocked, int bBackRow)
{
    const int32_t rows = bBackRow + itemCount;
    // The list ends two items after the first locked one, the back row counted
    // in front of the items, so that the hint row follows the two shaded levels
    // inside a folder as it does at the top.
    if (firstLocked == kNoLockedItem)
        return rows;
    // With a back row, ten levels and item 4 the first locked, the cut is 1 + 4 + 3 = 8 rows: the
    // back row and items 0 to 6. Items 4 and 5 are shaded and item 6 carries the hint. With fewer
    // items after the lock, the plain row count is the smaller one and wins.
    const int32_t cut = bBackRow + firstLocked + 3;
    return cut < rows ? cut : rows;
}

void LevelSelect_ShowPackFolder(const char* szFolder)
{
    if (szFolder)
        SetCurrentFolder(szFolder);
}

void CLevelSelectScreen::Build()
{
    std::snprintf(m_szFolder, sizeof m_szFolder, "%s", GetCurrentFolderPath());
    // An empty path is the top folder, which has nothing above it and so no back row.
    m_bBackRow = m_szFolder[0] ? 1 : 0;
    m_nItemCount = GetFolderItemCount();
    const uint32_t playerUID = g_pCurrentPlayer ? g_pCurrentPlayer->dwPlayerUID : 0;
    const int firstLocked = GetFirstLockedItem(GetCurrentPackNode(), gameUID, playerUID);
    // An index at or past the item count means that nothing here is locked. OnRowClicked and
    // DrawItem compare with item >= m_nFirstLocked without a further test, so kNoLockedItem has to
    // be greater than any item index.
    m_nFirstLocked = firstLocked < m_nItemCount ? firstLocked : kNoLockedItem;
    m_nRows = LevelSelect_RowCount(m_nItemCount, m_nFirstLocked, m_bBackRow);
    SetLayout(m_nRows, kLevelRowWidth, kLevelRowHeight);
    // Labels are added in item order, for offered packs alone. OnItemClicked counts the same way
    // to get from a label back to its pack, so both loops must keep the same order and condition.
    for (int32_t i = 0; i < m_nItemCount && m_bBackRow + i < m_nRows; ++i) {
        const UpdateRecord* pPack = LevelSelect_FindPack(GetFolderItem(i));
        if (pPack && LevelSelect_PackOffersDownload(*pPack))
            AddItem(kDownloadX, kDownloadY + kLevelRowHeight * (m_bBackRow + i), kDownloadText);
    }
    // The rows may have changed under a resting cursor, so the hover state is asked for again
    // without waiting for a mouse move.
    if (!IsFading())
        SendHoverMessage(this);
}

void CLevelSelectScreen::SetScrollPos(int32_t position)
{
    // Comes first because the range below needs heights that fit the rows just built.
    UpdateScroll();
    const int32_t range = std::max(0, m_nContentHeight - m_nVisibleHeight);
    if (!m_bScrollable)
        return;
    // A remembered position may lie past the end when the folder has become shorter: with 1000 px
    // of content and 400 visible, 700 becomes 600.
    const int32_t scroll = std::clamp(position, 0, range);
    m_nScroll = scroll;
    // Position and target get the same value, so the list jumps there and no scrolling is left to
    // do.
    m_fScrollPos = m_fScrollTarget = static_cast<float>(scroll);
}

void CLevelSelectScreen::ScrollIntoView(int32_t position, int32_t height)
{
    UpdateScroll();
    if (!m_bScrollable)
        return;
    // Moves as little as possible: a row already in view leaves the position alone. With 400 px
    // visible from 0, a 68 px row at 500 gives 500 + 68 - 400 = 168, which puts it at the bottom
    // edge.
    int32_t scroll = m_nScroll;
    if (position < scroll)
        scroll = position;
    else if (position + height > scroll + m_nVisibleHeight)
        scroll = position + height - m_nVisibleHeight;
    SetScrollPos(scroll);
}

void CLevelSelectScreen::Open()
{
    CMenuList::Open();
    m_bDownloadStarted = 0;
    Build();
    CLevelPackNode* pNode = GetCurrentPackNode();
    // After Build, since the position is limited by the height of the new rows.
    if (pNode)
        SetScrollPos(pNode->nScrollPos);
    // When the game has left a level behind, its row is brought into view, starting from the
    // remembered position, and the result is remembered in turn.
    if (g_Game.m_pLevel) {
        for (int32_t i = 0; i < m_nItemCount; ++i) {
            const CLevelPackNode* pItem = GetFolderItem(i);
            if (pItem && pItem->pLevel == g_Game.m_pLevel) {
                ScrollIntoView((m_bBackRow + i) * kLevelRowHeight, kLevelRowHeight);
                if (pNode)
                    pNode->nScrollPos = m_nScroll;
                break;
            }
        }
    }
    // Cleared so that the next opening goes by the remembered position alone, unless the game sets
    // a level again.
    g_Game.m_pLevel = nullptr;
    // Escape reaches the page only with the keyboard focus.
    SetFocus(1);
}

void CLevelSelectScreen::Close()
{
    CMenuList::Close();
    if (m_bDownloadStarted) {
        RescanLevelsKeep();
        RefreshUpdateStates();
        m_bDownloadStarted = 0;
    }
}

void CLevelSelectScreen::Paint()
{
    CMenuList::Paint();
    // The position is stored on each paint outside a fade, so the other methods need not save it
    // before they change the folder.
    if (!IsFading())
        if (CLevelPackNode* pNode = GetCurrentPackNode())
            pNode->nScrollPos = m_nScroll;
    if (m_nHoverLabel >= 0)
        ShowTooltip(TipOwner(kTipDownload, m_nHoverLabel), "Click here to download/update\nthis level pack.", -1, -1,
                    0);
}

void CLevelSelectScreen::GoToParent()
{
    char szParent[256];
    std::snprintf(szParent, sizeof szParent, "%s", m_szFolder);
    // Cuts the last name off: "A\B" becomes "A". A path without a backslash is one step below the
    // top and becomes empty, which is the top itself.
    if (char* pCut = std::strrchr(szParent, '\\'))
        *pCut = '\0';
    else
        szParent[0] = '\0';
    SetCurrentFolder(szParent);
    Build();
    // The node is asked for again after the change, so this is the parent's own remembered
    // position.
    if (CLevelPackNode* pNode = GetCurrentPackNode())
        SetScrollPos(pNode->nScrollPos);
}

int CLevelSelectScreen::OnItemChosen(int)
{
    // Only at the top does this leave the page; inside a folder it goes up one step.
    if (!m_bBackRow) {
        (void)PopScreen();
        return 1;
    }
    GoToParent();
    RequestGuiSound(kGuiSoundCancel);
    return 1;
}

int CLevelSelectScreen::ItemMessage(int32_t, uint32_t message, uint32_t, uint32_t)
{
    if (message != GM_LBUTTONDOWN)
        return 0;
    // The row passed in is not used: OnRowClicked works from m_nHoverRow, as does the test for the
    // records icon, so both speak of the same row.
    OnRowClicked();
    return 1;
}

bool CLevelSelectScreen::IsOverRecordsIcon() const
{
    if (m_nHoverRow < 0)
        return false;
    const int32_t left = RowOriginX();
    const int32_t top = RowOriginY() + m_nHoverRow * kLevelRowHeight;
    const int32_t x = g_Input.nCursorX;
    const int32_t y = g_Input.nCursorY;
    return x >= left && x <= left + kRecordsIconWidth && y >= top && y <= top + kRecordsIconHeight;
}

const char* CLevelSelectScreen::RowText(int32_t item) const
{
    if (item < 0)
        return "[ Back ]";
    const CLevelPackNode* pItem = GetFolderItem(item);
    if (!pItem)
        return "";
    if (pItem->IsFolder())
        return pItem->GetName();
    // The third locked item stands for all that follow, so its name gives way to the hint. Folders
    // have returned above and keep their names.
    if (m_nFirstLocked != kNoLockedItem && item == m_nFirstLocked + 2)
        return "More levels to be unlocked...";
    return pItem->pLevel ? pItem->pLevel->GetName() : "";
}

void CLevelSelectScreen::OnRowClicked()
{
    if (m_nHoverRow < 0)
        return;
    const int32_t item = m_nHoverRow - m_bBackRow;
    if (item < 0) {
        if (m_bBackRow) {
            GoToParent();
            RequestGuiSound(kGuiSoundEnter);
        }
        return;
    }
    CLevelPackNode* pItem = GetFolderItem(item);
    if (!pItem)
        return;
    if (pItem->IsFolder()) {
        if (pItem->children.IsEmpty()) {
            RequestGuiSound(kGuiSoundCancel);  // a pack not installed: its Download label is the way in
            return;
        }
        // No backslash is put in front at the top, so paths have the form "A" or "A\B" that
        // GoToParent cuts.
        std::string path = m_szFolder;
        if (!path.empty())
            path += '\\';
        path += pItem->GetName();
        // The array also needs room for the terminator, so a path of exactly its size is refused
        // too. Build would otherwise store a shortened path, which names another folder.
        if (path.size() >= sizeof m_szFolder) {
            RequestGuiSound(kGuiSoundCancel);  // deeper than a folder path holds
            return;
        }
        SetCurrentFolder(path.c_str());
        Build();
        RequestGuiSound(kGuiSoundEnter);
        return;
    }
    // Folders have returned above, so the lock holds back levels alone. The test comes before the
    // records icon, so a locked level's chart does not open either.
    if (item >= m_nFirstLocked) {
        RequestGuiSound(kGuiSoundLeftRight);
        return;
    }
    const bool bRecords = IsOverRecordsIcon();
    // Both ways on need this level: the game plays it, and the chart and the panel's "Play Level"
    // work with the current one. A replay chosen earlier is dropped here as well.
    SetCurrentLevel(pItem->pLevel);
    g_bWatchingReplay = false;
    SetReplayRecord(nullptr);
    g_RecordsChart.ResetScroll();
    if (!bRecords) {
        g_Game.m_nMode = kGameModePlay;
        FadeToState(&g_Game);
        RequestGuiSound(kGuiSoundEnter);
        return;
    }
    SetPanel(&g_LevelInfoPanel);
    (void)PushScreen(&g_RecordsChart);
    RequestGuiSound(kGuiSoundEnter);
}

int CLevelSelectScreen::OnItemClicked(int32_t label)
{
    ResetTooltipTimer();
    // Counts offered packs only: with folder A up to date and B and C on offer, label 0 is B and
    // label 1 is C.
    int32_t seen = 0;
    for (int32_t i = 0; i < m_nItemCount; ++i) {
        const UpdateRecord* pPack = LevelSelect_FindPack(GetFolderItem(i));
        if (!pPack || !LevelSelect_PackOffersDownload(*pPack))
            continue;
        if (seen++ != label)
            continue;
        RequestGuiSound(kGuiSoundEnter);
        g_NetDownload.dwPackID = pPack->dwID;
        (void)g_NetDownload.Start();  // refused while another task runs
        // Set all the same: leaving the page rescans the levels.
        m_bDownloadStarted = 1;
        break;
    }
    return 1;
}

void CLevelSelectScreen::DrawItem(int32_t x, int32_t y, int32_t row, int hover)
{
    const int32_t item = row - m_bBackRow;
    bool bHover = hover != 0;
    // The back row is item -1 and so never counts as locked. Clearing bHover also keeps the
    // highlight and the records tooltip away from a locked row.
    if (item >= m_nFirstLocked && bHover) {
        ShowTooltip(TipOwner(kTipLocked, row), "Level LOCKED!\nFinish more levels above!", -1, -1, 0);
        bHover = false;
    }
    const CLevelPackNode* pItem = item >= 0 ? GetFolderItem(item) : nullptr;
    const bool bLevel = pItem && !pItem->IsFolder();
    bool bIconHover = false;
    if (bHover && bLevel && IsOverRecordsIcon()) {
        bIconHover = true;
        ShowTooltip(TipOwner(kTipRecords, row), "View local/global records\nof this level.", -1, -1, 0);
    }
    SetDrawColor(kWhite, kNoSpecular);
    // Over the records icon the icon lights up instead of the row, which shows that a click there
    // opens the chart and does not start the level.
    if (bHover && !bIconHover)
        ScreenDraw_TintedFrame(g_skinBoxHighlight, x, y, x + kLevelRowWidth, y + kRowFrameHeight, kHoverSpecular);
    else
        ScreenDraw_TintedFrame(g_skinBox, x, y, x + kLevelRowWidth, y + kRowFrameHeight, kNoSpecular);

    if (item < 0) {
        DrawTexture(g_texFolderBack, static_cast<float>(x + 2), static_cast<float>(y + 2));
        ScreenDraw_Text(g_FontBig, RowText(item), x + 85, y + 21, 0, kWhite);
        return;
    }
    if (!pItem)
        return;

    if (pItem->IsFolder()) {
        const UpdateRecord* pPack = LevelSelect_FindPack(pItem);
        if (!pPack) {
            DrawTexture(g_texFolder, static_cast<float>(x + 2), static_cast<float>(y + 2));
            ScreenDraw_Text(g_FontBig, RowText(item), x + 85, y + 21, 0, kWhite);
            return;
        }
        if (pPack->pIcon)
            DrawTexture(pPack->pIcon, static_cast<float>(x + 1), static_cast<float>(y + 1));
        else
            DrawTexture(g_texFolder, static_cast<float>(x + 2), static_cast<float>(y + 2));
        const bool bOffered = LevelSelect_PackOffersDownload(*pPack);
        // A pack on offer has its name moved up 20 px to make room for the Download label, which
        // sits 47 px below the row's top.
        ScreenDraw_Text(g_FontBig, RowText(item), x + 85, bOffered ? y + 2 : y + 22, 0, kWhite);
        if (bHover) {
            // The extra 48 bytes take the longer of the two hints, 30 characters with its line
            // breaks, so even a full description is not cut.
            char szTip[sizeof pPack->szDescription + 48];
            std::snprintf(szTip, sizeof szTip, "%s%s", pPack->szDescription,
                          !bOffered ? "" : (pItem->children.IsEmpty() ? "\n\nClick on download!"
                                                                       : "\n\nClick on download to UPDATE!"));
            ShowTooltip(TipOwner(kTipPack, row), szTip, -1, -1, 0);
        }
        return;
    }

    const CLevel* pLevel = pItem->pLevel;
    const float f = LockFactor(item, m_nFirstLocked);
    g_skinRecordsIcon.DrawNatural(static_cast<float>(x + 1), static_cast<float>(y + 1), bIconHover ? 1 : 0);
    if (Texture* pIcon = pLevel->GetIcon()) {
        // The picture fades as the lock grows stronger: the first locked level is drawn at 0.525
        // of full strength, the next at 0.35.
        SetDrawColor(WhiteWithAlpha(1.0f - f), kNoSpecular);
        DrawTexture(pIcon, static_cast<float>(x + 33), static_cast<float>(y + 1));
        SetDrawColor(kWhite, kNoSpecular);
    } else {
        // No picture yet: a quiet slot of the picture's size keeps the columns.
        DrawFilledRect(static_cast<float>(x + 33), static_cast<float>(y + 2), static_cast<float>(kIconWidth),
                       static_cast<float>(kIconHeight), kIconSlotColour);
    }
    const bool bOpen = f <= 0.0f;
    if (bOpen && HasOwnRecord(pLevel))
        g_skinFinishedMark.DrawNatural(static_cast<float>(x + 135), static_cast<float>(y + 3), 0);
    ScreenDraw_Text(g_FontSmall, RowText(item), x + 162, y + 8, 0, kWhite);
    const CLevelRecords& records = pLevel->GetRecords();
    // Locked levels keep their best time to themselves, and the count guards the read of entry 0.
    if (bOpen && records.GetRecordCount(kGlobalChart) > 0) {
        const RecordEntry* pBest = records.GetRecord(kGlobalChart, 0);
        char szTime[32];
        FormatTime(szTime, MsToSeconds(pBest->dwTime));
        char szHolder[64];
        (void)GetPlayerName(pBest->dwGameUID, pBest->dwPlayerUID, szHolder);
        char szText[128];
        std::snprintf(szText, sizeof szText, "%s\n%s", szTime, szHolder);
        ScreenDraw_Text(g_FontSmall, szText, x + 410, y + 26, 2, kBestTimeColour);
    }
    if (!bOpen) {
        SetDrawColor(kWhite, kNoSpecular);
        DrawTexture(g_pTexLocked, static_cast<float>(x + 33), static_cast<float>(y + 1));
        // The red wash over the row deepens with each locked item: alpha 39 for the first, 54 for
        // the second and 69 for the third.
        const auto alpha = static_cast<uint32_t>(f * 0.33f * 255.0f);
        DrawFilledRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(kLevelRowWidth),
                       static_cast<float>(kWashHeight), (alpha << 24) | 0x00FF0000u);
    }
}

void CLevelInfoPanel::Open()
{
    Create(0, 0, 0, 0, nullptr, GWS_NOFRAME);
    Layout();
    const char* const texts[2] = {"Play Level", "Back"};
    for (int i = 0; i < 2; ++i) {
        m_aItems[i].Create(0, 0, 0, 0, this, kPanelItemStyle);
        m_aItems[i].m_pFont = &g_FontBig;
        // The two buttons point at each other, and a null link marks either end of the group.
        m_aItems[i].m_pGroupPrev = i > 0 ? &m_aItems[0] : nullptr;
        m_aItems[i].m_pGroupNext = i == 0 ? &m_aItems[1] : nullptr;
        m_aItems[i].SetText(texts[i]);
    }
    // The buttons were created with empty rectangles after the first call, so the layout runs
    // again to place them.
    Layout();
}

void CLevelInfoPanel::Close()
{
    // The buttons are children of the panel and go before it.
    for (CMenuButton& item : m_aItems)
        item.Destroy();
    CScreen::Close();
}

void CLevelInfoPanel::Layout()
{
    const GuiRect area = g_rcScreenArea;
    SetRect(area.x1 - 256, area.y1 - 126, area.x1 - 42, area.y2 + 44);
    const int32_t height = m_rcWindow.y2 - m_rcWindow.y1;
    // The two 44 px buttons meet 10 px below the panel's middle: at a height of 600 they reach
    // from 266 to 310 and from 310 to 354.
    const int32_t top = (height + 20) / 2 - 44;
    for (int i = 0; i < 2; ++i)
        m_aItems[i].SetRect(16, top + 44 * i, 194, top + 44 * (i + 1));
}

void CLevelInfoPanel::Paint()
{
    DrawScreenFrame();
    for (const CMenuButton& item : m_aItems) {
        const GuiRect& r = item.m_rcScreen;
        g_skinItemSlot.Draw(static_cast<float>(r.x1 - 6), static_cast<float>(r.y1 - 2), static_cast<float>(r.x2 + 6),
                            static_cast<float>(r.y2 - 2), 0);
    }
}

int CLevelInfoPanel::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    if (message != GM_CHILDCLICKED)
        return CScreen::OnMessage(message, p1, p2);
    const CWindow* from = GuiWindowFromParam(p1);
    // The sender is told by its address, so the buttons need no numbers; a click from any other
    // child does nothing but still counts as handled.
    if (from == &m_aItems[0]) {
        // The level of the records chart is the current one.
        RequestGuiSound(kGuiSoundEnter);
        g_Game.m_nMode = kGameModePlay;
        FadeToState(&g_Game);
    } else if (from == &m_aItems[1]) {
        RequestGuiSound(kGuiSoundCancel);
        // OnRowClicked put this panel up together with the chart, so both are taken back together.
        SetPanel(&g_MainMenu);
        (void)PopScreen();
    }
    return 1;
}
