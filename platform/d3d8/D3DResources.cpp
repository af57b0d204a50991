// Textures, surfaces and vertex and index buffers: CPU-side pixels and bytes with
// Lock/Unlock, reference counts, and the version numbers by which the gl backend
// knows when to upload them again.
#include "platform/d3d8/D3DLocal.h"

#include <algorithm>
#include <cstring>

namespace
{
// Both counts share one 64-bit word: public references in the low 32 bits, bindings in the high
// 32. One atomic step therefore sees both at once, e.g. 0x0000000200000001 is two bindings and one
// public reference.
constexpr uint64_t kPublicMask = 0xFFFFFFFFull;
constexpr uint64_t kBindingOne = 1ull << 32;

// Right and bottom are exclusive, so in a 64x32 surface {0,0,64,32} passes while the empty
// {10,0,10,32} fails. The signed tests come first: they prove right and bottom positive before
// these are cast to unsigned.
bool RectInside(const RECT& rect, uint32_t nWidth, uint32_t nHeight)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<uint32_t>(rect.right) <= nWidth && static_cast<uint32_t>(rect.bottom) <= nHeight;
}
} // namespace

// ---- CRefCounts -------------------------------------------------------------------------------------
uint32_t CRefCounts::AddPublic(bool& bWasZero)
{
    // fetch_add returns the word as it was before, so the zero test and the returned count come
    // from the same atomic step, whatever other threads do.
    const uint64_t nOld = m_nCounts.fetch_add(1, std::memory_order_acq_rel);
    // True also for an object that only bindings kept alive: an old word of 0x100000000 gives true
    // and a new public count of 1.
    bWasZero = (nOld & kPublicMask) == 0;
    return static_cast<uint32_t>(nOld & kPublicMask) + 1;
}

// The caller must own a public reference. With a public count of zero the subtraction would borrow
// from the binding half and spoil both counts.
uint32_t CRefCounts::ReleasePublic(bool& bFree)
{
    const uint64_t nOld = m_nCounts.fetch_sub(1, std::memory_order_acq_rel);
    // The whole word is compared, not just the public half. An old word of 0x100000001 returns 0
    // public references but leaves bFree false, because one binding still needs the object.
    bFree = nOld == 1;
    return static_cast<uint32_t>(nOld & kPublicMask) - 1;
}

void CRefCounts::AddBinding()
{
    m_nCounts.fetch_add(kBindingOne, std::memory_order_acq_rel);
}

// True when this was the last binding and no public reference is left either, the counterpart of
// bFree in ReleasePublic.
bool CRefCounts::ReleaseBinding()
{
    return m_nCounts.fetch_sub(kBindingOne, std::memory_order_acq_rel) == kBindingOne;
}

// ---- CTextureImpl -----------------------------------------------------------------------------------------
CTextureImpl::CTextureImpl(CDevice* pDevice, uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t dwUsage,
                           D3DFORMAT format, D3DPOOL pool)
    : TResource(pDevice, pool), m_Format(format), m_dwUsage(dwUsage)
{
    const uint32_t nBytes = FormatBytes(format);
    uint32_t nWidthAt = nWidth;
    uint32_t nHeightAt = nHeight;
    // Zero levels asks for the full chain. An 8x2 texture gets 8x2, 4x1, 2x1 and 1x1; a larger
    // request than that also stops at 1x1.
    for (uint32_t i = 0; nLevels == 0 || i < nLevels; ++i)
    {
        STextureLevel level;
        level.nWidth = nWidthAt;
        level.nHeight = nHeightAt;
        // Rows are packed without padding, so the pitch is exactly the width times the bytes per
        // pixel.
        level.nPitch = nWidthAt * nBytes;
        level.aPixels.assign(static_cast<size_t>(level.nPitch) * nHeightAt, 0);
        m_aLevels.push_back(std::move(level));
        // Tested after the push, so the 1x1 level itself is stored.
        if (nWidthAt == 1 && nHeightAt == 1)
            break;
        // Halving rounds down, and the shorter side stays at 1 while the longer one goes on
        // shrinking.
        nWidthAt = std::max(1u, nWidthAt / 2);
        nHeightAt = std::max(1u, nHeightAt / 2);
    }
}

