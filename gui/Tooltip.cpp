/*
 * Turns per-frame requests into one delayed, fading tooltip. ShowTooltip stores text, anchor and
 * start time in the shared globals and raises a request; UpdateTooltipTimer turns the request into
 * visibility and clears it, so screens must ask again before its next call; UpdateTooltip then
 * draws the record. LayoutTooltip and DrawTooltip also work on a caller's own record and leave the
 * shared timing alone.
 */
#include "gui/Tooltip.h"

#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "gui/Skin.h"
#include "input/Input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TooltipRecord g_Tooltip;
bool g_bTooltipVisible = false;
float g_fTooltipStart = 0.0f;
int32_t g_nTooltipX = 0;
int32_t g_nTooltipY = 0;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int32_t kMinWidth = 57;  // narrower frames become kNarrowWidth
constexpr int32_t kNarrowWidth = 56;
constexpr int32_t kPadding = 10;
constexpr float kFadeRate = 6.0f;  // opacity per second after the delay

bool g_bTooltipRequested = false;
// While set, bShowAtOnce is ignored, so a pointer that left the anchor waits out the delay.
bool g_bTooltipMovedAway = false;

}  // namespace

void InitTooltip(TooltipRecord* record)
{
    if (!record)
        return;
    record->szText[0] = '\0';
    record->nWidth = 0;
    record->nHeight = 0;
    record->nLines = 0;
}

void BuildTooltipText(char* szOut, const char* szText)
{
    size_t n = 0;
    if (szText) {
        // Stopping at kTooltipTextSize - 1 bytes leaves room for the terminator. A lone '%' stays,
        // so "%%%" comes out as "%%".
        for (const char* p = szText; *p && n < kTooltipTextSize - 1; ++p) {
            if (p[0] == '%' && p[1] == '%')
                ++p;
            szOut[n++] = *p;
        }
    }
    szOut[n] = '\0';
}

namespace {

// Counts and measures the record's text as it stands.
void MeasureRecord(TooltipRecord* record)
{
    // Breaks plus one: empty text counts as one line, and a trailing '\n' adds an empty one.
    int32_t lines = 1;
    float widest = 0.0f;
    for (const char* line = record->szText;;) {
        widest = std::max(widest, g_FontTip.GetLineWidth(line));
        const char* next = std::strchr(line, '\n');
        if (!next)
            break;
        line = next + 1;
        ++lines;
    }
    record->nLines = lines;
    // The fraction is cut before the padding: a widest line of 120.7 gives 130, one of 30 gives 40
    // and is raised to 56.
    record->nWidth = static_cast<int32_t>(widest) + kPadding;
    if (record->nWidth < kMinWidth)
        record->nWidth = kNarrowWidth;
    record->nHeight = static_cast<int32_t>(g_FontTip.GetLineHeight() * static_cast<float>(lines)) + kPadding;
}

}  // namespace

void LayoutTooltip(TooltipRecord* record, const char* szText, uint32_t owner)
{
    if (!record)
        return;
    BuildTooltipText(record->szText, szText);
    record->dwOwner = owner;
    MeasureRecord(record);
}

void ShowTooltip(uint32_t owner, const char* szText, int32_t x, int32_t y, int bShowAtOnce)
{
    if (x == -1 && y == -1) {
        x = g_Input.nCursorX;
        y = g_Input.nCursorY;
    }
    const float now = g_GameTime;
    g_bTooltipRequested = true;
    // Compared as it would be stored, so that a text with "%%" is not new every frame.
    char szBuilt[kTooltipTextSize];
    BuildTooltipText(szBuilt, szText);
    // An unchanged request skips this block, which lets the delay run on from frame to frame.
    if (owner != g_Tooltip.dwOwner || std::strcmp(szBuilt, g_Tooltip.szText) != 0) {
        std::memcpy(g_Tooltip.szText, szBuilt, sizeof szBuilt);
        g_Tooltip.dwOwner = owner;
        MeasureRecord(&g_Tooltip);
        g_fTooltipStart = now;
        g_bTooltipMovedAway = false;
    }
    const int32_t dx = std::abs(x - g_nTooltipX);
    const int32_t dy = std::abs(y - g_nTooltipY);
    if (g_bTooltipVisible) {
        // The anchor stays put while the tooltip shows, so small moves add up: 8 px is tolerated,
        // three steps of 3 px restart the delay. The timer then hides the tooltip, and the next
        // request takes a new anchor.
        if (dx > 8 || dy >= 9) {
            g_fTooltipStart = now;
            g_bTooltipMovedAway = true;
        }
    } else {
        // While hidden the anchor follows the pointer, so a drift of 1 px per request does not
        // restart the delay.
        if (dx >= 2 || dy >= 2)
            g_fTooltipStart = now;
        g_nTooltipX = x;
        g_nTooltipY = y;
    }
    // After a move away the delay counts from the last move (steps above), so
    // that the tooltip shows once the pointer rests; restarting it every frame
    // would keep it hidden for as long as the element asks.
    if (bShowAtOnce && !g_bTooltipMovedAway)
        g_fTooltipStart = -1.0f;
}

