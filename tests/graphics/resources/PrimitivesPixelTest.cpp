// Pictures of the drawing primitives on the gl backend (llvmpipe, headless).
#include "graphics/resources/Primitives.h"

#include "graphics/MatrixStack.h"
#include "graphics/resources/VertexBuffer.h"
#include "tests/graphics/DrawingDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One clip space unit is 80 pixels across and 60 down at this size, so the positions used in the
// tests fall on whole pixels.
constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 120;
// No test draws in this colour, so a pixel that still has it was not touched.
constexpr uint32_t kBackground = 0xFF123456;

// SetUp leaves a cleared picture with the scene open. A test draws into it and then calls Picture
// once, which ends the scene, so drawing has to be finished by then.
class PrimitivesPixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDevice = std::make_unique<DrawingDevice>(ED3DBackend::Gl, kWidth, kHeight);
        // A skip ends SetUp and leaves out the test body, but TearDown still runs and has to cope
        // with a device that did not come up.
        if (!m_pDevice->Ok())
            GTEST_SKIP() << "no gl device";
        CD3DDevice* pDevice = m_pDevice->Device();
        (void)pDevice->SetRenderState(D3DRS_LIGHTING, 0);
        (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        // View and projection are made identity both in the globals of the matrix code and on the
        // device, so vertex positions can be given directly in clip space.
        MatrixIdentity(&g_ViewProjMatrix);
        MatrixIdentity(&g_ViewMatrix);
        MatrixIdentity(&g_ProjMatrix);
        const D3DMATRIX identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        (void)pDevice->SetTransform(D3DTS_VIEW, &identity);
        (void)pDevice->SetTransform(D3DTS_PROJECTION, &identity);
        // The current matrix is global as well; without this a translation made by one test would
        // move the shapes of the next.
        LoadIdentity();
        ASSERT_EQ(pDevice->BeginScene(), D3D_OK);
        ASSERT_EQ(pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), D3D_OK);
    }
    void TearDown() override
    {
        // The pointer refers to a buffer local to the test body, which is gone by now, so it must
        // not outlive the test.
        g_vbTableQuad = nullptr;
        m_pDevice.reset();
    }

    std::vector<uint32_t> Picture()
    {
        // The scene has to be ended before the pixels are read back.
        EXPECT_EQ(m_pDevice->Device()->EndScene(), D3D_OK);
        uint32_t width = 0;
        std::vector<uint32_t> pixels = m_pDevice->ReadBack(&width);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
        // A short read-back is reported above, and the resize then keeps the index arithmetic of
        // the tests within the vector.
        pixels.resize(static_cast<size_t>(kWidth) * kHeight, 0);
        return pixels;
    }

    std::unique_ptr<DrawingDevice> m_pDevice;
};

TEST_F(PrimitivesPixelTest, RectanglesAndThickLinesCoverTheirPixels)
{
    // Left, top, right, bottom, with the right and bottom edges left out: 20 by 5 pixels are
    // filled.
    const Rect2D rect{10, 20, 30, 25};
    FillRect2D(&rect, 0xFFFF0000);
    DrawThickLine2D(50, 60, 100, 60, 0xFF00FF00);  // 2.2 pixels wide: rows 59 to 61
    // Culling is on, so the winding of the line's quad must not depend on the direction in which
    // the line runs.
    DrawThickLine2D(100, 80, 50, 80, 0xFF0000FF);  // the other way round
    const std::vector<uint32_t> pixels = Picture();
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[y * kWidth + x]; };
    int wrong = 0;
    for (uint32_t y = 15; y < 30; ++y)
        for (uint32_t x = 5; x < 35; ++x) {
            // The scanned area reaches five pixels beyond the rectangle on each side, so spilling
            // over is found as well as gaps. Only the first five wrong pixels are printed; the
            // count covers the rest.
            const bool bInside = x >= 10 && x < 30 && y >= 20 && y < 25;
            if (at(x, y) != (bInside ? 0xFFFF0000u : kBackground) && wrong++ < 5)
                ADD_FAILURE() << "rectangle pixel " << x << "," << y << ": " << std::hex << at(x, y);
        }
    EXPECT_EQ(wrong, 0);
    for (uint32_t y = 59; y <= 61; ++y) {
        EXPECT_EQ(at(51, y), 0xFF00FF00u) << y;
        EXPECT_EQ(at(98, y), 0xFF00FF00u) << y;
    }
    EXPECT_EQ(at(75, 58), kBackground);
    EXPECT_EQ(at(75, 62), kBackground);
    EXPECT_EQ(at(45, 60), kBackground) << "the line is not lengthened past its ends";
    EXPECT_EQ(at(75, 80), 0xFF0000FFu) << "a line is drawn whichever way it runs";
}

