// Pixel tests of the gl backend, headless on llvmpipe: the classic device's
// rasterising, texturing, lighting and per-pixel operations, read back from the
// back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DWindowSetup.h"

namespace
{
// Draws small scenes through the Direct3D 8 interface into a 64 by 48 back buffer and compares the
// words read back with values worked out by hand. The base fixture makes a new window and device
// for each of its tests and leaves a scene open, so a test can draw at once; a test that resets or
// presents has to end the scene first and begin another. States set on the device stay for the
// later draws of the same test. Derived fixtures add a camera with lights, or one shared vertex
// buffer for comparing whole frames.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// The position is already in pixels, so transforms and lighting do not touch it. The device reads
// the fields by offset, so their order and the 32-byte size must match the FVF code.
struct SScreenVertex // FVF 0x1C4
{
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
};

// Has a normal in place of colours: what is seen on such a vertex comes from lights and material.
// The layout must stay in step with the code used for drawing it.
struct SMeshVertex // FVF 0x112
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// Goes through the world, view and projection transforms but brings its own colour, so it can be
// drawn with lighting off.
struct SColorVertex // XYZ | DIFFUSE
{
    float x, y, z;
    D3DCOLOR diffuse;
};

// Direct3D 8 takes these codes through SetVertexShader. A code that does not match the struct
// passed to the draw call makes the device read fields at wrong offsets.
constexpr uint32_t kScreenFvf = 0x1C4;
constexpr uint32_t kMeshFvf = 0x112;
constexpr uint32_t kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

D3DMATRIX Identity()
{
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// Left-handed perspective with vertical field of view fovy and width/height aspect.
D3DMATRIX Perspective(float fFovY, float fAspect, float fNear, float fFar)
{
    D3DMATRIX m = {};
    // The angle must not be zero and the far plane must differ from the near one, or the divisions
    // here and below break down. A fovy of 0.9 gives about 2.07, and an aspect of 64/48 brings the
    // x scale to about 1.55.
    const float fCot = 1.0f / std::tan(fFovY * 0.5f);
    m.m[0][0] = fCot / fAspect;
    m.m[1][1] = fCot;
    // Together with the last row this maps depth to 0..1 after the division by w. With planes at 1
    // and 100, z = 1 gives 0 / 1 = 0 and z = 100 gives 100 / 100 = 1.
    m.m[2][2] = fFar / (fFar - fNear);
    // Vectors are rows here, so this entry copies view depth into w, and x and y shrink with
    // distance.
    m.m[2][3] = 1.0f;
    m.m[3][2] = -fNear * fFar / (fFar - fNear);
    return m;
}

// Owns the window, the D3D object and the device for one test. SetUp makes them in that order and
// TearDown gives them back in reverse.
class GlPixelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_hWnd = D3DWindow_CreateTestWindow(kWidth, kHeight);
        ASSERT_NE(m_hWnd, nullptr);
        // The backend is chosen before the D3D object is made.
        D3D_SetBackend(ED3DBackend::Gl);
        m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
        D3DPRESENT_PARAMETERS params = MakeParams(D3DFMT_A8R8G8B8);
        // A failed assertion leaves SetUp at once with the later pointers still null, which is why
        // TearDown tests them.
        ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                       &m_pDevice),
                  D3D_OK);
        // The scene stays open for the test body, so the tests draw without a BeginScene of their
        // own.
        ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
        // Direct3D 8 starts with lighting on, which would replace the vertex colours the tests
        // look for.
        m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);
        // The 2D drawing's quads turn counter-clockwise on screen.
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    }

    void TearDown() override
    {
        if (m_pDevice)
        {
            // A count above zero means that a reference is still held somewhere, so a test that
            // forgets a Release can fail here. The device goes before the D3D object that made it,
            // and the window goes last.
            EXPECT_EQ(m_pDevice->Release(), 0u);
        }
        if (m_pD3D)
        {
            EXPECT_EQ(m_pD3D->Release(), 0u);
        }
        D3DWindow_DestroyTestWindow(m_hWnd);
    }

    D3DPRESENT_PARAMETERS MakeParams(D3DFORMAT format)
    {
        // Returned by value, so a test can change size or windowed mode before passing it to Reset
        // without touching later calls.
        D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(kWidth, kHeight);
        params.BackBufferFormat = format;
        params.hDeviceWindow = m_hWnd;
        return params;
    }

    // The back buffer as top-down rows of A8R8G8B8 words.
    std::vector<uint32_t> ReadBack()
    {
        // GetBackBuffer adds a reference, which is given back at the end; without that the
        // device's count would not be right in TearDown. The scene may still be open when this is
        // called.
        CD3DSurface* pBackBuffer = nullptr;
        EXPECT_EQ(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
        D3DSURFACE_DESC desc;
        pBackBuffer->GetDesc(&desc);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Sized from the surface and not from the constants, with rows packed without gaps.
        // Copying goes row by row because the pitch may be larger than the row. Four bytes are
        // taken per pixel, so the back buffer must have a 32-bit format.
        std::vector<uint32_t> aPixels(static_cast<size_t>(desc.Width) * desc.Height);
        for (uint32_t y = 0; y < desc.Height; ++y)
            std::memcpy(&aPixels[y * desc.Width], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                        desc.Width * 4);
        pBackBuffer->UnlockRect();
        pBackBuffer->Release();
        return aPixels;
    }

    // Rows are taken to be kWidth long, so this fits the fixture's own back buffer size and not
    // one changed by Reset. Pixel 3,2 is word 2 x 64 + 3 = 131. The position is not checked.
    uint32_t Pixel(const std::vector<uint32_t>& aPixels, uint32_t x, uint32_t y) { return aPixels[y * kWidth + x]; }

    // Right and bottom edges are exclusive: a quad from 0 to 8 covers pixels 0 to 7. The specular
    // default adds no colour, and its full alpha means no fog where fog is read from there. An
    // assertion that fails in here ends this helper but not the test that called it.
    void DrawScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse, D3DCOLOR specular = 0xFF000000,
                        float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
    {
        // Lower left, lower right, upper left: the strip's first triangle turns counter-clockwise,
        // so it survives the cull mode of SetUp. Another vertex order would make the quad vanish.
        const SScreenVertex aQuad[4] = {
            {x0, y1, 0.5f, 1.0f, diffuse, specular, u0, v1},
            {x1, y1, 0.5f, 1.0f, diffuse, specular, u1, v1},
            {x0, y0, 0.5f, 1.0f, diffuse, specular, u0, v0},
            {x1, y0, 0.5f, 1.0f, diffuse, specular, u1, v0},
        };
        m_pDevice->SetVertexShader(kScreenFvf);
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aQuad, sizeof(SScreenVertex)), D3D_OK);
    }

    // The list must hold width x height words, and the format must take four bytes per texel,
    // since rows are copied as such. The texture has one level. The caller owns the returned
    // reference and has to release it.
    CD3DTexture* MakeTexture(uint32_t nWidth, uint32_t nHeight, const std::vector<uint32_t>& aTexels,
                             D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        CD3DTexture* pTexture = nullptr;
        EXPECT_EQ(m_pDevice->CreateTexture(nWidth, nHeight, 1, 0, format, D3DPOOL_MANAGED, &pTexture), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The texture's rows may be wider than the picture, so the target steps by pitch and the
        // source by width.
        for (uint32_t y = 0; y < nHeight; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &aTexels[y * nWidth], nWidth * 4);
        pTexture->UnlockRect(0);
        return pTexture;
    }

    // Null from the start, so that TearDown can tell how far SetUp came.
    HWND m_hWnd = nullptr;
    CD3D* m_pD3D = nullptr;
    CD3DDevice* m_pDevice = nullptr;
};

