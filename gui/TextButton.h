// The text button: a skinned caption in the big font that the playing screen
// and the tutorial window lay out, test and draw themselves (the " Menu "
// button, the tutorial window's buttons). Not a window. Thread: main.
#pragma once

#include "gui/Window.h"

#include <cstdint>

// Alignments: where the anchor lies on the button.
constexpr uint32_t kTextButtonLeft = 0;    // the button starts at the anchor
constexpr uint32_t kTextButtonCentre = 1;  // centred on it
constexpr uint32_t kTextButtonRight = 2;   // ends at it

class CTextButton {
public:
    // Stores the text (at most 63 characters), the alignment and the fade
    // flag, clears hover and fade, and lays the button out at (x, y).
    void Init(int32_t x, int32_t y, const char* szText, uint32_t alignment, uint32_t bFade);
    // Width = the text's width in g_FontBig + 44 (whole pixels), 44 high,
    // placed by the alignment against (x, y).
    void Layout(int32_t x, int32_t y);
    // Hover = the cursor inside the rectangle (edges included); the fade rises
    // by 10 a second while hovered, falls as fast otherwise, within 0..1.
    void Update(float frameSeconds);
    // The button sprite widened 8 px to the right (hover state while hovered),
    // the text centred in g_FontBig; with the fade flag both at alpha
    // (fade x 0.7 + 0.3). The colours are white afterwards.
    void Draw() const;

    GuiRect m_rcRect = {};  // screen pixels
    char m_szText[64] = {};
    uint32_t m_bHover = 0;
    float m_fHoverFade = 0.0f;
    uint32_t m_bFade = 0;
    uint32_t m_nAlignment = kTextButtonLeft;
};
