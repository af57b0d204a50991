// A test that draws the skin on the recording device. At its start: the error
// sink before it kept in `previousSink`, an 800 x 600 device, the shared screen
// quad's vertex and index buffers made and bound. At its end: those buffers
// given back, the texture cache emptied, the device's bindings cleared and the
// device released (failing with `szOutlived` where a device object is still
// alive), the screen size and error sink restored.
#pragma once

#include "foundation/ErrorReport.h"
#include "graphics/DXBase.h"
#include "graphics/Resource.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "gui/Skin.h"
#include "tests/support/RecordingTestDevice.h"

#include <gtest/gtest.h>

inline void SkinTestDevice_Create(VertexBuffer& vertices, IndexBuffer& indices, CD3D*& pD3D, WindowHandle& window,
                                  ErrorReportSink& previousSink)
{
    previousSink = RecordingTestDevice_Prepare();
    ASSERT_NO_FATAL_FAILURE(RecordingTestDevice_Create(pD3D, window, 800, 600));
    g_dwScreenWidth = 800;
    g_dwScreenHeight = 600;
    ASSERT_EQ(vertices.Create(kSkinVertexCount, kScreenVertexFvf, sizeof(ScreenVertex), 0, 1), S_OK);
    ASSERT_EQ(indices.Create(256, D3DFMT_INDEX16, 0, 1), S_OK);
    g_vbScreenQuad = &vertices;
    g_ibScreenQuad = &indices;
}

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
