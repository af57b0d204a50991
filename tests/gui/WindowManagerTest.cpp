// The per-frame dispatch: keys to the focus window (or the root), the topmost
// window under the cursor getting hover, press, release and move messages,
// double clicks, capture (and its loss), the modal rule, the root's
// fall-through flags, the update walk and the paint order.
#include "GuiTestSupport.h"

#include "foundation/Timer.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "platform/input/PlatformInput.h"

#include <memory>

namespace {

bool g_bTestOsCapture = true;
bool TestOsCapture()
{
    return g_bTestOsCapture;
}

// The root of these tests is the real desktop, logging through a window on top
// that never covers the cursor unless a test puts it there.
class ManagerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GuiLog.clear();
        g_pfnGuiHasOsCapture = TestOsCapture;
        g_bTestOsCapture = true;
        g_GameTime = 10.0f;
        g_fLastClickTime = -100.0f;
        g_pLastClickWnd = nullptr;
        desktopWnd = &m_Desk;
        m_Desk.Create(0, 0, 640, 480, nullptr, 0);
        Frame(-1, -1);  // settle the hover on nothing
        g_GuiLog.clear();
    }
    void TearDown() override
    {
        m_Desk.Destroy();
        desktopWnd = nullptr;
        modalWnd = keyFocusWnd = hoverWnd = captureWnd = nullptr;
        uint32_t t, v;
        while (g_Input.PopInputEvent(&t, &v)) {
        }
        EXPECT_EQ(g_GuiObjects.GetCount(), 0u);
    }
    // One frame with the cursor at (x, y); buttons: 'L'/'l' left down/up, 'R'/'r', 'm' moved, 'w' wheel.
    static void Frame(int x, int y, const char* what = "")
    {
        g_Input.nCursorX = x;
        g_Input.nCursorY = y;
        g_Input.fMouseDX = g_Input.fMouseDY = g_Input.fMouseWheel = 0.0f;
        for (int b = 0; b < 2; ++b)
            g_Input.bMousePressed[b] = g_Input.bMouseReleased[b] = 0;
        for (const char* c = what; *c; ++c) {
            switch (*c) {
            case 'L': g_Input.bMousePressed[0] = 1; break;
            case 'l': g_Input.bMouseReleased[0] = 1; break;
            case 'R': g_Input.bMousePressed[1] = 1; break;
            case 'r': g_Input.bMouseReleased[1] = 1; break;
            case 'm': g_Input.fMouseDX = 0.01f; break;
            case 'w': g_Input.fMouseWheel = 0.6f; break;
            }
        }
        GuiFrameMove();
    }
    static std::vector<GuiEvent> TakeLog()
    {
        std::vector<GuiEvent> out;
        out.swap(g_GuiLog);
        return out;
    }
    CDesktop m_Desk;
};

}  // namespace

TEST_F(ManagerFixture, MouseGoesToTopmostWindowUnderCursor)
{
    CLogWindow a("a"), b("b"), child("child");
    a.Create(0, 0, 100, 100, nullptr, 0);
    b.Create(50, 50, 150, 150, nullptr, 0);  // over a where they overlap
    child.Create(10, 10, 20, 20, &b, 0);     // screen (60, 60)-(70, 70)
    struct Case {
        int x, y;
        const char* buttons;
        std::vector<GuiEvent> expect;
    } cases[] = {
        {20, 20, "m", {{"a", GM_MOUSEENTER, 20, 20}, {"a", GM_MOUSEMOVE, 20, 20}}},
        // The cursor moved without any mouse motion (a pointer that tells places): a move all the same.
        {75, 75, "", {{"a", GM_MOUSELEAVE, 75, 75}, {"b", GM_MOUSEENTER, 75, 75}, {"b", GM_MOUSEMOVE, 75, 75}}},
        {75, 75, "L", {{"b", GM_LBUTTONDOWN, 75, 75}, {"b", GM_MOUSEMOVE, 75, 75}}},
        {65, 65, "lm", {{"b", GM_MOUSELEAVE, 65, 65}, {"child", GM_MOUSEENTER, 65, 65}, {"child", GM_MOUSEMOVE, 65, 65},
                        {"child", GM_LBUTTONUP, 65, 65}, {"child", GM_MOUSEMOVE, 65, 65}}},
        {65, 65, "R", {{"child", GM_RBUTTONDOWN, 65, 65}, {"child", GM_MOUSEMOVE, 65, 65}}},
        {65, 65, "r", {{"child", GM_RBUTTONUP, 65, 65}}},
        {65, 65, "w", {{"child", GM_MOUSEMOVE, 65, 65}}},
        {65, 65, "", {}},
        {65, 65, "Ll", {{"child", GM_LBUTTONDOWN, 65, 65}, {"child", GM_MOUSEMOVE, 65, 65}}},  // press wins
    };
    int row = 0;
    for (const Case& c : cases) {
        Frame(c.x, c.y, c.buttons);
        EXPECT_EQ(TakeLog(), c.expect) << "row " << row;
        ++row;
    }
}

