// Image: a device surface (not a texture) in the back buffer's format, held as a
// resource. Either a picture copied straight into the back buffer (a level's
// background, the loading screen's logo) or a grab of the back buffer read back
// pixel by pixel (the pause snapshot, the level thumbnails). A screen-sized image
// takes the back buffer's size at every restore. The contents survive device loss
// through the system-memory Bitmap the image was loaded from or copied into.
//
// Thread: the thread that builds resources; Lock, the copies and GetPixel on the
// main thread (they touch the back buffer).
#pragma once

#include <cstdint>

#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"
#include "platform/d3d8/D3D.h"

class Bitmap;

class Image : public CResource {
public:
    Image();
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Makes the surface (see the file comment and Image.cpp) and uploads the
    // Bitmap. E_INVALIDARG without a device; creation failures other than the
    // first render-target attempt go to the fatal error report.
    HRESULT RestoreDeviceObjects() override;
    // Releases the surface (and a lock still held).
    HRESULT InvalidateDeviceObjects() override;
    // Releases the surface, then the Bitmap the image owns.
    void Release() override;

    // A blank image; name "Image(%ix%i)". E_INVALIDARG (image unchanged) for a
    // side of 0 or above 16384. Otherwise the result of creating the surface.
    [[nodiscard]] virtual HRESULT Create(uint32_t nWidth, uint32_t nHeight, uint32_t bLockable, uint32_t bPlainSurface,
                                         uint32_t dwFormat);
    // A picture file found as textures are (FindTextureFile); name "Image(%s)".
    // 0, or E_FAIL (logged, image empty) when the picture is missing or damaged.
    [[nodiscard]] virtual HRESULT Load(const char* szName, uint32_t bLockable, uint32_t bPlainSurface,
                                       uint32_t dwFormat);

    void SetScreenSized(uint32_t bScreenSized) { m_bScreenSized = bScreenSized ? 1 : 0; }

    // Locks the whole image read-only; a surface that cannot be locked is first
    // copied into a temporary image surface. E_FAIL without a surface or while
    // locked already.
    [[nodiscard]] HRESULT Lock();
    void Unlock();
    // The raw pixel of the locked image (1 to 4 bytes, little-endian; a 2-byte
    // value sign-extended); 0 when not locked, outside the image or for another width.
    uint32_t GetPixel(uint32_t x, uint32_t y) const;
    // Copies the surface into the Bitmap (made like the image when there is
    // none), so that the picture outlives device loss. E_FAIL without a surface.
    [[nodiscard]] HRESULT CopyToBitmap();
    // Copies the image into the back buffer with its top-left corner at (x, y);
    // the part outside the back buffer is left out. E_FAIL without a surface.
    [[nodiscard]] HRESULT CopyToBackBuffer(int32_t x, int32_t y);

    Bitmap* m_pBitmap = nullptr;
    D3DFORMAT m_Format = D3DFMT_UNKNOWN;
    const FormatInfo* m_pFormatInfo = nullptr;
    CD3DSurface* m_pSurface = nullptr;
    uint32_t m_bScreenSized = 0;
    uint32_t m_bDirectLock = 0;
    uint32_t m_bLockable = 0;
    uint32_t m_bPlainSurface = 0;
    D3DLOCKED_RECT m_LockedRect = {};
    CD3DSurface* m_pLockedSurface = nullptr;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    char m_szFileName[64] = {};

private:
    HRESULT UploadBitmap();
    // A system-memory surface of the image's size and format; failures are fatal.
    HRESULT CreateTemporarySurface(CD3DSurface** ppSurface);
    void Unload();
    // A Bitmap the registry does not own (no group was open) is deleted here.
    bool m_bOwnsBitmapMemory = false;
    // The temporary copy a lock was taken on, released by Unlock.
    bool m_bLockedCopy = false;
};
