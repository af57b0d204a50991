// Tooltips without a font: how the text is built (a per-cent sign kept, "%%"
// halved, the copy bounded), the delay, the rest and move rules, show-at-once
// and the frame's place near the screen's edges; and the text button's layout
// and hover fade.
#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "gui/TextButton.h"
#include "gui/Tooltip.h"
#include "input/Input.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GameTime = 100.0f;
        InitTooltip(&g_Tooltip);
        g_Tooltip.dwOwner = 0;
        g_bTooltipVisible = false;
        ResetTooltipTimer();
        UpdateTooltipTimer();
    }
    // One frame: time moves on, the element asks at (x, y) unless x < 0 means nobody asks.
    static void Frame(float seconds, int32_t x, int32_t y, uint32_t owner = 7, const char* szText = "Hint",
                      int bAtOnce = 0)
    {
        g_GameTime += seconds;
        if (x >= 0)
            ShowTooltip(owner, szText, x, y, bAtOnce);
        UpdateTooltipTimer();
    }
};

}  // namespace

TEST(TooltipText, IsTakenAsTextNeverAsAFormat)
{
    const struct {
        const char* szIn;
        const char* szOut;
    } cases[] = {
        {"Mr 100% %n %s %x", "Mr 100% %n %s %x"},  // a profile name from the server or the settings file
        {"Use 0%% to turn music off.", "Use 0% to turn music off."},
        {"%%%", "%%"},
        {"%%%%n", "%%n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        TooltipRecord record;
        LayoutTooltip(&record, c.szIn, 3);
        EXPECT_STREQ(record.szText, c.szOut) << c.szIn;
        EXPECT_EQ(record.dwOwner, 3u);
    }
    TooltipRecord record;
    LayoutTooltip(&record, nullptr, 1);
    EXPECT_STREQ(record.szText, "");
    // A text longer than the record keeps its first 1023 bytes.
    const std::string big(5000, 'x');
    LayoutTooltip(&record, big.c_str(), 1);
    EXPECT_EQ(std::string(record.szText), big.substr(0, kTooltipTextSize - 1));
    // Lines and the narrowest frame (no font: every line measures 0).
    LayoutTooltip(&record, "one\ntwo\nthree", 1);
    EXPECT_EQ(record.nLines, 3);
    EXPECT_EQ(record.nWidth, 56);
    EXPECT_EQ(record.nHeight, 10);
}

TEST_F(TooltipTest, ShowsAfterAQuarterSecondOfRestAndGoesWhenNobodyAsks)
{
    Frame(0.0f, 100, 200);
    EXPECT_FALSE(g_bTooltipVisible);
    Frame(0.2f, 100, 200);
    EXPECT_FALSE(g_bTooltipVisible);
    Frame(0.06f, 101, 201);  // a move of 1 pixel does not restart the delay
    EXPECT_TRUE(g_bTooltipVisible);
    EXPECT_EQ(g_nTooltipX, 101);
    // Shown: 5 pixels keep it where it was.
    Frame(0.05f, 106, 205);
    EXPECT_TRUE(g_bTooltipVisible);
    EXPECT_EQ(g_nTooltipX, 101);
    // 9 pixels down hide it until the pointer rests again for 0.25 s.
    Frame(0.05f, 101, 210);
    EXPECT_FALSE(g_bTooltipVisible);
    Frame(0.05f, 101, 210);  // hidden, it takes the new place
    Frame(0.2f, 101, 210);
    EXPECT_FALSE(g_bTooltipVisible);
    Frame(0.06f, 101, 210);
    EXPECT_TRUE(g_bTooltipVisible);
    EXPECT_EQ(g_nTooltipY, 210);
    Frame(0.05f, -1, -1);  // nobody asks
    EXPECT_FALSE(g_bTooltipVisible);
}

TEST_F(TooltipTest, AnotherTextRestartsTheDelayButTheSameTextWithPercentDoesNot)
{
    Frame(0.0f, 50, 50, 7, "Sound 50%%");
    Frame(0.3f, 50, 50, 7, "Sound 50%%");
    EXPECT_TRUE(g_bTooltipVisible) << "the stored text is the built one, and still the same";
    Frame(0.05f, 50, 50, 7, "Sound 60%%");
    EXPECT_FALSE(g_bTooltipVisible);
    Frame(0.3f, 50, 50, 8, "Sound 60%%");
    EXPECT_FALSE(g_bTooltipVisible) << "another owner starts again";
}

TEST_F(TooltipTest, ShowAtOnceSkipsTheDelayUnlessThePointerMovedAway)
{
    Frame(0.0f, 300, 300, 7, "Now", 1);
    EXPECT_TRUE(g_bTooltipVisible);
    EXPECT_EQ(g_fTooltipStart, -1.0f);
    Frame(0.05f, 300, 320, 7, "Now", 1);  // moved away: hidden until it rests
    EXPECT_FALSE(g_bTooltipVisible);
    Frame(0.05f, 300, 320, 7, "Now", 1);
    Frame(0.2f, 300, 320, 7, "Now", 1);
    EXPECT_FALSE(g_bTooltipVisible);
    Frame(0.06f, 300, 320, 7, "Now", 1);
    EXPECT_TRUE(g_bTooltipVisible) << "resting a quarter second shows it again";
    Frame(0.05f, 300, 340, 7, "Now", 1);
    Frame(0.05f, -1, -1);  // nobody asked: the next request shows at once again
    Frame(0.05f, 300, 340, 7, "Now", 1);
    EXPECT_TRUE(g_bTooltipVisible);
}

TEST(TextButton, LaysOutByItsAlignmentAndFadesWithHover)
{
    // Without a loaded font the text measures 0: the button is 44 x 44.
    CTextButton left, centre, right;
    left.Init(10, 560, " Menu ", kTextButtonLeft, 1);
    centre.Init(100, 50, "Play", kTextButtonCentre, 0);
    right.Init(700, 50, "Play", kTextButtonRight, 0);
    EXPECT_EQ(left.m_rcRect.x1, 10);
    EXPECT_EQ(left.m_rcRect.y1, 538);
    EXPECT_EQ(left.m_rcRect.y2, 582);
    EXPECT_EQ(centre.m_rcRect.x1 + centre.m_rcRect.x2, 200);
    EXPECT_EQ(right.m_rcRect.x2, 700);

    g_Input.nCursorX = 20;
    g_Input.nCursorY = 560;
    left.Update(0.05f);
    EXPECT_EQ(left.m_bHover, 1u);
    EXPECT_FLOAT_EQ(left.m_fHoverFade, 0.5f);
    left.Update(0.2f);
    EXPECT_FLOAT_EQ(left.m_fHoverFade, 1.0f);
    g_Input.nCursorX = 60;  // off the right edge (54)
    left.Update(0.05f);
    left.Update(0.05f);
    EXPECT_EQ(left.m_bHover, 0u);
    EXPECT_FLOAT_EQ(left.m_fHoverFade, 0.0f);
    g_Input.nCursorX = 54;  // the edges belong to the button
    left.Update(0.0f);
    EXPECT_EQ(left.m_bHover, 1u);
}
