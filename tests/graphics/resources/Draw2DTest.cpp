// The shared screen buffer's life and failures, the vertices and call order of
// each primitive, the viewport layouts, and the pictures on the gl backend.
#include "graphics/resources/Draw2D.h"

#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "tests/graphics/DrawingDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// The recording log writes an object as # and its id, so expected log lines can be built from live
// pointers.
std::string Id(CD3DUnknown* pObject)
{
    return "#" + std::to_string(D3DRec_GetObjectId(pObject));
}

// The first four vertices of the shared buffer.
std::vector<ScreenVertex> BufferQuad()
{
    // The shared buffer must exist, as the pointer is used unchecked. If the lock fails, the
    // vertices keep their initial values. Reading adds a Lock and an Unlock to the log, so compare
    // the log before calling this.
    std::vector<ScreenVertex> quad(4);
    uint8_t* pData = nullptr;
    if (SUCCEEDED(g_vb2D->Lock(0, 0, &pData, D3DLOCK_READONLY))) {
        std::memcpy(quad.data(), pData, 4 * sizeof(ScreenVertex));
        (void)g_vb2D->Unlock();
    }
    return quad;
}

// Only the device is made up front. Each test calls Restore2D itself, because some of them check
// how it fails or what it records.
class Draw2DTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDevice = std::make_unique<DrawingDevice>(ED3DBackend::Recording, 800, 600);
        ASSERT_TRUE(m_pDevice->Ok());
    }
    void TearDown() override
    {
        // The shared buffer is a global that belongs to this device, so it must go before the
        // device does. Calling this without a buffer does nothing.
        Invalidate2D();
        m_pDevice.reset();
    }
    std::unique_ptr<DrawingDevice> m_pDevice;
};

TEST_F(Draw2DTest, RestoreMakesTheSharedBufferAndInvalidateGivesItBack)
{
    // Colours other than the defaults, so that the white and opaque black found after the restore
    // must have been set by it.
    SetDrawColor(0x80112233, 0x80445566);
    ASSERT_EQ(Restore2D(), S_OK);
    ASSERT_NE(g_vb2D, nullptr);
    EXPECT_EQ(g_DrawColor, 0xFFFFFFFFu);
    EXPECT_EQ(g_DrawSpecularColor, 0xFF000000u);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(g_vb2D->GetDesc(&desc), D3D_OK);
    // 1280 bytes are 40 vertices of 32 bytes. The primitives tested here use the first four.
    EXPECT_EQ(desc.Size, 1280u);
    EXPECT_EQ(desc.Usage, 0u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.FVF, 0x1C4u);
    // The restore also locks the new buffer once, so a buffer that cannot be locked is found here
    // and not at the first draw.
    const std::vector<std::string> expected = {"CreateVertexBuffer(1280, 0x0, 0x1c4, 0) = " + Id(g_vb2D),
                                               "Lock(" + Id(g_vb2D) + ", 0, 0, 0x0)", "Unlock(" + Id(g_vb2D) + ")"};
    EXPECT_EQ(LogFrom(), expected);
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(m_pDevice->Device()), 1u);

    // A second restore without an invalidate keeps one buffer.
    ASSERT_EQ(Restore2D(), S_OK);
    // A buffer made over the old one without releasing it would raise this count to 2, and the
    // leftover would block the next device reset.
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(m_pDevice->Device()), 1u);
    Invalidate2D();
    EXPECT_EQ(g_vb2D, nullptr);
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(m_pDevice->Device()), 0u) << "the device can be reset";
    Invalidate2D();  // again: nothing to give back
}

