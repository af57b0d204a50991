// Texture: a one-level device texture held as a resource together with the
// system-memory Bitmap it is filled from, so that every device reset rebuilds it
// without file access. Size and format are fitted at every restore to what the
// device accepts and to a global size limit.
//
// The texture cache: 1024 Texture slots shared by bare file name (folders and
// letter case ignored) with reference counts. GetTexture searches a few standard
// folders and extensions and prefers a ".dds" beside the named file.
//
// Thread: the thread that builds resources (the loader thread during deferred
// creation, the main thread otherwise); never two at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/Resource.h"
#include "platform/d3d8/D3D.h"

class Bitmap;

class Texture : public CResource {
public:
    Texture();
    ~Texture() override;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Nothing while disabled; otherwise Restore, whose result is not passed on.
    HRESULT RestoreDeviceObjects() override;
    // Nothing while disabled; otherwise the device texture goes.
    HRESULT InvalidateDeviceObjects() override;
    // A cache slot in use is unloaded through ReleaseTexture whatever its count;
    // any other texture drops its device texture, file name and Bitmap.
    void Release() override;

    // Builds the device texture from the Bitmap (or the fill colour): E_FAIL for
    // a Bitmap without pixels or an empty texture, E_INVALIDARG without a device,
    // a creation failure goes to the fatal error report.
    virtual HRESULT Restore();
    // A blank texture of that size and format, filled with dwColor (ARGB) at every
    // restore; name "Texture(%ix%i)". E_INVALIDARG (texture unchanged) for a side
    // of 0 or above 16384.
    [[nodiscard]] virtual HRESULT Create(uint32_t nWidth, uint32_t nHeight, uint32_t dwFormat, uint32_t dwColor);
    // A texture from an uncompressed true-colour TGA held in memory; format 0
    // keeps the picture's. Name "Texture(memory)". 0 or E_FAIL.
    [[nodiscard]] virtual HRESULT CreateFromMemory(const void* pData, size_t nSize, uint32_t dwFormat);
    // Loads a picture file (a ".dds" beside it wins); format 0 keeps the file's.
    // A missing name that begins with "Textures" is tried once more as
    // "Textures/" and the bare file name. 0, or E_FAIL (logged) when nothing loads.
    [[nodiscard]] virtual HRESULT Load(const char* szName, uint32_t dwFormat);

    // Keeps (1) or drops (0) the device copy; the texture stays loaded either way.
    void SetEnabled(int bEnabled);

    Bitmap* m_pBitmap = nullptr;
    uint32_t m_dwFillColor = 0;
    D3DFORMAT m_DeviceFormat = D3DFMT_UNKNOWN;
    CD3DTexture* m_pD3DTexture = nullptr;
    uint32_t m_bEnabled = 1;
    D3DFORMAT m_SourceFormat = D3DFMT_UNKNOWN;
    uint32_t m_nSourceWidth = 0;
    uint32_t m_nSourceHeight = 0;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    char m_szFileName[64] = {};
    uint32_t m_nRefCount = 0;

private:
    // Picks the device format and size (see the file comment).
    void FitFormat();
    HRESULT UpdateFromBitmap();
    HRESULT FillColor();
    HRESULT LoadOnce(const char* szName, uint32_t dwFormat, bool bMayRetry);
    // Drops the device texture from the accounting and releases it.
    void DropDeviceTexture();
    // Empties a live texture before it is loaded again (its reference count stays).
    void Unload();
    // A Bitmap the registry does not own (no group was open) is deleted here.
    bool m_bOwnsBitmapMemory = false;
};

constexpr uint32_t kTextureCacheSize = 1024;
extern Texture g_TextureCache[kTextureCacheSize];
// Slots below this index are the used range (free ones inside it have count 0).
extern uint32_t g_nTextureCacheUsed;
extern uint32_t g_nMaxTextureWidth;
extern uint32_t g_nMaxTextureHeight;
// Textures that hold a device texture (at most 1024 are tracked) and the bytes of
// their levels, for the texture trace.
extern Texture* g_LiveTextures[kTextureCacheSize];
extern uint32_t g_nLiveTextures;
extern uint32_t g_dwTextureBytes;

// The cached texture of that bare file name with one more reference, or a slot
// loaded from the file FindTextureFile resolves. Null for a missing file in a
// fresh slot or a full cache; a missing file in a reused slot gives that empty
// slot, which holds its reference.
Texture* GetTexture(const char* szName);
// Gives back one reference of a texture GetTexture returned; the last one
// unloads it. Null, 0xCDCDCDCD and textures outside the cache are ignored.
void ReleaseTexture(Texture* pTexture);

// The bare file name the cache shares by: the text after the last '/' or '\\',
// whichever comes later (inside szPath).
const char* TextureFileName(const char* szPath);

void SetMaxTextureSize(uint32_t nWidth, uint32_t nHeight);
void ResetMaxTextureSize();

// Resolves a texture name in place (szName holds nSize bytes): as named, else the
// name's own folder, no folder, "textures/" and "tmap/", each with the extensions
// "dds", "tga", "jpg", "bmp". 1 when a file was found (szName then names it),
// 0 when not (szName unchanged). Candidates longer than 63 characters are not tried.
int FindTextureFile(char* szName, size_t nSize);

// Textures of their own, outside the cache and not owned by any group, for the
// level and pack icons: two icons of the same file name in different packs must
// not share one texture. Null when the picture does not load (logged). A group's
// close only empties such a texture; Texture_DestroyPrivate deletes it.
Texture* Texture_LoadPrivate(const char* szPath);
Texture* Texture_CreatePrivateFromMemory(const void* pData, size_t nSize);
void Texture_DestroyPrivate(Texture* pTexture);

// Test seam: unloads every cache slot and empties the used range and the trace.
void TextureCache_ResetForTests();
