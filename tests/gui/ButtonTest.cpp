// Buttons driven by the window manager through scripted frames: a press reports
// the click to the button and its parent, toggles and radio groups keep their
// checked state, menu buttons ask for the hover click as the pointer enters and
// leaves (one pending click a frame), the pressed look follows the capture, and
// a parent may delete the button that tells it of the click.
#include "GuiScript.h"

#include "gui/Button.h"

#include <memory>

namespace {

class CLogButton : public CLogged<CButton> {
public:
    using CLogged<CButton>::CLogged;
};

using Row = std::pair<const char*, std::vector<uint32_t>>;

class ButtonScript : public GuiScriptFixture {};

}  // namespace

TEST_F(ButtonScript, PushToggleAndRadioReportTheirClicks)
{
    CLogWindow parent("parent");
    parent.Create(100, 100, 700, 500, nullptr, GWS_NOFRAME);
    CLogButton push("push"), toggle("toggle"), r1("r1"), r2("r2"), r3("r3");
    push.Create(10, 10, 110, 40, &parent, 0);      // screen (110, 110)-(210, 140)
    toggle.Create(10, 50, 110, 80, &parent, GBS_TOGGLE);
    r1.Create(200, 10, 300, 40, &parent, GBS_RADIO);
    r2.Create(200, 50, 300, 80, &parent, GBS_RADIO);
    r3.Create(200, 90, 300, 120, &parent, GBS_RADIO);
    r1.m_pGroupNext = &r2;
    r2.m_pGroupPrev = &r1;
    r2.m_pGroupNext = &r3;
    r3.m_pGroupPrev = &r2;
    r1.SetChecked(1);

    struct Step {
        int x, y;
        const char* buttons;
        GuiLogByWindow expect;
        uint32_t checked[4];  // toggle, r1, r2, r3
    } steps[] = {
        {150, 120, "m", {{"push", {GM_MOUSEENTER, GM_MOUSEMOVE}}}, {0, 1, 0, 0}},
        {150, 120, "L", {{"push", {GM_LBUTTONDOWN, GM_CLICKED, GM_MOUSEMOVE}}, {"parent", {GM_CHILDCLICKED}}},
         {0, 1, 0, 0}},
        {150, 120, "l", {{"push", {GM_LBUTTONUP}}}, {0, 1, 0, 0}},
        {150, 160, "L",
         {{"push", {GM_MOUSELEAVE}}, {"toggle", {GM_MOUSEENTER, GM_MOUSEMOVE, GM_LBUTTONDOWN, GM_CLICKED, GM_MOUSEMOVE}},
          {"parent", {GM_CHILDCLICKED}}},
         {1, 1, 0, 0}},
        {150, 160, "lL", {{"toggle", {GM_LBUTTONDOWN, GM_CLICKED, GM_MOUSEMOVE}}, {"parent", {GM_CHILDCLICKED}}},
         {0, 1, 0, 0}},
        {350, 160, "L",
         {{"toggle", {GM_MOUSELEAVE}}, {"r2", {GM_MOUSEENTER, GM_MOUSEMOVE, GM_LBUTTONDOWN, GM_CLICKED, GM_MOUSEMOVE}},
          {"parent", {GM_CHILDCLICKED}}},
         {0, 0, 1, 0}},
        {350, 160, "lL", {{"r2", {GM_LBUTTONDOWN, GM_CLICKED, GM_MOUSEMOVE}}, {"parent", {GM_CHILDCLICKED}}},
         {0, 0, 1, 0}},  // pressed again: stays checked
        {350, 200, "lL",
         {{"r2", {GM_MOUSELEAVE}}, {"r3", {GM_MOUSEENTER, GM_MOUSEMOVE, GM_LBUTTONDOWN, GM_CLICKED, GM_MOUSEMOVE}},
          {"parent", {GM_CHILDCLICKED}}},
         {0, 0, 0, 1}},
        {50, 50, "lm", {{"r3", {GM_MOUSELEAVE}}}, {0, 0, 0, 1}},  // the root takes the rest
    };
    int row = 0;
    for (const Step& s : steps) {
        Frame(s.x, s.y, s.buttons);
        EXPECT_EQ(TakeLogByWindow(), s.expect) << "step " << row;
        const uint32_t checked[4] = {toggle.m_bChecked, r1.m_bChecked, r2.m_bChecked, r3.m_bChecked};
        EXPECT_EQ(std::vector<uint32_t>(checked, checked + 4), std::vector<uint32_t>(s.checked, s.checked + 4))
            << "step " << row;
        ++row;
    }

    // The parent learns which button was clicked from the message word.
    Frame(150, 120, "L");
    ASSERT_FALSE(g_GuiLog.empty());
    bool bFound = false;
    for (const GuiEvent& e : g_GuiLog) {
        if (e.message == GM_CHILDCLICKED) {
            EXPECT_EQ(GuiWindowFromParam(e.p1), &push);
            bFound = true;
        }
    }
    EXPECT_TRUE(bFound);
    g_GuiLog.clear();
}

