// The label button: a skinned caption with optional decorations that the menu
// lists place freely over their rows. A plain record, not a window; the list
// draws it and tests the mouse against it. Thread: main.
#pragma once

#include "gui/Window.h"

#include <cstdint>

class CFont;

// Decoration modes.
constexpr uint32_t kLabelDecorNone = 0;
constexpr uint32_t kLabelDecorArrows = 1;   // the label-button arrow sprite at both ends
constexpr uint32_t kLabelDecorNetSync = 2;  // the network-sync icon at both ends

class CLabelButton {
public:
    // Enabled, no decoration; width = the text's line width + 44 (whole
    // pixels), 44 high, centred on (x, y).
    void Init(CFont* font, int32_t x, int32_t y, const char* szText);
    void SetEnabled(uint32_t bEnabled) { m_bEnabled = bEnabled ? 1 : 0; }
    // Copies at most 255 characters.
    void SetText(const char* szText);
    // The button moved by (dx, dy): white, or 0x5FFFFFFF when disabled, the
    // button sprite widened 8 px to the right (hover state with bHover), the
    // text centred; the draw colour and the font's colours are white and
    // black afterwards.
    void Draw(int32_t dx, int32_t dy, int bHover) const;
    // Whether (x, y), relative to the list's row origin, lies on the button (edges included).
    bool Contains(int32_t x, int32_t y) const;

    CFont* m_pFont = nullptr;
    char m_szText[256] = {};
    GuiRect m_rcRect = {};  // relative to the list's row origin
    uint32_t m_bEnabled = 1;
    uint32_t m_nDecoration = kLabelDecorNone;
};
