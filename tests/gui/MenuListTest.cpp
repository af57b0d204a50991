// Menu lists driven by the screen manager on an 800 x 600 screen with the panel
// open: rows centred when they fit, hover with its click and scroll request,
// disabled rows and label buttons, back by right click and Escape, the wheel
// (one notch the same distance at every frame rate), the edge scroll, the thumb
// drag and its loss, a thumb that fills its track and a list without a layout,
// sliders that snap to their step, and the "..." cut of long value texts.
#include "GuiScript.h"

#include "graphics/DXBase.h"
#include "graphics/resources/Font.h"
#include "gui/MenuList.h"
#include "gui/Screen.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The list's own calls, logged under its name: 1 ItemMessage, 2 OnItemClicked,
// 3 OnItemChosen, 4 OnItemChanged (p1 the row or label).
constexpr uint32_t kItemMessage = 1;
constexpr uint32_t kItemClicked = 2;
constexpr uint32_t kItemChosen = 3;
constexpr uint32_t kItemChanged = 4;

class CPageList : public CMenuList {
public:
    CPageList(int rows, int rowHeight = 40) : m_nRows(rows), m_nHeight(rowHeight), m_Owned(static_cast<size_t>(rows > 0 ? rows : 0))
    {
    }
    void Open() override
    {
        CMenuList::Open();
        if (m_nRows < 0)
            return;  // no layout at all
        SetLayout(m_nRows, 400, m_nHeight);
        for (int i = 0; i < m_nRows; ++i) {
            m_Owned[static_cast<size_t>(i)] = std::make_unique<CListItem>();
            m_Owned[static_cast<size_t>(i)]->Init(this, i, ("row " + std::to_string(i)).c_str(), 1, 0, 0xFFFFFFFF);
        }
    }
    int ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2) override
    {
        if (message != GM_MOUSEMOVE)
            g_GuiLog.push_back({"list", kItemMessage, static_cast<uint32_t>(row), message});
        m_LastRowPoint = {static_cast<int32_t>(p1), static_cast<int32_t>(p2)};
        return CMenuList::ItemMessage(row, message, p1, p2);
    }
    int OnItemClicked(int32_t label) override
    {
        g_GuiLog.push_back({"list", kItemClicked, static_cast<uint32_t>(label), 0});
        return 1;
    }
    int OnItemChosen(int item) override
    {
        g_GuiLog.push_back({"list", kItemChosen, static_cast<uint32_t>(item), 0});
        return 1;
    }
    void OnItemChanged(CListItem* item) override
    {
        g_GuiLog.push_back({"list", kItemChanged, m_Items.GetCount() > 1 && item == m_Items[1] ? 1u : 0u, 0});
    }
    int m_nRows;
    int m_nHeight;
    std::vector<std::unique_ptr<CListItem>> m_Owned;
    std::pair<int32_t, int32_t> m_LastRowPoint{0, 0};
};

class MenuLists : public GuiScriptFixture {
protected:
    void SetUp() override
    {
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        GuiScriptFixture::SetUp();
        SetInGameLayout(0);
        SetPanelOpen(1);
        UpdatePanelSlide();
        (void)GetScreenAreaRect();
        g_FrameDelta = 1.0f / 60.0f;
    }
    void TearDown() override
    {
        g_pPanel = g_pScreen = nullptr;
        g_nScreenDepth = 0;
        SetPanelOpen(0);
        ReleaseCaptureWnd();
        GuiScriptFixture::TearDown();
        g_dwScreenWidth = g_dwScreenHeight = 0;
    }
    // One frame of a state that shows the GUI: the manager's step, then the paint.
    static int Step(int x, int y, const char* what = "")
    {
        g_GameTime += g_FrameDelta;
        SetMouse(x, y, what);
        ClearGuiSound();
        UpdateGuiFrame();
        if (CScreen* screen = GetScreen())
            screen->Paint();
        return g_nGuiSound;
    }
    static std::vector<GuiEvent> TakeList()
    {
        std::vector<GuiEvent> out;
        for (const GuiEvent& e : g_GuiLog)
            if (e.window == "list")
                out.push_back(e);
        g_GuiLog.clear();
        return out;
    }
};

