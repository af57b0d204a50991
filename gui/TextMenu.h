// Text menus: a keyboard-and-mouse menu drawn as a plain column of text lines
// at the left of the screen, without windows. The selected line swings gently
// sideways and the column scrolls when it has more lines than fit. Menus stack:
// a menu opened from another goes back to it. A derived menu fills its lines,
// reads the selection and acts on it. Thread: main.
#pragma once

#include <cstdint>
#include <vector>

class CFont;

constexpr uint32_t kTextMenuItemSize = 64;   // bytes of one line's text
constexpr char kTextMenuSeparator = '\x01';  // a line whose first byte this is cannot be selected
constexpr uint32_t kTextMenuStackSize = 8;

class CTextMenu {
public:
    CTextMenu();
    virtual ~CTextMenu() = default;
    CTextMenu(const CTextMenu&) = delete;
    CTextMenu& operator=(const CTextMenu&) = delete;

    // Fills the lines, keeps the selection on a selectable line in view and
    // shows it as the title.
    virtual void Open();
    virtual void OnDeactivate();
    // The frame's mouse and key handling (a derived menu acts on the selection after it).
    virtual void HandleInput();
    virtual void FillItems();
    virtual void Render();
    virtual void Reserved6();
    virtual void OnClose();

    // Makes n lines of 64 bytes; an unchanged count keeps the texts.
    void SetItemCount(uint32_t count);
    // Sets a line's text (cut to 63 bytes); nothing for a line that does not exist.
    void SetItem(uint32_t index, const char* text);
    // The line's text, or "" for a line that does not exist.
    const char* GetItem(uint32_t index) const;
    bool IsSeparator(uint32_t index) const;

    uint32_t m_nSelected = 0;
    uint32_t m_nItemCount = 0;
    std::vector<char> m_aItems;  // m_nItemCount lines of kTextMenuItemSize bytes
    CFont* m_pFont = nullptr;    // g_FontBig at construction
    // The slider of the selected line (derived menus), cleared at every render.
    int32_t m_nSliderX1 = 0;
    int32_t m_nSliderX2 = 0;
    float m_fSliderValue = 0.0f;
    float m_fSliderSize = 0.0f;
    uint32_t m_nBaseLineHeight = 0;  // 0: the font's line height
    uint32_t m_nLineHeight = 0;      // set by the layout, never 0 afterwards
    uint32_t m_nVisibleLines = 0;
    uint32_t m_nFirstVisible = 0;
};

struct TextMenuStackEntry {
    CTextMenu* pMenu;
    uint32_t nSelected;
    uint32_t nFirstVisible;
};

struct TextMenuInput {
    uint32_t bEnabled;       // the actions act (set once no mouse button is held)
    float fSliderValue;      // -1 unless a derived menu sets it this frame
    uint32_t bMouseSelected; // the cursor is on the selected line
    uint32_t bMouseMode;     // the mouse leads (it moved last); keys turn it off
};

extern CTextMenu* g_pTextMenu;  // the open menu, or null
extern TextMenuStackEntry g_TextMenuStack[kTextMenuStackSize];
extern uint32_t g_nTextMenuDepth;
extern TextMenuInput g_TextMenuInput;
extern float g_fTextMenuSelectTime;  // game time of the last change of selection
extern float g_fTextMenuScrollTime;  // game time of the last automatic scroll step
extern char g_szTextMenuTitle[256];  // "outer  /  inner" of the open menus' selections

// Makes the menu the only one open (null closes every text menu).
void OpenTextMenu(CTextMenu* menu);
// Opens the menu above the open one; closing it goes back. 0 when the stack is full.
int PushTextMenu(CTextMenu* menu);
// Forgets the open menu without closing it.
void ClearTextMenu();
// Closes the open menu and goes back to the one below (none at the bottom).
void CloseTextMenu();
// The area, the line height and the visible lines for the screen height.
void LayoutTextMenu(CTextMenu* menu);
// 1 when the select action or a click on the selected line arrived this frame.
int MenuSelectPressed(const TextMenuInput* input);
void DrawTextMenuScrollBar(float x, float y, float width, float height, float fraction, float position);
