// Image surfaces: which kind of surface an image gets, filling it from its
// Bitmap, locking and reading it back, and copying it to the back buffer.
#include "graphics/resources/Image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/Log.h"
#include "graphics/Bitmap.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Texture.h"

namespace {

// Checked by Create only. A picture's size in Load comes from its Bitmap and a screen-sized
// image's from the back buffer, and neither is compared with this limit.
constexpr uint32_t kMaxImageSide = 16384;

// The back buffer's description; false without one.
bool GetBackBufferDesc(D3DSURFACE_DESC* pDesc)
{
    CD3DSurface* pBackBuffer = nullptr;
    // The device pointer isn't tested here: a caller must have checked g_pd3dDevice first, as
    // RestoreDeviceObjects does.
    if (FAILED(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)) || !pBackBuffer)
        return false;
    const HRESULT hr = pBackBuffer->GetDesc(pDesc);
    pBackBuffer->Release(); // held only for the call: a held back buffer refuses resets
    return SUCCEEDED(hr);
}

} // namespace

Image::Image()
{
    SetName("Image");
}

Image::~Image()
{
    // The base destructor would reach only the base's empty passes.
    Unload();
}

void Image::Unload()
{
    // Both members are copied and cleared before anything is released. CResource::Release may
    // already delete a Bitmap the registry owns, so the flag, not the pointer, decides whether the
    // delete below runs; deleting in both cases would free it twice.
    Bitmap* pBitmap = m_pBitmap;
    const bool bOwnsBitmapMemory = m_bOwnsBitmapMemory;
    m_pBitmap = nullptr;
    m_bOwnsBitmapMemory = false;
    (void)InvalidateDeviceObjects(); // always 0
    // Releases the Bitmap (and deletes it when the registry owns it).
    CResource::Release();
    if (bOwnsBitmapMemory)
        delete pBitmap;
    m_szFileName[0] = '\0';
    m_nWidth = m_nHeight = 0;
}

void Image::Release()
{
    Unload();
}

HRESULT Image::InvalidateDeviceObjects()
{
    // The lock goes first: with a direct lock m_pLockedSurface is m_pSurface itself, and unlocking
    // after the release would use a dead pointer.
    Unlock();
    D3D_SafeRelease(m_pSurface);
    return S_OK;
}

HRESULT Image::CreateTemporarySurface(CD3DSurface** ppSurface)
{
    // Size and format are the image's current ones, so that CopyRects, which neither stretches nor
    // converts, can copy between this surface and m_pSurface. Call it only once these members are
    // settled; the caller releases the result.
    const HRESULT hr = g_pd3dDevice->CreateImageSurface(m_nWidth, m_nHeight, m_Format, ppSurface);
    if (FAILED(hr) || !*ppSurface) {
        LogPrintf("%s: CreateImageSurface(%u, %u, %s) failed (0x%08x)\n", GetName(), m_nWidth, m_nHeight,
                  GetFormatName(m_Format), static_cast<uint32_t>(hr));
        *ppSurface = nullptr;
        return ReportDeviceError(FAILED(hr) ? hr : E_FAIL);
    }
    return S_OK;
}

