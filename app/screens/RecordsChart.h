// The records chart of the current level: the local or the global chart, 20
// places at most each, with the last run highlighted. A row with its replay
// here is watched at a click; for one without, the replay is downloaded first
// and watched once it has arrived. The turning arrows start a synchronisation
// that refreshes the charts. Shown by the menus beside the level panel and by
// the playing state beside its pop-up menus. Thread: main.
#pragma once

#include "gamedata/Records.h"
#include "gui/LabelButton.h"
#include "gui/MenuList.h"

#include <cstdint>

constexpr int32_t kChartListWidth = 460;
constexpr int32_t kChartRowsTop = 90;      // px below the window's top
constexpr int32_t kChartFullContent = 388;  // px of content of a full chart of 20 rows

class CRecordsChart : public CMenuList {
public:
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void Open() override;
    // Right button and Escape: back to the screen below (in the menus with the
    // main menu as the side panel again).
    int OnItemChosen(int item) override;

    // Shows the local (kLocalChart) or the global chart of the current level.
    void SetChart(int chart);
    // Both remembered scroll positions back to the top.
    void ResetScroll();
    // Loads the selected record's replay and shows it; 1 when it started.
    int WatchReplay();
    // The list's left edge (screen x).
    int32_t GetListLeft() const;
    void DrawRow(int32_t x, int32_t y, int32_t row, int hover);

    // The chart entry of a row of the shown chart, or null.
    const RecordEntry* GetRowEntry(int32_t row) const;

    int32_t m_nVisibleRows = 0;
    int32_t m_nChartRows = 0;
    int32_t m_nHighlightRow = -1;
    int32_t m_nHoverChartRow = -1;
    int32_t m_nHoverTab = -1;  // 0 local, 1 global
    // The record whose replay is wanted, kept as its key: a chart entry moves
    // when its chart grows and is read anew by a refresh, a synchronisation or
    // the replay download itself, so no pointer into a chart is kept.
    RecordKey m_SelectedKey{};
    bool m_bHasSelection = false;
    int32_t m_anScrollPos[2] = {0, 0};
};

extern CRecordsChart g_RecordsChart;
extern int g_nChartShown;  // 0 local, 1 global; kept between openings
extern CLabelButton g_RefreshButton;
extern bool g_bRefreshHover;
