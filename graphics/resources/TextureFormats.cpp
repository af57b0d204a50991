// The device probe of the texture formats: which formats of the table the device
// accepts for textures, and the pick for a texture filled from an image.
#include "graphics/SurfaceFormat.h"

#include "foundation/Log.h"
#include "graphics/DXBase.h"
#include "platform/d3d8/D3D.h"

void EnumTextureFormats()
{
    ClearSupportedTextureFormats();
    LogTrace("----- Supported texture Formats -----\n");
    if (!g_pd3dDevice)
        return;
    for (const FormatInfo& row : g_FormatTable) {
        CD3DTexture* pTexture = nullptr;
        if (FAILED(g_pd3dDevice->CreateTexture(32, 32, 1, 0, static_cast<D3DFORMAT>(row.dwFormat), D3DPOOL_MANAGED,
                                               &pTexture)))
            continue;
        pTexture->Release();
        AddSupportedTextureFormat(row.dwFormat);
        LogTrace("%s\n", row.szName);
    }
}

uint32_t PickTextureFormat(uint32_t dwFormat)
{
    return FindClosestTextureFormatForMemory(dwFormat, g_dwAvailableTextureMem);
}