TEST_F(GlPixelTest, OneToOneTexturedQuadReproducesEveryTexel)
{
    constexpr uint32_t kSize = 16;
    std::vector<uint32_t> aTexels(kSize * kSize);
    // The product wraps at 32 bits and scatters the colours: texel 0 is FF000000 and texel 1 is
    // FF3779B1. The multiplier is odd, so no two texels are alike, and a picture shifted by one
    // texel cannot pass. Alpha is kept full.
    for (uint32_t i = 0; i < aTexels.size(); ++i)
        aTexels[i] = 0xFF000000u | ((i * 2654435761u) & 0x00FFFFFFu);
    CD3DTexture* pTexture = MakeTexture(kSize, kSize, aTexels);
    // Linear filtering is the stricter case: a sample slightly off a texel's centre mixes in its
    // neighbour. Both filters must give the same words.
    for (D3DTEXTUREFILTERTYPE filter : {D3DTEXF_LINEAR, D3DTEXF_POINT})
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
        m_pDevice->SetTexture(0, pTexture);
        m_pDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        m_pDevice->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        // The 2D drawing's rule: texture coordinates shifted by half a texel.
        const float fHalf = 0.5f / kSize;
        // Pixel centres lie on whole coordinates in Direct3D 8. Pixel 10 therefore gets u = 0.5 /
        // 16, the middle of texel 0, and pixel 25 gets the middle of texel 15.
        DrawScreenQuad(10, 20, 10 + kSize, 20 + kSize, 0xFFFFFFFF, 0xFF000000, fHalf, fHalf, 1 + fHalf, 1 + fHalf);
        const std::vector<uint32_t> aPixels = ReadBack();
        int nWrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const bool bInside = x >= 10 && x < 10 + kSize && y >= 20 && y < 20 + kSize;
                const uint32_t dwExpected = bInside ? aTexels[(y - 20) * kSize + (x - 10)] : 0xFF123456u;
                // The counter goes up for each wrong pixel, but only the first five are printed,
                // so a broken picture does not flood the log. The total is checked after the
                // loops.
                if (Pixel(aPixels, x, y) != dwExpected && nWrong++ < 5)
                    ADD_FAILURE() << "filter " << filter << " pixel " << x << "," << y << ": " << std::hex
                                  << Pixel(aPixels, x, y) << " instead of " << dwExpected;
            }
        EXPECT_EQ(nWrong, 0) << "filter " << filter;
    }
    // The stage lets go of the texture before the test gives up its own reference.
    m_pDevice->SetTexture(0, nullptr);
    pTexture->Release();
}

TEST_F(GlPixelTest, StageWithoutTexturePassesDiffuseColourAndAlpha)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Colour and alpha are both set to texture times diffuse, while no texture is bound. The
    // missing texture must count as white and opaque, so that the product is the diffuse value
    // itself.
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Blending is off, so the alpha of 0x80 is stored as it is and can be compared with the rest
    // of the word.
    DrawScreenQuad(0, 0, 8, 8, 0x80402010);
    const std::vector<uint32_t> aPixels = ReadBack();
    EXPECT_EQ(Pixel(aPixels, 3, 3), 0x80402010u);
    // The first column outside the quad still has the clear colour, which shows that the right
    // edge is exclusive.
    EXPECT_EQ(Pixel(aPixels, 8, 3), 0xFF000000u);
}

TEST_F(GlPixelTest, SpecularIsAddedAfterTexturing)
{
    CD3DTexture* pTexture = MakeTexture(1, 1, {0xFF404040});
    m_pDevice->SetTexture(0, pTexture);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    for (uint32_t bSpecular : {0u, 1u})
    {
        // The same quad is drawn with the state off and then on, so the difference between the two
        // results is the specular colour alone.
        m_pDevice->SetRenderState(D3DRS_SPECULARENABLE, bSpecular);
        DrawScreenQuad(0, 0, 8, 8, 0xFF808080, 0xFF102030);
        const uint32_t dwPixel = ReadBack()[2 * kWidth + 2];
        // Texture times diffuse: 0x40 x 0x80 / 255 = 0x20; the specular adds on top.
        const int aExpected[3] = {bSpecular ? 0x30 : 0x20, bSpecular ? 0x40 : 0x20, bSpecular ? 0x50 : 0x20};
        // Split into channels because the product may be rounded either way; each may be off by
        // one.
        const int aGot[3] = {static_cast<int>((dwPixel >> 16) & 0xFF), static_cast<int>((dwPixel >> 8) & 0xFF),
                             static_cast<int>(dwPixel & 0xFF)};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(aGot[c], aExpected[c], 1) << "specular " << bSpecular << " channel " << c;
    }
    m_pDevice->SetTexture(0, nullptr);
    pTexture->Release();
}

// A triangle that turns clockwise on screen, drawn as screen vertices and as
// transformed vertices with and without the view's mirrored x axis.
TEST_F(GlPixelTest, CullingFollowsScreenWindingThroughMirrorAndFlip)
{
    // With identity transforms these are clip coordinates with y upwards: the corners land on
    // pixels 16,36, then 32,12, then 48,36, which is clockwise on screen.
    const SColorVertex aWorld[3] = {{-0.5f, -0.5f, 0.5f, 0xFFFF0000}, {0.0f, 0.5f, 0.5f, 0xFFFF0000},
                                    {0.5f, -0.5f, 0.5f, 0xFFFF0000}};
    // Here y runs downwards in pixels. The order lower left, top, lower right is clockwise again.
    const SScreenVertex aScreen[3] = {{10, 40, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                                      {20, 10, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                                      {30, 40, 0.5f, 1, 0xFF00FF00, 0, 0, 0}};
    D3DMATRIX mirror = Identity();
    // Negating x swaps left and right, which turns the clockwise world triangle into a
    // counter-clockwise one.
    mirror.m[0][0] = -1.0f;
    const D3DMATRIX identity = Identity();
    m_pDevice->SetTransform(D3DTS_PROJECTION, &identity);
    m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Culling counter-clockwise keeps both triangles. With the mirror the world triangle is
    // dropped and the screen one stays, since the view does not apply to it. The clockwise mode
    // gives the opposite in both cases.
    struct
    {
        uint32_t dwCull;
        bool bMirror;
        bool bExpectWorld;
        bool bExpectScreen;
    } const cases[] = {
        {D3DCULL_CCW, false, true, true},  {D3DCULL_CW, false, false, false}, {D3DCULL_NONE, false, true, true},
        {D3DCULL_CCW, true, false, true},  {D3DCULL_CW, true, true, false},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, colour and depth, so a triangle left from the case before cannot
        // be taken for a new one.
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_pDevice->SetRenderState(D3DRS_CULLMODE, c.dwCull);
        m_pDevice->SetTransform(D3DTS_VIEW, c.bMirror ? &mirror : &identity);
        m_pDevice->SetVertexShader(kColorFvf);
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, aWorld, sizeof(SColorVertex)), D3D_OK);
        // Pixel 32,28 lies on the axis of the mirror, so it is inside the triangle both with and
        // without the mirroring.
        const bool bWorldVisible = Pixel(ReadBack(), kWidth / 2, kHeight / 2 + 4) == 0xFFFF0000u;
        EXPECT_EQ(bWorldVisible, c.bExpectWorld) << "cull " << c.dwCull << " mirror " << c.bMirror;
        m_pDevice->SetVertexShader(kScreenFvf);
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, aScreen, sizeof(SScreenVertex)), D3D_OK);
        // The world triangle covers this pixel too. Both lie at depth 0.5, and the default
        // less-or-equal test lets the later one through, so green shows when the screen triangle
        // is drawn.
        const bool bScreenVisible = Pixel(ReadBack(), 20, 35) == 0xFF00FF00u;
        EXPECT_EQ(bScreenVisible, c.bExpectScreen) << "cull " << c.dwCull << " mirror " << c.bMirror;
    }
}