void UpdateTooltipTimer()
{
    if (!g_bTooltipRequested) {
        g_bTooltipVisible = false;
        g_bTooltipMovedAway = false;
    } else {
        g_bTooltipVisible = g_GameTime - g_fTooltipStart >= kTooltipDelay;
        if (g_bTooltipVisible)
            g_bTooltipMovedAway = false;  // it rested: shown again
    }
    g_bTooltipRequested = false;
}

void ResetTooltipTimer()
{
    g_bTooltipRequested = false;
    g_bTooltipMovedAway = false;
    g_fTooltipStart = g_GameTime;
}

void UpdateTooltip()
{
    if (!g_bTooltipVisible)
        return;
    // Start 10.0 and now 10.3 is 0.05 s past the delay, a fade of 0.3. A start of -1 gives at
    // least 4.5 from game time 0 on, which clamps to full opacity at once.
    DrawTooltip(g_Tooltip, g_nTooltipX, g_nTooltipY, (g_GameTime - g_fTooltipStart - kTooltipDelay) * kFadeRate);
}

void DrawTooltip(const TooltipRecord& record, int32_t x, int32_t y, float fade)
{
    const float opacity = std::clamp(fade, 0.0f, kTooltipMaxOpacity);
    const uint32_t colour = (static_cast<uint32_t>(opacity * 255.0f) << 24) | 0x00FFFFFF;
    const uint32_t specular = g_DrawSpecularColor;
    SetDrawColor(colour, specular);
    g_FontTip.SetColor(colour);

    const int32_t w = record.nWidth;
    const int32_t h = record.nHeight;
    const int32_t screenWidth = static_cast<int32_t>(g_dwScreenWidth);
    // The frame shifts left near the right edge of the screen; the pointer stays at x.
    const int32_t k = std::max(16, std::min(w - 25, w + x - screenWidth + 13));
    // With w 200 on a 1024 px screen, x 950 gives k 139 and a right edge of exactly 1024.
    const auto fx1 = static_cast<float>(x - k - 3);
    const auto fx2 = static_cast<float>(x - k + w + 13);
    int32_t textY;
    // The frame goes above the pointer if its top stays below row 0, else under it: with h 30, y
    // 60 puts the top at 1 and y 59 switches. Both cases draw a frame h + 16 high with the text 8
    // px in from its top left corner.
    if (y - h - 29 > 0) {
        g_skinTooltip.Draw(fx1, static_cast<float>(y - h - 29), fx2, static_cast<float>(y - 13), 0);
        g_skinTooltipPointer[0].DrawNatural(static_cast<float>(x - 3), static_cast<float>(y - 26), 0);
        textY = y - 26 - h + 5;
    } else {
        g_skinTooltip.Draw(fx1, static_cast<float>(y + 23), fx2, static_cast<float>(y + h + 39), 0);
        g_skinTooltipPointer[1].DrawNatural(static_cast<float>(x - 3), static_cast<float>(y - 6), 0);
        textY = y + 31;
    }
    g_FontTip.SetAlign(0);
    g_FontTip.DrawText(record.szText, static_cast<float>(x - k + 5), static_cast<float>(textY), 0);

    SetDrawColor(kWhite, specular);
    g_FontTip.SetColor(kWhite);
}
