// The device resources on the gl backend (headless, llvmpipe), where the pixels
// are the point: a cached texture and the vertex and index buffers drawn after a
// device reset, and image surfaces copied to and grabbed from the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PictureFiles.h"
#include "graphics/Bitmap.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Image.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "platform/d3d8/D3D.h"
#include "tests/support/GlTestDevice.h"

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
// Goes to vertices.Create next to sizeof(ScreenVertex), and both have to describe the same vertex,
// so a change to one needs the matching change to the other.
constexpr uint32_t kScreenFvf = 0x1C4;

// Eight 4-byte members make 32 bytes with no padding. The test copies the array into the locked
// buffer with memcpy, so member order is the layout the device reads.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

// A scene is open whenever a test body draws: SetUp opens the first and ResetDevice another after
// the reset. The folder is declared before the device, so it is made first and removed last.
class GlResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside Create returns from Create alone. The macro stops SetUp as
        // well, before BeginScene uses a device that was not made.
        ASSERT_NO_FATAL_FAILURE(m_Device.Create(kWidth, kHeight, true));
        BeginScene();
    }

    void TearDown() override { m_Device.Destroy(); }

    // Returns void because ASSERT_EQ needs it. The states are set here, not once in SetUp, because
    // a reset puts render states back to their defaults, with lighting and culling on.
    static void BeginScene()
    {
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        (void)g_pd3dDevice->SetRenderState(D3DRS_LIGHTING, 0);
        (void)g_pd3dDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }

    void ResetDevice()
    {
        ASSERT_NO_FATAL_FAILURE(m_Device.Reset());
        BeginScene();
    }

    std::vector<uint32_t> ReadBack() const { return m_Device.ReadBack(); }
    uint32_t Rgb(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) const
    {
        return m_Device.Rgb(pixels, x, y);
    }

    ScratchFolder m_Folder;
    GlTestDevice m_Device;
};

