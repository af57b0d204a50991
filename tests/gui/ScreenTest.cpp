// The screen manager on an 800 x 600 screen: the panel's 0.44 s slide and the
// screen area it leaves (menu and playing layouts, under a fade), a close that
// reverses an opening slide, a slide that survives game time restarting, the
// screen stack with its refused 17th push, switching to no screen, no input
// while the panel slides or a fade runs out (and the keys of those frames
// dropped), and the hover moves of the frame step.
#include "GuiScript.h"

#include "graphics/DXBase.h"
#include "gui/Screen.h"

#include <cmath>
#include <memory>

namespace {

// A screen that logs its opening and closing (as messages 1 and 2), takes the
// key focus when it opens, and goes back on Escape.
constexpr uint32_t kOpened = 1;
constexpr uint32_t kClosed = 2;

class CLogScreen : public CLogged<CScreen> {
public:
    using CLogged<CScreen>::CLogged;
    void Open() override
    {
        g_GuiLog.push_back({m_Name, kOpened, 0, 0});
        CScreen::Open();
        SetFocus(1);
    }
    void Close() override
    {
        g_GuiLog.push_back({m_Name, kClosed, 0, 0});
        CScreen::Close();
    }
    // The whole screen area, as the menu pages lay themselves out.
    void Layout() override
    {
        const GuiRect& a = g_rcScreenArea;
        SetRect(a.x1, a.y1, a.x2, a.y2);
    }
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override
    {
        CLogged<CScreen>::OnMessage(message, p1, p2);
        if (message == GM_KEYDOWN && p1 == 27)
            OnItemChosen(kNoItem);
        return 1;
    }
    void OnPanelOpen() override { ++m_nPanelOpens; }
    int m_nPanelOpens = 0;
};

bool g_bTestFading = false;
float g_fTestFadeLevel = 1.0f;
bool TestFade(float* pLevel)
{
    *pLevel = g_fTestFadeLevel;
    return g_bTestFading;
}

class ScreenManager : public GuiScriptFixture {
protected:
    void SetUp() override
    {
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        g_bTestFading = false;
        g_fTestFadeLevel = 1.0f;
        g_pfnGuiFadeOut = TestFade;
        GuiScriptFixture::SetUp();
        SetInGameLayout(0);
        SetPanelOpen(0);
    }
    void TearDown() override
    {
        // The tests' screens are gone by now (their windows with them): forget them.
        g_pPanel = g_pScreen = nullptr;
        for (CScreen*& entry : g_ScreenStack)
            entry = nullptr;
        g_nScreenDepth = 0;
        SetPanelOpen(0);
        SetInGameLayout(0);
        g_pfnGuiFadeOut = nullptr;
        GuiScriptFixture::TearDown();
        g_dwScreenWidth = g_dwScreenHeight = 0;
    }
    static std::vector<int32_t> Area()
    {
        const GuiRect a = GetScreenAreaRect();
        return {a.x1, a.y1, a.x2, a.y2};
    }
    // Game time at t, then the frame step.
    static void FrameAt(float t, int x = -1, int y = -1, const char* what = "")
    {
        g_GameTime = t;
        SetMouse(x, y, what);
        ClearGuiSound();
        UpdateGuiFrame();
    }
};

}  // namespace