TEST_F(Draw2DTest, RestoreFailsWhenTheBufferCannotBeMadeOrLocked)
{
    // The two failures stop the restore at different stages. When Lock fails the buffer already
    // exists and has to be released again, which the null pointer and the pool count of 0 confirm.
    // In both cases the caller sees E_FAIL, not the device's own code.
    for (const char* szOperation : {"CreateVertexBuffer", "Lock"}) {
        D3DRec_FailNext(szOperation, D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(Restore2D(), E_FAIL) << szOperation;
        EXPECT_EQ(g_vb2D, nullptr) << szOperation;
        EXPECT_EQ(D3DRec_GetDefaultPoolCount(m_pDevice->Device()), 0u) << szOperation << ": nothing left behind";
        // The primitives then draw nothing.
        D3DRec_ClearLog();
        DrawFilledRect(0, 0, 10, 10, 0xFFFFFFFF);
        EXPECT_EQ(D3DRec_FindInLog("DrawPrimitive"), -1) << szOperation;
    }
    ASSERT_EQ(Restore2D(), S_OK);
    // This time the restore has succeeded, so the failure hits the lock inside the primitive
    // itself.
    D3DRec_FailNext("Lock", E_FAIL);
    D3DRec_ClearLog();
    DrawFilledRect(0, 0, 10, 10, 0xFFFFFFFF);
    EXPECT_EQ(D3DRec_FindInLog("DrawPrimitive"), -1) << "a buffer that does not lock is not drawn";
}

TEST_F(Draw2DTest, EveryPrimitiveDrawsOneStripFromTheSharedBufferWithoutDepthTest)
{
    ASSERT_EQ(Restore2D(), S_OK);
    CD3DTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->Device()->CreateTexture(256, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture),
              D3D_OK);
    // The picture's size comes first, then the size of the device texture that holds it. Here they
    // are equal.
    const TextureSource texture{pTexture, 256, 128, 256, 128};
    const std::string buffer = Id(g_vb2D);
    // The lambdas capture nothing, so they convert to plain function pointers, and primitives with
    // different arguments share one signature.
    struct Case {
        const char* szWhat;
        void (*pfnDraw)(const TextureSource&);
        bool bTextured;
    };
    const Case cases[] = {
        {"DrawTexture", [](const TextureSource& t) { DrawTexture(t, 10, 20); }, true},
        {"DrawTextureStretched", [](const TextureSource& t) { DrawTextureStretched(t, 1, 2, 3, 4); }, true},
        {"DrawTextureRotated", [](const TextureSource& t) { DrawTextureRotated(t, 50, 50, 10, 1); }, true},
        {"DrawFilledRect", [](const TextureSource&) { DrawFilledRect(1, 2, 3, 4, 0xFF00FF00); }, false},
    };
    for (const Case& c : cases) {
        D3DRec_ClearLog();
        c.pfnDraw(texture);
        // The vertices are written before any state changes. State 7 is the depth test, switched
        // off for the draw and on afterwards, and primitive type 5 is a triangle strip, here of
        // two triangles from vertex 0. The texture slot is emptied at the end, so no reference to
        // the texture stays with the device. An untextured primitive binds #0, which is no
        // texture.
        const std::vector<std::string> expected = {
            "Lock(" + buffer + ", 0, 0, 0x0)",
            "Unlock(" + buffer + ")",
            "SetTexture(0, " + (c.bTextured ? Id(pTexture) : std::string("#0")) + ")",
            "SetRenderState(7, 0)",
            "SetStreamSource(0, " + buffer + ", 32)",
            "SetVertexShader(0x1c4)",
            "DrawPrimitive(5, 0, 2)",
            "SetTexture(0, #0)",
            "SetRenderState(7, 1)",
        };
        EXPECT_EQ(LogFrom(), expected) << c.szWhat;
    }
    // The test owns this texture and must release it before TearDown takes the device away.
    pTexture->Release();
}

// Just the values that differ between corners; ExpectQuad checks the rest as constants.
struct ExpectedVertex {
    float x, y, u, v;
};

// Expects the corners in strip order: lower left, lower right, upper left, upper right. Screen y
// grows downwards, so the lower corners have the larger y. Positions get a tolerance of 1e-4
// because the rotated ones come out of float trigonometry. Depth 0, rhw 1 and both colours must be
// the same at all four.
void ExpectQuad(const std::vector<ScreenVertex>& quad, const ExpectedVertex (&expected)[4], uint32_t diffuse,
                uint32_t specular, const char* szWhat)
{
    static const char* const kCorner[4] = {"lower-left", "lower-right", "upper-left", "upper-right"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad[i].x, expected[i].x, 1e-4f) << szWhat << " " << kCorner[i];
        EXPECT_NEAR(quad[i].y, expected[i].y, 1e-4f) << szWhat << " " << kCorner[i];
        EXPECT_FLOAT_EQ(quad[i].u, expected[i].u) << szWhat << " " << kCorner[i];
        EXPECT_FLOAT_EQ(quad[i].v, expected[i].v) << szWhat << " " << kCorner[i];
        EXPECT_EQ(quad[i].z, 0.0f) << szWhat;
        EXPECT_EQ(quad[i].rhw, 1.0f) << szWhat;
        EXPECT_EQ(quad[i].diffuse, diffuse) << szWhat;
        EXPECT_EQ(quad[i].specular, specular) << szWhat;
    }
}

