// The recording device in g_pd3dDevice for the tests that look at what the
// framework sends: created with the texture memory and formats the framework
// reads from it, and released with a check that nothing kept a reference.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/ErrorReport.h"
#include "graphics/DXBase.h"
#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"
#include "platform/d3d8/D3DWindowSetup.h"

// Resets the texture cache, the registry and the framework's report state,
// reports a fatal device error as a test failure (returning the sink it
// replaced) and selects the recording backend with its default adapter.
inline ErrorReportSink RecordingTestDevice_Prepare()
{
    TextureCache_ResetForTests();
    Resource_ResetRegistryForTests();
    CDXBase::ResetForTests();
    ErrorReport_ResetForTests();
    const ErrorReportSink previous =
        ErrorReport_SetSink([](const char* szText) { ADD_FAILURE() << "device error: " << szText; });
    D3D_SetBackend(ED3DBackend::Recording);
    D3DRec_SetConfig(D3DRec_DefaultConfig());
    D3DRec_ClearFailures();
    return previous;
}

// Creates the device of nWidth x nHeight on window; the backend and its
// configuration are the caller's.
inline void RecordingTestDevice_Create(CD3D*& pD3D, WindowHandle& window, uint32_t nWidth, uint32_t nHeight)
{
    pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(pD3D, nullptr);
    D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(nWidth, nHeight);
    ASSERT_EQ(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                                 &g_pd3dDevice),
              D3D_OK);
    g_dwAvailableTextureMem = g_pd3dDevice->GetAvailableTextureMem();
    EnumTextureFormats();
}

// Releases the device, expecting its last reference (szOutlived says what
// kept one), and forgets the texture memory and formats.
inline void RecordingTestDevice_Release(CD3D*& pD3D, const char* szOutlived)
{
    if (g_pd3dDevice) {
        EXPECT_EQ(g_pd3dDevice->Release(), 0u) << szOutlived;
    }
    g_pd3dDevice = nullptr;
    D3D_SafeRelease(pD3D);
    ClearSupportedTextureFormats();
    g_dwAvailableTextureMem = 0;
}
