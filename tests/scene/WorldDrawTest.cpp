// The world's draw hook on the drawing primitives: the segment count follows
// the mesh quality, and the outline calls reach the polyline.
#include "scene/WorldDraw.h"

#include "tests/world/WorldTestSupport.h"

#include "graphics/resources/Primitives.h"
#include "foundation/Trig.h"
#include "tests/graphics/DrawingDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kTicks = 1500;

// The golden level rolled with a wandering tilt; a hash of the state per tick.
// Between ticks every object draws its outline when bDraw is set.
std::vector<uint64_t> RunTrail(bool bDraw)
{
    std::vector<int8_t> tilt;
    for (int sample = 0; sample < kTicks / 5; ++sample) {
        tilt.push_back(static_cast<int8_t>(120.0 * std::sin(sample * 0.05)));
        tilt.push_back(static_cast<int8_t>(120.0 * std::cos(sample * 0.035)));
    }
    if (!bDraw)
        return World_PlayTilt(tilt, kTicks);
    return World_PlayTilt(tilt, kTicks, [] {
        for (CWall* wall : g_Walls)
            wall->DrawOutline(0xFFFFFFFF, 0.01f);
        for (CHole* hole : g_Holes)
            hole->DrawOutline(0xFFFFFFFF, 0.01f);
        for (CMushroom* spring : g_Mushrooms)
            spring->DrawOutline(0xFFFFFFFF, 0.01f);
    });
}

TEST(WorldDraw, DrawingOutlinesThroughThePrimitivesChangesNoTick)
{
    World_ResetForTest();
    ASSERT_TRUE(World_LoadSourceLevel("tests/world/data/golden.lev"));
    ASSERT_GT(g_Walls.GetCount(), 4u);
    const std::vector<uint64_t> plain = RunTrail(false);

    // The outlines really drawn, on a recording device.
    auto pDevice = std::make_unique<DrawingDevice>(ED3DBackend::Recording, 800, 600);
    ASSERT_TRUE(pDevice->Ok());
    ASSERT_EQ(pDevice->Device()->BeginScene(), D3D_OK);
    World_InstallDrawHooks();
    const float saved = g_fMeshQuality;
    g_fMeshQuality = 1.5f;  // other segment counts than the null hook's
    const std::vector<uint64_t> drawn = RunTrail(true);
    g_fMeshQuality = saved;
    EXPECT_EQ(drawn, plain);
    EXPECT_GT(D3DRec_GetDraws().size(), 100u) << "the outlines were drawn";
    (void)pDevice->Device()->EndScene();
    pDevice.reset();
    World_ResetForTest();
}

TEST(WorldDraw, InstalledHooksUseTheDrawingPrimitives)
{
    World_InstallDrawHooks();
    IWorldDraw& draw = World_Draw();
    const float saved = g_fMeshQuality;
    g_fMeshQuality = 2.0f;  // the start-up quality; other suites of this program change it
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
