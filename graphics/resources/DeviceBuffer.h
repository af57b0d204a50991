// The part that vertex and index buffers share: a device buffer held as a
// resource with a system-memory shadow copy of its bytes. A managed buffer is
// left to the device across resets; a default-pool buffer (every dynamic one)
// saves its bytes into the shadow copy when it is invalidated and writes them
// back when it is restored, so its owner never has to refill it.
//
// Thread: the thread that builds resources (the loader thread during deferred
// creation, the main thread otherwise); Lock and Unlock may come from either.
#pragma once

#include <cstdint>

#include "graphics/Resource.h"
#include "platform/d3d8/D3D.h"

// Buffers larger than this are refused (no caller comes near it; it keeps the
// byte size, a count times a stride, inside 32 bits).
constexpr uint64_t kMaxDeviceBufferBytes = uint64_t(1) << 30;

template <class TD3DBuffer>
class TDeviceBuffer : public CResource {
public:
    TDeviceBuffer(const TDeviceBuffer&) = delete;
    TDeviceBuffer& operator=(const TDeviceBuffer&) = delete;

    // A managed buffer is created here; then the shadow copy (zero-filled) of
    // every buffer. A creation failure goes to the fatal error report.
    HRESULT InitDeviceObjects() override;
    // A default-pool buffer is created and filled from the shadow copy.
    HRESULT RestoreDeviceObjects() override;
    // A default-pool buffer saves its bytes into the shadow copy and goes.
    HRESULT InvalidateDeviceObjects() override;
    // A managed buffer goes; the shadow copy is freed in any case.
    HRESULT DeleteDeviceObjects() override;

    // The whole buffer locked with the discard flag: the caller rewrites the range
    // it draws. Null while there is no device buffer (invalidated, deferred or
    // failed) or when the lock fails.
    void* Lock();
    void Unlock();

    TD3DBuffer* m_pD3DBuffer = nullptr; // null while invalidated
    uint8_t* m_pShadow = nullptr;       // memAlloc block of m_nByteSize bytes
    uint32_t m_nByteSize = 0;
    uint32_t m_dwUsage = 0;             // D3DUSAGE_WRITEONLY (8), D3DUSAGE_DYNAMIC (0x200)
    uint32_t m_bManaged = 1;            // 1 managed pool, 0 default pool

protected:
    TDeviceBuffer() = default;
    // Frees whatever is left, whatever the state says.
    ~TDeviceBuffer() override;

    // The device buffer in that pool, or the device's failure code.
    virtual HRESULT CreateD3DBuffer(D3DPOOL pool, TD3DBuffer** ppBuffer) = 0;

    // Stores usage and pool by the rule every buffer follows: a dynamic buffer
    // always lives in the default pool.
    void SetUsage(uint32_t dwUsage, uint32_t bManaged);
    // Empties a live buffer before it is made again.
    void ReleaseIfLive();

private:
    HRESULT CreateReported(D3DPOOL pool);
    // Copies between the device buffer and the shadow copy.
    HRESULT CopyShadow(bool bToDevice);
};