TEST_F(ManagerFixture, APressWhereTheCursorJustCameIsPrecededByAMove)
{
    CLogWindow a("a"), b("b");
    a.Create(0, 0, 100, 100, nullptr, 0);
    b.Create(200, 200, 300, 300, nullptr, 0);
    Frame(50, 50, "m");
    TakeLog();
    // A tap: the pointer jumps onto b and presses in one frame. b hears of the
    // new place before the press, so its own hover is right for it.
    Frame(250, 250, "L");
    EXPECT_EQ(TakeLog(), (std::vector<GuiEvent>{{"a", GM_MOUSELEAVE, 250, 250},
                                                 {"b", GM_MOUSEENTER, 250, 250},
                                                 {"b", GM_MOUSEMOVE, 250, 250},
                                                 {"b", GM_LBUTTONDOWN, 250, 250},
                                                 {"b", GM_MOUSEMOVE, 250, 250}}));
    Frame(250, 250, "l");  // the release where it stands: no move first
    EXPECT_EQ(TakeLog(), (std::vector<GuiEvent>{{"b", GM_LBUTTONUP, 250, 250}}));
}

TEST_F(ManagerFixture, RootFallThroughFlagsLastOneFrame)
{
    CLogWindow a("a");
    a.Create(0, 0, 100, 100, nullptr, 0);
    Frame(300, 300, "L");
    EXPECT_TRUE(g_bDeskLButtonDown);
    EXPECT_TRUE(g_bDeskMouseMove);
    EXPECT_FALSE(g_bDeskLButtonUp);
    Frame(300, 300, "l");
    EXPECT_FALSE(g_bDeskLButtonDown);
    EXPECT_TRUE(g_bDeskLButtonUp);
    Frame(300, 300, "Rr");
    EXPECT_TRUE(g_bDeskRButtonDown);
    EXPECT_FALSE(g_bDeskRButtonUp);
    Frame(50, 50, "L");  // a takes it
    EXPECT_FALSE(g_bDeskLButtonDown);
    EXPECT_FALSE(g_bDeskMouseMove);
}

TEST_F(ManagerFixture, DoubleClickPairs)
{
    CLogWindow a("a"), b("b");
    a.Create(0, 0, 100, 100, nullptr, 0);
    b.Create(200, 0, 300, 100, nullptr, 0);
    Frame(10, 10);
    TakeLog();
    auto presses = [&](int x, float t) {
        g_GameTime = t;
        Frame(x, 10, "L");
        std::vector<uint32_t> out;
        for (const GuiEvent& e : TakeLog())
            if (e.message != GM_MOUSEMOVE && e.message != GM_MOUSEENTER && e.message != GM_MOUSELEAVE)
                out.push_back(e.message);
        return out;
    };
    EXPECT_EQ(presses(10, 10.0f), (std::vector<uint32_t>{GM_LBUTTONDOWN}));
    EXPECT_EQ(presses(10, 10.15f), (std::vector<uint32_t>{GM_LBUTTONDOWN, GM_LBUTTONDBLCLK}));
    EXPECT_EQ(presses(10, 10.25f), (std::vector<uint32_t>{GM_LBUTTONDOWN}));  // third press starts a pair
    EXPECT_EQ(presses(10, 10.5f), (std::vector<uint32_t>{GM_LBUTTONDOWN}));   // too slow
    EXPECT_EQ(presses(210, 10.6f), (std::vector<uint32_t>{GM_LBUTTONDOWN}));  // other window
    EXPECT_EQ(presses(10, 10.65f), (std::vector<uint32_t>{GM_LBUTTONDOWN}));
    // Game time restarts at a state change: the earlier press lies "in the future".
    EXPECT_EQ(presses(10, 0.05f), (std::vector<uint32_t>{GM_LBUTTONDOWN}));
    EXPECT_EQ(presses(10, 0.1f), (std::vector<uint32_t>{GM_LBUTTONDOWN, GM_LBUTTONDBLCLK}));
}

