// The property panels' rows and the mapping between boxes and object fields.
#include "EditorTestSupport.h"

#include "editor/EditBoxState.h"
#include "editor/PanelFields.h"
#include "world/FieldObjects.h"
#include "world/Wall.h"

#include <cmath>
#include <string>

namespace {

// Covers the way from a panel's box to an object's field and back. The layout of a kind names its
// rows, and a field is then addressed by row and column, where the column tells x from y in a
// position row. Writing clamps to the field's range and updates what depends on it, such as a
// ball's start or a hole's bowl. Refreshing puts a field's text and range into a box state, and
// storing writes the box's value back to the object.
TEST(PanelLayouts, EveryCreatableKindHasItsPanelAndWindHasNone)
{
    const struct {
        int kind;
        const char* szTitle;
        const char* szRows;
    } cases[] = {
        {kObjectLine, "< Line >", "Pos1: Pos2:"},
        {kObjectLineEx, "< LineEx >", "Pos1: Pos2: Width:"},
        {kObjectArc, "< Arc >", "Pos: Radius: Angle1: Angle2:"},
        {kObjectArcEx, "< ArcEx >", "Pos: Radius: Angle1: Angle2: Width:"},
        {kObjectCircle, "< Circle >", "Pos: Radius:"},
        {kObjectFinish, "< Finish >", "Pos: Radius: Balls:"},
        {kObjectBall, "< Ball >", "Pos: Radius:"},
        {kObjectMushroom, "< Spring >", "Pos: Radius:"},
        {kObjectMagnet, "< Magnet >", "Pos: Strength:"},
        {kObjectHole, "< Hole >", "Pos: Radius:"},
    };
    for (const auto& c : cases) {
        const PanelLayout* layout = PropertyPanel_GetLayout(c.kind);
        ASSERT_NE(layout, nullptr) << c.kind;
        EXPECT_STREQ(layout->szTitle, c.szTitle);
        std::string rows;
        for (int i = 0; i < layout->nRows; ++i) {
            // Joins the labels with single spaces, so one string checks the number of rows, their
            // names and their order.
            rows += (i ? " " : "");
            rows += layout->pRows[i].szLabel;
            // A position row has a box for x and one for y; the other rows have a single box.
            EXPECT_EQ(layout->pRows[i].nBoxes, layout->pRows[i].box == EPanelBox::Position ? 2 : 1);
        }
        EXPECT_EQ(rows, c.szRows);
    }
    EXPECT_EQ(PropertyPanel_GetLayout(kObjectWind), nullptr);
    EXPECT_EQ(PropertyPanel_GetLayout(-1), nullptr);
    // Kinds outside the known range, below as well as above, give null just as the wind does.
    EXPECT_EQ(PropertyPanel_GetLayout(11), nullptr);
}

class PanelFieldsTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ParseLevelText(kEveryKindLevel);
        RebuildEditorList();
    }
};

