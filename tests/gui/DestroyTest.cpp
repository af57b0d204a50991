// Windows destroyed while the window manager points at them: a list that holds
// the capture mid-drag switched away, a focused list that closes itself on
// Escape with more keys queued behind it, a button that is the hover, capture,
// focus and last-click window at once deleted by its parent, and screens
// deleted while still current. Nothing may be touched afterwards (the suite
// runs under AddressSanitizer in CI).
#include "GuiScript.h"

#include "graphics/DXBase.h"
#include "gui/Button.h"
#include "gui/MenuList.h"
#include "gui/Screen.h"

#include <memory>

namespace {

class CRowsList : public CMenuList {
public:
    explicit CRowsList(int rows) : m_nRows(rows) {}
    void Open() override
    {
        CMenuList::Open();
        SetLayout(m_nRows, 400, 40);
    }
    int m_nRows;
};

class Destroying : public GuiScriptFixture {
protected:
    void SetUp() override
    {
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        GuiScriptFixture::SetUp();
        SetPanelOpen(1);
        UpdatePanelSlide();
        (void)GetScreenAreaRect();
        g_FrameDelta = 1.0f / 60.0f;
    }
    void TearDown() override
    {
        g_pPanel = g_pScreen = nullptr;
        for (CScreen*& entry : g_ScreenStack)
            entry = nullptr;
        g_nScreenDepth = 0;
        SetPanelOpen(0);
        GuiScriptFixture::TearDown();
        g_dwScreenWidth = g_dwScreenHeight = 0;
    }
    static void Step(int x, int y, const char* what = "")
    {
        g_GameTime += g_FrameDelta;
        SetMouse(x, y, what);
        UpdateGuiFrame();
        GuiRender();
    }
};

}  // namespace

TEST_F(Destroying, AListSwitchedAwayMidDragLetsGoOfEverything)
{
    auto list = std::make_unique<CRowsList>(30);
    CRowsList other(3);
    SwitchScreen(list.get());
    Step(790, 300, "m");
    Step(790, 300, "L");
    ASSERT_EQ(GetCaptureWnd(), list.get());
    keyFocusWnd = list.get();
    SwitchScreen(&other);
    EXPECT_EQ(GetCaptureWnd(), nullptr);
    EXPECT_EQ(keyFocusWnd, nullptr);
    EXPECT_EQ(hoverWnd, nullptr);
    list.reset();  // and the object itself goes
    Step(700, 350, "m");
    Step(700, 350, "l");
    Step(500, 300, "L");
    EXPECT_EQ(hoverWnd, &other);
}

TEST_F(Destroying, AFocusedListThatClosesOnEscapeLeavesTheRestOfTheKeysToTheRoot)
{
    CRowsList a(3), b(3);
    SwitchScreen(&a);
    PushScreen(&b);
    keyFocusWnd = &b;
    Step(500, 300, "m");
    ASSERT_EQ(hoverWnd, &b);
    g_Input.PostInputEvent(kInputEventKeyDown, 27);  // b goes back to a, closing itself
    g_Input.PostInputEvent(kInputEventChar, 27);
    g_Input.PostInputEvent(kInputEventKeyDown, 27);  // no longer b's: the root swallows it
    Step(500, 300, "L");
    EXPECT_EQ(GetScreen(), &a);
    EXPECT_FALSE(b.m_bCreated);
    EXPECT_EQ(keyFocusWnd, nullptr);
    EXPECT_EQ(hoverWnd, &a);
}

TEST_F(Destroying, AButtonThatIsHoverCaptureFocusAndLastClickIsDeletedByItsParent)
{
    struct CDeletingParent : CLogWindow {
        using CLogWindow::CLogWindow;
        int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override
        {
            CLogWindow::OnMessage(message, p1, p2);
            if (message == GM_CHILDCLICKED && m_nClicks++ == 1)
                m_pButton.reset();
            return 1;
        }
        std::unique_ptr<CMenuButton> m_pButton;
        int m_nClicks = 0;
    };
    CDeletingParent parent("parent");
    parent.Create(100, 100, 400, 300, nullptr, GWS_NOFRAME);
    parent.m_pButton = std::make_unique<CMenuButton>();
    parent.m_pButton->Create(10, 10, 200, 60, &parent, GBS_SKINNED);
    Step(150, 130, "m");
    Step(150, 130, "L");  // the first click: kept
    SetCaptureWnd(parent.m_pButton.get());
    parent.m_pButton->SetFocus(1);
    ASSERT_EQ(g_pLastClickWnd, parent.m_pButton.get());
    g_GameTime += 0.05f;  // a double click follows, on a window that is gone by then
    Step(150, 130, "L");
    EXPECT_EQ(parent.m_pButton, nullptr);
    EXPECT_EQ(hoverWnd, nullptr);
    EXPECT_EQ(captureWnd, nullptr);
    EXPECT_EQ(keyFocusWnd, nullptr);
    EXPECT_EQ(g_pLastClickWnd, nullptr);
    Step(150, 130, "lm");
    EXPECT_EQ(hoverWnd, &parent);
    g_GuiLog.clear();
}

TEST_F(Destroying, ScreensDeletedWhileShownAreForgottenByTheirWindows)
{
    // A page deleted without closing: its window leaves the tree and every pointer.
    auto page = std::make_unique<CRowsList>(5);
    CScreen panel;
    SetPanel(&panel);
    SwitchScreen(page.get());
    Step(500, 300, "m");
    ASSERT_EQ(hoverWnd, page.get());
    keyFocusWnd = page.get();
    page.reset();
    g_pScreen = nullptr;  // as its owner would forget it
    EXPECT_EQ(hoverWnd, nullptr);
    EXPECT_EQ(keyFocusWnd, nullptr);
    Step(500, 300, "L");
    Step(500, 300, "l");
    SetPanel(nullptr);
}
