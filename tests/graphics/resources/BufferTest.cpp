// Vertex and index buffers on the recording device: sizes and pools, locking,
// survival of device resets through the shadow copy, resizing, creation
// failures and deferred creation from a loader thread.
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/VertexBuffer.h"

#include <cstring>
#include <thread>
#include <vector>

#include "DeviceFixture.h"
#include "foundation/Memory.h"

namespace {

// Fill writes through the wrapper's Lock and Unlock, while DeviceBytes reads the device's own
// buffer. Comparing the two therefore shows that bytes given to the wrapper really reached the
// device, and after a reset that they were put back there.
class DeviceBuffers : public RecordingDeviceFixture {
protected:
    // The buffer must be created and hold at least bytes.size() bytes, since nothing here checks
    // the length. A failed assertion returns from this helper only, so the test that called it
    // runs on.
    template <class TBuffer>
    static void Fill(TBuffer& buffer, const std::vector<uint8_t>& bytes)
    {
        void* pData = buffer.Lock();
        ASSERT_NE(pData, nullptr);
        std::memcpy(pData, bytes.data(), bytes.size());
        buffer.Unlock();
    }
    // The device buffer's bytes, read past the wrapper.
    template <class TBuffer>
    static std::vector<uint8_t> DeviceBytes(TBuffer& buffer)
    {
        // Without a device buffer, or when its lock fails, the result is an empty vector, which
        // then differs from any non-empty pattern it is compared with. The direct lock also adds
        // lines to the recorded log.
        uint8_t* pData = nullptr;
        EXPECT_NE(buffer.m_pD3DBuffer, nullptr);
        if (!buffer.m_pD3DBuffer || FAILED(buffer.m_pD3DBuffer->Lock(0, 0, &pData, D3DLOCK_READONLY)))
            return {};
        // The length is the wrapper's byte size, and the copy is taken before Unlock because the
        // pointer holds only while the buffer is locked.
        std::vector<uint8_t> bytes(pData, pData + buffer.m_nByteSize);
        (void)buffer.m_pD3DBuffer->Unlock();
        return bytes;
    }
    // Bytes run 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and index 37 gives 6.
    // Neighbours always differ, so contents shifted by one byte would not match.
    static std::vector<uint8_t> Pattern(size_t nSize)
    {
        std::vector<uint8_t> bytes(nSize);
        for (size_t i = 0; i < nSize; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        return bytes;
    }
};

TEST_F(DeviceBuffers, SizesPoolsAndNamesFollowTheArguments)
{
    // bManaged is what the caller asks for and bManagedStored is what the buffer keeps. The third
    // row asks for a managed dynamic buffer and gets an unmanaged one, because Direct3D 8 does not
    // allow dynamic usage in the managed pool. Sizes are count times index width: 256 * 2 = 512,
    // 256 * 4 = 1024.
    const struct {
        uint32_t nCount, dwFormat, dwUsage, bManaged;
        uint32_t nBytes, bManagedStored;
    } indexCases[] = {
        {256, D3DFMT_INDEX16, 0, 1, 512, 1},
        {256, D3DFMT_INDEX32, 0, 1, 1024, 1},
        {6, D3DFMT_INDEX16, D3DUSAGE_DYNAMIC, 1, 12, 0},
        {6, D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, 0, 12, 0},
    };
    for (const auto& c : indexCases) {
        IndexBuffer buffer;
        EXPECT_STREQ(buffer.GetName(), "IndexBuffer");
        ASSERT_EQ(buffer.Create(c.nCount, c.dwFormat, c.dwUsage, c.bManaged), S_OK);
        EXPECT_EQ(buffer.m_nByteSize, c.nBytes);
        EXPECT_EQ(buffer.m_bManaged, c.bManagedStored);
        EXPECT_EQ(buffer.GetName(), "IndexBuffer(" + std::to_string(c.nCount) + ")");
        D3DINDEXBUFFER_DESC desc = {};
        ASSERT_EQ(buffer.m_pD3DBuffer->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Size, c.nBytes);
        EXPECT_EQ(desc.Format, static_cast<D3DFORMAT>(c.dwFormat));
        // The pool follows the stored flag, not the requested one.
        EXPECT_EQ(desc.Pool, c.bManagedStored ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT);
        buffer.Release();
    }

    VertexBuffer vertices;
    ASSERT_EQ(vertices.Create(4096, 0x1C4, 32, D3DUSAGE_WRITEONLY, 1), S_OK);
    EXPECT_STREQ(vertices.GetName(), "VertexBuffer(4096)");
    D3DVERTEXBUFFER_DESC desc = {};
    ASSERT_EQ(vertices.m_pD3DBuffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 4096u * 32);
    EXPECT_EQ(desc.FVF, 0x1C4u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // A managed vertex buffer has a shadow copy too, although the device keeps its contents over a
    // reset.
    EXPECT_NE(vertices.m_pShadow, nullptr);
    vertices.Release();
    EXPECT_EQ(vertices.m_pD3DBuffer, nullptr);
    EXPECT_EQ(vertices.m_pShadow, nullptr);
    EXPECT_FALSE(IsResourceListed(&vertices));
}

TEST_F(DeviceBuffers, EmptyOrHugeBuffersAreRefusedAndLeaveTheBufferAsItWas)
{
    VertexBuffer vertices;
    ASSERT_EQ(vertices.Create(4, 0x112, 32, 0, 1), S_OK);
    // Kept to show that a refused Create checks its arguments before it gives up the buffer it
    // already has.
    CD3DVertexBuffer* pBefore = vertices.m_pD3DBuffer;
    EXPECT_EQ(vertices.Create(0, 0x112, 32, 0, 1), E_INVALIDARG);
    // 2^30 vertices of 32 bytes make 2^35 bytes, which is 0 when cut to 32 bits, so the size has
    // to be judged before it is narrowed.
    EXPECT_EQ(vertices.Create(1u << 30, 0x112, 32, 0, 1), E_INVALIDARG);
    EXPECT_EQ(vertices.m_pD3DBuffer, pBefore);
    EXPECT_EQ(vertices.m_nVertexCount, 4u);
    IndexBuffer indices;
    EXPECT_EQ(indices.Create(0, D3DFMT_INDEX16, 0, 1), E_INVALIDARG);
    // The same wrap for indices: 2^31 * 4 = 2^33, again 0 in 32 bits.
    EXPECT_EQ(indices.Create(0x80000000u, D3DFMT_INDEX32, 0, 1), E_INVALIDARG);
    EXPECT_EQ(indices.m_nState, kResourceEmpty);
    EXPECT_EQ(indices.Resize(0), E_INVALIDARG);
    vertices.Release();
}

TEST_F(DeviceBuffers, LockHandsOutTheWholeBufferWithDiscardAndNullWithoutOne)
{
    VertexBuffer vertices;
    ASSERT_EQ(vertices.Create(4, 0x112, 32, 0, 1), S_OK);
    // Drops the calls made by Create, so the lock found below can only come from Fill.
    D3DRec_ClearLog();
    const std::vector<uint8_t> bytes = Pattern(128);
    Fill(vertices, bytes);
    const std::string id = std::to_string(D3DRec_GetObjectId(vertices.m_pD3DBuffer));
    // Offset 0 and size 0 mean the whole buffer, and 0x2000 is D3DLOCK_DISCARD. The wrapper passes
    // it even for this buffer, which was created without dynamic usage.
    EXPECT_GE(D3DRec_FindInLog(("Lock(#" + id + ", 0, 0, 0x2000)").c_str()), 0);
    EXPECT_GE(D3DRec_FindInLog(("Unlock(#" + id + ")").c_str()), 0);
    EXPECT_EQ(DeviceBytes(vertices), bytes);

    D3DRec_FailNext("Lock", D3DERR_INVALIDCALL);
    EXPECT_EQ(vertices.Lock(), nullptr) << "a failed lock gives no pointer";

    VertexBuffer dynamic;
    ASSERT_EQ(dynamic.Create(4, 0x112, 32, D3DUSAGE_DYNAMIC, 1), S_OK);
    // The pass takes the device buffer away from the dynamic one, which lives in the default pool.
    // No restore follows, so the wrapper stays without a buffer for the checks below.
    EXPECT_EQ(AllResourcesInvalidateDeviceObjects(), S_OK);
    EXPECT_EQ(dynamic.Lock(), nullptr) << "an invalidated buffer has nothing to lock";
    dynamic.Unlock(); // harmless without a lock
    vertices.Release();
    dynamic.Release();
}

TEST_F(DeviceBuffers, DefaultPoolContentsSurviveAResetThroughTheShadowCopy)
{
    VertexBuffer dynamicVertices;
    IndexBuffer dynamicIndices;
    VertexBuffer managedVertices;
    ASSERT_EQ(dynamicVertices.Create(16, 0x1C4, 32, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 1), S_OK);
    ASSERT_EQ(dynamicIndices.Create(30, D3DFMT_INDEX32, D3DUSAGE_DYNAMIC, 0), S_OK);
    ASSERT_EQ(managedVertices.Create(4, 0x112, 32, 0, 1), S_OK);
    // The two are the dynamic buffers: one asked for the managed pool and was moved out of it, the
    // other never asked. Direct3D refuses a reset while such objects exist, so the invalidate pass
    // has to release both.
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(g_pd3dDevice), 2u);
    const std::vector<uint8_t> vertexBytes = Pattern(16 * 32);
    const std::vector<uint8_t> indexBytes = Pattern(120);
    Fill(dynamicVertices, vertexBytes);
    Fill(dynamicIndices, indexBytes);
    Fill(managedVertices, Pattern(128));
    // The same pointer after the reset proves that the managed buffer was not made anew.
    CD3DVertexBuffer* pManaged = managedVertices.m_pD3DBuffer;

    ResetDevice(1024, 768);
    EXPECT_EQ(DeviceBytes(dynamicVertices), vertexBytes);
    EXPECT_EQ(DeviceBytes(dynamicIndices), indexBytes);
    EXPECT_EQ(managedVertices.m_pD3DBuffer, pManaged) << "a managed buffer is left to the device";
    EXPECT_EQ(DeviceBytes(managedVertices), Pattern(128));

    // A second reset after a rewrite carries the new contents.
    Fill(dynamicVertices, Pattern(16 * 32 - 1));
    ResetDevice();
    // The last fill was one byte short of the 512, so the size is checked in full but only the
    // first 511 bytes are compared.
    const std::vector<uint8_t> after = DeviceBytes(dynamicVertices);
    ASSERT_EQ(after.size(), 16u * 32);
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end() - 1), Pattern(16 * 32 - 1));
    dynamicVertices.Release();
    dynamicIndices.Release();
    managedVertices.Release();
}