TEST_F(ScreenManager, ThePanelSlidesOverTheScreenAreaIn044Seconds)
{
    struct Row {
        float t;
        const char* what;  // "open", "close" or "" before the frame
        int state;
        float progress;
        std::vector<int32_t> area;
    } rows[] = {
        {10.0f, "open", kPanelOpening, 0.0f, {0, 0, 800, 600}},
        {10.088f, "", kPanelOpening, 0.2f, {93, 46, 787, 584}},   // k = 0.64
        {10.264f, "", kPanelOpening, 0.6f, {216, 106, 771, 563}},  // k = 0.16
        {10.45f, "", kPanelOpen, 1.0f, {256, 126, 766, 556}},
        {11.0f, "", kPanelOpen, 1.0f, {256, 126, 766, 556}},
        {20.0f, "close", kPanelClosing, 1.0f, {256, 126, 766, 556}},
        {20.45f, "", kPanelClosed, 0.0f, {0, 0, 800, 600}},
        // Closed at progress 0.3 while opening: closing continues from there and ends 0.132 s later.
        {30.0f, "open", kPanelOpening, 0.0f, {0, 0, 800, 600}},
        {30.132f, "close", kPanelClosing, 0.3f, {131, 65, 782, 577}},  // k = 0.49
        {30.198f, "", kPanelClosing, 0.15f, {72, 35, 790, 587}},       // k = 0.7225
        {30.27f, "", kPanelClosed, 0.0f, {0, 0, 800, 600}},
        // Opened again partway through a close: the opening continues from there.
        {40.0f, "open", kPanelOpening, 0.0f, {0, 0, 800, 600}},
        {40.2f, "close", kPanelClosing, 0.4545f, {0, 0, 0, 0}},
        {40.3f, "open", kPanelOpening, 0.2272f, {0, 0, 0, 0}},
        {40.7f, "", kPanelOpen, 1.0f, {256, 126, 766, 556}},
    };
    int n = 0;
    for (const Row& r : rows) {
        g_GameTime = r.t;
        if (std::string(r.what) == "open")
            OpenPanel();
        else if (std::string(r.what) == "close")
            ClosePanel();
        FrameAt(r.t);
        EXPECT_EQ(GetPanelState(), r.state) << "row " << n;
        EXPECT_NEAR(GetPanelProgress(), r.progress, 1e-3) << "row " << n;
        if (r.area[2] != 0) {
            EXPECT_EQ(Area(), r.area) << "row " << n;
        }
        EXPECT_EQ(IsPanelMoving(), r.state == kPanelOpening || r.state == kPanelClosing) << "row " << n;
        EXPECT_EQ(IsPanelShown(), r.state != kPanelClosed) << "row " << n;
        ++n;
    }
}

TEST_F(ScreenManager, TheLayoutsAndAFadeShapeTheArea)
{
    struct Case {
        int inGame;
        int open;
        bool fading;
        float level;
        std::vector<int32_t> area;
        int32_t bottom;
    } cases[] = {
        {0, 1, false, 1.0f, {256, 126, 766, 556}, 500},
        {0, 0, false, 1.0f, {0, 0, 800, 600}, 500},
        {1, 1, false, 1.0f, {256, 42, 766, 556}, 584},
        {1, 0, false, 1.0f, {0, -84, 800, 600}, 584},
        // While the screen fades out, the open area widens towards the middle of the slide.
        {0, 1, true, 0.5f, {224, 111, 770, 561}, 500},  // f = 0.5, k = 0.125
        {0, 1, true, 0.0f, {128, 63, 783, 578}, 500},   // f = 1, k = 0.5
        {0, 0, true, 0.0f, {128, 63, 783, 578}, 500},
        {0, 1, true, 1.0f, {256, 126, 766, 556}, 500},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetInGameLayout(c.inGame);
        g_bTestFading = c.fading;
        g_fTestFadeLevel = c.level;
        SetPanelOpen(c.open);
        EXPECT_EQ(Area(), c.area) << "case " << n;
        EXPECT_EQ(GetScreenAreaBottom(), c.bottom) << "case " << n;
        ++n;
    }
}

TEST_F(ScreenManager, ASlideStartedBeforeAStateChangeGoesOnWhenGameTimeRestarts)
{
    FrameAt(50.0f);
    OpenPanel();
    FrameAt(50.22f);
    ASSERT_NEAR(GetPanelProgress(), 0.5f, 1e-3);
    // The new state resets the game clock.
    FrameAt(0.0f);
    EXPECT_EQ(GetPanelState(), kPanelOpening);
    EXPECT_NEAR(GetPanelProgress(), 0.5f, 1e-3);
    FrameAt(0.11f);
    EXPECT_NEAR(GetPanelProgress(), 0.75f, 1e-3);
    FrameAt(0.23f);
    EXPECT_EQ(GetPanelState(), kPanelOpen);
    ClosePanel();
    FrameAt(0.33f);
    const float progress = GetPanelProgress();
    FrameAt(0.01f);  // and once more while closing
    EXPECT_NEAR(GetPanelProgress(), progress, 1e-3);
    FrameAt(0.36f);
    EXPECT_EQ(GetPanelState(), kPanelClosed);
}