// Adds a camera at the origin looking along +z. SetUpCamera has to run before a lit draw, because
// the base fixture leaves lighting off and sets no transforms.
class GlLightingTest : public GlPixelTest
{
protected:
    // A lit quad facing the camera, 5 units in front of it, filling the screen.
    void DrawLitQuad()
    {
        // The normals point back at the camera. At distance 5 the view reaches about 2.4 units up
        // and 3.2 sideways, so 10 units cover the screen with room to spare.
        const SMeshVertex aQuad[4] = {{-10, -10, 5, 0, 0, -1, 0, 0},
                                      {-10, 10, 5, 0, 0, -1, 0, 0},
                                      {10, -10, 5, 0, 0, -1, 0, 0},
                                      {10, 10, 5, 0, 0, -1, 0, 0}};
        // These corners run clockwise, unlike the 2D quads, and the cull mode of SetUp would
        // remove them.
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pDevice->SetVertexShader(kMeshFvf);
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aQuad, sizeof(SMeshVertex)), D3D_OK);
    }

    void SetUpCamera()
    {
        const D3DMATRIX identity = Identity();
        // The aspect is the back buffer's own, and the quad distance of 5 lies well between the
        // planes at 1 and 100.
        m_Projection = Perspective(0.9f, static_cast<float>(kWidth) / kHeight, 1.0f, 100.0f);
        m_pDevice->SetTransform(D3DTS_WORLD, &identity);
        m_pDevice->SetTransform(D3DTS_VIEW, &identity);
        m_pDevice->SetTransform(D3DTS_PROJECTION, &m_Projection);
        m_pDevice->SetRenderState(D3DRS_LIGHTING, 1);
        // Passes the lit vertex colour through unchanged, so the pixel can be compared with the
        // lighting formula directly.
        m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    }

    static D3DLIGHT8 LightFromCamera()
    {
        // Ambient stays zero, so what this light adds depends on the angle to the surface and on
        // the material. The caller still has to hand it to SetLight and enable it.
        D3DLIGHT8 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Specular = {1, 1, 1, 1};
        light.Direction = {0, 0, 1}; // travels away from the camera onto the quad
        light.Range = 1000;
        return light;
    }

    // In an A8R8G8B8 word a shift of 16 gives red, 8 gives green and 0 gives blue.
    static int Channel(uint32_t dwPixel, int nShift) { return static_cast<int>((dwPixel >> nShift) & 0xFF); }

    D3DMATRIX m_Projection = {};
};

TEST_F(GlLightingTest, GlobalAmbientLightsTheMaterialAmbient)
{
    SetUpCamera();
    D3DMATERIAL8 material = {};
    material.Ambient = {1.0f, 0.5f, 0.25f, 1.0f};
    // No light is enabled in this test and diffuse is black, so the global ambient is the one
    // source left.
    material.Diffuse = {0, 0, 0, 1};
    m_pDevice->SetMaterial(&material);
    // 0x40 is 64: times 1, 0.5 and 0.25 it gives 64, 32 and 16, the three values expected below.
    m_pDevice->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    DrawLitQuad();
    const uint32_t dwPixel = ReadBack()[(kHeight / 2) * kWidth + kWidth / 2];
    EXPECT_NEAR(Channel(dwPixel, 16), 0x40, 1);
    EXPECT_NEAR(Channel(dwPixel, 8), 0x20, 1);
    EXPECT_NEAR(Channel(dwPixel, 0), 0x10, 1);
}

TEST_F(GlLightingTest, DirectionalLightWithMaterialAndAmbient)
{
    SetUpCamera();
    D3DMATERIAL8 material = {};
    material.Diffuse = {0.5f, 0.25f, 0.125f, 1.0f};
    material.Ambient = {1, 1, 1, 1};
    m_pDevice->SetMaterial(&material);
    m_pDevice->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    const D3DLIGHT8 light = LightFromCamera();
    m_pDevice->SetLight(0, &light);
    // Setting a light does not turn it on; without this call the ambient part alone would be seen.
    m_pDevice->LightEnable(0, 1);
    DrawLitQuad();
    const uint32_t dwPixel = ReadBack()[(kHeight / 2) * kWidth + kWidth / 2];
    const float fAmbient = 32.0f / 255.0f;
    // The light meets the quad head on, so diffuse counts in full and ambient is added: red is
    // 127.5 + 32, green 63.75 + 32 and blue 31.875 + 32.
    EXPECT_NEAR(Channel(dwPixel, 16), std::lround((0.5f + fAmbient) * 255), 1);
    EXPECT_NEAR(Channel(dwPixel, 8), std::lround((0.25f + fAmbient) * 255), 1);
    EXPECT_NEAR(Channel(dwPixel, 0), std::lround((0.125f + fAmbient) * 255), 1);

    // Turned away from the light, only the ambient part stays.
    D3DLIGHT8 behind = light;
    behind.Direction = {0, 0, -1};
    // The light stays enabled when its values are replaced. Its angle term is now negative and
    // must be held at zero, not taken away from the ambient part.
    m_pDevice->SetLight(0, &behind);
    DrawLitQuad();
    EXPECT_NEAR(Channel(ReadBack()[(kHeight / 2) * kWidth + kWidth / 2], 16), 32, 1);
}