TEST_F(DeviceBuffers, ResizeKeepsTheIndicesBothSizesHoldAndZeroesTheRest)
{
    const struct {
        uint32_t dwFormat, nFrom, nTo;
        bool bInvalidatedFirst;
    } cases[] = {
        {D3DFMT_INDEX16, 6, 12, false},
        {D3DFMT_INDEX16, 12, 6, false},
        {D3DFMT_INDEX32, 6, 12, false},
        {D3DFMT_INDEX16, 6, 12, true}, // the old bytes come from the shadow copy
    };
    for (const auto& c : cases) {
        // Bytes per index, used below both for sizes and to place each value in the low byte of
        // its index.
        const uint32_t width = c.dwFormat == D3DFMT_INDEX16 ? 2 : 4;
        IndexBuffer buffer;
        // Dynamic usage is needed for the invalidated case, since the invalidate pass leaves a
        // managed buffer in place and the shadow copy would not be put to use.
        ASSERT_EQ(buffer.Create(c.nFrom, c.dwFormat, c.bInvalidatedFirst ? D3DUSAGE_DYNAMIC : 0, 1), S_OK);
        // The indices are 1, 2, 3 and so on, never 0, so a kept index cannot be mistaken for the
        // zeroed tail.
        std::vector<uint8_t> bytes(c.nFrom * width);
        for (uint32_t i = 0; i < c.nFrom; ++i)
            bytes[i * width] = static_cast<uint8_t>(i + 1);
        Fill(buffer, bytes);
        if (c.bInvalidatedFirst) {
            EXPECT_EQ(buffer.InvalidateDeviceObjects(), S_OK);
        }
        // Counted after Create, when one shadow copy exists. Resize needs a new one of another
        // size, so an equal count means that the old one went.
        const size_t liveBlocks = Mem_GetLiveCount();
        ASSERT_EQ(buffer.Resize(c.nTo), S_OK);
        EXPECT_EQ(Mem_GetLiveCount(), liveBlocks) << "the old shadow copy is freed";
        EXPECT_EQ(buffer.GetName(), "IndexBuffer(" + std::to_string(c.nTo) + ")");
        EXPECT_EQ(buffer.m_nByteSize, c.nTo * width);
        // A resized buffer comes out managed and write-only whatever it was before, which the last
        // case shows by starting out dynamic.
        EXPECT_EQ(buffer.m_bManaged, 1u);
        EXPECT_EQ(buffer.m_dwUsage, D3DUSAGE_WRITEONLY);
        EXPECT_EQ(buffer.m_dwFormat, c.dwFormat);
        // For 6 to 12 indices of 16 bits this is 24 bytes, the first 12 kept and the rest zero.
        // For 12 to 6 only the first six indices remain.
        std::vector<uint8_t> expected(c.nTo * width, 0);
        for (uint32_t i = 0; i < std::min(c.nFrom, c.nTo); ++i)
            expected[i * width] = static_cast<uint8_t>(i + 1);
        EXPECT_EQ(DeviceBytes(buffer), expected) << c.nFrom << " -> " << c.nTo;
        buffer.Release();
    }
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(g_pd3dDevice), 0u) << "the old default-pool buffer is released";
}