TEST_F(ManagerFixture, KeysGoToFocusOrRoot)
{
    CLogWindow a("a"), b("b");
    a.Create(0, 0, 10, 10, nullptr, 0);
    b.Create(0, 0, 10, 10, &a, 0);
    g_Input.PostInputEvent(kInputEventKeyDown, 65);
    Frame(-1, -1);
    EXPECT_TRUE(TakeLog().empty());  // the root swallows keys
    b.SetFocus(0);
    g_Input.PostInputEvent(kInputEventKeyDown, 65);
    g_Input.PostInputEvent(kInputEventChar, 'a');
    g_Input.PostInputEvent(kInputEventKeyUp, 65);
    Frame(-1, -1);
    EXPECT_EQ(TakeLog(), (std::vector<GuiEvent>{{"b", GM_KEYDOWN, 65, 0}, {"b", GM_CHAR, 'a', 0}, {"b", GM_KEYUP, 65, 0}}));
    // A key handler that destroys the focus window sends the rest to the root.
    struct Closer : CLogWindow {
        using CLogWindow::CLogWindow;
        int OnMessage(uint32_t m, uint32_t p1, uint32_t p2) override
        {
            CLogWindow::OnMessage(m, p1, p2);
            Destroy();
            return 1;
        }
    };
    auto closer = std::make_unique<Closer>("closer");
    closer->Create(0, 0, 1, 1, nullptr, 0);
    closer->SetFocus(0);
    g_Input.PostInputEvent(kInputEventKeyDown, 27);
    g_Input.PostInputEvent(kInputEventKeyDown, 28);
    Frame(-1, -1);
    EXPECT_EQ(TakeLog(), (std::vector<GuiEvent>{{"closer", GM_KEYDOWN, 27, 0}}));
    EXPECT_EQ(keyFocusWnd, nullptr);
}

TEST_F(ManagerFixture, ModalWindowBlocksOthers)
{
    CLogWindow other("other"), dlg("dlg"), ok("ok");
    other.Create(0, 0, 200, 200, nullptr, 0);
    dlg.Create(300, 300, 400, 400, nullptr, 0);
    ok.Create(10, 10, 30, 30, &dlg, 0);
    modalWnd = &dlg;
    Frame(50, 50, "Lm");  // over other: the hit ends at the root, whose messages are dropped
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(hoverWnd, &m_Desk);
    EXPECT_FALSE(g_bDeskLButtonDown);
    other.SetFocus(0);
    g_Input.PostInputEvent(kInputEventKeyDown, 13);
    Frame(315, 315, "L");
    EXPECT_EQ(TakeLog(), (std::vector<GuiEvent>{{"ok", GM_MOUSEENTER, 315, 315}, {"ok", GM_MOUSEMOVE, 315, 315},
                                                 {"ok", GM_LBUTTONDOWN, 315, 315}, {"ok", GM_MOUSEMOVE, 315, 315}}));
    ok.SetFocus(0);
    g_Input.PostInputEvent(kInputEventKeyDown, 13);
    g_Input.fMouseWheel = 1.0f;
    EXPECT_EQ(GetWheelDelta(&ok), 200);
    EXPECT_EQ(GetWheelDelta(&dlg), 0);  // the modal window itself gets none
    EXPECT_EQ(GetWheelDelta(&other), 0);
    Frame(315, 315);
    EXPECT_EQ(TakeLog(), (std::vector<GuiEvent>{{"ok", GM_KEYDOWN, 13, 0}}));
    modalWnd = nullptr;
    g_Input.fMouseWheel = -0.6f;
    EXPECT_EQ(GetWheelDelta(&other), -120);
    g_Input.fMouseWheel = 0.0f;
}

