/*
 * Keeps a stack of text menus, of which the top one, g_pTextMenu, takes the input and is drawn as
 * a column of lines. Opening or pushing a menu resets its selection, lays it out and calls Open,
 * which fills the items; closing it restores the selection saved for the menu below and opens that
 * one again. HandleInput moves the selection by mouse or keys and may close the menu, while Render
 * draws from the same line height, first visible line and column top, so hits match the picture.
 * The shared title holds one part per stacked menu, the last following the current selection.
 * Layout has to come before Open, since scrolling to the selection needs the number of visible
 * lines.
 */
#include "gui/TextMenu.h"

#include "foundation/Timer.h"
#include "gamedata/Options.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "input/Input.h"

#include <cmath>
#include <cstring>

CTextMenu* g_pTextMenu = nullptr;
TextMenuStackEntry g_TextMenuStack[kTextMenuStackSize] = {};
uint32_t g_nTextMenuDepth = 0;
TextMenuInput g_TextMenuInput = {0, -1.0f, 0, 0};
float g_fTextMenuSelectTime = 0.0f;
float g_fTextMenuScrollTime = 0.0f;
char g_szTextMenuTitle[256] = {};

namespace {

// Layout for a screen 480 pixels high, scaled by screen height / 480.
constexpr float kDesignHeight = 480.0f;
constexpr float kColumnX = 35.0f;  // not scaled
constexpr float kAreaTop = 40.0f;
constexpr float kAreaHeight = 280.0f;
constexpr float kAutoScrollStep = 1.0f / 15.0f;  // s between automatic scroll steps
constexpr float kSwingAmplitude = 10.0f;         // px
constexpr float kSwingRate = 4.0f;               // rad/s
constexpr uint32_t kTextColor = 0xFFFFFFFF;
constexpr uint32_t kSeparatorColor = 0xFFFF9966;
constexpr const char kTitleJoint[] = "  /  ";

// Actions 0 to 5 of the input manager, each also taken from its key: the
// manager defines no named controls, and a text menu is to take keys.
enum EAction { kLeft = 0, kRight = 1, kUp = 2, kDown = 3, kSelect = 4, kBack = 5 };
// Indexed by EAction, so the order must follow the enum.
constexpr uint8_t kActionKeys[6] = {DIK_LEFT, DIK_RIGHT, DIK_UP, DIK_DOWN, DIK_RETURN, DIK_ESCAPE};

bool ActionPressed(int action)
{
    return g_Input.GetControlChange(action) != 0 || g_Input.WasKeyPressed(kActionKeys[action]) != 0;
}

float ScreenScale()
{
    return static_cast<float>(g_dwScreenHeight) / kDesignHeight;
}

// Sets the font's scale for a scope and gives the shared font its own back.
class CFontScale {
public:
    // A null font is accepted and left alone. Scopes may nest, as each one puts back the scale it
    // found.
    CFontScale(CFont* font, float scale) : m_pFont(font), m_fOld(font ? font->m_fScale : 1.0f)
    {
        if (m_pFont)
            m_pFont->SetScale(scale);
    }
    ~CFontScale()
    {
        if (m_pFont)
            m_pFont->SetScale(m_fOld);
    }
    CFontScale(const CFontScale&) = delete;
    CFontScale& operator=(const CFontScale&) = delete;

private:
    CFont* m_pFont;
    float m_fOld;
};

// Copies at most size - 1 characters and ends the text with a zero, so size must be at least 1. A
// null source gives an empty string.
void CopyLine(char* dst, size_t size, const char* src)
{
    size_t n = 0;
    if (src)
        while (n + 1 < size && src[n])
            ++n;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Replaces the last part of the title (after its last joint) by the text.
void SetTitleTail(const char* text)
{
    // With "Options  /  Sound" the tail starts at "Sound" and only that part is replaced; without
    // a joint the whole title is. A leading separator mark is not shown.
    char* tail = g_szTextMenuTitle;
    for (char* p = std::strstr(g_szTextMenuTitle, kTitleJoint); p; p = std::strstr(p + 1, kTitleJoint))
        tail = p + sizeof(kTitleJoint) - 1;
    const size_t room = sizeof(g_szTextMenuTitle) - static_cast<size_t>(tail - g_szTextMenuTitle);
    CopyLine(tail, room, text && text[0] == kTextMenuSeparator ? text + 1 : text);
}

void CutTitleAtLastJoint()
{
    char* last = nullptr;
    for (char* p = std::strstr(g_szTextMenuTitle, kTitleJoint); p; p = std::strstr(p + 1, kTitleJoint))
        last = p;
    if (last)
        *last = '\0';
}

void NoteSelection(CTextMenu* menu)
{
    // The swing in Render is timed from here, so a newly selected line starts from its rest
    // position instead of jumping.
    g_fTextMenuSelectTime = g_GameTime;
    SetTitleTail(menu->GetItem(menu->m_nSelected));
}

uint32_t VisibleCount(const CTextMenu* menu)
{
    return menu->m_nItemCount < menu->m_nVisibleLines ? menu->m_nItemCount : menu->m_nVisibleLines;
}

// The column's top: the area's middle less half the visible lines.
int32_t ColumnTop(const CTextMenu* menu)
{
    // HandleInput and Render both use this top, so the line under the cursor is the line drawn
    // there. On a screen 480 high the middle is 180, and five lines of 20 pixels start at 130.
    const float scale = ScreenScale();
    const float middle = (kAreaTop + kAreaHeight / 2.0f) * scale;
    return static_cast<int32_t>(std::floor(middle - static_cast<float>(VisibleCount(menu) * menu->m_nLineHeight) / 2.0f));
}

// Moves the first visible line so that the selection is visible.
void KeepSelectionVisible(CTextMenu* menu)
{
    const uint32_t visible = VisibleCount(menu);
    if (visible == 0) {
        menu->m_nFirstVisible = 0;
        return;
    }
    if (menu->m_nSelected < menu->m_nFirstVisible)
        menu->m_nFirstVisible = menu->m_nSelected;
    else if (menu->m_nSelected >= menu->m_nFirstVisible + visible)
        menu->m_nFirstVisible = menu->m_nSelected + 1 - visible;
}

// The next selectable line from the selection, cyclically, in one direction;
// the selection itself when no other line can be selected.
uint32_t StepSelection(const CTextMenu* menu, int direction)
{
    const uint32_t count = menu->m_nItemCount;
    uint32_t line = menu->m_nSelected;
    for (uint32_t tries = 0; tries < count; ++tries) {
        line = direction > 0 ? (line + 1) % count : (line + count - 1) % count;
        if (!menu->IsSeparator(line))
            return line;
    }
    return menu->m_nSelected;
}

void DrawOutline(float x, float y, float width, float height, float thickness, uint32_t colour)
{
    DrawFilledRect(x, y, width, thickness, colour);
    DrawFilledRect(x, y + height - thickness, width, thickness, colour);
    // The sides are shortened by the thickness at both ends, so the corners are filled once, by
    // the top and bottom bars.
    DrawFilledRect(x, y + thickness, thickness, height - 2.0f * thickness, colour);
    DrawFilledRect(x + width - thickness, y + thickness, thickness, height - 2.0f * thickness, colour);
}

void ReopenEntry(const TextMenuStackEntry& entry)
{
    g_pTextMenu = entry.pMenu;
    if (!g_pTextMenu)
        return;
    // The saved position goes in before Open, which keeps it as long as the refilled list still
    // has that line.
    g_pTextMenu->m_nSelected = entry.nSelected;
    g_pTextMenu->m_nFirstVisible = entry.nFirstVisible;
    LayoutTextMenu(g_pTextMenu);
    g_pTextMenu->Open();
}

}  // namespace

CTextMenu::CTextMenu() : m_pFont(&g_FontBig) {}

void CTextMenu::SetItemCount(uint32_t count)
{
    // The same count keeps the texts already set; any other count clears them all. The texts lie
    // in one block of fixed-size slots, so a change of count can also invalidate pointers from
    // GetItem.
    if (count == m_nItemCount && m_aItems.size() == static_cast<size_t>(count) * kTextMenuItemSize)
        return;
    m_aItems.assign(static_cast<size_t>(count) * kTextMenuItemSize, '\0');
    m_nItemCount = count;
}

void CTextMenu::SetItem(uint32_t index, const char* text)
{
    // An index past the end is ignored, and a text longer than a slot is cut.
    if (index < m_nItemCount)
        CopyLine(&m_aItems[static_cast<size_t>(index) * kTextMenuItemSize], kTextMenuItemSize, text);
}

const char* CTextMenu::GetItem(uint32_t index) const
{
    // An index out of range gives an empty string and not null, so callers such as IsSeparator can
    // read the first character without a check.
    return index < m_nItemCount ? &m_aItems[static_cast<size_t>(index) * kTextMenuItemSize] : "";
}

bool CTextMenu::IsSeparator(uint32_t index) const
{
    return GetItem(index)[0] == kTextMenuSeparator;
}

void CTextMenu::Open()
{
    // The items come first because everything below depends on their count; a list that has shrunk
    // below the old selection starts again at the top.
    FillItems();
    if (m_nSelected >= m_nItemCount) {
        m_nSelected = 0;
        m_nFirstVisible = 0;
    }
    // Forward over separators, at most once round: a menu of separators only
    // keeps its selection instead of looping.
    for (uint32_t tries = 0; tries < m_nItemCount && IsSeparator(m_nSelected); ++tries)
        m_nSelected = (m_nSelected + 1) % m_nItemCount;
    KeepSelectionVisible(this);
    SetTitleTail(GetItem(m_nSelected));
}

void CTextMenu::OnDeactivate() {}

void CTextMenu::HandleInput()
{
    if (m_nItemCount == 0)
        return;
    // Guarantees a line height of at least 1 before the division below.
    if (m_nLineHeight == 0)
        LayoutTextMenu(this);
    TextMenuInput& input = g_TextMenuInput;
    // A press that was held as the menu opened (the click that opened or closed
    // a menu) must not act on it: the actions start once the buttons are up.
    if (!input.bEnabled && !g_Input.bMouseDown[0] && !g_Input.bMouseDown[1])
        input.bEnabled = 1;
    const uint32_t visible = VisibleCount(this);
    input.fSliderValue = -1.0f;

    const auto lineHeight = static_cast<int32_t>(m_nLineHeight);
    const int32_t top = ColumnTop(this);
    const int32_t offset = g_Input.nCursorY - top;
    // Rounds down for a cursor above the column too, where plain division would round towards
    // zero. With lines of 20 pixels, offset -1 gives line -1 and not 0, so the space above the
    // first line does not count as that line.
    const int32_t mouseLine = (offset >= 0 ? offset / lineHeight : -((lineHeight - 1 - offset) / lineHeight)) +
                              static_cast<int32_t>(m_nFirstVisible);

    const float now = g_GameTime;
    if (now < g_fTextMenuScrollTime)
        g_fTextMenuScrollTime = now;  // game time restarted
    bool bScrolled = false;
    // In mouse mode, a cursor resting above or below the column scrolls one line per step until
    // the list ends, at most 15 lines a second.
    if (input.bMouseMode && now - g_fTextMenuScrollTime >= kAutoScrollStep) {
        const auto first = static_cast<int32_t>(m_nFirstVisible);
        if (mouseLine < first && m_nFirstVisible > 0) {
            --m_nFirstVisible;
            bScrolled = true;
        } else if (mouseLine >= first + static_cast<int32_t>(visible) && m_nFirstVisible + visible < m_nItemCount) {
            ++m_nFirstVisible;
            bScrolled = true;
        }
        if (bScrolled)
            g_fTextMenuScrollTime = now;
    }

    // Only real movement switches to mouse mode, so a cursor lying still on some line does not
    // take the selection back from the arrow keys.
    const bool bMoved = g_Input.fMouseDX != 0.0f || g_Input.fMouseDY != 0.0f || g_Input.bCursorMoved;
    if (bMoved)
        input.bMouseMode = 1;
    // Read again because the automatic scroll may have changed it.
    const auto first = static_cast<int32_t>(m_nFirstVisible);
    const int32_t last = first + static_cast<int32_t>(visible) - 1;
    if ((bMoved || bScrolled) && visible > 0) {
        // A cursor outside the column picks the nearest visible line. This also runs after a
        // scroll without movement, so that the selection follows the view; left behind, it would
        // make KeepSelectionVisible scroll back at the end.
        const int32_t line = mouseLine < first ? first : (mouseLine > last ? last : mouseLine);
        if (!IsSeparator(static_cast<uint32_t>(line)) && static_cast<uint32_t>(line) != m_nSelected) {
            m_nSelected = static_cast<uint32_t>(line);
            NoteSelection(this);
        }
    }
    // Uses the unclamped line, so a click above or below the column selects nothing even though
    // the edge line is selected.
    input.bMouseSelected = mouseLine >= first && mouseLine <= last &&
                           static_cast<uint32_t>(mouseLine) == m_nSelected;

    if (input.bEnabled) {
        if (ActionPressed(kUp) || ActionPressed(kDown)) {
            input.bMouseMode = 0;
            // Down wins when both are pressed in the same frame.
            const uint32_t line = StepSelection(this, ActionPressed(kDown) ? 1 : -1);
            if (line != m_nSelected) {
                m_nSelected = line;
                NoteSelection(this);
            }
        }
        if (ActionPressed(kLeft) || ActionPressed(kRight))
            input.bMouseMode = 0;
        const bool bBack = ActionPressed(kBack) || (input.bMouseMode && g_Input.bMousePressed[1]);
        // The bottom menu cannot be left this way. PopOptions comes before CloseTextMenu because
        // closing refills the items of the menu below.
        if (bBack && g_nTextMenuDepth > 1) {
            g_sndClickCancel.Play();
            PopOptions(0);
            CloseTextMenu();
            return;  // this menu is closed; the one below is open again
        }
        // Each mode has its own trigger: in mouse mode the select key is ignored, and in key mode
        // the mouse button is.
        const bool bSelect = (ActionPressed(kSelect) && !input.bMouseMode) ||
                             (input.bMouseMode && input.bMouseSelected && g_Input.bMousePressed[0]);
        // Only the last line is checked for these closing texts. "<ok>" passes 1 to PopOptions and
        // "<back>" passes 0; in the bottom menu the options are popped but the menu stays open.
        if (bSelect && m_nSelected + 1 == m_nItemCount) {
            const char* text = GetItem(m_nSelected);
            const bool bBackLine = std::strcmp(text, "<back>") == 0;
            const bool bOkLine = std::strcmp(text, "<ok>") == 0;
            if (bBackLine || bOkLine || std::strcmp(text, "<cancel>") == 0)
                g_sndClickEnter.Play();
            if (bBackLine || bOkLine) {
                PopOptions(bOkLine ? 1 : 0);
                if (g_nTextMenuDepth > 1) {
                    CloseTextMenu();
                    return;
                }
            }
        }
    }
    KeepSelectionVisible(this);
}

void CTextMenu::FillItems() {}

void CTextMenu::Render()
{
    m_nSliderX1 = m_nSliderX2 = 0;
    m_fSliderValue = m_fSliderSize = 0.0f;
    if (m_nItemCount == 0 || !m_pFont)
        return;
    if (m_nLineHeight == 0)
        LayoutTextMenu(this);
    // The line height was measured at this same scale, so the rows fit the text. The font's own
    // scale returns when the function ends.
    const CFontScale scale(m_pFont, ScreenScale());
    const uint32_t visible = VisibleCount(this);
    const float top = static_cast<float>(ColumnTop(this));
    // The selected line sways up to 10 pixels to either side of x 35, moving left first, with a
    // full swing about every 1.6 seconds.
    const float swing = -kSwingAmplitude * std::sin(kSwingRate * (g_GameTime - g_fTextMenuSelectTime));
    m_pFont->SetAlign(0);
    for (uint32_t i = 0; i < visible; ++i) {
        const uint32_t line = m_nFirstVisible + i;
        if (line >= m_nItemCount)
            break;
        const bool bSeparator = IsSeparator(line);
        m_pFont->SetColor(bSeparator ? kSeparatorColor : kTextColor);
        const char* text = GetItem(line);
        m_pFont->DrawText(bSeparator ? text + 1 : text, kColumnX + (line == m_nSelected ? swing : 0.0f),
                          top + static_cast<float>(i * m_nLineHeight), 0);
    }
    m_pFont->SetColor(kTextColor);
    if (m_nItemCount > visible && visible > 0) {
        const float fraction = static_cast<float>(visible) / static_cast<float>(m_nItemCount);
        const float position = static_cast<float>(m_nFirstVisible) / static_cast<float>(m_nItemCount - visible);
        DrawTextMenuScrollBar(5.0f, top, 16.0f, static_cast<float>(visible * m_nLineHeight), fraction, position);
    }
}

void CTextMenu::Reserved6() {}

void CTextMenu::OnClose() {}

void OpenTextMenu(CTextMenu* menu)
{
    g_pTextMenu = menu;
    // Cleared before Open, which then writes the selected item as the title's first part. Menus
    // left on the stack are dropped without their OnClose being called.
    g_szTextMenuTitle[0] = '\0';
    if (!menu) {
        g_nTextMenuDepth = 0;
        return;
    }
    g_TextMenuStack[0] = {menu, 0, 0};
    g_nTextMenuDepth = 1;
    menu->m_nSelected = 0;
    menu->m_nFirstVisible = 0;
    LayoutTextMenu(menu);
    menu->Open();
}

int PushTextMenu(CTextMenu* menu)
{
    // Refuses with 0 when there is no menu to push, none open to push it on, or no free entry;
    // nothing has been changed by then.
    if (!menu || !g_pTextMenu || g_nTextMenuDepth == 0 || g_nTextMenuDepth >= kTextMenuStackSize)
        return 0;
    // The open menu's position is saved in its own entry, since the same object may be reset if it
    // is pushed again higher up.
    TextMenuStackEntry& below = g_TextMenuStack[g_nTextMenuDepth - 1];
    below.nSelected = g_pTextMenu->m_nSelected;
    below.nFirstVisible = g_pTextMenu->m_nFirstVisible;
    g_TextMenuStack[g_nTextMenuDepth++] = {menu, 0, 0};
    const size_t length = std::strlen(g_szTextMenuTitle);
    // The joint must be there before Open, which writes after the last one: "Options" becomes
    // "Options  /  " and then "Options  /  Sound". Without it the new menu would overwrite the
    // part of the menu below.
    CopyLine(g_szTextMenuTitle + length, sizeof(g_szTextMenuTitle) - length, kTitleJoint);
    g_pTextMenu = menu;
    menu->m_nSelected = 0;
    menu->m_nFirstVisible = 0;
    LayoutTextMenu(menu);
    menu->Open();
    return 1;
}

void ClearTextMenu()
{
    // Stack and depth stay as they are; PushTextMenu refuses while no menu is current.
    g_pTextMenu = nullptr;
}

void CloseTextMenu()
{
    if (g_pTextMenu) {
        // Both calls come before the pop, while g_pTextMenu still names the closing menu.
        g_pTextMenu->OnClose();
        g_pTextMenu->OnDeactivate();
    }
    if (g_nTextMenuDepth > 0)
        --g_nTextMenuDepth;
    // The bottom menu has nothing below it to reopen.
    if (g_nTextMenuDepth == 0) {
        g_pTextMenu = nullptr;
        g_szTextMenuTitle[0] = '\0';
    } else {
        // Reopening writes the lower menu's selection over the closed menu's title part, and the
        // cut then removes that part: "Options  /  Sound" ends as "Options".
        ReopenEntry(g_TextMenuStack[g_nTextMenuDepth - 1]);
        CutTitleAtLastJoint();
    }
    // Actions wait until HandleInput sees both mouse buttons up, so the click that closed this
    // menu does not act on the one below.
    g_TextMenuInput.bEnabled = 0;
}

void LayoutTextMenu(CTextMenu* menu)
{
    if (!menu)
        return;
    const float scale = ScreenScale();
    float lineHeight = 0.0f;
    // A menu's own line height takes precedence over the font's. At 960 pixels high the scale is
    // 2, so a base height of 20 becomes 40 and the area of 560 holds 14 lines, as many as at 480.
    if (menu->m_nBaseLineHeight > 0) {
        lineHeight = static_cast<float>(menu->m_nBaseLineHeight) * scale;
    } else if (menu->m_pFont) {
        const CFontScale scoped(menu->m_pFont, scale);
        lineHeight = menu->m_pFont->GetLineHeight();
    }
    // A font that failed to load measures 0: one pixel keeps the arithmetic
    // sound (nothing is drawn anyway).
    menu->m_nLineHeight = lineHeight >= 1.0f ? static_cast<uint32_t>(lineHeight) : 1u;
    menu->m_nVisibleLines = static_cast<uint32_t>(kAreaHeight * scale) / menu->m_nLineHeight;
}

int MenuSelectPressed(const TextMenuInput* input)
{
    // The same test as the selection in HandleInput, with the wait for released buttons included;
    // a null input counts as not pressed.
    if (!input || !input->bEnabled)
        return 0;
    if (!input->bMouseMode && ActionPressed(kSelect))
        return 1;
    return input->bMouseMode && input->bMouseSelected && g_Input.bMousePressed[0] ? 1 : 0;
}

void DrawTextMenuScrollBar(float x, float y, float width, float height, float fraction, float position)
{
    // The thumb keeps 4 pixels from both ends. For height 208 and fraction 0.5 it is 100 long and
    // starts at y + 4 for position 0 and at y + 104 for position 1, ending at y + 204.
    const float inner = height - 8.0f;
    const float thumb = inner * fraction;
    const float thumbY = y + 4.0f + (1.0f - fraction) * inner * position;
    const struct {
        float dx;
        uint32_t colour;
    } passes[] = {{3.0f, 0xFF000000}, {0.0f, 0xFFFFFFFF}};
    // The black pass, 3 pixels right and down, has to come first so that the white outline lies
    // over its shadow.
    for (const auto& pass : passes) {
        DrawOutline(x + pass.dx, y + pass.dx, width, height, 2.0f, pass.colour);
        DrawOutline(x + 4.0f + pass.dx, thumbY + pass.dx, width - 8.0f, thumb, 2.0f, pass.colour);
    }
}