// The order of the two halves matters: the report count stays at 1 through the second failure, so
// the text checked is that of the vertex buffer, which must fail first.
TEST_F(DeviceBuffers, ACreationFailureIsReportedOnceAndLeavesTheBufferEmpty)
{
    D3DRec_FailNext("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    VertexBuffer vertices;
    EXPECT_EQ(vertices.Create(4, 0x112, 32, 0, 1), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(vertices.m_nState, kResourceEmpty);
    EXPECT_FALSE(IsResourceListed(&vertices));
    EXPECT_EQ(vertices.m_pShadow, nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Not enough video memory.\r\n\r\nThis application will now exit.");

    // A default-pool buffer fails in its restore, which takes the init's shadow back.
    D3DRec_FailNext("CreateIndexBuffer", E_FAIL);
    IndexBuffer indices;
    EXPECT_EQ(indices.Create(6, D3DFMT_INDEX16, D3DUSAGE_DYNAMIC, 1), E_FAIL);
    EXPECT_EQ(indices.m_nState, kResourceEmpty);
    EXPECT_EQ(indices.m_pShadow, nullptr);
    EXPECT_EQ(Reports().size(), 1u) << "the framework reports one fatal error";
}

TEST_F(DeviceBuffers, SetStreamAndSetIndicesBindTheBuffers)
{
    VertexBuffer vertices;
    IndexBuffer indices;
    ASSERT_EQ(vertices.Create(4, 0x1C6, 28, 0, 1), S_OK);
    ASSERT_EQ(indices.Create(6, D3DFMT_INDEX16, 0, 1), S_OK);
    vertices.SetStream();
    EXPECT_EQ(indices.SetIndices(5), S_OK);
    CD3DVertexBuffer* pStream = nullptr;
    uint32_t stride = 0, fvf = 0;
    // The getters add a reference to what they return, hence the two D3D_SafeRelease calls further
    // down.
    ASSERT_EQ(g_pd3dDevice->GetStreamSource(0, &pStream, &stride), D3D_OK);
    EXPECT_EQ(pStream, vertices.m_pD3DBuffer);
    EXPECT_EQ(stride, 28u);
    ASSERT_EQ(g_pd3dDevice->GetVertexShader(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0x1C6u);
    CD3DIndexBuffer* pIndices = nullptr;
    uint32_t base = 0;
    ASSERT_EQ(g_pd3dDevice->GetIndices(&pIndices, &base), D3D_OK);
    EXPECT_EQ(pIndices, indices.m_pD3DBuffer);
    EXPECT_EQ(base, 5u);
    D3D_SafeRelease(pStream);
    D3D_SafeRelease(pIndices);

    D3DRec_FailNext("SetIndices", D3DERR_INVALIDCALL);
    EXPECT_EQ(indices.SetIndices(0), D3DERR_INVALIDCALL);
    // The refused bind is both returned to the caller and sent to the report sink.
    EXPECT_EQ(Reports().size(), 1u);
    (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
    (void)g_pd3dDevice->SetIndices(nullptr, 0);
    // The stream and index slots are emptied first because the device holds a reference to
    // whatever is bound, and TearDown expects no device object to be left.
    vertices.Release();
    indices.Release();
    EXPECT_EQ(indices.SetIndices(0), E_FAIL) << "a released buffer binds nothing";
}

TEST_F(DeviceBuffers, DeferredCreationMakesTheBuffersOnTheMainThread)
{
    VertexBuffer vertices;
    IndexBuffer indices;
    BeginDeferredCreation();
    std::thread loader([&] {
        // Create succeeds here without touching the device: it only queues the buffer, as the null
        // pointer and the count of 2 show after the join.
        EXPECT_EQ(vertices.Create(16, 0x1C4, 32, 0, 1), S_OK);
        EXPECT_EQ(indices.Create(256, D3DFMT_INDEX16, D3DUSAGE_DYNAMIC, 1), S_OK);
    });
    // The join comes before any check, so the main thread never reads the buffers while the loader
    // writes them.
    loader.join();
    EXPECT_EQ(vertices.m_pD3DBuffer, nullptr);
    EXPECT_EQ(vertices.Lock(), nullptr);
    EXPECT_EQ(GetDeferredResourceCount(), 2u);
    EXPECT_EQ(EndDeferredCreation(), S_OK);
    EXPECT_NE(vertices.m_pD3DBuffer, nullptr);
    EXPECT_NE(indices.m_pD3DBuffer, nullptr);
    EXPECT_NE(indices.m_pShadow, nullptr);
    EXPECT_EQ(indices.m_bManaged, 0u);
    // 256 indices of 2 bytes fill the 512. The reset that follows shows that a buffer made late is
    // restored like any other.
    Fill(indices, Pattern(512));
    ResetDevice();
    EXPECT_EQ(DeviceBytes(indices), Pattern(512));
    vertices.Release();
    indices.Release();
}

TEST_F(DeviceBuffers, DestroyingALiveBufferFreesEverything)
{
    const size_t liveBlocks = Mem_GetLiveCount();
    {
        VertexBuffer managed;
        IndexBuffer dynamic;
        ASSERT_EQ(managed.Create(4, 0x112, 32, 0, 1), S_OK);
        ASSERT_EQ(dynamic.Create(6, D3DFMT_INDEX16, D3DUSAGE_DYNAMIC, 1), S_OK);
        // One block for each buffer's shadow copy. Neither is released by hand, so the end of the
        // scope leaves all the freeing to the destructors.
        EXPECT_EQ(Mem_GetLiveCount(), liveBlocks + 2);
    }
    EXPECT_EQ(Mem_GetLiveCount(), liveBlocks);
    EXPECT_EQ(g_ResourceList.nCount, 0u);
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(g_pd3dDevice), 0u);
}

} // namespace
