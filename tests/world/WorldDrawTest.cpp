// The world's draw hook on the drawing primitives: the segment count follows
// the mesh quality, and the outline calls reach the polyline.
#include "world/WorldDraw.h"

#include "graphics/Primitives.h"
#include "graphics/Trig.h"

#include <gtest/gtest.h>

namespace {

TEST(WorldDraw, InstalledHooksUseTheDrawingPrimitives)
{
    World_InstallDrawHooks();
    IWorldDraw& draw = World_Draw();
    const float saved = g_fMeshQuality;
    EXPECT_EQ(draw.GetArcSegments(1.0f, kTrigTwoPi), 27);
    g_fMeshQuality = 3.5f;
    EXPECT_EQ(draw.GetArcSegments(1.0f, kTrigTwoPi), 15) << "follows the detail through the mesh quality";
    g_fMeshQuality = saved;

    draw.BeginPolyline();
    draw.AddPolylinePoint(0, 0, 0, 0xFFFFFFFF);
    draw.AddPolylinePoint(1, 0, 0, 0xFFFFFFFF);
    EXPECT_EQ(GetPolylinePointCount(), 2);
    draw.DrawPolyline(1);  // no device: nothing drawn, nothing breaks
    draw.BeginPolyline();
    EXPECT_EQ(GetPolylinePointCount(), 0);

    World_SetDraw(nullptr);
    EXPECT_NE(&World_Draw(), &draw) << "the null hook is back";
}

}  // namespace