CTextureImpl::~CTextureImpl()
{
    // Zero means there is no GL texture. The name goes to the device's queue and no GL call is
    // made here; the first argument carries textures, the second buffers.
    if (m_nGlName)
        m_pDevice->QueueDelete(m_nGlName, 0);
}

uint32_t CTextureImpl::GetLevelCount()
{
    return LevelCount();
}

HRESULT CTextureImpl::GetLevelDesc(uint32_t nLevel, D3DSURFACE_DESC* pDesc)
{
    if (nLevel >= m_aLevels.size() || !pDesc)
        return D3DERR_INVALIDCALL;
    const STextureLevel& level = m_aLevels[nLevel];
    pDesc->Format = m_Format;
    // One level is described as a surface, although it belongs to a texture.
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = m_dwUsage;
    pDesc->Pool = m_Pool;
    pDesc->Size = static_cast<uint32_t>(level.aPixels.size());
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = level.nWidth;
    pDesc->Height = level.nHeight;
    return D3D_OK;
}

// Each call makes a new surface object, so two calls for one level give two pointers that share
// the same pixels and the same lock state.
HRESULT CTextureImpl::GetSurfaceLevel(uint32_t nLevel, CD3DSurface** ppSurface)
{
    if (nLevel >= m_aLevels.size() || !ppSurface)
        return D3DERR_INVALIDCALL;
    *ppSurface = new CSurfaceImpl(this, nLevel);
    return D3D_OK;
}

HRESULT CTextureImpl::LockRect(uint32_t nLevel, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags)
{
    // When the recorder answers the call, its hr is returned before anything is checked or
    // changed, so the level does not become locked.
    if (HRESULT hr = S_OK;
        m_pDevice->IsRecording() && Rec_LogCall("LockRect", hr, "LockRect(#%u, %u, 0x%x)", m_nId, nLevel, dwFlags))
        return hr;
    if (nLevel >= m_aLevels.size() || !pLockedRect)
        return D3DERR_INVALIDCALL;
    STextureLevel& level = m_aLevels[nLevel];
    RECT rect = {0, 0, static_cast<int32_t>(level.nWidth), static_cast<int32_t>(level.nHeight)};
    if (pRect)
        rect = *pRect;
    // A level takes one lock at a time, but different levels can be locked together.
    if (level.bLocked || !RectInside(rect, level.nWidth, level.nHeight))
        return D3DERR_INVALIDCALL;
    level.bLocked = true;
    // Kept because UnlockRect has no flags of its own and must know whether the lock was
    // read-only.
    level.dwLockFlags = dwFlags;
    pLockedRect->Pitch = static_cast<int32_t>(level.nPitch);
    // The pointer goes straight into the level's storage, at the rectangle's first pixel. With a
    // pitch of 64 and 4-byte pixels, left 2 and top 3 give 3*64 + 2*4 = 200 bytes.
    pLockedRect->pBits = level.aPixels.data() + static_cast<size_t>(rect.top) * level.nPitch +
                         static_cast<size_t>(rect.left) * FormatBytes(m_Format);
    return D3D_OK;
}

HRESULT CTextureImpl::UnlockRect(uint32_t nLevel)
{
    if (m_pDevice->IsRecording())
        Rec_Log("UnlockRect(#%u, %u)", m_nId, nLevel);
    if (nLevel >= m_aLevels.size() || !m_aLevels[nLevel].bLocked)
        return D3DERR_INVALIDCALL;
    STextureLevel& level = m_aLevels[nLevel];
    level.bLocked = false;
    // A read-only lock leaves the version alone, which spares an upload of unchanged pixels.
    if (!(level.dwLockFlags & D3DLOCK_READONLY))
        MarkChanged();
    return D3D_OK;
}