TEST_F(GlLightingTest, SpecularPowerAbove128)
{
    SetUpCamera();
    const D3DLIGHT8 light = LightFromCamera();
    m_pDevice->SetLight(0, &light);
    m_pDevice->LightEnable(0, 1);
    // Specular is off by default in Direct3D 8, and the highlight is all that this test measures.
    m_pDevice->SetRenderState(D3DRS_SPECULARENABLE, 1);
    // With a viewer at infinity the half vector is the same at every vertex, and
    // tilted normals make N.H = cos(0.1) everywhere on the quad.
    m_pDevice->SetRenderState(D3DRS_LOCALVIEWER, 0);
    // Sine and cosine of one angle keep the normal at length 1. Light and viewer both lie along
    // -z, so the half vector does too, and its product with the normal is cos(0.1), about 0.995.
    const float fTilt = 0.1f;
    const float nx = std::sin(fTilt);
    const float nz = -std::cos(fTilt);
    const SMeshVertex aQuad[4] = {{-10, -10, 5, nx, 0, nz, 0, 0},
                                  {-10, 10, 5, nx, 0, nz, 0, 0},
                                  {10, -10, 5, nx, 0, nz, 0, 0},
                                  {10, 10, 5, nx, 0, nz, 0, 0}};
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetVertexShader(kMeshFvf);
    // 128 is the highest exponent that fixed-function OpenGL accepts, so 400 shows whether a
    // larger power is kept or cut. The results are about 243, 134 and 34; a cut at 128 would give
    // 134 twice.
    for (float fPower : {10.0f, 128.0f, 400.0f})
    {
        D3DMATERIAL8 material = {};
        material.Specular = {1, 1, 1, 1};
        // Black diffuse leaves the highlight as the whole colour, with opaque alpha.
        material.Diffuse = {0, 0, 0, 1};
        material.Power = fPower;
        m_pDevice->SetMaterial(&material);
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aQuad, sizeof(SMeshVertex)), D3D_OK);
        // Seven pixels right of the centre. The highlight must be even over the quad, so this
        // place is as good as the middle.
        const uint32_t dwPixel = ReadBack()[(kHeight / 2) * kWidth + kWidth / 2 + 7];
        const float fExpected = std::pow(std::cos(fTilt), fPower) * 255.0f;
        EXPECT_NEAR(Channel(dwPixel, 8), fExpected, 1.5f) << "power " << fPower;
    }
}

TEST_F(GlLightingTest, PointLightAttenuatesAndStopsAtItsRange)
{
    SetUpCamera();
    D3DMATERIAL8 material = {};
    // Ambient stays zero, so nothing is left to see once the light no longer reaches the quad.
    material.Diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    m_pDevice->SetMaterial(&material);
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Position = {0, 0, 0}; // at the camera
    light.Attenuation1 = 0.2f;  // 1 / (0.2 d): 1 at the quad's distance 5
    light.Range = 100;
    // Slot 3 is used with slots 0 to 2 empty: lights need not be numbered without gaps.
    m_pDevice->SetLight(3, &light);
    m_pDevice->LightEnable(3, 1);
    // A small quad, so that its per-vertex lighting is nearly that of its centre.
    const SMeshVertex aQuad[4] = {{-0.2f, -0.2f, 5, 0, 0, -1, 0, 0},
                                  {-0.2f, 0.2f, 5, 0, 0, -1, 0, 0},
                                  {0.2f, -0.2f, 5, 0, 0, -1, 0, 0},
                                  {0.2f, 0.2f, 5, 0, 0, -1, 0, 0}};
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetVertexShader(kMeshFvf);
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aQuad, sizeof(SMeshVertex)), D3D_OK);
    // Attenuation is 1 and the light comes from straight ahead, so 0.5 x 255 = 127.5 remains.
    EXPECT_NEAR(Channel(ReadBack()[(kHeight / 2) * kWidth + kWidth / 2], 8), 127, 1);
    // The quad's distance of 5 is now outside the range, while the attenuation is as before. The
    // range alone must switch the light off.
    light.Range = 4.0f;
    m_pDevice->SetLight(3, &light);
    // Blue, so that the black expected below proves that an unlit quad was drawn, and not that
    // nothing was.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aQuad, sizeof(SMeshVertex)), D3D_OK);
    EXPECT_EQ(ReadBack()[(kHeight / 2) * kWidth + kWidth / 2], 0xFF000000u) << "out of range: unlit";
}

TEST_F(GlPixelTest, StencilWriteAndTestWithColourWritesOff)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // With the depth test off, the stencil test alone decides which pixels of the second quad
    // appear.
    m_pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    m_pDevice->SetRenderState(D3DRS_STENCILENABLE, 1);
    // The first quad passes everywhere and writes the reference value 1 into the stencil for
    // pixels 0 to 31 of each row. With the colour mask at 0 it leaves no other trace.
    m_pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    m_pDevice->SetRenderState(D3DRS_STENCILREF, 1);
    m_pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    DrawScreenQuad(0, 0, kWidth / 2, kHeight, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(ReadBack(), 5, 5), 0xFF000000u) << "colour writes were off";

    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The reference is still 1, so the second quad is let through where the first one was. KEEP
    // leaves the stencil as it is.
    m_pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    m_pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    DrawScreenQuad(0, 0, kWidth, kHeight, 0xFFFF0000);
    const std::vector<uint32_t> aPixels = ReadBack();
    // Columns 31 and 32 lie on either side of the edge, so a mark one pixel too wide or too narrow
    // is noticed.
    EXPECT_EQ(Pixel(aPixels, kWidth / 2 - 1, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(aPixels, kWidth / 2, 10), 0xFF000000u);
}

TEST_F(GlPixelTest, AlphaTestAndBlending)
{
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Alpha has to come from the vertex too, because the test and the blending below both work on
    // it.
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // The quad's alpha is 0x80. Greater-than must refuse an equal reference and one above it, and
    // accept 0x7F just below. Neighbouring values reveal an error of one step.
    struct
    {
        uint32_t dwRef;
        bool bDrawn;
    } const cases[] = {{0x80, false}, {0x7F, true}, {0x81, false}, {0x00, true}};
    for (const auto& c : cases)
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        m_pDevice->SetRenderState(D3DRS_ALPHAREF, c.dwRef);
        DrawScreenQuad(0, 0, 8, 8, 0x80FF0000);
        EXPECT_EQ(Pixel(ReadBack(), 4, 4) != 0xFF0000FFu, c.bDrawn) << "ref " << c.dwRef;
    }
    // Off again, or the last reference would go on filtering the blended quad.
    m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    DrawScreenQuad(0, 0, 8, 8, 0x80FF0000);
    const uint32_t dwPixel = Pixel(ReadBack(), 4, 4);
    // Source alpha is 128 / 255. Red gives 255 x 128 / 255 = 128, and the blue behind keeps the
    // other part, 127.
    EXPECT_NEAR(static_cast<int>((dwPixel >> 16) & 0xFF), 128, 1);
    EXPECT_EQ((dwPixel >> 8) & 0xFF, 0u);
    EXPECT_NEAR(static_cast<int>(dwPixel & 0xFF), 127, 1);
}

TEST_F(GlPixelTest, ColourWriteMaskKeepsMaskedChannels)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE);
    DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
    // Green and alpha are masked out, so 40 and FF stay from the clear, while red and blue take
    // the white of the quad.
    EXPECT_EQ(Pixel(ReadBack(), 4, 4), 0xFFFF40FFu);
    // Clears write every channel whatever the mask.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    EXPECT_EQ(Pixel(ReadBack(), 4, 4), 0xFF102030u);
}