TEST_F(ScreenManager, TheStackRefusesThe17thPushAndLeadsBack)
{
    std::vector<std::unique_ptr<CLogScreen>> screens;
    for (int i = 0; i < 18; ++i)
        screens.push_back(std::make_unique<CLogScreen>("s" + std::to_string(i)));
    CLogScreen panel("panel");
    SetPanel(&panel);
    SwitchScreen(screens[0].get());
    for (int i = 1; i <= 16; ++i)
        ASSERT_EQ(PushScreen(screens[i].get()), 1) << i;
    EXPECT_EQ(g_nScreenDepth, 16u);
    TakeLogByWindow();
    EXPECT_EQ(PushScreen(screens[17].get()), 0);
    EXPECT_TRUE(TakeLogByWindow().empty()) << "nothing closed or opened";
    EXPECT_EQ(GetScreen(), screens[16].get());
    EXPECT_TRUE(screens[16]->m_bCreated);
    EXPECT_FALSE(screens[17]->m_bCreated);
    EXPECT_EQ(g_nScreenDepth, 16u);
    EXPECT_EQ(panel.m_pShownScreen, screens[16].get());
    EXPECT_EQ(desktopWnd->m_Children[desktopWnd->m_Children.GetCount() - 1], &panel) << "the panel stays in front";
    EXPECT_EQ(PushScreen(nullptr), 0);
    EXPECT_EQ(GetScreen(), screens[16].get());
    // Every screen on the way back, in order.
    for (int i = 15; i >= 0; --i) {
        ASSERT_EQ(PopScreen(), 1) << i;
        EXPECT_EQ(GetScreen(), screens[i].get());
        EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"s" + std::to_string(i + 1), {kClosed}},
                                                     {"s" + std::to_string(i), {kOpened}}}));
        EXPECT_EQ(panel.m_pShownScreen, screens[i].get());
    }
    EXPECT_EQ(PopScreen(), 0);
    EXPECT_EQ(GetScreen(), screens[0].get());
    EXPECT_TRUE(TakeLogByWindow().empty());
}

TEST_F(ScreenManager, SwitchingEmptiesTheStackAndNoScreenClosesTheCurrentOne)
{
    CLogScreen a("a"), b("b"), c("c"), panel("panel");
    SetPanel(&panel);
    SwitchScreen(&a);
    PushScreen(&b);
    EXPECT_EQ(TakeLogByWindow(),
              (GuiLogByWindow{{"panel", {kOpened}}, {"a", {kOpened, kClosed}}, {"b", {kOpened}}}));
    SwitchScreen(&c);
    EXPECT_EQ(g_nScreenDepth, 0u);
    EXPECT_EQ(PopScreen(), 0);
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"b", {kClosed}}, {"c", {kOpened}}}));
    ReenterScreen();
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"c", {kClosed, kOpened}}}));
    // No screen: the current one closes and nothing opens.
    SwitchScreen(nullptr);
    EXPECT_EQ(GetScreen(), nullptr);
    EXPECT_EQ(panel.m_pShownScreen, nullptr);
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"c", {kClosed}}}));
    ReenterScreen();
    PushScreen(&a);  // from no screen: going back leads to no screen
    EXPECT_EQ(PopScreen(), 1);
    EXPECT_EQ(GetScreen(), nullptr);
    EXPECT_FALSE(a.m_bCreated);
    // The panel's hook runs as it starts to open; the base screen sits beside the area.
    OpenPanel();
    EXPECT_EQ(panel.m_nPanelOpens, 1);
    OpenPanel();  // already opening
    EXPECT_EQ(panel.m_nPanelOpens, 1);
    SetPanelOpen(1);
    UpdateGuiFrame();
    CScreen plain;
    plain.Open();
    EXPECT_EQ(plain.m_rcWindow.x1, 0);
    EXPECT_EQ(plain.m_rcWindow.y1, 0);
    EXPECT_EQ(plain.m_rcWindow.x2, 214);
    EXPECT_EQ(plain.m_rcWindow.y2, 600);
    EXPECT_EQ(plain.m_dwStyle, GWS_NOFRAME);
    EXPECT_EQ(plain.OnItemChosen(kNoItem), 0) << "nothing to go back to";
    plain.Close();
    SetPanel(nullptr);
    EXPECT_FALSE(panel.m_bCreated);
    g_GuiLog.clear();
}