// 10 px for every printable character, 20 px lines.
void MakeMeasuringFont(CFont& font)
{
    FontFileData data{};
    data.nAscent = 16;
    data.nDescent = 4;
    data.nSpacing = 0;
    data.nTextureWidth = 640;
    data.nTextureHeight = 64;
    for (int c = 32; c < 128; ++c)
        data.aGlyphs[c] = {0.0f, 0.0f, 10.0f / 640.0f, 0.5f};
    font.SetMetrics(data, 640);
}

}  // namespace

TEST_F(MenuLists, RowsThatFitAreCentredAndHoverWithTheirClick)
{
    CPageList list(5);
    SwitchScreen(&list);
    list.m_Owned[2]->m_bEnabled = 0;
    list.AddItem(200, 300, "");  // a 44 x 44 label around (200, 300) from the row origin
    EXPECT_EQ(list.m_rcScreen.x1, 221);
    EXPECT_EQ(list.m_rcScreen.y1, 90);
    EXPECT_EQ(list.m_rcScreen.x2, 800);
    EXPECT_EQ(list.m_rcScreen.y2, 590);
    Step(-1, -1);
    EXPECT_FALSE(list.m_bScrollable);
    EXPECT_EQ(list.m_nScroll, -139) << "(478 - 200) / 2 above the rows";
    EXPECT_EQ(list.RowOriginX(), 303);
    EXPECT_EQ(list.RowOriginY(), 239);
    TakeList();

    struct Row {
        int x, y;
        const char* what;
        int hoverRow, hoverLabel, sound;
        std::vector<GuiEvent> expect;
    } rows[] = {
        {503, 250, "m", 0, -1, kGuiSoundHover, {}},
        {503, 255, "L", 0, -1, kGuiSoundNone, {{"list", kItemMessage, 0, GM_LBUTTONDOWN}}},
        {503, 256, "l", 0, -1, kGuiSoundNone, {{"list", kItemMessage, 0, GM_LBUTTONUP}}},
        {503, 330, "m", -1, -1, kGuiSoundHover, {}},  // row 2 is disabled
        {503, 370, "m", 3, -1, kGuiSoundHover, {}},
        {250, 370, "m", -1, -1, kGuiSoundHover, {}},  // beside the column
        {503, 540, "m", -1, 0, kGuiSoundNone, {}},    // the label
        {503, 540, "L", -1, 0, kGuiSoundNone, {{"list", kItemClicked, 0, 0}}},
        {503, 370, "lR", 3, -1, kGuiSoundHover,
         {{"list", kItemMessage, 3, GM_LBUTTONUP}, {"list", kItemChosen, static_cast<uint32_t>(kNoItem), 0}}},
        {100, 370, "m", -1, -1, kGuiSoundHover, {}},  // off the list: it is left
    };
    int n = 0;
    for (const Row& r : rows) {
        EXPECT_EQ(Step(r.x, r.y, r.what), r.sound) << "row " << n;
        EXPECT_EQ(list.m_nHoverRow, r.hoverRow) << "row " << n;
        EXPECT_EQ(list.m_nHoverLabel, r.hoverLabel) << "row " << n;
        EXPECT_EQ(TakeList(), r.expect) << "row " << n;
        ++n;
    }
    // A tap: the pointer comes from outside the list onto the label and
    // presses in the same frame.
    Step(100, 370, "m");
    TakeList();
    Step(503, 540, "L");
    EXPECT_EQ(list.m_nHoverLabel, 0);
    EXPECT_EQ(TakeList(), (std::vector<GuiEvent>{{"list", kItemClicked, 0, 0}}));
    Step(503, 540, "l");
    Step(100, 370, "m");
    TakeList();
    // Mouse messages reach the row in row coordinates.
    Step(510, 281, "L");
    EXPECT_EQ(list.m_nHoverRow, 1);
    EXPECT_EQ(list.m_LastRowPoint, (std::pair<int32_t, int32_t>{207, 2}));
    EXPECT_EQ(TakeList(), (std::vector<GuiEvent>{{"list", kItemMessage, 1, GM_LBUTTONDOWN}}));
    // Escape goes back like the right button; other keys go to the hovered row.
    keyFocusWnd = &list;
    g_Input.PostInputEvent(kInputEventKeyDown, 27);
    g_Input.PostInputEvent(kInputEventKeyDown, 65);
    Step(510, 281);
    EXPECT_EQ(TakeList(), (std::vector<GuiEvent>{{"list", kItemChosen, static_cast<uint32_t>(kNoItem), 0},
                                                 {"list", kItemMessage, 1, GM_KEYDOWN}}));
    keyFocusWnd = nullptr;
}