TEST_F(GlPixelTest, BackBufferReadsAsTopDownRowsInItsFormat)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The rectangle gives left, top, right and bottom, the last two exclusive, so this is row 0
    // alone. OpenGL counts rows from the bottom; a missing flip would put the red line into the
    // last row.
    const D3DRECT topRow = {0, 0, static_cast<int32_t>(kWidth), 1};
    m_pDevice->Clear(1, &topRow, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    // Covers the single pixel 3,5. The neighbours checked below show a shift in either direction.
    DrawScreenQuad(3, 5, 4, 6, 0xFF00FF00);
    std::vector<uint32_t> aPixels = ReadBack();
    EXPECT_EQ(Pixel(aPixels, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(aPixels, kWidth - 1, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(aPixels, 0, 1), 0xFF000000u);
    EXPECT_EQ(Pixel(aPixels, 0, kHeight - 1), 0xFF000000u);
    EXPECT_EQ(Pixel(aPixels, 3, 5), 0xFF00FF00u);
    EXPECT_EQ(Pixel(aPixels, 4, 5), 0xFF000000u);
    EXPECT_EQ(Pixel(aPixels, 3, 6), 0xFF000000u);

    // A 16-bit back buffer of another size than the window reads back as R5G6B5 words.
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    D3DPRESENT_PARAMETERS params = MakeParams(D3DFMT_R5G6B5);
    params.BackBufferWidth = 40;
    params.BackBufferHeight = 30;
    params.Windowed = 0;
    // Done between EndScene and BeginScene, since a reset is not part of a scene. The window keeps
    // its size while the back buffer becomes 40 by 30.
    ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    // The last pixel of the last row, the place where a wrong size or pitch shows first.
    const D3DRECT corner = {39, 29, 40, 30};
    m_pDevice->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    // Reset puts render states back to their defaults, so the two that SetUp chose are set again;
    // otherwise the quad would be culled.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    DrawScreenQuad(5, 7, 6, 8, 0xFF0000FF);
    // Read by hand, because ReadBack copies four bytes per pixel and Pixel expects rows of 64.
    CD3DSurface* pBackBuffer = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* pRow0 = static_cast<const uint16_t*>(locked.pBits);
    const auto* pRow29 = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) + 29 * locked.Pitch);
    // 40 pixels of two bytes, without padding at the end of the row.
    EXPECT_EQ(locked.Pitch, 80);
    // 0x80 becomes 16 of 31 for red and blue and 32 of 63 for green: 16 << 11, 32 << 5 and 16 make
    // 0x8410.
    EXPECT_EQ(pRow0[0], 0x8410u);
    EXPECT_EQ(pRow29[39], 0xFFFFu);
    EXPECT_EQ(pRow29[38], 0x8410u);
    // The pitch counts bytes, so the step is made on a byte pointer before the cast to 16-bit
    // words.
    const auto rowAt = [&locked](int y) {
        return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
    };
    EXPECT_EQ(rowAt(7)[5], 0x001Fu);
    EXPECT_EQ(rowAt(7)[6], 0x8410u);
    EXPECT_EQ(rowAt(6)[5], 0x8410u);
    EXPECT_EQ(rowAt(8)[5], 0x8410u);
    pBackBuffer->UnlockRect();
    pBackBuffer->Release();
    EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GlPixelTest, ImageSurfaceCopiesToAndFromTheBackBuffer)
{
    CD3DSurface* pImage = nullptr;
    ASSERT_EQ(m_pDevice->CreateImageSurface(4, 3, D3DFMT_A8R8G8B8, &pImage), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(pImage->LockRect(&locked, nullptr, 0), D3D_OK);
    // Each texel carries its own position, x in red and y in green. Texel 3,2 is FF030277, so a
    // wrong pixel also tells where it came from.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                0xFF000000u | (x << 16) | (y << 8) | 0x77;
    pImage->UnlockRect();
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    CD3DSurface* pBackBuffer = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    const RECT whole = {0, 0, 4, 3};
    const POINT at = {7, 9};
    // The picture's 0,0 lands on 7,9 and its last texel 3,2 on 10,11. Column 11 is the first one
    // beyond it and must still be black.
    ASSERT_EQ(m_pDevice->CopyRects(pImage, &whole, 1, pBackBuffer, &at), D3D_OK);
    const std::vector<uint32_t> aPixels = ReadBack();
    EXPECT_EQ(Pixel(aPixels, 7, 9), 0xFF000077u);
    EXPECT_EQ(Pixel(aPixels, 10, 11), 0xFF030277u);
    EXPECT_EQ(Pixel(aPixels, 11, 11), 0xFF000000u);

    CD3DSurface* pGrab = nullptr;
    ASSERT_EQ(m_pDevice->CreateImageSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, &pGrab), D3D_OK);
    // Without rectangles the whole surface is copied, which here needs a target of the same size.
    // The pixel at 10,11 must come back with the word it was given.
    ASSERT_EQ(m_pDevice->CopyRects(pBackBuffer, nullptr, 0, pGrab, nullptr), D3D_OK);
    ASSERT_EQ(pGrab->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + 11 * locked.Pitch)[10],
              0xFF030277u);
    pGrab->UnlockRect();
    pGrab->Release();
    pBackBuffer->Release();
    pImage->Release();
}

TEST_F(GlPixelTest, TextureMemoryFallsBackToTheSettingClampedTo32Bits)
{
    // As on a driver that gives no answer (older Mesa).
    D3D_SetTextureMemoryQueryForTests(false);
    // 8 GiB does not fit the 32-bit return value and must be held at the largest one; cut off
    // instead, it would read as 0. The constant is 64 bits wide so that the shift itself does not
    // overflow.
    D3D_SetTextureMemoryFallback(8ull << 30);
    EXPECT_EQ(m_pDevice->GetAvailableTextureMem(), 0xFFFFFFFFu);
    D3D_SetTextureMemoryFallback(100u << 20);
    // A value that fits is handed on unchanged.
    EXPECT_EQ(m_pDevice->GetAvailableTextureMem(), 100u << 20);
    // Both settings belong to no device and would outlive this test, so they are put back for
    // those that follow.
    D3D_SetTextureMemoryFallback(256ull << 20);
    D3D_SetTextureMemoryQueryForTests(true);
}

TEST_F(GlPixelTest, TextureMemoryIsTheDriversFigureWhereItGivesOne)
{
    // A fallback no driver reports shows which answer came back: the driver's
    // own figure (newer Mesa reports free memory) or, without one, the setting.
    constexpr uint32_t kMarker = (123u << 20) + 4567u;
    // The marker is no multiple of 1024: 4567 leaves 471. A figure in whole KiB can therefore not
    // be mistaken for it.
    D3D_SetTextureMemoryFallback(kMarker);
    const uint32_t nBytes = m_pDevice->GetAvailableTextureMem();
    EXPECT_GT(nBytes, 0u);
    if (nBytes != kMarker) {
        EXPECT_EQ(nBytes % 1024u, 0u) << "drivers report whole KiB";
    }
    D3D_SetTextureMemoryFallback(256ull << 20);
}