HRESULT Image::RestoreDeviceObjects()
{
    (void)InvalidateDeviceObjects(); // always 0
    if (!g_pd3dDevice)
        return E_INVALIDARG;
    D3DSURFACE_DESC backBuffer = {};
    if (!GetBackBufferDesc(&backBuffer))
        return E_INVALIDARG;
    // The back buffer's format replaces whatever Create or Load put in m_Format, since
    // CopyToBackBuffer relies on CopyRects, which needs equal formats. m_pFormatInfo has to follow
    // it, because GetPixel and CopyToBitmap take their pixel size from there.
    m_Format = backBuffer.Format;
    m_pFormatInfo = GetFormatInfo(m_Format);
    if (m_bScreenSized) {
        m_nWidth = backBuffer.Width;
        m_nHeight = backBuffer.Height;
    }
    if (m_nWidth == 0 || m_nHeight == 0)
        return E_FAIL;
    // Up to three surfaces are tried in turn: a render target without locking, a lockable one,
    // then an image surface. m_bLockable skips the first and m_bPlainSurface the first two.
    // m_bDirectLock records the outcome, and UploadBitmap and Lock choose their path by it.
    if (!m_bPlainSurface) {
        // A render target that cannot be locked is the fastest to copy from; one
        // that can is the fallback.
        if (!m_bLockable &&
            SUCCEEDED(g_pd3dDevice->CreateRenderTarget(m_nWidth, m_nHeight, m_Format, D3DMULTISAMPLE_NONE, 0,
                                                       &m_pSurface)) &&
            m_pSurface) {
            m_bDirectLock = 0;
        } else {
            // Cleared in case a failed attempt left something in the pointer, as the test for the
            // image surface below goes by null alone.
            m_pSurface = nullptr;
            if (SUCCEEDED(g_pd3dDevice->CreateRenderTarget(m_nWidth, m_nHeight, m_Format, D3DMULTISAMPLE_NONE, 1,
                                                           &m_pSurface)) &&
                m_pSurface)
                m_bDirectLock = 1;
            else
                m_pSurface = nullptr;
        }
    }
    if (!m_pSurface) {
        const HRESULT hr = CreateTemporarySurface(&m_pSurface);
        if (FAILED(hr))
            return hr;
        m_bDirectLock = 1; // an image surface is always lockable
    }
    // Without a Bitmap nothing is written, so the new surface's contents are undefined until
    // something is copied into it.
    return m_pBitmap ? UploadBitmap() : S_OK;
}

HRESULT Image::UploadBitmap()
{
    D3DSURFACE_DESC desc = {};
    HRESULT hr = m_pSurface->GetDesc(&desc);
    if (FAILED(hr))
        return ReportDeviceError(hr);
    CD3DSurface* pTarget = m_pSurface;
    CD3DSurface* pTemporary = nullptr;
    // A surface that can't be locked is filled by a detour: the pixels go into a temporary image
    // surface, which CopyRects then copies over whole.
    if (!m_bDirectLock) {
        hr = CreateTemporarySurface(&pTemporary);
        if (FAILED(hr))
            return hr;
        pTarget = pTemporary;
    }
    D3DLOCKED_RECT locked = {};
    hr = pTarget->LockRect(&locked, nullptr, 0);
    if (FAILED(hr)) {
        D3D_SafeRelease(pTemporary);
        return ReportDeviceError(hr);
    }
    // The target is described by the surface's own format and size, while rows are spaced by the
    // lock's pitch, which may exceed width times pixel size.
    m_pBitmap->SetTarget(desc.Format, desc.Width, desc.Height);
    (void)m_pBitmap->CopyTo(static_cast<uint8_t*>(locked.pBits), static_cast<uint32_t>(locked.Pitch)); // always 0
    (void)pTarget->UnlockRect(); // the pixels are written; an unlock cannot take them back
    if (pTemporary) {
        hr = g_pd3dDevice->CopyRects(pTemporary, nullptr, 0, m_pSurface, nullptr);
        pTemporary->Release();
        if (FAILED(hr))
            return ReportDeviceError(hr);
    }
    return S_OK;
}

HRESULT Image::Create(uint32_t nWidth, uint32_t nHeight, uint32_t bLockable, uint32_t bPlainSurface,
                      uint32_t dwFormat)
{
    if (nWidth == 0 || nHeight == 0 || nWidth > kMaxImageSide || nHeight > kMaxImageSide)
        return E_INVALIDARG;
    // The arguments are checked before this, so a refused call doesn't cost the image its present
    // contents.
    if (m_nState != kResourceEmpty)
        Unload();
    BeginLoad(this);
    SetNameF("Image(%ix%i)", static_cast<int>(nWidth), static_cast<int>(nHeight));
    m_szFileName[0] = '\0';
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_Format = static_cast<D3DFORMAT>(dwFormat);
    m_pFormatInfo = GetFormatInfo(dwFormat);
    m_bLockable = bLockable ? 1 : 0;
    m_bPlainSurface = bPlainSurface ? 1 : 0;
    return EndLoad(this, 1);
}

