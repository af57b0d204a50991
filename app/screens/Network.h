// The network page behind the main menu's "Network": three lines on what a
// synchronisation does, how long ago the last one was, and the button that
// synchronises every level with the game's server. Thread: main.
#pragma once

#include "gui/MenuList.h"

#include <cstddef>
#include <cstdint>

class CNetworkScreen : public CMenuList {
public:
    void Paint() override;
    void Open() override;
    // Escape and the right button leave the page as it is.
    int OnItemChosen(int item) override;
    int ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2) override;
    int OnItemClicked(int32_t label) override;
    void DrawItem(int32_t x, int32_t y, int32_t row, int hover) override;
    void OnItemChanged(CListItem* item) override;

private:
    CListItem m_aRows[7];
};

extern CNetworkScreen g_NetworkScreen;

// The age line of a last synchronisation that many minutes ago: empty below a
// minute (or for a time in the future), else in minutes, hours or days, and
// "(>30 day(s) since last update)" beyond 30 days.
void FormatLastSyncAge(int64_t minutes, char* szOut, size_t capacity);