TEST_F(MenuLists, AWheelNotchScrollsTheSameAtEveryFrameRate)
{
    for (const float frameTime : {1.0f / 60.0f, 1.0f / 20.0f, 1.0f / 144.0f}) {
        CPageList list(30);
        SwitchScreen(&list);
        g_FrameDelta = frameTime;
        Step(250, 300);  // in the list, beside the rows, off the edges
        ASSERT_TRUE(list.m_bScrollable);
        EXPECT_EQ(list.m_fScrollTarget, 0.0f);
        Step(250, 300, "W");  // one notch towards the user
        EXPECT_FLOAT_EQ(list.m_fScrollTarget, 30.0f) << frameTime;
        for (int i = 0; i < 200; ++i)
            Step(250, 300);
        EXPECT_EQ(list.m_nScroll, 30) << frameTime;
        EXPECT_EQ(list.m_nThumbSize, 198);  // 478 x 498 / 1200
        EXPECT_EQ(list.m_nThumbPos, 12);    // (498 - 198) x 30 / 722
        Step(250, 300, "w");
        Step(250, 300, "w");
        EXPECT_FLOAT_EQ(list.m_fScrollTarget, 0.0f) << "clamped at the top";
        SwitchScreen(nullptr);
    }
    g_GuiLog.clear();
}

TEST_F(MenuLists, TheBottomEdgeScrollsSixHundredPixelsASecondAndTheSmoothedPositionFollows)
{
    CPageList list(30);
    SwitchScreen(&list);
    Step(250, 589);
    const float start = list.m_fScrollTarget;
    for (int i = 0; i < 60; ++i)
        Step(250, 589);
    EXPECT_NEAR(list.m_fScrollTarget - start, 600.0f, 1.0f);
    EXPECT_LT(list.m_fScrollPos, list.m_fScrollTarget) << "the position trails with its 0.2 s smoothing";
    EXPECT_GT(list.m_fScrollPos, list.m_fScrollTarget - 150.0f);
    for (int i = 0; i < 60; ++i)
        Step(250, 589);
    EXPECT_EQ(list.m_fScrollTarget, 722.0f) << "to the end";
    for (int i = 0; i < 120; ++i)
        Step(250, 589);
    EXPECT_EQ(list.m_nScroll, 722);
    // The top edge scrolls back.
    Step(250, 91);
    EXPECT_LT(list.m_fScrollTarget, 722.0f);
    g_GuiLog.clear();
}

TEST_F(MenuLists, HoveringAHalfHiddenRowScrollsItIntoView)
{
    CPageList list(30);
    SwitchScreen(&list);
    // Row 12 spans 480..520 of the content, past the 478 visible pixels; the
    // pointer stays on it as the list moves.
    Step(503, 585, "m");
    ASSERT_EQ(list.m_nHoverRow, 12);
    EXPECT_TRUE(list.m_bScrollRequest);
    for (int i = 0; i < 60; ++i) {
        Step(503, 585 - list.m_nScroll);
        ASSERT_EQ(list.m_nHoverRow, 12) << i;
    }
    // Until its end lies no more than 5 pixels past the visible part (in steps of 600 px/s).
    EXPECT_GE(list.m_fScrollTarget, 520.0f - 478.0f - 5.0f);
    EXPECT_LT(list.m_fScrollTarget, 520.0f - 478.0f - 5.0f + 10.0f);
    EXPECT_NEAR(list.m_fScrollPos, list.m_fScrollTarget, 1.0f);
    // Leaving the rows cancels the request: the list rests.
    Step(250, 300, "m");
    const float target = list.m_fScrollTarget;
    Step(250, 300);
    EXPECT_EQ(list.m_fScrollTarget, target);
    EXPECT_FALSE(list.m_bScrollRequest);
    g_GuiLog.clear();
}