TEST_F(ScreenManager, NoInputWhileThePanelSlidesOrAFadeRunsOut)
{
    CLogScreen a("a"), b("b"), c("c");
    SwitchScreen(&a);
    PushScreen(&b);
    PushScreen(&c);
    SetPanelOpen(1);
    FrameAt(10.0f, 400, 300);
    TakeLogByWindow();
    // Two Escapes hit while the panel slides are dropped with that frame's input,
    // not both taken once it stops (which would go back twice).
    ClosePanel();
    g_Input.PostInputEvent(kInputEventKeyDown, 27);
    g_Input.PostInputEvent(kInputEventChar, 27);
    FrameAt(10.1f, 400, 300, "L");
    g_Input.PostInputEvent(kInputEventKeyDown, 27);
    FrameAt(10.2f, 400, 300, "m");
    EXPECT_TRUE(TakeLogByWindow().empty()) << "no click, move or key reached a window";
    FrameAt(10.5f, 400, 300);
    ASSERT_EQ(GetPanelState(), kPanelClosed);
    EXPECT_EQ(GetScreen(), &c);
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"c", {GM_MOUSEMOVE}}})) << "the hover move is back";
    // The same during a fade to another state.
    g_bTestFading = true;
    g_fTestFadeLevel = 0.5f;
    g_Input.PostInputEvent(kInputEventKeyDown, 27);
    FrameAt(10.6f, 400, 300, "L");
    EXPECT_TRUE(TakeLogByWindow().empty());
    EXPECT_EQ(GetScreen(), &c);
    g_bTestFading = false;
    // Once still, one Escape is one step back.
    g_Input.PostInputEvent(kInputEventKeyDown, 27);
    FrameAt(10.7f, 400, 300);
    EXPECT_EQ(GetScreen(), &b);
    g_GuiLog.clear();
}

TEST_F(ScreenManager, TheScreenUnderTheCursorGetsAHoverMoveEachFrame)
{
    CLogScreen a("a");
    SwitchScreen(&a);
    SetPanelOpen(1);
    g_GuiLog.clear();
    FrameAt(10.0f, 400, 300);  // enter: the hover move, then the manager's own messages for the moved cursor
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"a", {GM_MOUSEMOVE, GM_MOUSEENTER, GM_MOUSEMOVE}}}));
    FrameAt(10.1f, 400, 300);
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"a", {GM_MOUSEMOVE}}}));
    FrameAt(10.2f, 100, 50);  // outside the screen area
    EXPECT_EQ(TakeLogByWindow(), (GuiLogByWindow{{"a", {GM_MOUSELEAVE}}}));
    SendHoverMessage(nullptr);
    // A modal window elsewhere keeps even the hover move away.
    CLogWindow dialog("dialog");
    dialog.Create(300, 200, 500, 400, nullptr, GWS_NOFRAME);
    modalWnd = &dialog;
    FrameAt(10.3f, 270, 300, "L");
    EXPECT_TRUE(TakeLogByWindow().empty());
    modalWnd = nullptr;
    dialog.Destroy();
}

TEST(ScreenLifecycle, ResetGuiClosesEverythingAndShutsTheManagerDown)
{
    g_dwScreenWidth = 800;
    g_dwScreenHeight = 600;
    GuiInit(800, 600);
    CLogScreen panel("panel"), a("a"), b("b");
    SetPanel(&panel);
    SwitchScreen(&a);
    PushScreen(&b);
    ResetGui();
    EXPECT_EQ(GetPanel(), nullptr);
    EXPECT_EQ(GetScreen(), nullptr);
    EXPECT_EQ(g_nScreenDepth, 0u);
    EXPECT_FALSE(panel.m_bCreated);
    EXPECT_FALSE(b.m_bCreated);
    EXPECT_EQ(desktopWnd, nullptr);
    EXPECT_EQ(g_GuiObjects.GetCount(), 0u);
    UpdateGuiFrame();  // harmless without a GUI
    g_GuiLog.clear();
    g_dwScreenWidth = g_dwScreenHeight = 0;
}
