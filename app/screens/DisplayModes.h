// The display-mode list behind the options page's "Display mode...": one row
// per full-screen size of the current device, the current one marked, and
// "<back>". A click switches to full screen at that size. Thread: main.
#pragma once

#include "gui/MenuList.h"

#include <cstdint>
#include <vector>

struct DisplayModeEntry {
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwBpp;
    uint32_t dwIndex;  // the device's mode index
    bool operator==(const DisplayModeEntry&) const = default;
};

// Bits per pixel as the list counts them: the display's 24-bit colour (8 bits a
// channel without alpha) is the 32-bit back buffer the device gives it.
uint32_t DisplayModeBits(uint32_t bpp);

// The device's modes in their order, one entry per size: a size listed again
// keeps the larger depth and that mode's index.
std::vector<DisplayModeEntry> BuildDisplayModeList(const std::vector<DisplayModeEntry>& aDeviceModes);

constexpr uint32_t kMaxDisplayModeRows = 256;  // the modes and "<back>"

class CDisplayModesScreen : public CMenuList {
public:
    void Open() override;
    // Escape and the right button: back to the options.
    int OnItemChosen(int item) override;
    int ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2) override;

    // The list from the current device and its rows.
    void Build();
    // A mode row was clicked.
    void ChooseMode(const DisplayModeEntry& mode);

    std::vector<DisplayModeEntry> m_aModes;

private:
    std::vector<CListItem> m_aItems = std::vector<CListItem>(kMaxDisplayModeRows);
};

extern CDisplayModesScreen g_DisplayModesScreen;