TEST_F(PanelFieldsTest, FieldsReadAndWriteTable)
{
    CWallArcEx* arcEx = static_cast<CWallArcEx*>(g_Walls[7]);
    CFinish* finish = g_Finishes[0];
    CWallLineEx* lineEx = static_cast<CWallLineEx*>(g_Walls[5]);
    CWallCircle* circle = static_cast<CWallCircle*>(g_Walls[8]);
    CMushroom* spring = g_Mushrooms[0];
    // Rows count from 0 in the order of the kind's layout, so a width is row 2 on a lineex but row
    // 4 on an arcex. The cases run in order on the same objects, and the checks after the loop see
    // the last value written to each field.
    const struct {
        CLevelObject* obj;
        int row;
        int column;
        float write;
        float stored;  // as read back
    } cases[] = {
        {g_Walls[4], 0, 0, 1.5f, 1.5f},      {g_Walls[4], 1, 1, -20.0f, -10.0f},  // positions in [-10, 10]
        {lineEx, 2, 0, 5.0f, 3.0f},          {lineEx, 2, 0, 0.01f, 0.05f},        // width [0.05, 3]
        {arcEx, 0, 1, -2.0f, -2.0f},         {arcEx, 1, 0, 20.0f, 10.0f},         // radius [0.1, 10]
        {arcEx, 4, 0, 0.2f, 0.2f},           {circle, 1, 0, 0.0f, 0.1f},
        {finish, 2, 0, 3.0f, 3.0f},          {finish, 2, 0, 12.0f, 8.0f},         // balls [1, 8]
        {finish, 1, 0, 0.7f, 0.7f},          {spring, 0, 0, 4.0f, 4.0f},
        {g_Balls[0], 1, 0, 2.0f, 1.0f},      {g_Balls[0], 1, 0, 0.1f, 0.15f},     // ball radius [0.15, 1]
    };
    for (const auto& c : cases) {
        // A value out of range still counts as written: it is stored at the nearest limit and the
        // call returns true.
        EXPECT_TRUE(PropertyPanel_WriteField(c.obj, c.row, c.column, c.write)) << c.obj->GetType() << " " << c.row;
        EXPECT_FLOAT_EQ(PropertyPanel_ReadField(c.obj, c.row, c.column), c.stored)
            << c.obj->GetType() << " " << c.row << " " << c.column;
    }
    EXPECT_EQ(finish->balls, 8);
    EXPECT_EQ(lineEx->width, 0.05f);

    // Rows and columns a kind does not have, a wind, non-finite values.
    EXPECT_FALSE(PropertyPanel_WriteField(g_Walls[4], 2, 0, 1.0f));
    EXPECT_FALSE(PropertyPanel_WriteField(finish, 1, 1, 1.0f));
    EXPECT_FALSE(PropertyPanel_WriteField(g_Winds[0], 0, 0, 1.0f));
    EXPECT_FALSE(PropertyPanel_WriteField(finish, 0, 0, std::nanf("")));
    EXPECT_FALSE(PropertyPanel_WriteField(nullptr, 0, 0, 1.0f));
    EXPECT_EQ(PropertyPanel_ReadField(g_Winds[0], 0, 0), 0.0f);
}

TEST_F(PanelFieldsTest, TheHoleFollowsItsOpening)
{
    CHole* hole = g_Holes[0];
    // The bowl is a sphere that the table plane cuts in a circle of the opening's size, so its
    // centre lies at the root of bowl radius squared minus 0.8 squared, which is 0.64. With a
    // ratio of 5 the radius would be 4 and the height about 3.92.
    ASSERT_TRUE(PropertyPanel_WriteField(hole, 1, 0, 0.8f));
    EXPECT_FLOAT_EQ(hole->fBowlRadius, hole->fBowlRatio * 0.8f);
    EXPECT_FLOAT_EQ(hole->vBowlCenter.z, std::sqrt(hole->fBowlRadius * hole->fBowlRadius - 0.64f));
    ASSERT_TRUE(PropertyPanel_WriteField(hole, 0, 0, 1.25f));
    ASSERT_TRUE(PropertyPanel_WriteField(hole, 0, 1, -2.5f));
    EXPECT_EQ(hole->vBowlCenter.x, 1.25f);
    EXPECT_EQ(hole->vBowlCenter.y, -2.5f);
    EXPECT_EQ(hole->hCenter.x, 1.25f) << "the handles follow too";
    // The radius handle sits one radius to the right of the centre, here at 2.05.
    EXPECT_FLOAT_EQ(hole->hRadius.x, 1.25f + 0.8f);
}

// A ball moved through its panel starts its runs there: after a play-test
// (which resets the balls) it stands where the panel put it.
TEST_F(PanelFieldsTest, ABallMovedThroughItsPanelStartsThere)
{
    CBall* ball = g_Balls[0];
    ASSERT_TRUE(PropertyPanel_WriteField(ball, 0, 0, 2.0f));
    ASSERT_TRUE(PropertyPanel_WriteField(ball, 0, 1, 1.5f));
    ASSERT_TRUE(PropertyPanel_WriteField(ball, 1, 0, 0.5f));
    EXPECT_EQ(ball->vStart.x, 2.0f);
    EXPECT_EQ(ball->vStart.y, 1.5f);
    // Stands in for a run that has rolled the ball away. The reset brings back the start, whose
    // height of 0.5 comes from the radius written last.
    ball->vPos.x = -4.0f;
    ball->Reset();
    EXPECT_EQ(ball->vPos.x, 2.0f);
    EXPECT_EQ(ball->vPos.y, 1.5f);
    EXPECT_EQ(ball->vPos.z, 0.5f);
}