// ---- CSurfaceImpl -----------------------------------------------------------------------------------------
CSurfaceImpl::CSurfaceImpl(CDevice* pDevice, ESurfaceKind kind, uint32_t nWidth, uint32_t nHeight, D3DFORMAT format,
                           bool bLockable)
    : TResource(pDevice, kind == ESurfaceKind::Image ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT,
                kind == ESurfaceKind::BackBuffer || kind == ESurfaceKind::DepthStencil),
      m_Kind(kind), m_Format(format), m_nWidth(nWidth), m_nHeight(nHeight), m_bLockable(bLockable)
{
    // A back buffer gets its storage at its first lock, and a depth surface cannot be locked, so
    // neither allocates here.
    if (kind == ESurfaceKind::Image || kind == ESurfaceKind::RenderTarget)
        m_aPixels.assign(static_cast<size_t>(nWidth) * nHeight * FormatBytes(format), 0);
}

CSurfaceImpl::CSurfaceImpl(CTextureImpl* pTexture, uint32_t nLevel)
    : TResource(pTexture->Device(), D3DPOOL_SYSTEMMEM), m_Kind(ESurfaceKind::TextureLevel),
      m_Format(pTexture->Format()), m_nWidth(pTexture->Level(nLevel).nWidth),
      m_nHeight(pTexture->Level(nLevel).nHeight), m_bLockable(true), m_pTexture(pTexture), m_nLevel(nLevel)
{
    // The surface uses the texture's pixels directly, so it holds a reference until its destructor
    // to keep them alive.
    m_pTexture->AddRef();
}

CSurfaceImpl::~CSurfaceImpl()
{
    if (m_pTexture)
        m_pTexture->Release();
}

// References to an implicit surface are counted apart in m_nExternal, and each is passed on to the
// device, so that holding the surface also holds the device.
uint32_t CSurfaceImpl::AddRef()
{
    if (!m_bImplicit)
        return TResource::AddRef();
    m_pDevice->AddRef();
    return ++m_nExternal;
}

uint32_t CSurfaceImpl::Release()
{
    if (!m_bImplicit)
        return TResource::Release();
    const uint32_t nCount = --m_nExternal;
    if (m_pDevice->IsRecording())
        Rec_Log("Release(#%u) = %u", m_nId, nCount);
    // Comes last, after the count is saved and logged: this may drop the device's last reference,
    // so no member is touched afterwards.
    m_pDevice->Release();
    return nCount;
}

// For a back buffer that has not been locked since its creation or last resize, the storage is
// empty and the pointer must not be used.
uint8_t* CSurfaceImpl::Pixels()
{
    if (m_Kind == ESurfaceKind::TextureLevel)
        return m_pTexture->Level(m_nLevel).aPixels.data();
    return m_aPixels.data();
}

uint32_t CSurfaceImpl::Pitch() const
{
    if (m_Kind == ESurfaceKind::TextureLevel)
        return m_pTexture->Level(m_nLevel).nPitch;
    return m_nWidth * FormatBytes(m_Format);
}

// Only a texture level has something to pass on; for other kinds this does nothing.
void CSurfaceImpl::MarkChanged()
{
    if (m_pTexture)
        m_pTexture->MarkChanged();
}

void CSurfaceImpl::ResizeImplicit(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format)
{
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_Format = format;
    // The old pixels no longer fit the new size or format. The next back buffer lock allocates
    // them afresh.
    m_aPixels.clear();
}