TEST_F(MenuLists, TheThumbDragsTheListAndEndsWhenTheCaptureIsLost)
{
    CPageList list(30);
    SwitchScreen(&list);
    Step(790, 300, "m");
    Step(790, 300, "L");
    ASSERT_EQ(GetCaptureWnd(), &list);
    EXPECT_TRUE(list.m_bThumbDrag);
    Step(100, 340, "m");  // anywhere: the capture keeps the list
    EXPECT_FLOAT_EQ(list.m_fScrollTarget, 361.0f);  // (340 - (99 + 91)) x 722 / 300
    Step(100, 700, "m");
    EXPECT_FLOAT_EQ(list.m_fScrollTarget, 722.0f);
    // The system takes the mouse away mid-drag: the list hears a release and lets go.
    g_bScriptOsCapture = false;
    Step(100, 250, "m");
    g_bScriptOsCapture = true;
    EXPECT_FALSE(list.m_bThumbDrag);
    EXPECT_EQ(GetCaptureWnd(), nullptr);
    const float target = list.m_fScrollTarget;
    Step(250, 300, "m");  // moves after the loss no longer drag
    EXPECT_EQ(list.m_fScrollTarget, target);
    // A press in the strip of a list that fits starts nothing.
    CPageList small(3);
    SwitchScreen(&small);
    Step(790, 300, "L");
    EXPECT_FALSE(small.m_bThumbDrag);
    EXPECT_EQ(GetCaptureWnd(), nullptr);
    g_GuiLog.clear();
}

TEST_F(MenuLists, AThumbThatFillsItsTrackAndAListWithoutLayoutDivideByNothing)
{
    // A short list: its track (58 px) is below the thumb's 80-pixel minimum,
    // so the thumb fills it and there is no travel.
    struct CShortList : CPageList {
        using CPageList::CPageList;
        void Layout() override { SetRect(221, 200, 800, 260); }
    };
    CShortList list(10);
    SwitchScreen(&list);
    Step(790, 230, "m");
    ASSERT_TRUE(list.m_bScrollable);
    EXPECT_EQ(list.m_nThumbSize, list.m_nTrackHeight);
    Step(790, 230, "L");
    ASSERT_TRUE(list.m_bThumbDrag);
    const float before = list.m_fScrollTarget;
    Step(790, 250, "m");
    EXPECT_TRUE(std::isfinite(list.m_fScrollTarget));
    EXPECT_EQ(list.m_fScrollTarget, before) << "nowhere to drag to";
    Step(790, 250, "l");
    // A list opened without SetLayout: no rows and no row height.
    CPageList bare(-1);
    SwitchScreen(&bare);
    Step(503, 300, "m");
    Step(503, 301, "L");
    EXPECT_EQ(bare.m_nHoverRow, -1);
    g_GuiLog.clear();
}