TEST_F(Draw2DTest, TheVerticesOfEachPrimitive)
{
    ASSERT_EQ(Restore2D(), S_OK);
    // A 300 x 200 picture in a 512 x 256 device texture.
    const TextureSource texture{nullptr, 300, 200, 512, 256};
    // Half a texel of the device texture, not of the picture: 0.5 / 512 and 0.5 / 256. Direct3D 8
    // has pixel centres at whole coordinates, so this shift puts texel centres on them.
    const float hu = 0.5f / 512.0f;
    const float hv = 0.5f / 256.0f;
    SetDrawColor(0x80FFEEDD, 0xFF102030);

    DrawTexture(texture, 10, 20);
    // The rectangle takes the picture's size, 10 + 300 = 310 and 20 + 200 = 220, while the texture
    // coordinates span the whole device texture from 0 to 1 plus the shift.
    ExpectQuad(BufferQuad(), {{10, 220, hu, 1 + hv}, {310, 220, 1 + hu, 1 + hv}, {10, 20, hu, hv}, {310, 20, 1 + hu, hv}},
               0x80FFEEDD, 0xFF102030, "DrawTexture");

    DrawTextureStretched(texture, 5, 6, 64, 32);
    // The given size replaces the picture's: 5 + 64 = 69 and 6 + 32 = 38. The texture coordinates
    // do not change.
    ExpectQuad(BufferQuad(), {{5, 38, hu, 1 + hv}, {69, 38, 1 + hu, 1 + hv}, {5, 6, hu, hv}, {69, 6, 1 + hu, hv}},
               0x80FFEEDD, 0xFF102030, "DrawTextureStretched");

    // Corners radius 10 * sqrt 2 from the centre: an upright square of side 20.
    const float radius = 10.0f * std::sqrt(2.0f);
    DrawTextureRotated(texture, 100, 50, radius, 0.0f);
    ExpectQuad(BufferQuad(), {{90, 60, 0, 1}, {110, 60, 1, 1}, {90, 40, 0, 0}, {110, 40, 1, 0}}, 0x80FFEEDD,
               0xFF102030, "DrawTextureRotated upright");
    // A quarter turn counter-clockwise: the picture's lower-left corner goes to the lower right.
    DrawTextureRotated(texture, 100, 50, radius, kPi / 2);
    // Each vertex keeps its texture coordinates and only the positions turn: the vertex with (0,
    // 1) moves from (90, 60) to (110, 60).
    ExpectQuad(BufferQuad(), {{110, 60, 0, 1}, {110, 40, 1, 1}, {90, 60, 0, 0}, {90, 40, 1, 0}}, 0x80FFEEDD,
               0xFF102030, "DrawTextureRotated quarter");

    DrawFilledRect(1, 2, 30, 40, 0x7F00FF00);
    // The rectangle ignores the colours set by SetDrawColor: it takes its own diffuse and an
    // opaque black specular, and its texture coordinates are all 0.
    ExpectQuad(BufferQuad(), {{1, 42, 0, 0}, {31, 42, 0, 0}, {1, 2, 0, 0}, {31, 2, 0, 0}}, 0x7F00FF00, 0xFF000000,
               "DrawFilledRect");

    // A texture with no size gets no half-texel shift.
    DrawTexture({nullptr, 0, 0, 0, 0}, 0, 0);
    // Dividing by a size of 0 would spoil the coordinates, so they stay at plain 0 and 1. The
    // rectangle itself shrinks to a single point.
    ExpectQuad(BufferQuad(), {{0, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, 1, 0}}, 0x80FFEEDD, 0xFF102030,
               "empty texture");

    ScreenVertex vertex;
    const Vec3 position{1.0f, 2.0f, 0.5f};
    // Every argument has a value of its own, so two swapped fields would show. The function
    // returns the vertex it filled.
    EXPECT_EQ(MakeScreenVertex(&vertex, &position, 0.25f, 0x01020304, 0x05060708, 0.75f, 0.125f), &vertex);
    EXPECT_EQ(vertex.x, 1.0f);
    EXPECT_EQ(vertex.y, 2.0f);
    EXPECT_EQ(vertex.z, 0.5f);
    EXPECT_EQ(vertex.rhw, 0.25f);
    EXPECT_EQ(vertex.diffuse, 0x01020304u);
    EXPECT_EQ(vertex.specular, 0x05060708u);
    EXPECT_EQ(vertex.u, 0.75f);
    EXPECT_EQ(vertex.v, 0.125f);
}