TEST_F(ManagerFixture, CaptureTakesEveryMouseMessageUntilLost)
{
    CLogWindow a("a"), b("b");
    a.Create(0, 0, 100, 100, nullptr, 0);
    b.Create(200, 200, 300, 300, nullptr, 0);
    Frame(50, 50, "L");
    SetCaptureWnd(&a);
    TakeLog();
    Frame(250, 250, "m");  // over b, yet a keeps it
    EXPECT_EQ(TakeLog(), (std::vector<GuiEvent>{{"a", GM_MOUSEMOVE, 250, 250}}));
    EXPECT_EQ(GetCaptureWnd(), &a);
    g_bTestOsCapture = false;  // the system took the mouse away
    Frame(250, 250);
    EXPECT_EQ(TakeLog(), (std::vector<GuiEvent>{{"a", GM_LBUTTONUP, 0, 0}, {"a", GM_MOUSELEAVE, 250, 250},
                                                 {"b", GM_MOUSEENTER, 250, 250}}));
    EXPECT_EQ(GetCaptureWnd(), nullptr);
    // Without a system capture to begin with, the GUI capture is never counted as lost.
    SetCaptureWnd(&b);
    Frame(10, 10);
    EXPECT_EQ(GetCaptureWnd(), &b);
    EXPECT_EQ(TakeLog(), (std::vector<GuiEvent>{{"b", GM_MOUSEMOVE, 10, 10}}));  // the cursor moved
    Frame(10, 10);
    EXPECT_TRUE(TakeLog().empty());
    ReleaseCaptureWnd();
    CaptureDesktop();
    EXPECT_EQ(GetCaptureWnd(), &m_Desk);
    ReleaseCaptureWnd();
}

TEST_F(ManagerFixture, DestroyedHoverAndCaptureWindowsGetNothingMore)
{
    struct Vanish : CLogWindow {
        using CLogWindow::CLogWindow;
        int OnMessage(uint32_t m, uint32_t p1, uint32_t p2) override
        {
            CLogWindow::OnMessage(m, p1, p2);
            if (m == when)
                Destroy();
            return 1;
        }
        uint32_t when = GM_LBUTTONDOWN;
    };
    struct Case {
        uint32_t when;
        bool capture;
    } cases[] = {{GM_LBUTTONDOWN, false}, {GM_LBUTTONDOWN, true}, {GM_MOUSEENTER, false}};
    for (const Case& c : cases) {
        g_fLastClickTime = -100.0f;
        Frame(-1, -1);
        auto v = std::make_unique<Vanish>("v");
        v->when = c.when;
        v->Create(0, 0, 100, 100, nullptr, 0);
        if (c.capture)
            SetCaptureWnd(v.get());
        TakeLog();
        g_GameTime = 20.0f;
        Frame(10, 10, "L");
        std::vector<GuiEvent> log = TakeLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().message, c.when);  // nothing after the destroying message
        EXPECT_EQ(hoverWnd, nullptr);
        EXPECT_EQ(captureWnd, nullptr);
        v.reset();
        Frame(10, 10, "Lm");  // no dangling hover or click memory
        EXPECT_EQ(hoverWnd, &m_Desk);
        EXPECT_TRUE(g_bDeskLButtonDown);
    }
}

TEST_F(ManagerFixture, UpdateWalkVisitsEachWindowOnceWhenOneIsDeleted)
{
    struct Killer : CLogWindow {
        using CLogWindow::CLogWindow;
        void Update() override
        {
            CLogWindow::Update();
            victim.reset();
        }
        std::unique_ptr<CLogWindow> victim;
    };
    Killer k("k");
    auto first = std::make_unique<CLogWindow>("first");
    first->Create(0, 0, 1, 1, nullptr, 0);
    k.Create(0, 0, 1, 1, nullptr, 0);
    CLogWindow last("last");
    last.Create(0, 0, 1, 1, nullptr, 0);
    CLogWindow* firstRaw = first.get();
    k.victim = std::move(first);  // deleted during k's update, before the cursor
    EXPECT_EQ(firstRaw->m_nUpdates, 0);
    Frame(-1, -1);
    EXPECT_EQ(k.m_nUpdates, 1);
    EXPECT_EQ(last.m_nUpdates, 1);
    Frame(-1, -1);
    EXPECT_EQ(k.m_nUpdates, 2);
    EXPECT_EQ(last.m_nUpdates, 2);
    EXPECT_EQ(g_nGuiUpdateCursor, 0u);
}

TEST_F(ManagerFixture, AWindowBuiltDuringTheUpdateWalkUpdatesNoOneTwice)
{
    struct Builder : CLogWindow {
        using CLogWindow::CLogWindow;
        void Update() override
        {
            CLogWindow::Update();
            if (!built) {
                built = std::make_unique<CLogWindow>("built");
                built->Create(0, 0, 1, 1, this, 0);
            }
        }
        std::unique_ptr<CLogWindow> built;
    };
    CLogWindow first("first");
    first.Create(0, 0, 1, 1, nullptr, 0);
    Builder builder("builder");
    builder.Create(0, 0, 1, 1, nullptr, 0);
    CLogWindow last("last");
    last.Create(0, 0, 1, 1, nullptr, 0);
    Frame(-1, -1);
    ASSERT_NE(builder.built, nullptr);
    EXPECT_EQ(first.m_nUpdates, 1);
    EXPECT_EQ(builder.m_nUpdates, 1);
    EXPECT_EQ(last.m_nUpdates, 1);
    EXPECT_EQ(builder.built->m_nUpdates, 1);  // appended, so reached in the same walk
    EXPECT_EQ(g_nGuiUpdateCursor, 0u);
    // Building a window outside the walk leaves the cursor at rest as well.
    CLogWindow later("later");
    EXPECT_EQ(g_nGuiUpdateCursor, 0u);
}

