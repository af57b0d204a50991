// The window tree: creation under the root, child order, rectangles from the
// style bits, hit tests through nested client areas, destroy order and that
// destroying never leaves the shared pointers on a dead window.
#include "GuiTestSupport.h"

#include <cstring>
#include <memory>

// Builds small trees of logging windows under the fixture's root, runs one tree operation, then
// checks the rectangles, links, shared pointers or message log it leaves behind. Parents are
// created before their children, since a child's screen position is worked out from its parent's
// client origin. The root covers 640 by 480 and is itself an entry in g_GuiObjects, so the
// expected object counts include it. Many of the windows are locals still created when a test
// ends; their destructors unlink them, which keeps one test's windows out of the next.
TEST_F(GuiFixture, NullParentBecomesLastChildOfRoot)
{
    CLogWindow a("a"), b("b");
    a.Create(10, 20, 110, 70, nullptr, GWS_NOFRAME);
    b.Create(0, 0, 5, 5, nullptr, 0);
    EXPECT_EQ(Names(m_Root), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a.m_pParent, &m_Root);
    EXPECT_EQ(a.m_rcScreen.x1, 10);
    EXPECT_EQ(a.m_rcScreen.y2, 70);
    EXPECT_EQ(g_GuiObjects.GetCount(), 3u);  // root, a, b in creation order
    EXPECT_EQ(g_GuiObjects[1], &a);
    b.BringToFront();
    a.BringToFront();
    EXPECT_EQ(Names(m_Root), (std::vector<std::string>{"b", "a"}));
}

// Client rectangles are relative to the window's own corner, so the 200 by 100 window at (30, 40)
// starts at (0, 0) without style bits. Edge insets do not add up: thick (5) wins over thin (1),
// and thin over the client edge (4). A caption adds 12 to the top on top of that inset: 5 + 12 =
// 17, or 1 + 12 = 13.
TEST_F(GuiFixture, ClientRectFollowsStyle)
{
    struct Case {
        uint32_t style;
        GuiRect client;
    } cases[] = {
        {0, {0, 0, 200, 100}},
        {GWS_CAPTION | GWS_THICKEDGE, {5, 17, 195, 95}},
        {GWS_THINFRAME, {1, 1, 199, 99}},
        {GWS_CLIENTEDGE, {4, 4, 196, 96}},
        {GWS_THICKEDGE | GWS_THINFRAME | GWS_CLIENTEDGE, {5, 5, 195, 95}},
        {GWS_THINFRAME | GWS_CLIENTEDGE | GWS_CAPTION, {1, 13, 199, 99}},
    };
    for (const Case& c : cases) {
        CLogWindow w("w");
        w.Create(30, 40, 230, 140, nullptr, c.style);
        EXPECT_EQ(std::memcmp(&w.m_rcClient, &c.client, sizeof(GuiRect)), 0) << "style " << c.style;
        w.Destroy();
    }
}