TEST_F(GlPixelTest, TextureFormatsWidenAndXFormatsIgnoreAlpha)
{
    // Narrow channels must widen to the full range: 31 of 31 becomes FF, and the 4-bit alpha 8
    // becomes 88. Formats with an X must read as opaque though the X bits are zero, while A1R5G5B5
    // with a zero bit gives alpha 00.
    struct
    {
        D3DFORMAT format;
        uint32_t dwTexel;
        uint32_t dwExpected; // drawn with blending off into the A8R8G8B8 back buffer
    } const cases[] = {
        {D3DFMT_X8R8G8B8, 0x00FF8040, 0xFFFF8040}, {D3DFMT_R5G6B5, 0xF800, 0xFFFF0000},
        {D3DFMT_R5G6B5, 0x07E0, 0xFF00FF00},       {D3DFMT_X1R5G5B5, 0x001F, 0xFF0000FF},
        {D3DFMT_A1R5G5B5, 0x7C00, 0x00FF0000},     {D3DFMT_A4R4G4B4, 0x8F00, 0x88FF0000},
        {D3DFMT_X4R4G4B4, 0x00F0, 0xFF00FF00},     {D3DFMT_R8G8B8, 0x123456, 0xFF123456},
    };
    // Takes colour and alpha straight from the texture, so the word read back is the widened
    // texel.
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (const auto& c : cases)
    {
        CD3DTexture* pTexture = nullptr;
        ASSERT_EQ(m_pDevice->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &pTexture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Bytes per texel for the formats of the table: three for R8G8B8, four for X8R8G8B8 and
        // two for the others. The copy takes the low bytes of the word, so 0x123456 is stored as
        // 56 34 12.
        const uint32_t nBytes = c.format == D3DFMT_R8G8B8 ? 3 : (c.format == D3DFMT_X8R8G8B8 ? 4 : 2);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * nBytes, &c.dwTexel, nBytes);
        pTexture->UnlockRect(0);
        m_pDevice->SetTexture(0, pTexture);
        DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
        EXPECT_EQ(Pixel(ReadBack(), 1, 1), c.dwExpected) << "format " << c.format;
        m_pDevice->SetTexture(0, nullptr);
        pTexture->Release();
    }
    // With blending by source alpha an X8 texel is opaque whatever its X byte.
    CD3DTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    *static_cast<uint32_t*>(locked.pBits) = 0x00FF8040;
    pTexture->UnlockRect(0);
    m_pDevice->SetTexture(0, pTexture);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // If the zero X byte were taken as alpha, the quad would be fully transparent and this blue
    // would stay.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(ReadBack(), 1, 1), 0xFFFF8040u);
    m_pDevice->SetTexture(0, nullptr);
    pTexture->Release();
}

TEST_F(GlPixelTest, IndexedTableVerticesFromBuffersWithBaseVertex)
{
    struct STableVertex // FVF 0x1C6: x, y, z, one blend weight, diffuse, specular, u, v
    {
        float x, y, z, weight;
        D3DCOLOR diffuse, specular;
        float u, v;
    };
    CD3DVertexBuffer* pVertices = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(8 * sizeof(STableVertex), 0, 0x1C6, D3DPOOL_MANAGED, &pVertices), D3D_OK);
    uint8_t* pData = nullptr;
    ASSERT_EQ(pVertices->Lock(0, 0, &pData, 0), D3D_OK);
    auto* pVertex = reinterpret_cast<STableVertex*>(pData);
    // Four red vertices that lie on one line at the bottom edge. They fill the places before the
    // base vertex; if the base were ignored, the indices would find these, and no green quad would
    // appear.
    for (int i = 0; i < 4; ++i)
        pVertex[i] = {-1.0f + i * 0.1f, -1.0f, 0.5f, 0.0f, 0xFFFF0000, 0xFF000000, 0, 0};
    pVertex[4] = {-0.5f, -0.5f, 0.5f, 0.0f, 0xFF00FF00, 0xFF000000, 0, 0};
    pVertex[5] = {0.5f, -0.5f, 0.5f, 0.0f, 0xFF00FF00, 0xFF000000, 0, 0};
    pVertex[6] = {-0.5f, 0.5f, 0.5f, 0.0f, 0xFF00FF00, 0xFF000000, 0, 0};
    pVertex[7] = {0.5f, 0.5f, 0.5f, 0.0f, 0xFF0000FF, 0xFF000000, 0, 0};
    pVertices->Unlock();
    CD3DIndexBuffer* pIndices = nullptr;
    ASSERT_EQ(m_pDevice->CreateIndexBuffer(8 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pIndices),
              D3D_OK);
    ASSERT_EQ(pIndices->Lock(0, 0, &pData, 0), D3D_OK);
    // The first two and last two entries lie outside the range that is drawn. Starting at the
    // wrong entry would give another shape.
    const uint16_t aIndices[8] = {3, 3, 0, 1, 2, 3, 0, 0};
    std::memcpy(pData, aIndices, sizeof aIndices);
    pIndices->Unlock();
    const D3DMATRIX identity = Identity();
    m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    m_pDevice->SetTransform(D3DTS_VIEW, &identity);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &identity);
    // Culling is switched off, so the test does not depend on the winding of the strip.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_pDevice->SetVertexShader(0x1C6);
    m_pDevice->SetStreamSource(0, pVertices, sizeof(STableVertex));
    // In Direct3D 8 the base vertex is set along with the indices: 4 is added to each, so index 0
    // means vertex 4.
    m_pDevice->SetIndices(pIndices, 4);
    // Indices 2..5 (0, 1, 2, 3) of the base vertex 4: the quad of vertices 4 to 7.
    ASSERT_EQ(m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 2, 2), D3D_OK);
    const std::vector<uint32_t> aPixels = ReadBack();
    // The quad spans columns 16 to 48 and rows 12 to 36. Pixel 18,34 lies in the first triangle,
    // whose three corners are green, so the match is exact.
    EXPECT_EQ(Pixel(aPixels, kWidth / 4 + 2, kHeight * 3 / 4 - 2), 0xFF00FF00u) << "lower-left corner is green";
    EXPECT_EQ(Pixel(aPixels, kWidth / 4 - 2, kHeight / 2), 0xFF000000u) << "nothing outside the quad";
    const uint32_t dwTopRight = Pixel(aPixels, kWidth * 3 / 4 - 2, kHeight / 4 + 2);
    // Here blue is mixed with green by interpolation. Close to the blue corner its share is about
    // 0.85, some 218 of 255, which is above the limit of 192.
    EXPECT_GT(dwTopRight & 0xFF, 0xC0u) << "top-right corner is blue";
    // Stream and indices are unbound before the buffers are released.
    m_pDevice->SetStreamSource(0, nullptr, 0);
    m_pDevice->SetIndices(nullptr, 0);
    pVertices->Release();
    pIndices->Release();
}

// Frames that repeat the one on screen: a frame alike in every command to the
// two before it is neither drawn nor presented, and a frame that starts alike
// and then differs, or whose pixels are read, is drawn whole and as it was
// given, although the buffers and textures its first draws used have changed
// since.
class GlFrameRepeatTest : public GlPixelTest
{
protected:
    void SetUp() override
    {
        // Stops here if the base fixture failed, because the lines below use its device.
        ASSERT_NO_FATAL_FAILURE(GlPixelTest::SetUp());
        // Holds a single quad. Two quads in one frame must share it, so its content changes
        // between draws that may still be waiting.
        ASSERT_EQ(m_pDevice->CreateVertexBuffer(4 * sizeof(SScreenVertex), D3DUSAGE_DYNAMIC, kScreenFvf,
                                                D3DPOOL_DEFAULT, &m_pQuads),
                  D3D_OK);
        std::vector<uint32_t> aTexels(4 * 4);
        // Sixteen grey steps from 000000 to E1E1E1. 15 x 0x0F still fits a byte, so the channels
        // stay equal.
        for (uint32_t i = 0; i < aTexels.size(); ++i)
            aTexels[i] = 0xFF000000u | (i * 0x0F0F0Fu);
        m_pTexture = MakeTexture(4, 4, aTexels);
        m_pDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        m_pDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    }