TEST_F(Draw2DTest, TexturesOfTheCacheDrawTheirPictureWithTheirDeviceTexture)
{
    ASSERT_EQ(Restore2D(), S_OK);
    // The registry is emptied and the device's texture formats are listed before a texture is
    // created. Both are cleared at the end, so that nothing carries over into the next test.
    Resource_ResetRegistryForTests();
    EnumTextureFormats();
    {
        Texture texture;
        ASSERT_EQ(texture.Create(300, 200, D3DFMT_A8R8G8B8, 0xFF808080), S_OK);
        ASSERT_NE(texture.m_pD3DTexture, nullptr);
        // Both sizes are divisors below, so the test stops here if either is 0.
        ASSERT_GT(texture.m_nWidth, 0u);
        ASSERT_GT(texture.m_nHeight, 0u);
        // The shift uses the texture's stored width and height, while the rectangle below still
        // measures the 300 x 200 that Create was given.
        const float hu = 0.5f / static_cast<float>(texture.m_nWidth);
        const float hv = 0.5f / static_cast<float>(texture.m_nHeight);
        D3DRec_ClearLog();
        DrawTexture(&texture, 10, 20);
        EXPECT_GE(D3DRec_FindInLog(("SetTexture(0, " + Id(texture.m_pD3DTexture) + ")").c_str()), 0);
        ExpectQuad(BufferQuad(),
                   {{10, 220, hu, 1 + hv}, {310, 220, 1 + hu, 1 + hv}, {10, 20, hu, hv}, {310, 20, 1 + hu, hv}},
                   0xFFFFFFFF, 0xFF000000, "cache texture");
        DrawTextureStretched(&texture, 0, 0, 8, 4);
        ExpectQuad(BufferQuad(), {{0, 4, hu, 1 + hv}, {8, 4, 1 + hu, 1 + hv}, {0, 0, hu, hv}, {8, 0, 1 + hu, hv}},
                   0xFFFFFFFF, 0xFF000000, "cache texture stretched");
        DrawTextureRotated(&texture, 100, 50, 10.0f * std::sqrt(2.0f), 0.0f);
        ExpectQuad(BufferQuad(), {{90, 60, 0, 1}, {110, 60, 1, 1}, {90, 40, 0, 0}, {110, 40, 1, 0}}, 0xFFFFFFFF,
                   0xFF000000, "cache texture rotated");
        // Released and destroyed inside this block, before the registry is reset under it.
        texture.Release();
    }
    // A picture that did not load comes as a null texture: nothing is drawn.
    D3DRec_ClearLog();
    // The typed pointer selects the overloads that take a Texture.
    const Texture* pMissing = nullptr;
    DrawTexture(pMissing, 0, 0);
    DrawTextureStretched(pMissing, 0, 0, 1, 1);
    DrawTextureRotated(pMissing, 0, 0, 1, 0);
    // The whole log is empty, so a null texture stops each call before it locks the buffer or
    // changes a state.
    EXPECT_TRUE(D3DRec_GetLog().empty());
    ClearSupportedTextureFormats();
    Resource_ResetRegistryForTests();
}

