// VertexBuffer: a device vertex buffer held as a resource, with the shadow copy
// that carries a default-pool buffer across device resets (DeviceBuffer.h).
#pragma once

#include <cstdint>

#include "graphics/resources/DeviceBuffer.h"

class VertexBuffer : public TDeviceBuffer<CD3DVertexBuffer> {
public:
    VertexBuffer();

    // Loads the buffer: nCount vertices of dwFvf, nStride bytes each; a dynamic
    // buffer (D3DUSAGE_DYNAMIC) asked for in the managed pool goes to the default
    // pool. The device buffer is made at once, or queued during deferred creation.
    // A live buffer is emptied first. E_INVALIDARG (buffer unchanged) for an empty
    // or oversized buffer.
    [[nodiscard]] HRESULT Create(uint32_t nCount, uint32_t dwFvf, uint32_t nStride, uint32_t dwUsage,
                                 uint32_t bManaged);

    // The buffer's format as the device's vertex shader and the buffer as stream 0
    // with its stride. Does nothing while there is no device buffer.
    void SetStream();

    uint32_t m_nVertexCount = 0;
    uint32_t m_dwFVF = 0;
    uint32_t m_nStride = 0;

protected:
    HRESULT CreateD3DBuffer(D3DPOOL pool, CD3DVertexBuffer** ppBuffer) override;
};
