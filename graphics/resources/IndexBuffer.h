// IndexBuffer: a device index buffer (16-bit, format 101, or 32-bit, 102) held
// as a resource, with the shadow copy that carries a default-pool buffer across
// device resets (DeviceBuffer.h).
#pragma once

#include <cstdint>

#include "graphics/resources/DeviceBuffer.h"

class IndexBuffer : public TDeviceBuffer<CD3DIndexBuffer> {
public:
    IndexBuffer();

    // Loads the buffer: nCount indices of dwFormat (D3DFMT_INDEX16: 2 bytes each,
    // anything else 4), with the dynamic rule of VertexBuffer::Create. A live
    // buffer is emptied first. E_INVALIDARG (buffer unchanged) for an empty or
    // oversized buffer.
    [[nodiscard]] HRESULT Create(uint32_t nCount, uint32_t dwFormat, uint32_t dwUsage, uint32_t bManaged);

    // Makes the buffer the device's index source with that base vertex index; a
    // failure goes to the fatal error report and is returned.
    [[nodiscard]] HRESULT SetIndices(uint32_t nBaseVertexIndex);

    // Grows or shrinks the buffer to nCount indices of its format, keeping the
    // first indices both sizes hold and zeroing the new ones; the new buffer is
    // write-only and managed. 0, or the failure of the new buffer's creation
    // (then the buffer is empty). E_INVALIDARG (buffer unchanged) for an empty or
    // oversized size.
    [[nodiscard]] HRESULT Resize(uint32_t nCount);

    uint32_t m_nIndexCount = 0;
    uint32_t m_dwFormat = D3DFMT_INDEX16;

protected:
    HRESULT CreateD3DBuffer(D3DPOOL pool, CD3DIndexBuffer** ppBuffer) override;
};
