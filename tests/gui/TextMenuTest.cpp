// Text menus: up and down wrap and skip separators (a menu of separators only
// neither hangs nor moves), the column scrolls to keep the selection in view,
// the mouse leads the selection and a click on it selects, menus stack and go
// back with their saved selection, the last line's "<back>" and "<ok>" restore
// or keep the options, and the layout copes with a font that did not load and
// gives the shared font its scale back.
#include "gui/TextMenu.h"

#include "foundation/Timer.h"
#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "gamedata/Storage.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Font.h"
#include "input/Input.h"
#include "tests/support/TestScratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class CListMenu : public CTextMenu {
public:
    explicit CListMenu(std::vector<std::string> lines) : m_Lines(std::move(lines)) { m_pFont = &m_Font; }
    void FillItems() override
    {
        ++m_nFills;
        SetItemCount(static_cast<uint32_t>(m_Lines.size()));
        for (uint32_t i = 0; i < m_Lines.size(); ++i)
            SetItem(i, m_Lines[i].c_str());
    }
    void OnClose() override { m_Hooks += "close "; }
    void OnDeactivate() override { m_Hooks += "deactivate "; }
    std::vector<std::string> m_Lines;
    CFont m_Font;  // measures only: 20 px lines at scale 1
    int m_nFills = 0;
    std::string m_Hooks;
};

const std::string kSep = "\x01-----";

class TextMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_dwScreenHeight = 480;
        g_GameTime = 10.0f;
        g_TextMenuInput = {0, -1.0f, 0, 0};
        ClearInput();
    }
    void TearDown() override
    {
        OpenTextMenu(nullptr);
        ClearInput();
        g_dwScreenHeight = 0;
        g_GameTime = 0.0f;
        while (GetOptionsDepth() > 0)
            PopOptions(0);
    }
    static void ClearInput()
    {
        for (uint8_t& k : g_Input.keyChange)
            k = 0;
        g_Input.fMouseDX = g_Input.fMouseDY = 0.0f;
        g_Input.bCursorMoved = 0;
        for (int b = 0; b < 2; ++b)
            g_Input.bMouseDown[b] = g_Input.bMousePressed[b] = g_Input.bMouseReleased[b] = 0;
    }
    static void Measure(CListMenu& menu, float ascent = 16.0f, float descent = 4.0f)
    {
        menu.m_Font.m_fAscent = ascent;
        menu.m_Font.m_fDescent = descent;
    }
    // One frame of the open menu with a key pressed (a DIK code, 0 none).
    static void Key(uint8_t dik)
    {
        ClearInput();
        if (dik)
            g_Input.keyChange[dik] = 1;
        g_GameTime += 0.1f;
        if (g_pTextMenu)
            g_pTextMenu->HandleInput();
        ClearInput();
    }
    // One frame with the mouse moved to y (and a button pressed: 'L' or 'R').
    static void Mouse(int y, char button = 0)
    {
        ClearInput();
        g_Input.nCursorX = 60;
        g_Input.nCursorY = y;
        g_Input.fMouseDX = 0.01f;
        if (button) {
            const int b = button == 'L' ? 0 : 1;
            g_Input.bMouseDown[b] = g_Input.bMousePressed[b] = 1;
        }
        g_GameTime += 0.1f;
        if (g_pTextMenu)
            g_pTextMenu->HandleInput();
    }
};

}  // namespace

TEST_F(TextMenus, UpAndDownWrapAndSkipSeparators)
{
    CListMenu menu({kSep, "a", kSep, "b", "c", kSep});
    Measure(menu);
    OpenTextMenu(&menu);
    EXPECT_EQ(menu.m_nSelected, 1u) << "opening skips the leading separator";
    EXPECT_STREQ(g_szTextMenuTitle, "a");
    const struct {
        uint8_t key;
        uint32_t selected;
    } steps[] = {{DIK_DOWN, 3}, {DIK_DOWN, 4}, {DIK_DOWN, 1}, {DIK_UP, 4}, {DIK_UP, 3}, {DIK_UP, 1}, {DIK_LEFT, 1}};
    int n = 0;
    for (const auto& s : steps) {
        Key(s.key);
        EXPECT_EQ(menu.m_nSelected, s.selected) << "step " << n;
        ++n;
    }
    EXPECT_STREQ(g_szTextMenuTitle, "a");
    // A menu of separators only opens and takes keys without hanging.
    CListMenu empty({kSep, kSep, kSep});
    Measure(empty);
    OpenTextMenu(&empty);
    EXPECT_EQ(empty.m_nSelected, 0u);
    Key(DIK_DOWN);
    Key(DIK_UP);
    Mouse(200);
    EXPECT_EQ(empty.m_nSelected, 0u);
    // And one without lines at all.
    CListMenu none({});
    Measure(none);
    OpenTextMenu(&none);
    Key(DIK_DOWN);
    none.Render();
    EXPECT_EQ(none.m_nSelected, 0u);
}

