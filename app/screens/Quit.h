// The quit page behind the main menu's "Exit": "Are you sure to quit?" with
// the answers "  Yes  " (fade out and end the program) and "  No  " (back to
// the main menu). Only the two answers act, not the rows they stand over.
// Thread: main.
#pragma once

#include "gui/MenuList.h"

#include <cstdint>

constexpr int kQuitYes = 0;  // label indices
constexpr int kQuitNo = 1;
constexpr int32_t kQuitRows = 4;

class CQuitScreen : public CMenuList {
public:
    void Open() override;
    int ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2) override;
    int OnItemClicked(int32_t label) override;

    CListItem m_aRows[kQuitRows];
};

extern CQuitScreen g_QuitScreen;
