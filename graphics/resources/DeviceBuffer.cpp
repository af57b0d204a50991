// Device buffers with their shadow copies: creation, reset survival, lock.
#include "graphics/resources/DeviceBuffer.h"

#include <cstring>

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "graphics/DXBase.h"

template <class TD3DBuffer>
TDeviceBuffer<TD3DBuffer>::~TDeviceBuffer()
{
    // The base destructor would reach only the base's empty passes.
    if (m_nState != kResourceEmpty)
        CResource::Release();
    D3D_SafeRelease(m_pD3DBuffer);
    memFree(m_pShadow);
    m_pShadow = nullptr;
}

template <class TD3DBuffer>
void TDeviceBuffer<TD3DBuffer>::SetUsage(uint32_t dwUsage, uint32_t bManaged)
{
    m_dwUsage = dwUsage;
    m_bManaged = (dwUsage & D3DUSAGE_DYNAMIC) ? 0 : (bManaged ? 1 : 0);
}

template <class TD3DBuffer>
void TDeviceBuffer<TD3DBuffer>::ReleaseIfLive()
{
    if (m_nState != kResourceEmpty)
        Release();
}

template <class TD3DBuffer>
HRESULT TDeviceBuffer<TD3DBuffer>::CreateReported(D3DPOOL pool)
{
    if (!g_pd3dDevice)
        return E_INVALIDARG;
    TD3DBuffer* pBuffer = nullptr;
    const HRESULT hr = CreateD3DBuffer(pool, &pBuffer);
    if (FAILED(hr) || !pBuffer) {
        LogPrintf("%s: buffer creation failed (0x%08x)\n", GetName(), static_cast<uint32_t>(hr));
        return ReportDeviceError(FAILED(hr) ? hr : E_FAIL);
    }
    m_pD3DBuffer = pBuffer;
    return S_OK;
}

template <class TD3DBuffer>
HRESULT TDeviceBuffer<TD3DBuffer>::CopyShadow(bool bToDevice)
{
    if (!m_pD3DBuffer || !m_pShadow)
        return S_OK;
    uint8_t* pData = nullptr;
    const HRESULT hr = m_pD3DBuffer->Lock(0, 0, &pData, bToDevice ? 0 : D3DLOCK_READONLY);
    if (FAILED(hr) || !pData)
        return FAILED(hr) ? hr : E_FAIL;
    if (bToDevice)
        std::memcpy(pData, m_pShadow, m_nByteSize);
    else
        std::memcpy(m_pShadow, pData, m_nByteSize);
    (void)m_pD3DBuffer->Unlock(); // the copy is made; an unlock cannot take it back
    return S_OK;
}

template <class TD3DBuffer>
HRESULT TDeviceBuffer<TD3DBuffer>::InitDeviceObjects()
{
    // A second init pass (a device made again) keeps what the first one made.
    if (m_bManaged && !m_pD3DBuffer) {
        const HRESULT hr = CreateReported(D3DPOOL_MANAGED);
        if (FAILED(hr))
            return hr;
    }
    if (!m_pShadow) {
        m_pShadow = static_cast<uint8_t*>(memAlloc(m_nByteSize));
        if (!m_pShadow) {
            D3D_SafeRelease(m_pD3DBuffer);
            return E_OUTOFMEMORY;
        }
        memZero(m_pShadow, m_nByteSize);
    }
    return S_OK;
}

template <class TD3DBuffer>
HRESULT TDeviceBuffer<TD3DBuffer>::RestoreDeviceObjects()
{
    if (m_bManaged || m_pD3DBuffer)
        return S_OK;
    const HRESULT hr = CreateReported(D3DPOOL_DEFAULT);
    if (FAILED(hr))
        return hr;
    return CopyShadow(true);
}

template <class TD3DBuffer>
HRESULT TDeviceBuffer<TD3DBuffer>::InvalidateDeviceObjects()
{
    if (m_bManaged || !m_pD3DBuffer)
        return S_OK;
    // A failed save loses the bytes but must not keep the buffer: a live
    // default-pool object would refuse the device's reset.
    const HRESULT hr = CopyShadow(false);
    D3D_SafeRelease(m_pD3DBuffer);
    return hr;
}

template <class TD3DBuffer>
HRESULT TDeviceBuffer<TD3DBuffer>::DeleteDeviceObjects()
{
    // A default-pool buffer is normally gone already (invalidated first).
    D3D_SafeRelease(m_pD3DBuffer);
    memFree(m_pShadow);
    m_pShadow = nullptr;
    return S_OK;
}

template <class TD3DBuffer>
void* TDeviceBuffer<TD3DBuffer>::Lock()
{
    if (!m_pD3DBuffer)
        return nullptr;
    uint8_t* pData = nullptr;
    if (FAILED(m_pD3DBuffer->Lock(0, 0, &pData, D3DLOCK_DISCARD)))
        return nullptr;
    return pData;
}

template <class TD3DBuffer>
void TDeviceBuffer<TD3DBuffer>::Unlock()
{
    if (m_pD3DBuffer)
        (void)m_pD3DBuffer->Unlock(); // only fails when nothing was locked
}

template class TDeviceBuffer<CD3DVertexBuffer>;
template class TDeviceBuffer<CD3DIndexBuffer>;
