// The level-complete window beside the finished pop-up: the run's time, its
// places in the local and the global chart with the difference to the best
// other time, the folder's next level and a button that synchronises the
// records. Before it, once per player, the congratulations window for the
// player who has finished every level of the top folder. Thread: main.
#pragma once

#include "gamedata/Records.h"
#include "gui/LabelButton.h"
#include "gui/MenuList.h"
#include "gui/Screen.h"

#include <cstddef>
#include <cstdint>

class CLevel;

class CLevelCompleteWnd : public CScreen {
public:
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void Open() override;
    void Close() override;
    void Layout() override;

    // The content area's top-left corner (360 x 400 centred on the window).
    int32_t ContentX() const;
    int32_t ContentY() const;
    // Whether the screen point lies on a label (the bottom edge reaches 4 px further).
    bool HitsLabel(const CLabelButton& label, int32_t x, int32_t y) const;

    CLevel* m_pNextLevel = nullptr;  // null unless the next item is an open level
    CLabelButton m_NextLabel;
    CLabelButton m_SyncLabel;
    bool m_bNextHover = false;
    bool m_bSyncHover = false;

private:
    void SetHover(int32_t x, int32_t y);
    void DrawChartRow(int chart, int32_t y) const;
    void DrawNextLevelBox() const;
};

class CCongratulationsWnd : public CMenuList {
public:
    void Paint() override;
    void Open() override;
    int OnItemClicked(int32_t label) override;

    CListItem m_aRows[2];
};

extern CLevelCompleteWnd g_LevelCompleteWnd;
extern CCongratulationsWnd g_CongratulationsWnd;

// A run's place in a chart. Found: shown as index + 1 (for the global chart
// also the place the run would take when a better record of the same player
// kept it out). Kept apart from the index so that the place before the first
// entry (index 0) is not mistaken for "not in the chart".
struct ChartPlace {
    bool bFound = false;
    int nIndex = 0;
};

// The run's place: its index in the chart; in the global chart, when it is not
// there, the index of the first entry with a later time (where it would stand).
ChartPlace LevelComplete_FindPlace(const CLevelRecords& records, int chart, const RecordKey& key);
// "st", "nd", "rd" or "th" for a place counted from 1 (11, 12 and 13 take "th").
const char* OrdinalSuffix(int place);
// "n/a", or the place and its suffix ("1st").
void FormatPlace(char* szOut, size_t size, const ChartPlace& place);
// The difference to the chart's best other record in seconds: entry 1 when the
// run is entry 0, else entry 0. False when there is no such entry.
bool LevelComplete_Difference(const CLevelRecords& records, int chart, const RecordKey& key, float finalTime,
                              float* pSeconds);
// "(+0.250)" for d >= 0, "(-0.250)" below.
void FormatDifference(char* szOut, size_t size, float seconds);