TEST_F(PrimitivesPixelTest, AClosedPolylineOutlinesWithoutFilling)
{
    // A square in clip space from -0.5 to 0.5: pixels 40 to 120 across, 30 to 90 down.
    BeginPolyline();
    // The points run bottom left, bottom right, top right, top left. That makes three segments,
    // and the argument 1 of DrawPolyline adds the fourth.
    AddPolylinePoint(-0.5f, -0.5f, 0, 0xFFFFFF00);
    AddPolylinePoint(0.5f, -0.5f, 0, 0xFFFFFF00);
    AddPolylinePoint(0.5f, 0.5f, 0, 0xFFFFFF00);
    AddPolylinePoint(-0.5f, 0.5f, 0, 0xFFFFFF00);
    DrawPolyline(1);
    const std::vector<uint32_t> pixels = Picture();
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[y * kWidth + x]; };
    // Clip y of -0.5 is row (1 + 0.5) x 60 = 90, since rows count downwards.
    EXPECT_EQ(at(80, 90), 0xFFFFFF00u) << "bottom edge";
    EXPECT_EQ(at(80, 30), 0xFFFFFF00u) << "top edge, running the other way";
    EXPECT_EQ(at(40, 60), 0xFFFFFF00u) << "left edge: the closing segment";
    EXPECT_EQ(at(120, 60), 0xFFFFFF00u) << "right edge";
    EXPECT_EQ(at(80, 60), kBackground) << "inside stays empty";
    EXPECT_EQ(at(80, 86), kBackground);
}

TEST_F(PrimitivesPixelTest, ATableSquareLiesWhereTheTransformsPutIt)
{
    VertexBuffer buffer;
    // Four vertices of 32 bytes, the eight floats of a table vertex. The buffer must be in
    // g_vbTableQuad before DrawTableQuad is called.
    ASSERT_EQ(buffer.Create(4, kTableVertexFvf, 32, 0, 1), S_OK);
    g_vbTableQuad = &buffer;
    // Moved right by a quarter of the screen through the current matrix.
    TranslateMatrix(0.5f, 0, 0);
    DrawTableQuad(0, 0, 0.5f, 0.25f, nullptr, 0xFF0000FF, 0);
    const std::vector<uint32_t> pixels = Picture();
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[y * kWidth + x]; };
    // x from 0.25 to 0.75 in clip space: pixels 100 to 140; y from -0.25 to 0.25: 45 to 75.
    EXPECT_EQ(at(101, 46), 0xFF0000FFu);
    // The samples keep a pixel or more away from the computed edges, so the rule for pixels
    // exactly on an edge plays no part.
    EXPECT_EQ(at(139, 74), 0xFF0000FFu);
    EXPECT_EQ(at(120, 60), 0xFF0000FFu);
    EXPECT_EQ(at(98, 60), kBackground);
    EXPECT_EQ(at(141, 60), kBackground);
    EXPECT_EQ(at(120, 43), kBackground);
    EXPECT_EQ(at(80, 60), kBackground) << "not at the untranslated place";
}

}  // namespace