HRESULT Image::Load(const char* szName, uint32_t bLockable, uint32_t bPlainSurface, uint32_t dwFormat)
{
    if (!szName)
        return E_FAIL;
    // A null name has returned by now with the old picture intact; a missing or damaged file is
    // found out only after the old picture is gone.
    if (m_nState != kResourceEmpty)
        Unload();
    BeginLoad(this);
    SetNameF("Image(%s)", szName);
    std::snprintf(m_szFileName, sizeof(m_szFileName), "%s", szName);
    m_bLockable = bLockable ? 1 : 0;
    m_bPlainSurface = bPlainSurface ? 1 : 0;
    char szResolved[64];
    // The lookup works on its own copy, so m_szFileName keeps the name as asked for. Both buffers
    // cut a name at 63 characters.
    std::snprintf(szResolved, sizeof(szResolved), "%s", szName);
    const bool bFound = FindTextureFile(szResolved, sizeof(szResolved)) != 0;
    // Made while this image loads, so the registry records it as our child.
    Bitmap* pBitmap = new Bitmap;
    m_bOwnsBitmapMemory = pBitmap->m_nOwnership == 0;
    if (!bFound || FAILED(pBitmap->Load(szResolved)) || !pBitmap->m_pPixels) {
        LogPrintf(bFound ? "Image::Load: %s is damaged or of an unknown kind\n" : "Image::Load: %s not found\n",
                  szResolved);
        delete pBitmap;
        // m_pBitmap is still null here, so the flag must not stay set for a Bitmap that is already
        // deleted.
        m_bOwnsBitmapMemory = false;
        m_nWidth = m_nHeight = 0;
        (void)EndLoad(this, 0); // gives 0; the failure is ours to report
        return E_FAIL;
    }
    // Set before EndLoad, because RestoreDeviceObjects uploads the pixels only when it finds a
    // Bitmap.
    m_pBitmap = pBitmap;
    m_Format = static_cast<D3DFORMAT>(dwFormat ? dwFormat : pBitmap->m_Format);
    m_pFormatInfo = GetFormatInfo(m_Format);
    m_nWidth = pBitmap->m_nWidth;
    m_nHeight = pBitmap->m_nHeight;
    const HRESULT hr = EndLoad(this, 1);
    if (FAILED(hr)) {
        // The surface could not be made: the image is empty again.
        Unload();
        return hr;
    }
    return S_OK;
}

HRESULT Image::Lock()
{
    if (!m_pSurface || m_pLockedSurface)
        return E_FAIL;
    // With a direct lock this is the image's own surface and no reference is added, so only a
    // temporary copy, marked by bCopy, may be released. The copy shows the pixels as they were at
    // this moment.
    CD3DSurface* pSurface = m_pSurface;
    bool bCopy = false;
    if (!m_bDirectLock) {
        HRESULT hr = CreateTemporarySurface(&pSurface);
        if (FAILED(hr))
            return hr;
        hr = g_pd3dDevice->CopyRects(m_pSurface, nullptr, 0, pSurface, nullptr);
        if (FAILED(hr)) {
            pSurface->Release();
            return hr;
        }
        bCopy = true;
    }
    D3DLOCKED_RECT locked = {};
    const HRESULT hr = pSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) {
        if (bCopy)
            pSurface->Release();
        return hr;
    }
    // The members change only after every step has succeeded, so a failed Lock leaves the image
    // unlocked and can be tried again.
    m_LockedRect = locked;
    m_pLockedSurface = pSurface;
    m_bLockedCopy = bCopy;
    return S_OK;
}

void Image::Unlock()
{
    if (!m_pLockedSurface)
        return;
    (void)m_pLockedSurface->UnlockRect(); // a read-only lock has nothing to write back
    if (m_bLockedCopy)
        m_pLockedSurface->Release();
    m_pLockedSurface = nullptr;
    m_bLockedCopy = false;
    m_LockedRect = {};
}

