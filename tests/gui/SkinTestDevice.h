// The end of a test that drew the skin on the recording device: the shared
// screen quad's buffers given back, the texture cache emptied, the device's
// bindings cleared and the device released (failing with `szOutlived` where a
// device object is still alive), the screen size and error sink restored.
#pragma once

#include "foundation/ErrorReport.h"
#include "graphics/DXBase.h"
#include "graphics/Resource.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "gui/Skin.h"
#include "tests/support/RecordingTestDevice.h"

inline void SkinTestDevice_Release(VertexBuffer& vertices, IndexBuffer& indices, CD3D*& pD3D, const char* szOutlived,
                                   ErrorReportSink previousSink)
{
    g_vbScreenQuad = nullptr;
    g_ibScreenQuad = nullptr;
    vertices.Release();
    indices.Release();
    TextureCache_ResetForTests();
    if (g_pd3dDevice) {
        (void)g_pd3dDevice->SetTexture(0, nullptr);
        (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
        (void)g_pd3dDevice->SetIndices(nullptr, 0);
    }
    RecordingTestDevice_Release(pD3D, szOutlived);
    g_dwScreenWidth = g_dwScreenHeight = 0;
    ErrorReport_SetSink(previousSink);
    Resource_ResetRegistryForTests();
}
