// Drawing steps the menu pages share: a text in a colour and alignment, and a
// skin frame with a highlight, each putting the font or skin back as it was.
#pragma once

#include <cstdint>

class CFont;
class CSkinFrame;

// The text at (x, y), pixel-snapped, then the font back to left-aligned white.
void ScreenDraw_Text(CFont& font, const char* szText, int32_t x, int32_t y, uint32_t align, uint32_t colour);

// The frame over the rectangle with the specular highlight, then no highlight.
void ScreenDraw_TintedFrame(const CSkinFrame& frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            uint32_t specular);