uint32_t Image::GetPixel(uint32_t x, uint32_t y) const
{
    if (!m_pLockedSurface || !m_LockedRect.pBits || !m_pFormatInfo || x >= m_nWidth || y >= m_nHeight)
        return 0;
    const uint32_t bytes = m_pFormatInfo->dwBpp / 8;
    // Rows are found by the pitch, not by the width. With 4-byte pixels and a pitch of 512, pixel
    // (3, 2) starts at byte 2 x 512 + 3 x 4 = 1036.
    const uint8_t* p = static_cast<const uint8_t*>(m_LockedRect.pBits) + size_t(y) * m_LockedRect.Pitch +
                       size_t(x) * bytes;
    switch (bytes) {
    case 1:
        return p[0];
    case 2:
        // Bytes 00 F8 give 0xFFFFF800, not 0x0000F800, so a caller comparing 16-bit pixels must
        // extend or mask its own value alike.
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(p[0] | (p[1] << 8))));
    case 3:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    case 4:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    default:
        return 0;
    }
}

HRESULT Image::CopyToBitmap()
{
    if (!m_pSurface || !m_pFormatInfo)
        return E_FAIL;
    if (!m_pBitmap) {
        // Made as our child, as if this image were loading it.
        const uintptr_t previousParent = g_pResourceParent;
        // The parent is swapped only around the constructor and then put back, so that resources
        // made later aren't recorded under this image.
        g_pResourceParent = reinterpret_cast<uintptr_t>(this);
        m_pBitmap = new Bitmap;
        g_pResourceParent = previousParent;
        m_bOwnsBitmapMemory = m_pBitmap->m_nOwnership == 0;
    }
    uint8_t* pPixels = m_pBitmap->Create(m_nWidth, m_nHeight, m_Format);
    if (!pPixels)
        return E_OUTOFMEMORY;
    // Lock refuses a second lock, so a caller that holds one must call Unlock before coming here.
    const HRESULT hr = Lock();
    if (FAILED(hr))
        return hr;
    // The Bitmap's rows are packed without padding while the surface's are a pitch apart, so they
    // are copied one by one. A 100-pixel row of 4 bytes each takes 400 bytes, whatever the pitch.
    const size_t rowBytes = size_t(m_nWidth) * (m_pFormatInfo->dwBpp / 8);
    for (uint32_t y = 0; y < m_nHeight; ++y)
        std::memcpy(pPixels + y * rowBytes, static_cast<const uint8_t*>(m_LockedRect.pBits) + size_t(y) * m_LockedRect.Pitch,
                    rowBytes);
    Unlock();
    return S_OK;
}

HRESULT Image::CopyToBackBuffer(int32_t x, int32_t y)
{
    if (!m_pSurface || !g_pd3dDevice)
        return E_FAIL;
    CD3DSurface* pBackBuffer = nullptr;
    HRESULT hr = g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer);
    if (FAILED(hr) || !pBackBuffer)
        return FAILED(hr) ? hr : E_FAIL;
    D3DSURFACE_DESC desc = {};
    hr = pBackBuffer->GetDesc(&desc);
    // The part of the image that lands inside the back buffer.
    const int64_t left = std::max<int64_t>(0, -int64_t(x));
    const int64_t top = std::max<int64_t>(0, -int64_t(y));
    // For a 64-pixel-wide image and a 640-pixel-wide back buffer, x = -10 gives left 10 and right
    // 64, drawn at 0; x = 600 gives left 0 and right 40, drawn at 600. The 64-bit sums can't
    // overflow for extreme positions.
    const int64_t right = std::min<int64_t>(m_nWidth, int64_t(desc.Width) - x);
    const int64_t bottom = std::min<int64_t>(m_nHeight, int64_t(desc.Height) - y);
    if (SUCCEEDED(hr) && left < right && top < bottom) {
        const RECT source = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                             static_cast<int32_t>(bottom)};
        const POINT destination = {static_cast<int32_t>(x + left), static_cast<int32_t>(y + top)};
        hr = g_pd3dDevice->CopyRects(m_pSurface, &source, 1, pBackBuffer, &destination);
    }
    pBackBuffer->Release();
    // An image wholly outside the back buffer copies nothing and still counts as success, since hr
    // then holds GetDesc's result.
    return hr;
}
