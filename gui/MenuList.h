// Menu lists: the screen class of nearly every menu page. A centred column of
// rows of equal height that scrolls smoothly when it is taller than the screen
// area, plus free label buttons. Rows are drawn and fed input by the page or by
// item objects (texts and separators, sliders). The mouse at the upper or lower
// edge, the wheel and the thumb of the scroll bar at the screen's right edge
// scroll; right click or Escape goes back. Thread: main.
#pragma once

#include "foundation/Array.h"
#include "gui/LabelButton.h"
#include "gui/Screen.h"

#include <cstdint>

class CMenuList;

// A row's text (exactly "_" or "=": a separator) with an optional value text.
class CListItem {
public:
    CListItem() = default;
    virtual ~CListItem() = default;
    CListItem(const CListItem&) = delete;
    CListItem& operator=(const CListItem&) = delete;

    virtual void Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int hover);
    // Messages of the row in row coordinates; the base does nothing.
    virtual void OnMessage(uint32_t message, int32_t x, int32_t y);

    // Fills the item, takes the list's row height and registers it for the row.
    void Init(CMenuList* list, int32_t row, const char* text, int enabled, int alignment, uint32_t colour);
    void SetText(const char* text);
    void SetValueText(const char* text);
    const char* GetValueText() const { return m_szValue; }

    uint32_t m_bEnabled = 1;
    CMenuList* m_pList = nullptr;
    char m_szText[256] = {};
    char m_szValue[64] = {};
    int32_t m_nRowHeight = 0;
    int32_t m_nAlign = 0;               // 0 left, 1 centre, 2 right
    uint32_t m_dwColor = 0xFFFFFFFF;    // ARGB (-1, all bits, is white)
};

// A value bar with a percentage (or the value text) beside it.
class CSliderItem : public CListItem {
public:
    void Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int hover) override;
    void OnMessage(uint32_t message, int32_t x, int32_t y) override;

    // An enabled white item whose bar ends 90 px before the row's right end.
    void Init(CMenuList* list, int32_t row, const char* text, int32_t barWidth, float value, float step,
              float thumbSize, int alignment);

    float m_fValue = 0.0f;      // 0..1
    float m_fThumbSize = 0.0f;  // fraction of the bar
    float m_fStep = -1.0f;      // negative: none
    int32_t m_nBarLeft = 0;     // row coordinates
    int32_t m_nBarRight = 0;
    int32_t m_nBarWidth = 0;
};

class CMenuList : public CScreen {
public:
    CMenuList();

    void Open() override;
    void Layout() override;
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;

    // Forwards to the row's item (row coordinates for mouse messages); returns 0.
    virtual int ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2);
    // A label button was pressed; the base returns 0.
    virtual int OnItemClicked(int32_t label);
    // The row's item draws itself in (x, y, x + width, y + row height).
    virtual void DrawItem(int32_t x, int32_t y, int32_t row, int hover);
    // A slider item changed its value.
    virtual void OnItemChanged(CListItem* item);

    // Rows, width and row height; drops the items and label buttons, takes the
    // small font, resets the scrolling and runs the scroll step.
    void SetLayout(int32_t rows, int32_t width, int32_t rowHeight);
    // A label button made for the text, centred on (x, y) relative to the row origin.
    void AddItem(int32_t x, int32_t y, const char* text);
    void AddItemf(const CLabelButton& label);
    // Rows from position to position + height into view; a negative position cancels.
    void SetScrollTarget(int32_t position, int32_t height);
    // The scroll-bar and back handling; 1 when it took the message.
    int HandleScrollBar(uint32_t message, int32_t x, int32_t y);
    // The scroll step (run by every paint).
    void UpdateScroll();

    // The row column's left edge and the first row's top (screen pixels).
    int32_t RowOriginX() const;
    int32_t RowOriginY() const;

    int32_t m_nHeaderHeight = 0;
    int32_t m_nTrackTop = 0;
    int32_t m_nTrackBottom = 0;
    int32_t m_nTrackHeight = 0;
    int32_t m_nVisibleHeight = 0;  // track height - 20 - header height
    int32_t m_nTrackInner = 0;     // track height - 20
    uint32_t m_bScrollRequest = 0;
    int32_t m_nRequestPos = 0;
    int32_t m_nRequestHeight = 0;
    uint32_t m_bScrollable = 0;
    int32_t m_nThumbSize = 0;
    int32_t m_nContentHeight = 0;
    int32_t m_nThumbPos = 0;
    int32_t m_nScroll = 0;
    float m_fScrollPos = 0.0f;
    float m_fScrollTarget = 0.0f;
    uint32_t m_bThumbDrag = 0;
    int32_t m_nRowCount = 0;
    int32_t m_nHoverRow = -1;
    int32_t m_nHoverLabel = -1;
    int32_t m_nDragRow = -1;
    uint32_t m_bDragLock = 0;
    float m_fHoverTime = 0.0f;
    TList<CListItem*> m_Items;  // by row; null where a row has none (not owned)
    TArray<CLabelButton> m_Labels;
    int32_t m_nListWidth = 0;
    int32_t m_nRowHeight = 0;
    int32_t m_nValueMode = 0;  // 0 value text 200 px left of the row's end; 1 right-aligned, shortened
};

// The value text as drawn beside the item text in a row of the width: the
// value itself when both fit, else "..." and the value's end (as much as fits;
// "..." alone when the item text fills the row). Writes at most size bytes.
void ShortenValueText(const CFont* font, const char* text, const char* value, int32_t rowWidth, char* out,
                      uint32_t size);