TEST_F(ButtonScript, APressThatIsNotOverTheButtonIsHandledAndDoesNothing)
{
    CLogWindow parent("parent");
    parent.Create(0, 0, 400, 400, nullptr, GWS_NOFRAME);
    CLogButton toggle("toggle");
    toggle.Create(10, 10, 100, 40, &parent, GBS_TOGGLE);
    Frame(300, 300, "m");  // over the parent
    g_GuiLog.clear();
    EXPECT_EQ(toggle.OnMessage(GM_LBUTTONDOWN, 20, 20), 1);
    EXPECT_EQ(toggle.m_bChecked, 0u);
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"toggle", {GM_LBUTTONDOWN}}}));
    EXPECT_EQ(toggle.OnMessage(GM_RBUTTONDOWN, 20, 20), 0);
    g_GuiLog.clear();
}

TEST_F(ButtonScript, RadioGroupsEndOnRingsAndBadLinks)
{
    CButton b[4];
    for (int i = 0; i < 4; ++i) {
        b[i].Create(0, 10 * i, 10, 10 * i + 9, nullptr, GBS_RADIO);
        b[i].m_bChecked = 1;
    }
    // A ring a -> b -> c -> d -> a, both ways.
    for (int i = 0; i < 4; ++i) {
        b[i].m_pGroupNext = &b[(i + 1) % 4];
        b[i].m_pGroupPrev = &b[(i + 3) % 4];
    }
    b[2].SetChecked(1);
    EXPECT_EQ((std::vector<uint32_t>{b[0].m_bChecked, b[1].m_bChecked, b[2].m_bChecked, b[3].m_bChecked}),
              (std::vector<uint32_t>{0, 0, 1, 0}));
    // A chain that loops back past its start (b0 -> b1 -> b2 -> b3 -> b1) never reaches b0 again.
    for (int i = 0; i < 4; ++i) {
        b[i].m_bChecked = 1;
        b[i].m_pGroupPrev = nullptr;
    }
    b[3].m_pGroupNext = &b[1];
    b[0].SetChecked(1);
    EXPECT_EQ((std::vector<uint32_t>{b[0].m_bChecked, b[1].m_bChecked, b[2].m_bChecked, b[3].m_bChecked}),
              (std::vector<uint32_t>{1, 0, 0, 0}));
    b[0].SetChecked(0);
    EXPECT_EQ(b[0].m_bChecked, 0u);
    EXPECT_EQ(b[1].m_bChecked, 0u);
}

TEST_F(ButtonScript, MenuButtonsAskForTheHoverClickOncePerFrame)
{
    CLogged<CMenuButton> a("a"), b("b");
    a.Create(100, 100, 300, 150, nullptr, GBS_SKINNED);
    b.Create(100, 150, 300, 200, nullptr, GBS_SKINNED);  // shares a's bottom edge row
    struct Step {
        int x, y;
        const char* buttons;
        GuiLogByWindow expect;
        int sound;
    } steps[] = {
        {50, 50, "m", {}, kGuiSoundNone},
        {200, 120, "m", {{"a", {GM_MOUSEENTER, GM_MOUSEMOVE}}}, kGuiSoundHover},
        {200, 121, "m", {{"a", {GM_MOUSEMOVE}}}, kGuiSoundNone},
        // Leaving a and entering b in one frame asks twice and is one click.
        {200, 170, "m", {{"a", {GM_MOUSELEAVE}}, {"b", {GM_MOUSEENTER, GM_MOUSEMOVE}}}, kGuiSoundHover},
        {50, 50, "m", {{"b", {GM_MOUSELEAVE}}}, kGuiSoundHover},
    };
    int row = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(Frame(s.x, s.y, s.buttons), s.sound) << "step " << row;
        EXPECT_EQ(TakeLogByWindow(), s.expect) << "step " << row;
        ++row;
    }
    // A confirmed choice in the same frame as a hover change is the one click heard.
    struct Confirming : CWindow {
        int OnMessage(uint32_t message, uint32_t, uint32_t) override
        {
            if (message == GM_CHILDCLICKED)
                RequestGuiSound(kGuiSoundEnter);
            return 1;
        }
    } menu;
    menu.Create(400, 400, 600, 500, nullptr, GWS_NOFRAME);
    CMenuButton item;
    item.Create(10, 10, 190, 60, &menu, GBS_SKINNED);
    EXPECT_EQ(Frame(450, 450, "L"), kGuiSoundEnter);
    EXPECT_EQ(hoverWnd, &item);
    EXPECT_EQ(item.OnMessage(GM_MOUSEENTER, 0, 0), 1);
    EXPECT_EQ(item.OnMessage(GM_MOUSEMOVE, 0, 0), 0);
    g_GuiLog.clear();
}