TEST_F(GlResources, ACachedTextureAndTheBuffersDrawAfterAReset)
{
    // Four colours, one a quadrant of the screen.
    ScratchFolder::Write("quad.tga", MakeTga(2, 2, 24, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
    // Found by its bare name because the scratch folder is the current folder.
    Texture* pTexture = GetTexture("quad");
    ASSERT_NE(pTexture, nullptr);
    VertexBuffer vertices;
    IndexBuffer indices;
    ASSERT_EQ(vertices.Create(4, kScreenFvf, sizeof(ScreenVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 1), S_OK);
    ASSERT_EQ(indices.Create(6, D3DFMT_INDEX16, D3DUSAGE_DYNAMIC, 1), S_OK);
    // White diffuse leaves the texture's colours unchanged. With u and v running 0 to 1 over 64 by
    // 48 pixels, one texel of the 2 by 2 picture covers 32 by 24 pixels.
    const ScreenVertex quad[4] = {
        {0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
        {float(kWidth), 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
        {0, float(kHeight), 0.5f, 1, 0xFFFFFFFF, 0, 0, 1},
        {float(kWidth), float(kHeight), 0.5f, 1, 0xFFFFFFFF, 0, 1, 1},
    };
    // Two triangles share the diagonal from vertex 1 to vertex 2.
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    void* pVertices = vertices.Lock();
    ASSERT_NE(pVertices, nullptr);
    std::memcpy(pVertices, quad, sizeof(quad));
    vertices.Unlock();
    void* pIndices = indices.Lock();
    ASSERT_NE(pIndices, nullptr);
    std::memcpy(pIndices, order, sizeof(order));
    indices.Unlock();

    // The default-pool buffers go and come back with their contents, the
    // texture from its kept picture.
    ResetDevice();
    (void)g_pd3dDevice->SetTexture(0, pTexture->m_pD3DTexture);
    // Bound after the reset, which drops the device's earlier bindings. Nothing refills the
    // buffers, so a correct picture shows that their contents were restored.
    vertices.SetStream();
    ASSERT_EQ(indices.SetIndices(0), S_OK);
    ASSERT_EQ(g_pd3dDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBack();
    // The samples are the middles of the quadrants, far from where two colours meet: (16, 12) is
    // the centre of the top left 32 by 24 pixels.
    EXPECT_EQ(Rgb(pixels, 16, 12), 0xFF0000u);
    EXPECT_EQ(Rgb(pixels, 48, 12), 0x00FF00u);
    EXPECT_EQ(Rgb(pixels, 16, 36), 0x0000FFu);
    EXPECT_EQ(Rgb(pixels, 48, 36), 0xFFFFFFu);
    (void)g_pd3dDevice->SetTexture(0, nullptr);
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
    (void)g_pd3dDevice->SetIndices(nullptr, 0);
    // The device holds references to what is bound, so texture, stream and indices are unbound
    // before their owners release them.
    ReleaseTexture(pTexture);
    vertices.Release();
    indices.Release();
}

TEST_F(GlResources, ImagesCopyToTheBackBufferAndGrabIt)
{
    std::vector<uint32_t> picture(8 * 4);
    for (uint32_t i = 0; i < picture.size(); ++i)
        picture[i] = (i % 8) < 4 ? 0xFFFF8000 : 0xFF0080FF;
    ScratchFolder::Write("tmap/logo.tga", MakeTga(8, 4, 24, picture));
    // The flags for Load: a plain render target, a lockable one and an image surface.
    const struct {
        uint32_t bLockable, bPlain;
    } kinds[] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto& kind : kinds) {
        Image logo;
        ASSERT_EQ(logo.Load("tmap/logo.tga", kind.bLockable, kind.bPlain, 0), S_OK);
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // The 8 by 4 picture covers x 10 to 17 and y 20 to 23. The checks take two opposite
        // corners, then pixels one step outside the left, right and bottom edges.
        ASSERT_EQ(logo.CopyToBackBuffer(10, 20), S_OK);
        const std::vector<uint32_t> pixels = ReadBack();
        EXPECT_EQ(Rgb(pixels, 10, 20), 0xFF8000u) << kind.bLockable << kind.bPlain;
        EXPECT_EQ(Rgb(pixels, 17, 23), 0x0080FFu) << kind.bLockable << kind.bPlain;
        EXPECT_EQ(Rgb(pixels, 9, 20), 0u);
        EXPECT_EQ(Rgb(pixels, 18, 23), 0u);
        EXPECT_EQ(Rgb(pixels, 10, 24), 0u);
        logo.Release();
    }

    // A grab of what was drawn, kept in the Bitmap across a reset.
    (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    Image grab;
    // Set before Create so that the image is made as one that follows the back buffer.
    grab.SetScreenSized(1);
    ASSERT_EQ(grab.Create(kWidth, kHeight, 0, 0, 0), S_OK);
    CD3DSurface* pBackBuffer = nullptr;
    ASSERT_EQ(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    // A null rectangle list copies the whole surface. CopyRects does not convert formats, so this
    // relies on the image having the back buffer's format.
    ASSERT_EQ(g_pd3dDevice->CopyRects(pBackBuffer, nullptr, 0, grab.m_pSurface, nullptr), D3D_OK);
    // GetBackBuffer added a reference, and one still held would make the later device reset fail.
    pBackBuffer->Release();
    ASSERT_EQ(grab.CopyToBitmap(), S_OK);
    ASSERT_EQ(grab.Lock(), S_OK);
    EXPECT_EQ(UnpackColor(grab.GetPixel(5, 5), grab.m_pFormatInfo) & 0xFFFFFF, 0x336699u);
    grab.Unlock();
    ResetDevice();
    // ResetDevice has just cleared the target to black, so the colour found below can come from
    // nowhere but the restored image.
    ASSERT_EQ(grab.CopyToBackBuffer(0, 0), S_OK);
    const std::vector<uint32_t> pixels = ReadBack();
    EXPECT_EQ(Rgb(pixels, 0, 0), 0x336699u);
    EXPECT_EQ(Rgb(pixels, kWidth - 1, kHeight - 1), 0x336699u);
    grab.Release();
}

} // namespace
