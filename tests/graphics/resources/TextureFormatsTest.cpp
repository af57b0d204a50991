/*
 * Runs the texture format probe and the format choice against a recording device that accepts four
 * chosen formats. The fixture installs that list before it creates the device in g_pd3dDevice.
 * EnumTextureFormats then tries to create textures on the device and rebuilds the shared list of
 * supported formats from what succeeds. PickTextureFormat chooses from that list and also depends
 * on g_dwAvailableTextureMem, so the probe has to run first and the memory has to be set before
 * picking.
 */
#include "graphics/SurfaceFormat.h"

#include "graphics/DXBase.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"

#include <gtest/gtest.h>

namespace {

class TextureFormatProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D_SetBackend(ED3DBackend::Recording);
        D3DRecordingConfig config = D3DRec_DefaultConfig();
        // The order differs from the one the first test expects, which shows that the result
        // follows the probe's table and not the device.
        config.aAdapters[0].aTextureFormats = {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5};
        D3DRec_SetConfig(config);
        m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = 640;
        params.BackBufferHeight = 480;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = 1;
        ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, &m_Window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                                       &g_pd3dDevice),
                  D3D_OK);
    }
    void TearDown() override
    {
        // The device goes before the object that created it. The format list and the memory size
        // are globals and would otherwise carry over into other tests.
        D3D_SafeRelease(g_pd3dDevice);
        D3D_SafeRelease(m_pD3D);
        ClearSupportedTextureFormats();
        g_dwAvailableTextureMem = 0;
        D3D_SetBackend(ED3DBackend::Gl);
    }
    WindowHandle m_Window;
    CD3D* m_pD3D = nullptr;
};

TEST_F(TextureFormatProbe, ListsWhatTheDeviceCreatesInTableOrder)
{
    EnumTextureFormats();
    ASSERT_EQ(GetSupportedTextureFormatCount(), 4u);
    EXPECT_EQ(GetSupportedTextureFormat(0), (uint32_t)D3DFMT_A8R8G8B8);
    EXPECT_EQ(GetSupportedTextureFormat(1), (uint32_t)D3DFMT_R5G6B5);
    EXPECT_EQ(GetSupportedTextureFormat(2), (uint32_t)D3DFMT_A1R5G5B5);
    EXPECT_EQ(GetSupportedTextureFormat(3), (uint32_t)D3DFMT_A4R4G4B4);
    // A second probe starts from an empty list.
    EnumTextureFormats();
    EXPECT_EQ(GetSupportedTextureFormatCount(), 4u);

    // With 64 MB a format on the list is returned as it is, and R8G8B8, which the device lacks,
    // becomes R5G6B5. With 2 MB the 32 bit request drops to 16 bits and still keeps an alpha
    // channel.
    g_dwAvailableTextureMem = 64u << 20;
    EXPECT_EQ(PickTextureFormat(D3DFMT_A8R8G8B8), (uint32_t)D3DFMT_A8R8G8B8);
    EXPECT_EQ(PickTextureFormat(D3DFMT_R8G8B8), (uint32_t)D3DFMT_R5G6B5);
    EXPECT_EQ(PickTextureFormat(D3DFMT_P8), (uint32_t)D3DFMT_A8R8G8B8);
    g_dwAvailableTextureMem = 2u << 20;
    EXPECT_EQ(PickTextureFormat(D3DFMT_A8R8G8B8), (uint32_t)D3DFMT_A4R4G4B4);
}

TEST_F(TextureFormatProbe, FailingCreationsAreLeftOut)
{
    // The probe tries UNKNOWN and R8G8B8 first; the third call is A8R8G8B8.
    D3DRec_FailNext("CreateTexture", E_FAIL, 3);
    EnumTextureFormats();
    EXPECT_EQ(GetSupportedTextureFormatCount(), 3u);
    EXPECT_EQ(GetSupportedTextureFormat(0), (uint32_t)D3DFMT_R5G6B5);
    // Removes failures still waiting, so that none reaches a later test.
    D3DRec_ClearFailures();
}

} // namespace