TEST_F(ButtonScript, ThePressedLookFollowsCheckAndCapture)
{
    struct CLookButton : CButton {
        void DrawState(int pressed, int hover) override
        {
            m_nPressed = pressed;
            m_nHover = hover;
        }
        int m_nPressed = -1;
        int m_nHover = -1;
    };
    struct Case {
        uint32_t style;
        uint32_t checked;
        bool capture;
        int cursorX;  // the button spans x 100..200
        int pressed, hover;
    } cases[] = {
        {0, 0, false, 150, 0, 1},
        {0, 1, false, 150, 1, 1},
        {0, 0, true, 150, 1, 1},       // held down over the button
        {0, 0, true, 250, 0, 1},       // held, cursor moved off: the capture still makes it the hover window
        {GBS_TOGGLE, 1, true, 150, 0, 1},
        {GBS_RADIO, 1, true, 150, 1, 1},  // a checked radio button stays pressed
        {GBS_RADIO, 0, true, 150, 1, 1},
        {0, 1, false, 50, 1, 0},
    };
    int row = 0;
    for (const Case& c : cases) {
        CLookButton b;
        b.Create(100, 100, 200, 150, nullptr, c.style);
        b.m_bChecked = c.checked;
        if (c.capture)
            SetCaptureWnd(&b);
        Frame(c.cursorX, 120, "m");
        b.Paint();
        EXPECT_EQ(b.m_nPressed, c.pressed) << "case " << row;
        EXPECT_EQ(b.m_nHover, c.hover) << "case " << row;
        ReleaseCaptureWnd();
        b.Destroy();
        Frame(-1, -1);
        ++row;
    }
    g_GuiLog.clear();
}

TEST_F(ButtonScript, AParentMayDeleteTheButtonThatReportsTheClick)
{
    // A dialog that closes on its own button: the button object is gone while
    // its click is still being delivered.
    struct CClosingDialog : CLogWindow {
        using CLogWindow::CLogWindow;
        int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override
        {
            CLogWindow::OnMessage(message, p1, p2);
            if (message == GM_CHILDCLICKED && GuiWindowFromParam(p1) == m_pButton.get())
                m_pButton.reset();
            return 1;
        }
        std::unique_ptr<CButton> m_pButton;
    };
    CClosingDialog dlg("dlg");
    dlg.Create(100, 100, 400, 300, nullptr, GWS_NOFRAME);
    dlg.m_pButton = std::make_unique<CLogButton>("ok");
    dlg.m_pButton->Create(10, 10, 100, 40, &dlg, GBS_TOGGLE);
    const uint32_t id = GuiParam(dlg.m_pButton.get());
    Frame(150, 120, "Lm");
    EXPECT_EQ(dlg.m_pButton, nullptr);
    EXPECT_EQ(GuiWindowFromParam(id), nullptr);
    EXPECT_EQ(hoverWnd, nullptr);
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"ok", {GM_MOUSEENTER, GM_MOUSEMOVE, GM_LBUTTONDOWN, GM_CLICKED}},
                                                 {"dlg", {GM_CHILDCLICKED}}}));
    Frame(150, 120, "lm");  // the dialog is under the cursor now
    EXPECT_EQ(hoverWnd, &dlg);

    // A button whose own click handler deletes it tells the parent nothing.
    struct CSelfDeleting : CButton {
        int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override
        {
            if (message == GM_CLICKED) {
                delete this;
                return 1;
            }
            return CButton::OnMessage(message, p1, p2);
        }
    };
    auto* self = new CSelfDeleting;
    self->Create(10, 100, 100, 140, &dlg, 0);
    g_GuiLog.clear();
    Frame(150, 220, "Lm");
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"dlg", {GM_MOUSELEAVE}}}));
    EXPECT_EQ(dlg.m_Children.GetCount(), 0u);
}
