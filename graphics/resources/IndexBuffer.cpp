// Index buffers: creation, binding as the device's index source, and resizing
// with the contents kept.
#include "graphics/resources/IndexBuffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "graphics/DXBase.h"

namespace {

uint32_t IndexBytes(uint32_t dwFormat)
{
    return dwFormat == D3DFMT_INDEX16 ? 2 : 4;
}

} // namespace

IndexBuffer::IndexBuffer()
{
    SetName("IndexBuffer");
}

HRESULT IndexBuffer::Create(uint32_t nCount, uint32_t dwFormat, uint32_t dwUsage, uint32_t bManaged)
{
    const uint64_t bytes = uint64_t(nCount) * IndexBytes(dwFormat);
    if (bytes == 0 || bytes > kMaxDeviceBufferBytes)
        return E_INVALIDARG;
    ReleaseIfLive();
    BeginLoad(this);
    SetNameF("IndexBuffer(%u)", nCount);
    m_nIndexCount = nCount;
    m_dwFormat = dwFormat;
    m_nByteSize = static_cast<uint32_t>(bytes);
    SetUsage(dwUsage, bManaged);
    return EndLoad(this, 1);
}

HRESULT IndexBuffer::CreateD3DBuffer(D3DPOOL pool, CD3DIndexBuffer** ppBuffer)
{
    return g_pd3dDevice->CreateIndexBuffer(m_nByteSize, m_dwUsage, static_cast<D3DFORMAT>(m_dwFormat), pool,
                                           ppBuffer);
}

HRESULT IndexBuffer::SetIndices(uint32_t nBaseVertexIndex)
{
    if (!g_pd3dDevice || !m_pD3DBuffer) {
        LogPrintf("%s: no device buffer to draw from\n", GetName());
        return E_FAIL;
    }
    const HRESULT hr = g_pd3dDevice->SetIndices(m_pD3DBuffer, nBaseVertexIndex);
    if (FAILED(hr))
        return ReportDeviceError(hr);
    return S_OK;
}

HRESULT IndexBuffer::Resize(uint32_t nCount)
{
    const uint32_t indexBytes = IndexBytes(m_dwFormat);
    const uint64_t bytes = uint64_t(nCount) * indexBytes;
    if (bytes == 0 || bytes > kMaxDeviceBufferBytes)
        return E_INVALIDARG;
    // The old buffer and shadow copy are taken out, so that the load below makes
    // new ones; an invalidated default-pool buffer has its bytes in the shadow.
    CD3DIndexBuffer* pOld = m_pD3DBuffer;
    uint8_t* pOldShadow = m_pShadow;
    const uint32_t oldCount = m_nState != kResourceEmpty ? m_nIndexCount : 0;
    m_pD3DBuffer = nullptr;
    m_pShadow = nullptr;

    BeginLoad(this);
    SetNameF("IndexBuffer(%u)", nCount);
    m_nIndexCount = nCount;
    m_dwUsage = D3DUSAGE_WRITEONLY;
    m_bManaged = 1;
    m_nByteSize = static_cast<uint32_t>(bytes);
    const HRESULT hr = EndLoad(this, 1);

    // During deferred creation the new buffer does not exist yet: it starts
    // zeroed. Only the main thread resizes mesh buffers, outside that window.
    uint8_t* pDest = nullptr;
    if (SUCCEEDED(hr) && m_pD3DBuffer && SUCCEEDED(m_pD3DBuffer->Lock(0, 0, &pDest, 0)) && pDest) {
        uint8_t* pSource = nullptr;
        const bool oldLocked = pOld && SUCCEEDED(pOld->Lock(0, 0, &pSource, D3DLOCK_READONLY)) && pSource;
        if (!oldLocked)
            pSource = pOldShadow;
        const size_t keptBytes = pSource ? size_t(std::min(oldCount, nCount)) * indexBytes : 0;
        if (keptBytes)
            std::memcpy(pDest, pSource, keptBytes);
        std::memset(pDest + keptBytes, 0, m_nByteSize - keptBytes);
        if (oldLocked)
            (void)pOld->Unlock(); // read-only: nothing to write back
        (void)m_pD3DBuffer->Unlock(); // the bytes are written; an unlock cannot take them back
    }
    D3D_SafeRelease(pOld);
    memFree(pOldShadow);
    return hr;
}