HRESULT CSurfaceImpl::GetDesc(D3DSURFACE_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    pDesc->Format = m_Format;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = m_Kind == ESurfaceKind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL
                   : (m_Kind == ESurfaceKind::BackBuffer || m_Kind == ESurfaceKind::RenderTarget)
                       ? D3DUSAGE_RENDERTARGET
                       : 0;
    // A texture level's own m_Pool is the fixed system memory value from its constructor, so the
    // texture is asked for the real one.
    pDesc->Pool = m_Kind == ESurfaceKind::TextureLevel ? m_pTexture->Pool() : m_Pool;
    pDesc->Size = m_nWidth * m_nHeight * FormatBytes(m_Format);
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = m_nWidth;
    pDesc->Height = m_nHeight;
    return D3D_OK;
}

HRESULT CSurfaceImpl::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags)
{
    // The texture keeps the lock state, so a lock through a surface and one through the texture
    // exclude each other.
    if (m_Kind == ESurfaceKind::TextureLevel)
        return m_pTexture->LockRect(m_nLevel, pLockedRect, pRect, dwFlags);
    if (HRESULT hr = S_OK;
        m_pDevice->IsRecording() && Rec_LogCall("LockRect", hr, "LockRect(#%u, 0x%x)", m_nId, dwFlags))
        return hr;
    RECT rect = {0, 0, static_cast<int32_t>(m_nWidth), static_cast<int32_t>(m_nHeight)};
    if (pRect)
        rect = *pRect;
    if (!pLockedRect || m_bLocked || !m_bLockable || m_Kind == ESurfaceKind::DepthStencil ||
        !RectInside(rect, m_nWidth, m_nHeight))
        return D3DERR_INVALIDCALL;
    const uint32_t nBytes = FormatBytes(m_Format);
    if (m_Kind == ESurfaceKind::BackBuffer)
    {
        m_aPixels.resize(static_cast<size_t>(m_nWidth) * m_nHeight * nBytes);
        // Only the locked rectangle is read, but into its place in a full-size copy, so the
        // pointer arithmetic below serves every kind. Pixels outside the rectangle are not
        // refreshed.
        m_pDevice->ReadBackBuffer(rect,
                                  m_aPixels.data() + static_cast<size_t>(rect.top) * Pitch() +
                                      static_cast<size_t>(rect.left) * nBytes,
                                  static_cast<int32_t>(Pitch()));
    }
    m_bLocked = true;
    m_dwLockFlags = dwFlags;
    // Remembered so that UnlockRect writes back the same area that was read.
    m_LockRect = rect;
    pLockedRect->Pitch = static_cast<int32_t>(Pitch());
    pLockedRect->pBits = Pixels() + static_cast<size_t>(rect.top) * Pitch() + static_cast<size_t>(rect.left) * nBytes;
    return D3D_OK;
}

HRESULT CSurfaceImpl::UnlockRect()
{
    if (m_Kind == ESurfaceKind::TextureLevel)
        return m_pTexture->UnlockRect(m_nLevel);
    if (m_pDevice->IsRecording())
        Rec_Log("UnlockRect(#%u)", m_nId);
    if (!m_bLocked)
        return D3DERR_INVALIDCALL;
    m_bLocked = false;
    // Changes reach the back buffer only here, at unlock, and only for the locked rectangle. A
    // read-only lock writes nothing back.
    if (m_Kind == ESurfaceKind::BackBuffer && !(m_dwLockFlags & D3DLOCK_READONLY))
    {
        const uint32_t nBytes = FormatBytes(m_Format);
        m_pDevice->WriteBackBuffer(m_LockRect,
                                   m_aPixels.data() + static_cast<size_t>(m_LockRect.top) * Pitch() +
                                       static_cast<size_t>(m_LockRect.left) * nBytes,
                                   static_cast<int32_t>(Pitch()));
    }
    return D3D_OK;
}

// ---- Buffers -----------------------------------------------------------------------------------------------
template <class TInterface>
TBufferImpl<TInterface>::TBufferImpl(CDevice* pDevice, uint32_t dwLength, uint32_t dwUsage, D3DPOOL pool)
    : TResource<TInterface>(pDevice, pool), m_dwUsage(dwUsage), m_aData(dwLength, 0)
{
}

