// The level selection behind the main menu's "Play": the items of the current
// folder of the level tree as rows of 68 px, sub-folders, level packs of the
// update list (with a "   Download   " label while a pack can be fetched) and
// levels with their icon, name, best global time, finished mark and records
// icon. Levels past the unlock limit are shown shaded with a lock, and the
// list ends two items after the first locked one. A level row starts the
// level; its records icon opens the records chart beside the level panel.
// Thread: main.
#pragma once

#include "gui/Button.h"
#include "gui/MenuList.h"
#include "gui/Screen.h"

#include <cstdint>

class CLevelPackNode;
struct UpdateRecord;

constexpr int32_t kLevelRowWidth = 420;
constexpr int32_t kLevelRowHeight = 68;
constexpr int32_t kNoLockedItem = 0x7FFFFFFF;

class CLevelSelectScreen : public CMenuList {
public:
    void Paint() override;
    void Open() override;
    void Close() override;
    // Right button and Escape: up one folder (at the top, the screen stack's back).
    int OnItemChosen(int item) override;
    // A left press on a row.
    int ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2) override;
    // A Download label.
    int OnItemClicked(int32_t label) override;
    void DrawItem(int32_t x, int32_t y, int32_t row, int hover) override;

    // The row under the pointer was pressed.
    void OnRowClicked();
    // Rows, unlock limit and Download labels of the current folder.
    void Build();
    void SetScrollPos(int32_t position);
    // Scrolls so that the rows from position to position + height show.
    void ScrollIntoView(int32_t position, int32_t height);
    // The pointer lies on the records icon of the hovered row.
    bool IsOverRecordsIcon() const;
    // The text of an item's row: its name, "[ Back ]" for the back row (-1), or
    // the hint on the row two after the first locked item.
    const char* RowText(int32_t item) const;

    int32_t m_nItemCount = 0;
    int32_t m_nRows = 0;
    int32_t m_nFirstLocked = kNoLockedItem;
    int m_bBackRow = 0;
    char m_szFolder[256] = {};
    int m_bDownloadStarted = 0;

private:
    void GoToParent();
};

// The side panel shown instead of the main menu while the records chart of a
// level is open from the level selection: "Play Level" and "Back".
class CLevelInfoPanel : public CScreen {
public:
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void Open() override;
    void Close() override;
    void Layout() override;

    CMenuButton m_aItems[2];
};

extern CLevelSelectScreen g_LevelSelectScreen;
extern CLevelInfoPanel g_LevelInfoPanel;

// The update-list pack a folder item stands for, or null.
UpdateRecord* LevelSelect_FindPack(const CLevelPackNode* pItem);
// A pack that the update list offers for download: not an installed one and not
// already here up to date.
bool LevelSelect_PackOffersDownload(const UpdateRecord& pack);
// The rows the list shows for a folder of itemCount items: one per item plus
// the back row, ending two items after the first locked one.
int32_t LevelSelect_RowCount(int32_t itemCount, int32_t firstLocked, int bBackRow);
// Makes a downloaded pack's folder the current one (the online tasks' hook).
void LevelSelect_ShowPackFolder(const char* szFolder);