    void TearDown() override
    {
        // Everything bound is let go and released before the base class releases the device and
        // expects its count to be zero.
        m_pDevice->SetTexture(0, nullptr);
        m_pDevice->SetStreamSource(0, nullptr, 0);
        m_pQuads->Release();
        m_pTexture->Release();
        GlPixelTest::TearDown();
    }

    // A quad through the one shared buffer, filled anew for each quad as the
    // 2D drawing does.
    void BufferQuad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse)
    {
        uint8_t* pData = nullptr;
        // DISCARD gives up the old content, and the new quad starts at vertex 0 again. A draw
        // recorded earlier must keep the vertices it was given.
        ASSERT_EQ(m_pQuads->Lock(0, 0, &pData, D3DLOCK_DISCARD), D3D_OK);
        const float fHalf = 0.5f / 4;
        const SScreenVertex aQuad[4] = {
            {x0, y1, 0.5f, 1.0f, diffuse, 0xFF000000, fHalf, 1 + fHalf},
            {x1, y1, 0.5f, 1.0f, diffuse, 0xFF000000, 1 + fHalf, 1 + fHalf},
            {x0, y0, 0.5f, 1.0f, diffuse, 0xFF000000, fHalf, fHalf},
            {x1, y0, 0.5f, 1.0f, diffuse, 0xFF000000, 1 + fHalf, fHalf},
        };
        std::memcpy(pData, aQuad, sizeof aQuad);
        m_pQuads->Unlock();
        m_pDevice->SetVertexShader(kScreenFvf);
        m_pDevice->SetStreamSource(0, m_pQuads, sizeof(SScreenVertex));
        ASSERT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    }

    // A frame of a clear, two textured quads from the shared buffer and an
    // untextured one from memory, as a menu screen draws.
    void DrawMenuFrame(D3DCOLOR lastColor = 0xFF00FF00)
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
        // The quads are four pixels wide, like the texture, so each pixel shows one texel. The
        // last quad comes from memory, and its colour parameter lets a frame differ in its final
        // command alone.
        m_pDevice->SetTexture(0, m_pTexture);
        BufferQuad(4, 4, 8, 8, 0xFFFFFFFF);
        BufferQuad(20, 4, 24, 8, 0xFFFF8080);
        m_pDevice->SetTexture(0, nullptr);
        DrawScreenQuad(40, 20, 50, 30, lastColor);
    }

    void PresentFrame()
    {
        // Opens the next scene at once, so the caller can go on drawing as after SetUp.
        ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
        ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    }

    CD3DVertexBuffer* m_pQuads = nullptr;
    CD3DTexture* m_pTexture = nullptr;
};

TEST_F(GlFrameRepeatTest, ARepeatedFrameIsSkippedAndStillReadsAsDrawn)
{
    DrawMenuFrame();
    const std::vector<uint32_t> aReference = ReadBack();
    PresentFrame();
    // Taken as a starting point, and the checks below compare with it, so frames skipped earlier
    // do not matter.
    const uint64_t nRepeatedBefore = D3D_GetRepeatedFrameCount();
    DrawMenuFrame();
    PresentFrame();
    EXPECT_EQ(D3D_GetRepeatedFrameCount(), nRepeatedBefore) << "one frame alike is drawn: it may be the last";
    DrawMenuFrame();
    PresentFrame();
    DrawMenuFrame();
    PresentFrame();
    EXPECT_EQ(D3D_GetRepeatedFrameCount(), nRepeatedBefore + 2) << "the third and fourth frames alike are skipped";

    // A fifth frame alike. Reading its pixels before it is presented must force the held draws
    // out.
    DrawMenuFrame();
    EXPECT_EQ(ReadBack(), aReference) << "a held frame is drawn as given when its pixels are read";
    PresentFrame();

    // All commands up to the last one repeat the earlier frames, so the difference is found when
    // most of the frame is already held back.
    DrawMenuFrame(0xFF0000FF);
    const std::vector<uint32_t> aChanged = ReadBack();
    EXPECT_EQ(Pixel(aChanged, 45, 25), 0xFF0000FFu) << "a frame that differs in its last draw is drawn";
    // The two quads used the same buffer one after the other. Both must show their own vertices,
    // and the clear must be there as well.
    EXPECT_EQ(Pixel(aChanged, 5, 5), Pixel(aReference, 5, 5)) << "with the draws that were held before it";
    EXPECT_EQ(Pixel(aChanged, 21, 5), Pixel(aReference, 21, 5));
    EXPECT_EQ(Pixel(aChanged, 0, 0), 0xFF102030u);
    PresentFrame();
    // Neither the frame that was read nor the changed one may count as repeated.
    EXPECT_EQ(D3D_GetRepeatedFrameCount(), nRepeatedBefore + 2);
}

