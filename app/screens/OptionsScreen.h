// The options page behind the main menu's "Options" and the in-game pop-up's:
// the settings in four groups, each row a toggle whose value text changes at a
// click or a slider, written straight into the options block. Its first row
// opens the display-mode list. Volumes reach the mixer at once; the file is
// written at the program's save points. Thread: main.
#pragma once

#include "gui/MenuList.h"

#include <cstdint>

enum class EOptionRow : int {
    Header,
    Blank,
    DisplayMode,
    Fullscreen,
    Detail,
    DrawMirror,
    ControlType,
    Sensitivity,
    InvertY,
    FullscreenCursor,
    MusicVolume,
    SoundVolume,
    AutoSync,
};
constexpr int kOptionRowKinds = 13;
constexpr int32_t kMaxOptionRows = 18;

struct OptionRow {
    EOptionRow kind;
    const char* szText;
};

// The rows in their order: the Fullscreen row only when a windowed device is
// possible, Draw Mirror only with stencil bits, Control type only when a tilt
// controller is available. Returns the row count (18 at most).
int32_t ComposeOptionRows(bool bWindowedPossible, bool bStencil, bool bController, OptionRow* aOut);

// The Detail slider's value text.
const char* DetailValueText(float value);
// The value text of a toggle or cycle row from the options block (empty for
// other rows).
void OptionValueText(EOptionRow kind, char* szOut, size_t capacity);

// Stops the active tilt controller and starts the next available one after it;
// after the last one the mouse (-1) again. The active controller's filtered
// name goes into the options block (empty for the mouse).
void CycleController();

class COptionsScreen : public CMenuList {
public:
    void Paint() override;
    void Open() override;
    int ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2) override;
    void OnItemChanged(CListItem* item) override;

    void UpdateValueTexts();
    // The row of a setting, or -1 when the page leaves it out.
    int32_t RowOf(EOptionRow kind) const { return m_anRowOf[static_cast<int>(kind)]; }

    OptionRow m_aRows[kMaxOptionRows] = {};
    int32_t m_nRows = 0;
    int32_t m_anRowOf[kOptionRowKinds] = {};

private:
    // The row's action on a left press; false for rows without one.
    bool RowAction(int32_t row);

    CListItem m_aTextItems[19];
    CSliderItem m_aSliders[4];
};

extern COptionsScreen g_OptionsScreen;