TEST_F(TextMenus, TheColumnScrollsToKeepTheSelectionInView)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back("line " + std::to_string(i));
    CListMenu menu(lines);
    Measure(menu);
    menu.m_nBaseLineHeight = 35;  // room for 8 of the 280-pixel area
    OpenTextMenu(&menu);
    EXPECT_EQ(menu.m_nLineHeight, 35u);
    EXPECT_EQ(menu.m_nVisibleLines, 8u);
    for (int i = 0; i < 10; ++i)
        Key(DIK_DOWN);
    EXPECT_EQ(menu.m_nSelected, 10u);
    EXPECT_EQ(menu.m_nFirstVisible, 3u) << "lines 3 to 10 in view";
    Key(DIK_DOWN);
    Key(DIK_DOWN);
    EXPECT_EQ(menu.m_nSelected, 0u);
    EXPECT_EQ(menu.m_nFirstVisible, 0u);
    // The mouse below the column selects the last visible line, then (leading
    // now) scrolls one line a step.
    Mouse(479);
    EXPECT_EQ(menu.m_nFirstVisible, 0u);
    EXPECT_EQ(menu.m_nSelected, 7u);
    Mouse(479);
    EXPECT_EQ(menu.m_nFirstVisible, 1u);
    EXPECT_EQ(menu.m_nSelected, 8u);
    Mouse(479);
    EXPECT_EQ(menu.m_nFirstVisible, 2u);
    g_GameTime += 0.01f;  // sooner than 1/15 s: no step
    menu.HandleInput();
    EXPECT_EQ(menu.m_nFirstVisible, 2u);
    Mouse(0);  // above the column: back up
    EXPECT_EQ(menu.m_nFirstVisible, 1u);
    EXPECT_EQ(menu.m_nSelected, 1u);
}

TEST_F(TextMenus, TheMouseLeadsAndAClickOnTheSelectedLineSelects)
{
    CListMenu menu({"a", kSep, "b", "c"});
    Measure(menu);
    OpenTextMenu(&menu);
    // Four 20-pixel lines around the area's middle (y 180): the column starts at 140.
    Mouse(145, 'L');  // held as the menu opened: no action yet
    EXPECT_EQ(g_TextMenuInput.bEnabled, 0u);
    EXPECT_EQ(MenuSelectPressed(&g_TextMenuInput), 0);
    ClearInput();
    Mouse(185);  // line 2
    EXPECT_EQ(g_TextMenuInput.bEnabled, 1u);
    EXPECT_EQ(menu.m_nSelected, 2u);
    EXPECT_STREQ(g_szTextMenuTitle, "b");
    Mouse(165);  // the separator: the selection stays
    EXPECT_EQ(menu.m_nSelected, 2u);
    EXPECT_EQ(g_TextMenuInput.bMouseSelected, 0u);
    EXPECT_EQ(MenuSelectPressed(&g_TextMenuInput), 0);
    Mouse(205, 'L');  // line 3, clicked
    EXPECT_EQ(menu.m_nSelected, 3u);
    EXPECT_EQ(MenuSelectPressed(&g_TextMenuInput), 1);
    ClearInput();
    // A key puts the mouse out of the lead: Return selects, a click does not.
    g_Input.keyChange[DIK_UP] = 1;
    menu.HandleInput();
    EXPECT_EQ(g_TextMenuInput.bMouseMode, 0u);
    EXPECT_EQ(menu.m_nSelected, 2u);
    ClearInput();
    g_Input.keyChange[DIK_RETURN] = 1;
    EXPECT_EQ(MenuSelectPressed(&g_TextMenuInput), 1);
    ClearInput();
    g_Input.bMousePressed[0] = 1;
    EXPECT_EQ(MenuSelectPressed(&g_TextMenuInput), 0);
    ClearInput();
}