TEST_F(MenuLists, ASliderSnapsToItsStepAndKeepsItsRowWhileDragged)
{
    CPageList list(3);
    SwitchScreen(&list);
    CSliderItem slider;
    slider.Init(&list, 1, "Volume", 110, 0.0f, 0.1f, 0.2f, 0);
    EXPECT_EQ(slider.m_nBarLeft, 200);
    EXPECT_EQ(slider.m_nBarRight, 310);
    // Rows start at y 239 + 40 (centred 3 rows: scroll -(478 - 120) / 2 = -179, origin 279).
    const int32_t rowY = list.RowOriginY() + 40 + 20;
    Step(303 + 258, rowY, "m");
    TakeList();
    Step(303 + 258, rowY, "L");  // fraction 58 / 110: (0.527 - 0.1) / 0.8 = 0.534, stepped to 0.5
    EXPECT_TRUE(list.m_bDragLock);
    EXPECT_EQ(list.m_nDragRow, 1);
    EXPECT_FLOAT_EQ(slider.m_fValue, 0.5f);
    EXPECT_EQ(TakeList(), (std::vector<GuiEvent>{{"list", kItemMessage, 1, GM_LBUTTONDOWN},
                                                 {"list", kItemChanged, 1, 0}}));
    Step(303 + 258, rowY + 3, "m");  // the same value: no change reported
    EXPECT_TRUE(TakeList().empty());
    Step(303 + 400, rowY + 60, "m");  // off the row, far right: the row is kept
    EXPECT_EQ(list.m_nHoverRow, 1);
    EXPECT_FLOAT_EQ(slider.m_fValue, 1.0f);
    Step(303 + 400, rowY + 60, "l");
    EXPECT_FALSE(list.m_bDragLock);
    EXPECT_EQ(list.m_nHoverRow, 2) << "a fresh hover after the drag";
    g_GuiLog.clear();
}

TEST_F(MenuLists, AModalDialogKeepsTheListsClicksFromIt)
{
    CPageList list(5);
    SwitchScreen(&list);
    CLogWindow dialog("dialog");
    dialog.Create(300, 100, 500, 200, nullptr, GWS_NOFRAME);
    modalWnd = &dialog;
    Step(503, 250, "m");
    Step(503, 250, "L");
    Step(503, 250, "lR");
    EXPECT_TRUE(TakeList().empty());
    EXPECT_EQ(list.m_nHoverRow, -1);
    modalWnd = nullptr;
    dialog.Destroy();
    g_GuiLog.clear();
}

TEST(ValueText, LongValuesAreCutAfterAnEllipsisWithinTheirBuffer)
{
    CFont font;
    MakeMeasuringFont(font);
    const std::string longValue = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!";  // 63
    ASSERT_EQ(longValue.size(), 63u);
    struct Case {
        const char* text;
        std::string value;
        int32_t rowWidth;
        std::string shown;
    } cases[] = {
        {"Name", "short", 200, "short"},
        {"Name", "exactly16chars!!", 200, "exactly16chars!!"},  // 40 + 160 = 200 fits
        {"Name", longValue, 200, "..." + longValue.substr(63 - 13)},  // 160 px beside the text
        {"Name", longValue, 74, "..."},                                // room for the "..." only
        {"A text wider than the row", longValue, 200, "..."},          // the loop ends
        {"", "", 0, ""},
    };
    for (const Case& c : cases) {
        char out[64 + 4];
        std::memset(out, 'x', sizeof out);
        ShortenValueText(&font, c.text, c.value.c_str(), c.rowWidth, out, sizeof out);
        EXPECT_EQ(std::string(out), c.shown) << c.text << " / " << c.value;
    }
    // A small buffer is never overrun.
    char tiny[5];
    ShortenValueText(&font, "Name", longValue.c_str(), 200, tiny, sizeof tiny);
    EXPECT_EQ(std::strlen(tiny), 4u);

    // Drawing a row in value mode 1 leaves the item's value text as it was.
    CMenuList list;
    list.m_pFont = &font;
    list.m_nValueMode = 1;
    CListItem item;
    item.Init(&list, 0, "Name", 1, 0, 0xFFFFFFFF);
    item.SetValueText(longValue.c_str());
    item.Draw(0, 0, 200, 40, 1);
    EXPECT_EQ(std::string(item.GetValueText()), longValue);
    item.SetValueText((longValue + "more").c_str());
    EXPECT_EQ(std::strlen(item.GetValueText()), 63u) << "value texts keep 63 characters";
}