TEST_F(GuiFixture, NestedScreenRectsAndHitTest)
{
    CLogWindow outer("outer"), inner("inner"), leaf("leaf");
    outer.Create(100, 50, 300, 250, nullptr, GWS_CAPTION | GWS_THICKEDGE);  // client origin (5, 17)
    inner.Create(10, 10, 60, 60, &outer, GWS_CLIENTEDGE);                    // client origin (4, 4)
    leaf.Create(0, 0, 9, 9, &inner, 0);
    // Each level adds its parent's client origin: 100 + 5 + 10 = 115 and 50 + 17 + 10 = 77 for
    // inner, then 4 more each way for leaf.
    EXPECT_EQ(inner.m_rcScreen.x1, 115);
    EXPECT_EQ(inner.m_rcScreen.y1, 77);
    EXPECT_EQ(leaf.m_rcScreen.x1, 119);
    EXPECT_EQ(leaf.m_rcScreen.y1, 81);
    struct Hit {
        int x, y;
        CWindow* expect;
    } hits[] = {
        {119, 81, &leaf}, {128, 90, &leaf},  // both inclusive corners
        {129, 90, &inner}, {165, 127, &inner}, {166, 127, &outer},
        {100, 50, &outer}, {300, 250, &outer}, {301, 250, &m_Root}, {640, 480, &m_Root}, {641, 0, nullptr},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(m_Root.HitTest(h.x, h.y), h.expect) << h.x << "," << h.y;
    // Moving the parent moves the children's screen rectangles with it.
    outer.SetRect(0, 0, 200, 200);
    // With outer at the origin only the offsets remain: 5 + 10 + 4 = 19 across, and 17 + 10 + 4 =
    // 31 down.
    EXPECT_EQ(leaf.m_rcScreen.x1, 19);
    EXPECT_EQ(m_Root.HitTest(19, 31), &leaf);
    // Invisible windows and their children are not hit; the last child wins overlaps.
    CLogWindow top("top");
    top.Create(0, 0, 640, 480, nullptr, 0);
    EXPECT_EQ(m_Root.HitTest(19, 31), &top);
    top.m_bVisible = 0;
    EXPECT_EQ(m_Root.HitTest(19, 31), &leaf);
    // leaf's own flag stays set; hiding its grandparent is enough to take it out of the hit test.
    outer.m_bVisible = 0;
    EXPECT_EQ(m_Root.HitTest(19, 31), &m_Root);
}

// OnCreate runs inside Create, so the parent notes what it sees there in a flag that the test
// reads afterwards. Its link and screen rectangle must already be in place, or a child made at
// that point would be positioned from stale values.
TEST_F(GuiFixture, ChildCreatedInOnCreateSeesLinkedParent)
{
    struct Parent : CLogWindow {
        Parent() : CLogWindow("parent") {}
        void OnCreate() override
        {
            linked = m_pParent == desktopWnd && m_rcScreen.x1 == 20;
            child.Create(1, 2, 3, 4, this, 0);
        }
        CLogWindow child{"child"};
        bool linked = false;
    } p;
    p.Create(20, 20, 80, 80, nullptr, GWS_THINFRAME);
    EXPECT_TRUE(p.linked);
    // 20 for the parent, 1 for its thin frame and 1 for the child's own offset.
    EXPECT_EQ(p.child.m_rcScreen.x1, 22);
    EXPECT_EQ(p.child.m_pParent, &p);
}

// A window is told of its destruction before its children, and each child's subtree is finished
// before the next sibling: p, c1, g, c2. The shared pointers are aimed at different depths of that
// subtree, except modalWnd, which points at a window that survives.
TEST_F(GuiFixture, DestroyOrderAndSharedPointers)
{
    struct Noting : CLogWindow {
        using CLogWindow::CLogWindow;
        void OnDestroy() override
        {
            g_GuiLog.push_back({m_Name, 1, 0, 0});  // no base call: focus is cleared anyway
        }
    };
    Noting parent("p"), c1("c1"), c2("c2"), g("g"), other("other");
    parent.Create(0, 0, 100, 100, nullptr, 0);
    c1.Create(0, 0, 10, 10, &parent, 0);
    c2.Create(0, 0, 10, 10, &parent, 0);
    g.Create(0, 0, 5, 5, &c1, 0);
    other.Create(200, 200, 300, 300, nullptr, 0);
    modalWnd = &other;
    keyFocusWnd = &g;
    hoverWnd = &c2;
    captureWnd = &c1;
    g_pLastClickWnd = &g;
    parent.Destroy();
    std::vector<std::string> order;
    for (const GuiEvent& e : g_GuiLog)
        order.push_back(e.window);
    EXPECT_EQ(order, (std::vector<std::string>{"p", "c1", "g", "c2"}));
    EXPECT_EQ(modalWnd, nullptr);  // any destroy ends the modal state
    EXPECT_EQ(keyFocusWnd, nullptr);
    EXPECT_EQ(hoverWnd, nullptr);
    EXPECT_EQ(captureWnd, nullptr);
    EXPECT_EQ(g_pLastClickWnd, nullptr);
    EXPECT_EQ(Names(m_Root), (std::vector<std::string>{"other"}));
    EXPECT_EQ(parent.m_Children.GetCount(), 0u);
    // The root and other; the four destroyed windows have left the global list too, although their
    // C++ objects are still alive.
    EXPECT_EQ(g_GuiObjects.GetCount(), 2u);
    EXPECT_FALSE(c1.m_bCreated);
}

TEST_F(GuiFixture, DeletingCreatedWindowUnlinksIt)
{
    // Held on the heap so that it can be deleted while its child, a local, lives on and can be
    // asked whether it is still created.
    auto w = std::make_unique<CLogWindow>("w");
    w->Create(0, 0, 10, 10, nullptr, 0);
    CLogWindow child("child");
    child.Create(0, 0, 1, 1, w.get(), 0);
    w->SetFocus(0);
    EXPECT_EQ(keyFocusWnd, w.get());
    w.reset();
    EXPECT_EQ(keyFocusWnd, nullptr);
    EXPECT_EQ(m_Root.m_Children.GetCount(), 0u);
    EXPECT_FALSE(child.m_bCreated);
    // Creating twice keeps one link.
    CLogWindow twice("twice");
    twice.Create(0, 0, 1, 1, nullptr, 0);
    twice.Create(0, 0, 2, 2, nullptr, 0);
    // The second Create replaces the first link instead of adding one, so the root does not list
    // the window twice.
    EXPECT_EQ(m_Root.m_Children.GetCount(), 1u);
    EXPECT_EQ(g_GuiObjects.GetCount(), 2u);
}

TEST_F(GuiFixture, TextKeepsSixtyThreeCharacters)
{
    CLogWindow w("w");
    const std::string longText(100, 'x');
    w.SetText(longText.c_str());
    char out[256];
    // With the buffer full of 'z', the string read back ends after 63 characters only if GetText
    // writes the terminator itself.
    std::memset(out, 'z', sizeof out);
    w.GetText(out);
    EXPECT_EQ(std::string(out), std::string(63, 'x'));
    // Null text counts as empty and replaces the long text.
    w.SetText(nullptr);
    w.GetText(out);
    EXPECT_STREQ(out, "");
}

// Siblings form a ring, so the last one's next is the first; the root has no parent and hence no
// siblings. The walk hands the focus to one sibling after another until one keeps it, here b, or
// until it is back at its start, which leaves no focus at all.
TEST_F(GuiFixture, SiblingsAndFocusWalk)
{
    CLogWindow a("a"), b("b", 1), c("c"), lone("lone", 1);
    a.Create(0, 0, 1, 1, nullptr, 0);
    b.Create(0, 0, 1, 1, nullptr, 0);
    c.Create(0, 0, 1, 1, nullptr, 0);
    EXPECT_EQ(a.NextSibling(), &b);
    EXPECT_EQ(c.NextSibling(), &a);
    EXPECT_EQ(a.PrevSibling(), &c);
    EXPECT_EQ(m_Root.NextSibling(), nullptr);
    EXPECT_TRUE(c.IsDescendantOf(&m_Root));
    // A window is not its own descendant.
    EXPECT_FALSE(c.IsDescendantOf(&c));
    c.FocusNext(1);  // a takes the focus in passing, b keeps it
    EXPECT_EQ(keyFocusWnd, &b);
    b.FocusNext(1);  // c, a pass; back at b, which gives it up again
    EXPECT_EQ(keyFocusWnd, nullptr);
    // Zero walks backwards: from a round to c, then b.
    a.FocusNext(0);  // c passes, b keeps
    EXPECT_EQ(keyFocusWnd, &b);
    lone.Create(0, 0, 1, 1, &a, 0);  // the only child: the walk returns to itself at once
    lone.FocusNext(1);
    // The focus was on b, outside this sibling ring, and is cleared all the same.
    EXPECT_EQ(keyFocusWnd, nullptr);
}

// SendMessage returns the handler's 1 when the message is delivered and 0 when it is dropped.
// While a modal window is set, only it and its descendants are reached.
TEST_F(GuiFixture, SendMessageHonoursVisibilityAndModal)
{
    CLogWindow dlg("dlg"), inside("inside"), outside("outside");
    dlg.Create(0, 0, 100, 100, nullptr, 0);
    inside.Create(0, 0, 10, 10, &dlg, 0);
    outside.Create(200, 200, 300, 300, nullptr, 0);
    EXPECT_EQ(outside.SendMessage(GM_CLICKED, 1, 2), 1);
    modalWnd = &dlg;
    EXPECT_EQ(outside.SendMessage(GM_CLICKED, 3, 4), 0);
    EXPECT_EQ(inside.SendMessage(GM_CLICKED, 5, 6), 1);
    EXPECT_EQ(dlg.SendMessage(GM_CLICKED, 7, 8), 1);
    // Hits outside the dialog pass over the other windows and end at the root.
    EXPECT_EQ(m_Root.HitTest(250, 250), &m_Root);
    EXPECT_EQ(m_Root.HitTest(5, 5), &inside);
    // The modal state is lifted first, so the 0 that follows can come only from the hidden flag.
    modalWnd = nullptr;
    inside.m_bVisible = 0;
    EXPECT_EQ(inside.SendMessage(GM_CLICKED, 9, 9), 0);
    SendGuiMessage(nullptr, GM_CLICKED, 0, 0);
    SendGuiMessage(&dlg, GM_CHILDCLICKED, 1, 0);
    // The dropped messages, (3, 4) and (9, 9), and the one sent to null leave no entry, so none of
    // them reached a handler.
    EXPECT_EQ(g_GuiLog, (std::vector<GuiEvent>{{"outside", GM_CLICKED, 1, 2},
                                                {"inside", GM_CLICKED, 5, 6},
                                                {"dlg", GM_CLICKED, 7, 8},
                                                {"dlg", GM_CHILDCLICKED, 1, 0}}));
}

// Capture is looked at before any geometry: both points miss a, and the second lies outside the
// root too, where a hit test would otherwise give null.
TEST_F(GuiFixture, CaptureWinsEveryHit)
{
    CLogWindow a("a");
    a.Create(0, 0, 10, 10, nullptr, 0);
    captureWnd = &a;
    EXPECT_EQ(m_Root.HitTest(600, 400), &a);
    EXPECT_EQ(m_Root.HitTest(-5, 9999), &a);
}
