// Vertex buffers: creation and binding as the device's stream 0.
#include "graphics/resources/VertexBuffer.h"

#include "graphics/DXBase.h"

VertexBuffer::VertexBuffer()
{
    SetName("VertexBuffer");
}

HRESULT VertexBuffer::Create(uint32_t nCount, uint32_t dwFvf, uint32_t nStride, uint32_t dwUsage, uint32_t bManaged)
{
    const uint64_t bytes = uint64_t(nCount) * nStride;
    if (bytes == 0 || bytes > kMaxDeviceBufferBytes)
        return E_INVALIDARG;
    ReleaseIfLive();
    BeginLoad(this);
    SetNameF("VertexBuffer(%u)", nCount);
    m_nVertexCount = nCount;
    m_dwFVF = dwFvf;
    m_nStride = nStride;
    m_nByteSize = static_cast<uint32_t>(bytes);
    SetUsage(dwUsage, bManaged);
    return EndLoad(this, 1);
}

HRESULT VertexBuffer::CreateD3DBuffer(D3DPOOL pool, CD3DVertexBuffer** ppBuffer)
{
    return g_pd3dDevice->CreateVertexBuffer(m_nByteSize, m_dwUsage, m_dwFVF, pool, ppBuffer);
}

void VertexBuffer::SetStream()
{
    if (!g_pd3dDevice || !m_pD3DBuffer)
        return;
    // Both only fail for arguments this buffer cannot have (stream 0, a live buffer).
    (void)g_pd3dDevice->SetVertexShader(m_dwFVF);
    (void)g_pd3dDevice->SetStreamSource(0, m_pD3DBuffer, m_nStride);
}