template <class TInterface>
TBufferImpl<TInterface>::~TBufferImpl()
{
    // The base class depends on the template parameter, so its members are found only through
    // this->.
    if (m_nGlName)
        this->m_pDevice->QueueDelete(0, m_nGlName);
}

template <class TInterface>
HRESULT TBufferImpl<TInterface>::Lock(uint32_t dwOffset, uint32_t dwSize, uint8_t** ppData, uint32_t dwFlags)
{
    if (HRESULT hr = S_OK; this->m_pDevice->IsRecording() &&
                           Rec_LogCall("Lock", hr, "Lock(#%u, %u, %u, 0x%x)", this->m_nId, dwOffset, dwSize, dwFlags))
        return hr;
    // The offset is checked first so that the subtractions below cannot wrap. An offset equal to
    // the size passes and, with size 0, locks zero bytes at the end.
    if (!ppData || m_bLocked || dwOffset > m_aData.size())
        return D3DERR_INVALIDCALL;
    // Size 0 means everything from the offset to the end.
    const size_t nSize = dwSize ? dwSize : m_aData.size() - dwOffset;
    // Comparing with the remainder avoids a sum that could overflow: in 100 bytes, offset 60 and
    // size 50 fail because 50 > 40.
    if (nSize > m_aData.size() - dwOffset)
        return D3DERR_INVALIDCALL;
    m_bLocked = true;
    *ppData = m_aData.data() + dwOffset;
    return D3D_OK;
}

template <class TInterface>
HRESULT TBufferImpl<TInterface>::Unlock()
{
    if (this->m_pDevice->IsRecording())
        Rec_Log("Unlock(#%u)", this->m_nId);
    if (!m_bLocked)
        return D3DERR_INVALIDCALL;
    m_bLocked = false;
    // Every successful unlock counts as a change, whatever the lock flags were. Release order lets
    // a thread that acquires the new version also see the bytes written before it.
    m_nVersion.fetch_add(1, std::memory_order_release);
    return D3D_OK;
}

// The template bodies live in this source file, so both buffer kinds must be instantiated here for
// other files to link to them.
template class TBufferImpl<CD3DVertexBuffer>;
template class TBufferImpl<CD3DIndexBuffer>;

CVertexBufferImpl::CVertexBufferImpl(CDevice* pDevice, uint32_t dwLength, uint32_t dwUsage, uint32_t dwFvf,
                                     D3DPOOL pool)
    : TBufferImpl(pDevice, dwLength, dwUsage, pool), m_dwFvf(dwFvf)
{
}

HRESULT CVertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    pDesc->Format = D3DFMT_VERTEXDATA;
    pDesc->Type = D3DRTYPE_VERTEXBUFFER;
    pDesc->Usage = m_dwUsage;
    pDesc->Pool = m_Pool;
    // The size is that of the whole buffer in bytes, not a number of vertices.
    pDesc->Size = Size();
    pDesc->FVF = m_dwFvf;
    return D3D_OK;
}

CIndexBufferImpl::CIndexBufferImpl(CDevice* pDevice, uint32_t dwLength, uint32_t dwUsage, D3DFORMAT format,
                                   D3DPOOL pool)
    : TBufferImpl(pDevice, dwLength, dwUsage, pool), m_Format(format)
{
}

HRESULT CIndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* pDesc)
{
    if (!pDesc)
        return D3DERR_INVALIDCALL;
    // The format given at creation tells the reader how wide one index is; the buffer itself
    // stores only bytes.
    pDesc->Format = m_Format;
    pDesc->Type = D3DRTYPE_INDEXBUFFER;
    pDesc->Usage = m_dwUsage;
    pDesc->Pool = m_Pool;
    pDesc->Size = Size();
    return D3D_OK;
}