// A strength between -1 and 1 is pushed out to the nearer end on its own side, so -0.5 becomes -1
// and no magnet ends up with no pull. Zero counts as positive, and so does -0.0f, because it does
// not compare as less than zero. Beyond that the size is limited to 3.
TEST_F(PanelFieldsTest, MagnetStrengthBelowOneTakesItsSign)
{
    CMagnet* magnet = g_Magnets[0];
    const struct {
        float typed;
        float stored;
    } cases[] = {
        {0.0f, 1.0f}, {-0.0f, 1.0f}, {0.5f, 1.0f}, {-0.5f, -1.0f}, {-0.999f, -1.0f},
        {1.0f, 1.0f}, {2.5f, 2.5f},  {-1.5f, -1.5f}, {5.0f, 3.0f}, {-5.0f, -3.0f},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PropertyPanel_WriteField(magnet, 1, 0, c.typed));
        EXPECT_EQ(magnet->strength, c.stored) << c.typed;
    }
}

TEST_F(PanelFieldsTest, ArcSweepFollowsItsTwoAngles)
{
    CWallArc* arc = static_cast<CWallArc*>(g_Walls[6]);
    CAngleBoxState angle1;
    CAngleBoxState angle2;
    // The boxes take degrees, while the arc keeps radians. The text has to be parsed before it can
    // be stored.
    angle1.SetText("90");
    angle1.Parse();
    angle2.SetText("30");
    angle2.Parse();
    ASSERT_TRUE(PropertyPanel_StoreBox(arc, 2, 0, &angle1));
    ASSERT_TRUE(PropertyPanel_StoreBox(arc, 3, 0, &angle2));
    EXPECT_NEAR(arc->ang0, 1.5707963f, 1e-6);
    EXPECT_NEAR(arc->angEnd, 0.5235988f, 1e-6);
    // The sweep runs counter-clockwise from the first angle to the second: 30 - 90 is -60, and a
    // full turn added makes it 300.
    EXPECT_NEAR(arc->dang * 57.295776f, 300.0f, 1e-3);
}

TEST_F(PanelFieldsTest, RefreshFillsTheBoxesAndSetsTheirRanges)
{
    CWallArc* arc = static_cast<CWallArc*>(g_Walls[6]);
    CFloatBoxState x;
    CFloatBoxState radius;
    CAngleBoxState angle;
    // The box type has to suit the field: float boxes show three decimals, angle boxes show
    // degrees with two, and the finish's ball count further down uses an integer box.
    PropertyPanel_RefreshBox(arc, 0, 0, &x);
    PropertyPanel_RefreshBox(arc, 1, 0, &radius);
    PropertyPanel_RefreshBox(arc, 2, 0, &angle);
    EXPECT_STREQ(x.GetText(), "0.000");
    EXPECT_STREQ(radius.GetText(), "2.000");
    EXPECT_TRUE(radius.IsClampOn());
    // The refresh hands the box the same limits that a write to the field applies, so the box can
    // show the clamp while the user is still typing.
    EXPECT_EQ(radius.GetMin(), 0.1f);
    EXPECT_EQ(radius.GetMax(), 10.0f);
    EXPECT_STREQ(angle.GetText(), "90.00");

    CIntBoxState balls;
    PropertyPanel_RefreshBox(g_Finishes[0], 2, 0, &balls);
    EXPECT_STREQ(balls.GetText(), "2");
    EXPECT_EQ(balls.GetMin(), 1);
    EXPECT_EQ(balls.GetMax(), 8);

    // A radius typed as 20 stores 10 and the box shows the clamp.
    CWallCircle* circle = static_cast<CWallCircle*>(g_Walls[8]);
    CFloatBoxState circleRadius;
    PropertyPanel_RefreshBox(circle, 1, 0, &circleRadius);
    // Focus gained this way lets the first character replace the old text "0.500", so the two
    // characters read as 20 and not as a number with more decimals.
    circleRadius.GainFocus(true);
    circleRadius.TypeChar('2');
    circleRadius.TypeChar('0');
    EXPECT_TRUE(circleRadius.IsClamped());
    ASSERT_TRUE(PropertyPanel_StoreBox(circle, 1, 0, &circleRadius));
    EXPECT_EQ(circle->R, 10.0f);
}

}  // namespace