// Layout 0 is the whole buffer, 1 and 2 the left and right halves, 3 and 4 the top and bottom
// halves, 5 to 8 the quarters row by row. With 801 x 601 a half is 400 wide or 300 high, so column
// 800 and row 600 belong to no right or bottom part.
TEST(Viewport, LayoutsCoverTheirPartOfTheBackBuffer)
{
    // Odd sizes: the halves round towards zero.
    DrawingDevice device(ED3DBackend::Recording, 801, 601);
    ASSERT_TRUE(device.Ok());
    struct Case {
        int layout;
        uint32_t x, y, width, height;
    };
    const Case cases[] = {
        {0, 0, 0, 801, 601},   {1, 0, 0, 400, 601},     {2, 400, 0, 400, 601},
        {3, 0, 0, 801, 300},   {4, 0, 300, 801, 300},   {5, 0, 0, 400, 300},
        {6, 400, 0, 400, 300}, {7, 0, 300, 400, 300},   {8, 400, 300, 400, 300},
    };
    for (const Case& c : cases) {
        SetViewportLayout(c.layout);
        D3DVIEWPORT8 viewport;
        ASSERT_EQ(device.Device()->GetViewport(&viewport), D3D_OK);
        EXPECT_EQ(viewport.X, c.x) << c.layout;
        EXPECT_EQ(viewport.Y, c.y) << c.layout;
        EXPECT_EQ(viewport.Width, c.width) << c.layout;
        EXPECT_EQ(viewport.Height, c.height) << c.layout;
        EXPECT_EQ(viewport.MinZ, 0.0f) << c.layout;
        EXPECT_EQ(viewport.MaxZ, 1.0f) << c.layout;
        // The globals must repeat what the device was given, since other code can read the
        // viewport from them without asking the device.
        EXPECT_EQ(g_nViewportX, static_cast<int32_t>(c.x)) << c.layout;
        EXPECT_EQ(g_nViewportY, static_cast<int32_t>(c.y)) << c.layout;
        EXPECT_EQ(g_nViewportWidth, static_cast<int32_t>(c.width)) << c.layout;
        EXPECT_EQ(g_nViewportHeight, static_cast<int32_t>(c.height)) << c.layout;
    }
    // Any other layout leaves the viewport as it was.
    D3DRec_ClearLog();
    // The loop above ended with layout 8, so x and width must still be its 400 and 400.
    for (int layout : {9, -1, 100}) {
        SetViewportLayout(layout);
        EXPECT_EQ(g_nViewportX, 400) << layout;
        EXPECT_EQ(g_nViewportWidth, 400) << layout;
    }
    EXPECT_EQ(D3DRec_FindInLog("SetViewport"), -1);

    SetViewport(10, 20, 30, 40);
    D3DVIEWPORT8 viewport;
    ASSERT_EQ(device.Device()->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.X, 10u);
    EXPECT_EQ(viewport.Height, 40u);
}

// Pictures drawn on llvmpipe with the states the framework's restore pass sets.
class Draw2DPixelTest : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 320;
    static constexpr uint32_t kHeight = 240;

    // The scene opened here is closed by Picture, so a test draws between the two. Alpha blending
    // and linear filtering are on, which means that exact colours need opaque texels and exact
    // alignment.
    void SetUp() override
    {
        m_pDevice = std::make_unique<DrawingDevice>(ED3DBackend::Gl, kWidth, kHeight);
        ASSERT_TRUE(m_pDevice->Ok());
        ASSERT_EQ(Restore2D(), S_OK);
        CD3DDevice* pDevice = m_pDevice->Device();
        (void)pDevice->SetRenderState(D3DRS_LIGHTING, 0);
        (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        (void)pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        (void)pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        (void)pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        (void)pDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        (void)pDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        ASSERT_EQ(pDevice->BeginScene(), D3D_OK);
        ASSERT_EQ(pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), D3D_OK);
    }
    void TearDown() override
    {
        // Null when the test made no texture. Texture and shared buffer go first, as both belong
        // to the device.
        if (m_pTexture)
            m_pTexture->Release();
        Invalidate2D();
        m_pDevice.reset();
    }

    // The fixture remembers one texture and releases it in TearDown, so call this at most once in
    // a test.
    CD3DTexture* MakeTexture(uint32_t width, uint32_t height, uint32_t (*pfnTexel)(uint32_t x, uint32_t y))
    {
        CD3DTexture* pTexture = nullptr;
        EXPECT_EQ(m_pDevice->Device()->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t texel = pfnTexel(x, y);
                // Rows are stepped by the locked pitch, which may be larger than width * 4.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
            }
        (void)pTexture->UnlockRect(0);
        m_pTexture = pTexture;
        return pTexture;
    }

    // Ends the scene, so it is called once, after the last draw.
    std::vector<uint32_t> Picture()
    {
        EXPECT_EQ(m_pDevice->Device()->EndScene(), D3D_OK);
        uint32_t width = 0;
        std::vector<uint32_t> pixels = m_pDevice->ReadBack(&width);
        // The tests find a pixel at y * kWidth + x, which holds only if the rows read back have
        // this width.
        EXPECT_EQ(width, kWidth);
        return pixels;
    }

    static constexpr uint32_t kBackground = 0xFF123456;
    std::unique_ptr<DrawingDevice> m_pDevice;
    CD3DTexture* m_pTexture = nullptr;
};