TEST_F(TextMenus, MenusStackAndGoBackWithTheirSelection)
{
    CListMenu outer({"play", "options", "quit"}), inner({"sound", "music", "<back>"});
    Measure(outer);
    Measure(inner);
    OpenTextMenu(&outer);
    Key(DIK_DOWN);
    EXPECT_STREQ(g_szTextMenuTitle, "options");
    ASSERT_EQ(PushTextMenu(&inner), 1);
    EXPECT_EQ(g_nTextMenuDepth, 2u);
    EXPECT_EQ(g_pTextMenu, &inner);
    EXPECT_STREQ(g_szTextMenuTitle, "options  /  sound");
    Key(0);  // no button held: the actions are enabled
    Key(DIK_ESCAPE);
    EXPECT_EQ(g_pTextMenu, &outer);
    EXPECT_EQ(outer.m_nSelected, 1u);
    EXPECT_STREQ(g_szTextMenuTitle, "options");
    EXPECT_EQ(inner.m_Hooks, "close deactivate ");
    EXPECT_EQ(g_TextMenuInput.bEnabled, 0u);
    // Escape on the bottom menu does nothing; closing it leaves no menu, and
    // no entry below the stack is reopened.
    Key(0);
    Key(DIK_ESCAPE);
    EXPECT_EQ(g_pTextMenu, &outer);
    const int fills = outer.m_nFills;
    CloseTextMenu();
    EXPECT_EQ(g_pTextMenu, nullptr);
    EXPECT_EQ(g_nTextMenuDepth, 0u);
    EXPECT_EQ(outer.m_nFills, fills);
    EXPECT_EQ(outer.m_Hooks, "close deactivate ");
    CloseTextMenu();  // nothing open: harmless
    EXPECT_EQ(g_pTextMenu, nullptr);
    EXPECT_EQ(PushTextMenu(&inner), 0) << "nothing to go back to";
}

TEST_F(TextMenus, BackAndOkOnTheLastLineRestoreOrKeepTheOptions)
{
    CListMenu outer({"options"}), inner({"detail", "<back>"}), confirm({"detail", "<ok>"});
    Measure(outer);
    Measure(inner);
    Measure(confirm);
    // "<ok>" saves the settings: into a folder of this test's own.
    const CTestScratch scratch("zenthar_textmenu_");
    const std::filesystem::path& folder = scratch.Folder();
    const std::string user = folder.string() + "/";
    Storage_SetFoldersForTests(user.c_str(), user.c_str());
    const uint32_t saves = GetConfigSaveCount();
    const float original = g_Options.fDetail;
    for (CListMenu* sub : {&inner, &confirm}) {
        OpenTextMenu(&outer);
        PushOptions();
        ASSERT_EQ(PushTextMenu(sub), 1);
        g_Options.fDetail = original + 1.0f;
        Key(0);
        Key(DIK_DOWN);
        Key(DIK_RETURN);
        EXPECT_EQ(g_pTextMenu, &outer);
        EXPECT_EQ(GetOptionsDepth(), 0);
        if (sub == &inner)
            EXPECT_EQ(g_Options.fDetail, original) << "back restores";
        else
            EXPECT_EQ(g_Options.fDetail, original + 1.0f) << "ok keeps";
    }
    EXPECT_EQ(GetConfigSaveCount(), saves + 1) << "ok saves, back does not";
    g_Options.fDetail = original;
    Storage_SetFoldersForTests(nullptr, nullptr);
}

TEST_F(TextMenus, TheLayoutCopesWithAnUnloadedFontAndRestoresTheSharedScale)
{
    // The base menu draws with the shared big font, at the screen's scale only while it works.
    CTextMenu plain;
    EXPECT_EQ(plain.m_pFont, &g_FontBig);
    const float ascent = g_FontBig.m_fAscent, descent = g_FontBig.m_fDescent;
    g_FontBig.m_fAscent = 16.0f;
    g_FontBig.m_fDescent = 4.0f;
    g_FontBig.SetScale(1.0f);
    g_dwScreenHeight = 600;
    plain.SetItemCount(2);
    LayoutTextMenu(&plain);
    EXPECT_EQ(plain.m_nLineHeight, 25u);  // 20 at 600 / 480
    EXPECT_EQ(g_FontBig.m_fScale, 1.0f);
    plain.Render();  // no device: measures and gives the scale back
    EXPECT_EQ(g_FontBig.m_fScale, 1.0f);
    g_FontBig.m_fAscent = ascent;
    g_FontBig.m_fDescent = descent;

    // A font that did not load measures nothing: still a usable layout.
    CListMenu menu({"a", "b", "c"});
    OpenTextMenu(&menu);
    EXPECT_GE(menu.m_nLineHeight, 1u);
    Mouse(300);
    Key(DIK_DOWN);
    menu.Render();
    EXPECT_LT(menu.m_nSelected, 3u);
}
