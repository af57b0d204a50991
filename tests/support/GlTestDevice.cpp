/*
 * Runs a Direct3D 8 device on the gl backend for tests that compare pixels. Create stores the
 * device in the global g_pd3dDevice, where the framework and the other methods find it; a test
 * then draws, may call Reset, reads the result with ReadBack and finishes with Destroy. The size
 * given to Create shapes both the present parameters and the read-back buffer, so Create comes
 * first.
 */
#include "tests/support/GlTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/DXBase.h"
#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "platform/d3d8/D3DWindowSetup.h"

void GlTestDevice::Create(uint32_t nWidth, uint32_t nHeight, bool bTextureFormats)
{
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    TextureCache_ResetForTests();
    Resource_ResetRegistryForTests();
    CDXBase::ResetForTests();
    ErrorReport_ResetForTests();
    m_PreviousSink = ErrorReport_SetSink([](const char*) { ADD_FAILURE() << "a fatal device error"; });
    m_hWnd = D3DWindow_CreateTestWindow(nWidth, nHeight);
    ASSERT_NE(m_hWnd, nullptr);
    D3D_SetBackend(ED3DBackend::Gl);
    m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(m_pD3D, nullptr);
    D3DPRESENT_PARAMETERS params = Params();
    ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                   &g_pd3dDevice),
              D3D_OK);
    if (bTextureFormats) {
        g_dwAvailableTextureMem = g_pd3dDevice->GetAvailableTextureMem();
        EnumTextureFormats();
    }
}

void GlTestDevice::Destroy()
{
    // Emptied while the device still exists, so that cached textures are gone before the reference
    // count is checked below.
    TextureCache_ResetForTests();
    // Create may have stopped at a failed assertion before there was a device.
    if (g_pd3dDevice) {
        (void)g_pd3dDevice->EndScene(); // not in a scene after a failed test step: harmless
        (void)g_pd3dDevice->SetTexture(0, nullptr);
        (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
        (void)g_pd3dDevice->SetIndices(nullptr, 0);
        EXPECT_EQ(g_pd3dDevice->Release(), 0u);
        g_pd3dDevice = nullptr;
    }
    D3D_SafeRelease(m_pD3D);
    D3DWindow_DestroyTestWindow(m_hWnd);
    m_hWnd = nullptr;
    ClearSupportedTextureFormats();
    g_dwAvailableTextureMem = 0;
    Resource_ResetRegistryForTests();
    ErrorReport_SetSink(m_PreviousSink);
    ErrorReport_ResetForTests();
    CDXBase::ResetForTests();
}

D3DPRESENT_PARAMETERS GlTestDevice::Params() const
{
    D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(m_nWidth, m_nHeight);
    params.hDeviceWindow = m_hWnd;
    return params;
}

void GlTestDevice::Reset()
{
    ASSERT_EQ(g_pd3dDevice->EndScene(), D3D_OK);
    // Direct3D 8 refuses a reset while default-pool resources are alive, so they are dropped
    // before it and rebuilt after it.
    EXPECT_EQ(AllResourcesInvalidateDeviceObjects(), S_OK);
    D3DPRESENT_PARAMETERS params = Params();
    ASSERT_EQ(g_pd3dDevice->Reset(&params), D3D_OK);
    EXPECT_EQ(AllResourcesRestoreDeviceObjects(), S_OK);
}

std::vector<uint32_t> GlTestDevice::ReadBack() const
{
    CD3DSurface* pBackBuffer = nullptr;
    EXPECT_EQ(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> pixels(size_t(m_nWidth) * m_nHeight);
    // Copied row by row because Pitch, the byte distance between rows, may be larger than m_nWidth
    // * 4.
    for (uint32_t y = 0; y < m_nHeight; ++y)
        std::memcpy(&pixels[y * m_nWidth], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, m_nWidth * 4);
    (void)pBackBuffer->UnlockRect();
    // GetBackBuffer added a reference, which has to be given back.
    pBackBuffer->Release();
    return pixels;
}