TEST_F(Draw2DPixelTest, ATextureAtItsOwnSizeCoversExactlyItsPixelsTexelForTexel)
{
    // Red holds x and green holds y, so each of the 256 x 128 texels has its own colour and a
    // shift by one texel shows everywhere. Texel (3, 5) is 0xFF030506. Alpha is full, so blending
    // leaves the colour alone.
    const auto texel = [](uint32_t x, uint32_t y) { return 0xFF000000u | (x << 16) | (y << 8) | ((x ^ y) & 0xFF); };
    CD3DTexture* pTexture = MakeTexture(256, 128, texel);
    DrawTexture({pTexture, 256, 128, 256, 128}, 10, 20);
    const std::vector<uint32_t> pixels = Picture();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    int wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Left and top edges are inside, right and bottom are not: 10 + 256 = 266 and 20 + 128
            // = 148 are the first pixels beyond.
            const bool bInside = x >= 10 && x < 266 && y >= 20 && y < 148;
            const uint32_t expected = bInside ? texel(x - 10, y - 20) : kBackground;
            // The counter rises for each wrong pixel, but only the first five are printed, so a
            // shifted picture does not flood the output.
            if (pixels[y * kWidth + x] != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixels[y * kWidth + x]
                              << " instead of " << expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Draw2DPixelTest, RotatedPicturesTurnCounterClockwise)
{
    // Quadrants of a 2 x 2 picture: red, green above; blue, white below.
    const auto texel = [](uint32_t x, uint32_t y) {
        static const uint32_t kColors[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
        return kColors[y][x];
    };
    CD3DTexture* pTexture = MakeTexture(2, 2, texel);
    (void)m_pDevice->Device()->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    // A square's side is the radius times sqrt 2, here 80. The first square covers 20 to 100 on
    // both axes, the second x from 160 to 240.
    const float radius = 40.0f * std::sqrt(2.0f);  // side 80
    DrawTextureRotated({pTexture, 2, 2, 2, 2}, 60, 60, radius, 0.0f);
    DrawTextureRotated({pTexture, 2, 2, 2, 2}, 200, 60, radius, kPi / 2);
    const std::vector<uint32_t> pixels = Picture();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    // The points sampled below are the centres of the 40-pixel quadrants, well away from edges
    // where rounding could pick the neighbour.
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[y * kWidth + x]; };
    // Upright: as the picture.
    EXPECT_EQ(at(40, 40), 0xFFFF0000u);
    EXPECT_EQ(at(80, 40), 0xFF00FF00u);
    EXPECT_EQ(at(40, 80), 0xFF0000FFu);
    EXPECT_EQ(at(80, 80), 0xFFFFFFFFu);
    // A quarter turn counter-clockwise: the top row becomes the left column.
    EXPECT_EQ(at(180, 40), 0xFF00FF00u);
    // Read upwards, the left column is red then green, as the top row was from left to right. A
    // clockwise turn would have put blue at (180, 40).
    EXPECT_EQ(at(220, 40), 0xFFFFFFFFu);
    EXPECT_EQ(at(180, 80), 0xFFFF0000u);
    EXPECT_EQ(at(220, 80), 0xFF0000FFu);
    EXPECT_EQ(at(60, 10), kBackground) << "outside the square";
}

TEST_F(Draw2DPixelTest, FilledRectanglesBlendByTheirAlphaAndIgnoreDepth)
{
    // A depth buffer nearer than anything: the primitives still draw.
    (void)m_pDevice->Device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
    // This square covers pixels 10 to 29 and the next one 20 to 39, so they overlap from 20 to 29.
    DrawFilledRect(10, 10, 20, 20, 0xFFFF0000);
    DrawFilledRect(20, 20, 20, 20, 0x800000FF);
    const std::vector<uint32_t> pixels = Picture();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[y * kWidth + x]; };
    EXPECT_EQ(at(10, 10), 0xFFFF0000u);
    // Half of the blue over red, and over the background 0x123456.
    const auto near = [](uint32_t actual, int r, int g, int b) {
        return std::abs(static_cast<int>((actual >> 16) & 0xFF) - r) <= 1 &&
               std::abs(static_cast<int>((actual >> 8) & 0xFF) - g) <= 1 &&
               std::abs(static_cast<int>(actual & 0xFF) - b) <= 1;
    };
    // The last pixel of the overlap. Alpha 0x80 is 128 / 255, about 0.502, so blue gives 128 and
    // the red below keeps 255 * 0.498 = 127.
    EXPECT_TRUE(near(at(29, 29), 127, 0, 128)) << std::hex << at(29, 29);
    // The first pixel past the red square. The background 18, 52, 86 keeps 0.498 of itself, which
    // is 9, 26 and 43, and blue adds 128 to the last for 171.
    EXPECT_TRUE(near(at(30, 30), 9, 26, 171)) << std::hex << at(30, 30);
    EXPECT_EQ(at(9, 9), kBackground);
    EXPECT_EQ(at(40, 40), kBackground) << "right and bottom edges are outside";
}

}  // namespace