TEST(GuiLifecycle, FrameMoveWithoutARootDoesNothing)
{
    ASSERT_EQ(desktopWnd, nullptr);
    CLogWindow orphan("orphan");
    orphan.Create(0, 0, 10, 10, nullptr, 0);  // no root to go under
    keyFocusWnd = &orphan;
    g_Input.PostInputEvent(kInputEventKeyDown, 65);
    g_Input.nCursorX = g_Input.nCursorY = 5;
    g_Input.bMousePressed[0] = 1;
    g_GuiLog.clear();
    GuiFrameMove();
    g_Input.bMousePressed[0] = 0;
    EXPECT_EQ(orphan.m_nUpdates, 0);
    EXPECT_TRUE(g_GuiLog.empty());
    EXPECT_EQ(hoverWnd, nullptr);
    uint32_t type = 0, value = 0;
    EXPECT_EQ(g_Input.PopInputEvent(&type, &value), 1) << "the key waits for a GUI to take it";
    keyFocusWnd = nullptr;
    orphan.Destroy();
}

TEST_F(ManagerFixture, PaintOrderSkipsHiddenAndFlatWindows)
{
    CLogWindow a("a"), a1("a1"), a2("a2"), flat("flat"), under("under"), hidden("hidden"), b("b");
    a.Create(0, 0, 50, 50, nullptr, 0);
    a1.Create(0, 0, 5, 5, &a, 0);
    a2.Create(0, 0, 5, 5, &a, 0);
    flat.Create(0, 10, 50, 10, nullptr, 0);  // zero height: neither it nor its children
    under.Create(0, 0, 5, 5, &flat, 0);
    hidden.Create(0, 0, 5, 5, nullptr, 0);
    hidden.m_bVisible = 0;
    b.Create(0, 0, 5, 5, nullptr, 0);
    a1.BringToFront();
    GuiRender();  // no device and no lock: just the walk
    std::vector<std::string> order;
    for (const GuiEvent& e : TakeLog())
        order.push_back(e.window);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a2", "a1", "b"}));
}

TEST(GuiLifecycle, InitAndShutdownOwnTheRoot)
{
    GuiInit(800, 600);
    ASSERT_NE(desktopWnd, nullptr);
    ASSERT_NE(g_hGuiMutex, nullptr);
    EXPECT_EQ(desktopWnd->m_rcScreen.x2, 800);
    GuiLock();
    GuiLock();  // the owner may take it again
    GuiUnlock();
    GuiUnlock();
    CLogWindow w("w");
    w.Create(1, 1, 2, 2, nullptr, 0);
    EXPECT_EQ(w.m_pParent, desktopWnd);
    GuiInit(640, 480);  // a second init replaces the root
    EXPECT_FALSE(w.m_bCreated);
    GuiShutdown();
    EXPECT_EQ(desktopWnd, nullptr);
    EXPECT_EQ(g_hGuiMutex, nullptr);
    EXPECT_EQ(g_GuiObjects.GetCount(), 0u);
    GuiLock();  // harmless without the lock
    GuiUnlock();
}

TEST(GuiWheel, OneNotchIsExactly120)
{
    // Through the real input manager on scripted devices, as a frame reads it.
    InputScript_Enable(true);
    ASSERT_EQ(g_Input.Init(nullptr, nullptr), 0);
    g_Input.Activate(1);
    for (const int32_t units : {120, -120, 240, -360, 600, 1, -7}) {
        InputScript_MoveMouse(0, 0, units);
        g_Input.Update();
        EXPECT_EQ(GetWheelDelta(nullptr), units) << units << " wheel units";
        EXPECT_EQ(GetWheelDelta(nullptr) / 20, units / 20) << "rows a file dialog scrolls";
    }
    InputScript_MoveMouse(0, 0, 0);
    g_Input.Update();
    EXPECT_EQ(GetWheelDelta(nullptr), 0);
    g_Input.Close();
    g_Input.bActive = 0;
    InputScript_Enable(false);
}
