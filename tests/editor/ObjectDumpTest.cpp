// The object dump of the editor's info text.
#include "EditorTestSupport.h"

#include "editor/ObjectDump.h"
#include "world/FieldObjects.h"
#include "world/Wall.h"

namespace {

// Checks the text DumpObject builds for one object: the kind's name on a line of its own, then
// labelled values with two decimals, one label per line. The objects come from the parsed level by
// their place in their kind's list, so the indexes depend on the order in which the parser fills
// those lists.
class ObjectDumpTest : public EditorTest {};

TEST_F(ObjectDumpTest, EveryKindTable)
{
    ParseLevelText(kEveryKindLevel);
    const struct {
        const CLevelObject* obj;
        const char* szText;
    } cases[] = {
        {g_Walls[4], "LINE\np1= -1.00, -1.00\np2= 1.00, 1.00\n"},
        {g_Walls[5], "LINEEX\np1= -2.00, 2.00\np2= 2.00, 2.00\nwidth= 0.30\n"},
        {g_Walls[6], "ARC\nvCenter= 0.00, 0.00\nR= 2.00\nang0= 90.00\ndang= 180.00\n"},
        {g_Walls[7], "ARCEX\nvCenter= 1.00, 1.00\nR= 1.50\nang0= -45.00\ndang= 120.00\nwidth= 0.40\n"},
        {g_Walls[8], "CIRCLE\nvCenter= 3.00, 3.00\nR= 0.50\n"},
        {g_Finishes[0], "FINISH\nvPos= 3.00, 3.00\nR= 0.80\nballs= 2.00\n"},
        {g_Balls[0], "BALL\nvPos= -3.00, -3.00\nR= 0.30\nfWeight= 2.00\nfMagnet= -1.00\n"},
        {g_Mushrooms[0], "MUSHROOM\nvPos= 0.00, -2.00\nR= 0.50\nstrength= 1.20\n"},
        {g_Magnets[0], "MAGNET\nvPos= 2.00, 0.00\nstrength= 1.50\n"},
        {g_Holes[0], "HOLE\nvPos= -3.00, 3.00\nR= 0.40\n"},
        {g_Winds[0], "WIND\nvPos= -2.00, 0.00\nangle= 28.65\nstrength= 2.00\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DumpObject(c.obj), c.szText);
    EXPECT_EQ(DumpObject(nullptr), "");

    // Angles are held in radians but printed in degrees: 3.1415927 comes out as 180.00, just as
    // the wind's 28.65 above is half a radian.
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    CWallArc arc(&centre, 1.0f, 3.1415927f, 0.5f);
    EXPECT_NE(DumpObject(&arc).find("ang0= 180.00\n"), std::string::npos);
}

}  // namespace