TEST_F(GlFrameRepeatTest, AHeldDrawKeepsTheTextureAsItWasWhenItCame)
{
    DrawMenuFrame();
    const std::vector<uint32_t> aBefore = ReadBack();
    PresentFrame();
    const uint64_t nRepeatedBefore = D3D_GetRepeatedFrameCount();
    // The second frame alike is drawn and the third is skipped, hence one more on the counter.
    for (int i = 0; i < 2; ++i)
    {
        DrawMenuFrame();
        PresentFrame();
    }
    ASSERT_EQ(D3D_GetRepeatedFrameCount(), nRepeatedBefore + 1) << "the third frame alike was skipped";
    // The frame starts alike (its first draws are held), then the texture
    // changes and is drawn again: the first quads keep the old texels.
    DrawMenuFrame();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(m_pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // All sixteen texels get the bytes 11 22 33 FF in memory order blue, green, red, alpha, which
    // read as the word FF332211.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, "\x11\x22\x33\xFF", 4);
    m_pTexture->UnlockRect(0);
    m_pDevice->SetTexture(0, m_pTexture);
    // Drawn at another place, so that old and new texels can be checked in the same picture.
    BufferQuad(4, 30, 8, 34, 0xFFFFFFFF);
    m_pDevice->SetTexture(0, nullptr);
    const std::vector<uint32_t> aPixels = ReadBack();
    for (uint32_t y = 4; y < 8; ++y)
        for (uint32_t x = 4; x < 8; ++x)
            EXPECT_EQ(Pixel(aPixels, x, y), Pixel(aBefore, x, y)) << x << "," << y << ": the old texels";
    EXPECT_EQ(Pixel(aPixels, 5, 31), 0xFF332211u) << "the new texels where the texture was drawn again";
    PresentFrame();
}

TEST_F(GlPixelTest, FogByDepthVertexAndSpecularAlpha)
{
    const D3DMATRIX identity = Identity();
    const D3DMATRIX projection = Perspective(0.9f, static_cast<float>(kWidth) / kHeight, 1.0f, 100.0f);
    m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    m_pDevice->SetTransform(D3DTS_VIEW, &identity);
    m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_pDevice->SetRenderState(D3DRS_FOGENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
    // Render states are 32-bit integers, so the float is handed over by its bit pattern and not by
    // its value.
    m_pDevice->SetRenderState(D3DRS_FOGSTART, D3DFloatBits(0.0f));
    m_pDevice->SetRenderState(D3DRS_FOGEND, D3DFloatBits(10.0f));
    // A black quad 5 units away: linear fog halfway to white.
    const SColorVertex aQuad[4] = {{-10, -10, 5, 0xFF000000}, {10, -10, 5, 0xFF000000}, {-10, 10, 5, 0xFF000000},
                                   {10, 10, 5, 0xFF000000}};
    for (D3DRENDERSTATETYPE mode : {D3DRS_FOGTABLEMODE, D3DRS_FOGVERTEXMODE})
    {
        // Both modes are cleared first, so that each pass tests one of them alone.
        m_pDevice->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        m_pDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
        m_pDevice->SetRenderState(mode, D3DFOG_LINEAR);
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_pDevice->SetVertexShader(kColorFvf);
        ASSERT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aQuad, sizeof(SColorVertex)), D3D_OK);
        // Fog is measured by distance in view space: (10 - 5) / (10 - 0) = 0.5, halfway between
        // black and white. The depth buffer value at this distance is about 0.81 and would give
        // hardly any fog.
        EXPECT_NEAR(static_cast<int>(Pixel(ReadBack(), kWidth / 2, kHeight / 2) & 0xFF), 128, 2) << "mode " << mode;
    }
    // Screen vertices without a fog mode take the fog factor from the specular alpha.
    m_pDevice->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    // The table mode was already off after the second pass, so no fog mode is left now. The depth
    // test goes off to keep the earlier quad from playing a part.
    m_pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    DrawScreenQuad(0, 0, 8, 8, 0xFF000000, 0x40000000);
    // Specular alpha 0x40 keeps about a quarter of the black quad, and white fog supplies the
    // rest: 255 x 0.75 = 191.
    EXPECT_NEAR(static_cast<int>(Pixel(ReadBack(), 4, 4) & 0xFF), 191, 1);
}

// The loader thread makes and fills resources; the main thread draws them and the
// GL objects of resources released off the main thread are freed on it.
TEST_F(GlPixelTest, ResourcesMadeAndReleasedOnAnotherThread)
{
    CD3DTexture* pTexture = nullptr;
    std::thread loader([this, &pTexture]() {
        // An assertion that fails here leaves the thread's function and not the test, so the
        // pointer is checked again after the join.
        ASSERT_EQ(m_pDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(pTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        *static_cast<uint32_t*>(locked.pBits) = 0xFF204080;
        pTexture->UnlockRect(0);
    });
    // The pointer is written by the other thread; it may be read only after the join.
    loader.join();
    ASSERT_NE(pTexture, nullptr);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_pDevice->SetTexture(0, pTexture);
    DrawScreenQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(ReadBack(), 2, 2), 0xFF204080u);
    // Unbound first, so that the release on the other thread drops the last reference and returns
    // 0.
    m_pDevice->SetTexture(0, nullptr);
    std::thread releaser([pTexture]() { EXPECT_EQ(pTexture->Release(), 0u); });
    releaser.join();
    // Ends the scene so that a new one can begin, the point at which the main thread does the
    // waiting work.
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK); // frees the queued GL texture
    // The stage still selects its texture argument, though no texture is bound. Drawing must go on
    // without the freed one.
    DrawScreenQuad(0, 0, 4, 4, 0xFF00FF00);
    EXPECT_EQ(Pixel(ReadBack(), 2, 2), 0xFF00FF00u) << "a stage without texture draws the diffuse colour";
}

TEST_F(GlPixelTest, FullScreenBackBufferOfAnotherSizeIsScaledToTheWindow)
{
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    D3DPRESENT_PARAMETERS params = MakeParams(D3DFMT_X8R8G8B8);
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    params.Windowed = 0;
    ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_pDevice->GetDisplayMode(&mode), D3D_OK);
    // In full screen the display mode follows the back buffer and not the window.
    EXPECT_EQ(mode.Width, 640u);
    EXPECT_EQ(mode.Height, 480u);
    const uint64_t nRepeatedBefore = D3D_GetRepeatedFrameCount();
    // Four equal frames. In a window the third and fourth would be skipped; here the counter must
    // not move.
    for (int nFrame = 0; nFrame < 4; ++nFrame)
    {
        ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
        ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
        ASSERT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    EXPECT_EQ(D3D_GetRepeatedFrameCount(), nRepeatedBefore) << "full screen presents every frame: they pace it";
    // The cursor picture goes through an image surface.
    CD3DSurface* pCursor = nullptr;
    ASSERT_EQ(m_pDevice->CreateImageSurface(32, 32, D3DFMT_A8R8G8B8, &pCursor), D3D_OK);
    EXPECT_EQ(m_pDevice->SetCursorProperties(1, 1, pCursor), D3D_OK);
    // ShowCursor returns the state before the call: hidden at first, then shown.
    EXPECT_EQ(m_pDevice->ShowCursor(1), 0);
    EXPECT_EQ(m_pDevice->ShowCursor(0), 1);
    pCursor->Release();
    // Opens a scene again, so the test ends in the state in which SetUp handed over the device.
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
}

// Works without the fixture, since listing modes takes neither a window nor a device.
TEST(GlAdapter, OffersDesktopAndStandardModesInTwoFormats)
{
    D3D_SetBackend(ED3DBackend::Gl);
    CD3D* pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(pD3D, nullptr);
    ASSERT_EQ(pD3D->GetAdapterCount(), 1u);
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(pD3D->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_GE(desktop.Width, 640u);
    bool bHas800 = false;
    bool bHas800In16 = false;
    bool bHasDesktop = false;
    // The flags gather over the whole list, because the order of the modes is not fixed by this
    // test. No mode may be wider than the desktop.
    for (uint32_t i = 0; i < pD3D->GetAdapterModeCount(0); ++i)
    {
        D3DDISPLAYMODE mode;
        ASSERT_EQ(pD3D->EnumAdapterModes(0, i, &mode), D3D_OK);
        EXPECT_LE(mode.Width, desktop.Width);
        bHas800 |= mode.Width == 800 && mode.Height == 600 && mode.Format == D3DFMT_X8R8G8B8;
        bHas800In16 |= mode.Width == 800 && mode.Height == 600 && mode.Format == D3DFMT_R5G6B5;
        bHasDesktop |= mode.Width == desktop.Width && mode.Height == desktop.Height;
    }
    // A desktop narrower than 800 cannot offer the 800 by 600 mode, so it is not asked for there.
    // The desktop's own size is required in either case.
    EXPECT_TRUE(bHas800 || desktop.Width < 800);
    EXPECT_TRUE(bHas800In16 || desktop.Width < 800);
    EXPECT_TRUE(bHasDesktop);
    EXPECT_EQ(pD3D->Release(), 0u);
}
} // namespace
