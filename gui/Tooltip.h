// Tooltips: a small framed text with a pointer, shown near the mouse once the
// pointer has rested on something for a quarter of a second. A screen asks for
// it every frame while the mouse is over an element; when nobody asks in a
// frame it goes. One shared tooltip exists; the tutorial hints lay out and draw
// records of their own the same way. Thread: main.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kTooltipTextSize = 1024;  // bytes of a record's text, terminator included
constexpr float kTooltipDelay = 0.25f;     // s the pointer rests before the tooltip shows
constexpr float kTooltipMaxOpacity = 0.88f;

struct TooltipRecord {
    uint32_t dwOwner = 0;                // any value that names the element
    char szText[kTooltipTextSize] = {};  // lines separated by '\n'
    int32_t nWidth = 0;                  // px
    int32_t nHeight = 0;                 // px
    int32_t nLines = 0;
};

extern TooltipRecord g_Tooltip;
extern bool g_bTooltipVisible;
extern float g_fTooltipStart;  // game time the delay counts from; -1 shows at once
extern int32_t g_nTooltipX;    // the anchor point
extern int32_t g_nTooltipY;

// Empty text, width, height and line count.
void InitTooltip(TooltipRecord* record);
// Takes the text as it is shown: "%%" becomes "%" (texts written for a printf
// format keep their look), every other byte stays as given, and at most 1023
// bytes are kept. The text is never used as a format.
void BuildTooltipText(char* szOut, const char* szText);
// Stores the built text and the owner, counts the lines and measures them in
// g_FontTip: width = widest line + 10 (at least 56), height = lines x line height + 10.
void LayoutTooltip(TooltipRecord* record, const char* szText, uint32_t owner);
// Asks for the tooltip this frame at (x, y); (-1, -1) means the cursor. With
// bShowAtOnce it shows without the delay (unless the pointer just moved away).
void ShowTooltip(uint32_t owner, const char* szText, int32_t x, int32_t y, int bShowAtOnce);
// Once a frame: hidden when nobody asked this frame, else visible once the delay passed.
void UpdateTooltipTimer();
// Forgets this frame's request and the moved-away state and restarts the delay.
void ResetTooltipTimer();
// Once a frame after the GUI: draws the shared tooltip while it is visible.
void UpdateTooltip();
// The record's frame, pointer and text with the pointer's tip near (x, y), at
// the fade's opacity (clamped to 0..0.88); the draw and font colours are white
// afterwards.
void DrawTooltip(const TooltipRecord& record, int32_t x, int32_t y, float fade);
