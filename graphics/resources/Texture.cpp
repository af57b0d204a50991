// Textures: loading pictures into a Bitmap, fitting size and format to the
// device, building and filling the one-level device texture, and the byte
// accounting of the texture trace.
#include "graphics/resources/Texture.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Path.h"
#include "graphics/Bitmap.h"
#include "graphics/DXBase.h"
#include "graphics/SurfaceFormat.h"

Texture* g_LiveTextures[kTextureCacheSize];
uint32_t g_nLiveTextures = 0;
uint32_t g_dwTextureBytes = 0;
uint32_t g_nMaxTextureWidth = 2048;
uint32_t g_nMaxTextureHeight = 2048;

namespace {

constexpr uint32_t kMaxTextureSide = 16384;

// Bytes of the device texture: the top level, and a quarter of that per further level.
uint32_t TextureBytes(const Texture* pTexture, uint32_t nLevels)
{
    const uint32_t top = pTexture->m_nWidth * pTexture->m_nHeight * (GetFormatInfo(pTexture->m_DeviceFormat)->dwBpp / 8);
    uint32_t bytes = top;
    for (uint32_t level = 1, part = top / 4; level < nLevels; ++level, part /= 4)
        bytes += part;
    return bytes;
}

void TraceTexture(const char* szWhat, const Texture* pTexture, uint32_t nLevels, uint32_t nBytes)
{
    LogTrace("%s:(%4ix%4ix%2ibppx%imip) %4ik [%4ik]%s\n", szWhat, static_cast<int>(pTexture->m_nWidth),
             static_cast<int>(pTexture->m_nHeight), static_cast<int>(GetFormatInfo(pTexture->m_DeviceFormat)->dwBpp),
             static_cast<int>(nLevels), static_cast<int>(nBytes / 1024), static_cast<int>(g_dwTextureBytes / 1024),
             pTexture->m_szFileName);
}

void TextureMemAdd(Texture* pTexture)
{
    if (g_nLiveTextures >= kTextureCacheSize)
        return; // only the trace loses track; the texture works as ever
    const uint32_t levels = pTexture->m_pD3DTexture->GetLevelCount();
    const uint32_t bytes = TextureBytes(pTexture, levels);
    g_LiveTextures[g_nLiveTextures++] = pTexture;
    g_dwTextureBytes += bytes;
    TraceTexture("ADD", pTexture, levels, bytes);
}

void TextureMemSub(Texture* pTexture)
{
    for (uint32_t i = 0; i < g_nLiveTextures; ++i) {
        if (g_LiveTextures[i] != pTexture)
            continue;
        const uint32_t levels = pTexture->m_pD3DTexture->GetLevelCount();
        const uint32_t bytes = TextureBytes(pTexture, levels);
        std::memmove(&g_LiveTextures[i], &g_LiveTextures[i + 1], (g_nLiveTextures - i - 1) * sizeof(Texture*));
        --g_nLiveTextures;
        g_dwTextureBytes -= bytes;
        TraceTexture("SUB", pTexture, levels, bytes);
        return;
    }
}

// The largest quotient of dwMax by a power of two that is not above dwSource.
uint32_t PowerOfTwoFit(uint32_t dwMax, uint32_t dwSource)
{
    uint32_t size = dwMax;
    while (size > dwSource && size > 1)
        size /= 2;
    return size;
}

// Runs write(desc, locked) on every level of pTexture that describes and locks,
// and unlocks it after; a level that does not lock is left as it is.
template <typename Write>
void WriteEachLevel(CD3DTexture* pTexture, Write write)
{
    const uint32_t levels = pTexture->GetLevelCount();
    for (uint32_t level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc = {};
        D3DLOCKED_RECT locked = {};
        if (FAILED(pTexture->GetLevelDesc(level, &desc)) || FAILED(pTexture->LockRect(level, &locked, nullptr, 0)))
            continue;
        write(desc, locked);
        (void)pTexture->UnlockRect(level); // the pixels are written; an unlock cannot take them back
    }
}

} // namespace

const char* TextureFileName(const char* szPath)
{
    const char* pBackslash = std::strrchr(szPath, '\\');
    const char* pSlash = std::strrchr(szPath, '/');
    const char* pSeparator = pBackslash > pSlash ? pBackslash : pSlash;
    return pSeparator ? pSeparator + 1 : szPath;
}

Texture::Texture()
{
    SetName("Texture");
}

Texture::~Texture()
{
    // The base destructor would reach only the base's empty passes.
    m_nRefCount = 0;
    Texture::Release();
}

void Texture::DropDeviceTexture()
{
    if (!m_pD3DTexture)
        return;
    TextureMemSub(this);
    D3D_SafeRelease(m_pD3DTexture);
}

void Texture::Unload()
{
    Bitmap* pBitmap = m_pBitmap;
    const bool bOwnsBitmapMemory = m_bOwnsBitmapMemory;
    m_pBitmap = nullptr;
    m_bOwnsBitmapMemory = false;
    DropDeviceTexture();
    m_szFileName[0] = '\0';
    // Releases the Bitmap (and deletes it when the registry owns it).
    CResource::Release();
    if (bOwnsBitmapMemory)
        delete pBitmap;
    m_DeviceFormat = m_SourceFormat = D3DFMT_UNKNOWN;
    m_nSourceWidth = m_nSourceHeight = m_nWidth = m_nHeight = 0;
}

void Texture::Release()
{
    if (m_nRefCount != 0 && this >= g_TextureCache && this < g_TextureCache + kTextureCacheSize) {
        m_nRefCount = 1;
        ReleaseTexture(this); // comes back here with the count at 0
        return;
    }
    m_nRefCount = 0;
    Unload();
}

HRESULT Texture::RestoreDeviceObjects()
{
    if (!m_bEnabled || m_nState == kResourceEmpty)
        return S_OK;
    (void)Restore(); // failures are reported where they happen; the pass goes on
    return S_OK;
}

HRESULT Texture::InvalidateDeviceObjects()
{
    if (m_bEnabled)
        DropDeviceTexture();
    return S_OK;
}

void Texture::SetEnabled(int bEnabled)
{
    const uint32_t on = bEnabled ? 1 : 0;
    if (on == m_bEnabled)
        return;
    if (!on) {
        (void)InvalidateDeviceObjects(); // always 0
        m_bEnabled = 0;
    } else {
        m_bEnabled = 1;
        (void)RestoreDeviceObjects(); // always 0
    }
}

void Texture::FitFormat()
{
    D3DCAPS8 caps = {};
    (void)g_pd3dDevice->GetDeviceCaps(&caps); // fills the caps whatever the device state
    m_DeviceFormat = static_cast<D3DFORMAT>(m_pBitmap ? PickTextureFormat(m_SourceFormat)
                                                      : FindClosestTextureFormat(m_SourceFormat));
    // A device that names no limit is taken at the global limit.
    const uint32_t maxWidth = caps.MaxTextureWidth ? caps.MaxTextureWidth : g_nMaxTextureWidth;
    const uint32_t maxHeight = caps.MaxTextureHeight ? caps.MaxTextureHeight : g_nMaxTextureHeight;
    uint32_t width = m_nSourceWidth;
    uint32_t height = m_nSourceHeight;
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        width = PowerOfTwoFit(maxWidth, width);
        height = PowerOfTwoFit(maxHeight, height);
    }
    if (width > maxWidth)
        width = maxWidth;
    if (height > maxHeight)
        height = maxHeight;
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        width = height = width > height ? width : height;
    if (width > g_nMaxTextureWidth)
        width = g_nMaxTextureWidth;
    if (height > g_nMaxTextureHeight)
        height = g_nMaxTextureHeight;
    m_nWidth = width;
    m_nHeight = height;
    LogTrace("FitFormat: %s -> %s\n", GetFormatName(m_SourceFormat), GetFormatName(m_DeviceFormat));
}

HRESULT Texture::Restore()
{
    DropDeviceTexture();
    if (m_nState == kResourceEmpty || (m_pBitmap && !m_pBitmap->m_pPixels))
        return E_FAIL;
    if (!g_pd3dDevice)
        return E_INVALIDARG;
    FitFormat();
    if (m_DeviceFormat == D3DFMT_UNKNOWN || m_nWidth == 0 || m_nHeight == 0) {
        LogPrintf("%s: no texture format or size fits the device\n", GetName());
        return E_FAIL;
    }
    CD3DTexture* pTexture = nullptr;
    const HRESULT hr =
        g_pd3dDevice->CreateTexture(m_nWidth, m_nHeight, 1, 0, m_DeviceFormat, D3DPOOL_MANAGED, &pTexture);
    if (FAILED(hr) || !pTexture) {
        LogPrintf("%s: CreateTexture(%u, %u, %s) failed (0x%08x)\n", GetName(), m_nWidth, m_nHeight,
                  GetFormatName(m_DeviceFormat), static_cast<uint32_t>(hr));
        return ReportDeviceError(FAILED(hr) ? hr : E_FAIL);
    }
    m_pD3DTexture = pTexture;
    TextureMemAdd(this);
    return m_pBitmap ? UpdateFromBitmap() : FillColor();
}

HRESULT Texture::UpdateFromBitmap()
{
    WriteEachLevel(m_pD3DTexture, [this](const D3DSURFACE_DESC& desc, const D3DLOCKED_RECT& locked) {
        m_pBitmap->SetTarget(desc.Format, desc.Width, desc.Height);
        (void)m_pBitmap->CopyTo(static_cast<uint8_t*>(locked.pBits), static_cast<uint32_t>(locked.Pitch)); // always 0
    });
    return S_OK;
}

HRESULT Texture::FillColor()
{
    WriteEachLevel(m_pD3DTexture, [this](const D3DSURFACE_DESC& desc, const D3DLOCKED_RECT& locked) {
        const FormatInfo* pInfo = GetFormatInfo(desc.Format);
        const uint32_t pixel = PackColor(m_dwFillColor, pInfo);
        const uint32_t bytes = pInfo->dwBpp / 8;
        for (uint32_t y = 0; y < desc.Height; ++y) {
            uint8_t* pRow = static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
            for (uint32_t x = 0; x < desc.Width; ++x)
                std::memcpy(pRow + size_t(x) * bytes, &pixel, bytes);
        }
    });
    return S_OK;
}

HRESULT Texture::Create(uint32_t nWidth, uint32_t nHeight, uint32_t dwFormat, uint32_t dwColor)
{
    if (nWidth == 0 || nHeight == 0 || nWidth > kMaxTextureSide || nHeight > kMaxTextureSide)
        return E_INVALIDARG;
    if (m_nState != kResourceEmpty)
        Unload();
    BeginLoad(this);
    SetNameF("Texture(%ix%i)", static_cast<int>(nWidth), static_cast<int>(nHeight));
    m_SourceFormat = m_DeviceFormat = static_cast<D3DFORMAT>(dwFormat);
    m_nSourceWidth = nWidth;
    m_nSourceHeight = nHeight;
    m_dwFillColor = dwColor;
    return EndLoad(this, 1);
}

HRESULT Texture::CreateFromMemory(const void* pData, size_t nSize, uint32_t dwFormat)
{
    if (m_nState != kResourceEmpty)
        Unload();
    BeginLoad(this);
    SetName("Texture(memory)");
    // Made while this texture loads, so the registry records it as our child.
    Bitmap* pBitmap = new Bitmap;
    m_bOwnsBitmapMemory = pBitmap->m_nOwnership == 0;
    if (FAILED(pBitmap->DecodeTga(pData, nSize))) {
        LogPrintf("Texture(memory): not an uncompressed true-colour TGA (%u bytes)\n", static_cast<uint32_t>(nSize));
        delete pBitmap;
        m_bOwnsBitmapMemory = false;
        (void)EndLoad(this, 0); // gives 0; the failure is ours to report
        return E_FAIL;
    }
    m_pBitmap = pBitmap;
    m_SourceFormat = m_DeviceFormat = static_cast<D3DFORMAT>(dwFormat ? dwFormat : pBitmap->m_Format);
    m_nSourceWidth = pBitmap->m_nWidth;
    m_nSourceHeight = pBitmap->m_nHeight;
    (void)EndLoad(this, 1); // a texture's init and restore report their own failures and give 0
    return S_OK;
}

HRESULT Texture::Load(const char* szName, uint32_t dwFormat)
{
    if (!szName)
        return E_FAIL;
    return LoadOnce(szName, dwFormat, true);
}

HRESULT Texture::LoadOnce(const char* szName, uint32_t dwFormat, bool bMayRetry)
{
    if (m_nState != kResourceEmpty)
        Unload();
    BeginLoad(this);
    SetNameF("Texture(%s)", szName);
    std::snprintf(m_szFileName, sizeof(m_szFileName), "%s", TextureFileName(szName));
    m_pBitmap = nullptr;

    // A ".dds" beside the named file wins, and loads as A8R8G8B8.
    char szDds[260];
    std::snprintf(szDds, sizeof(szDds), "%s", szName);
    SetExtension(szDds, "dds");
    const char* szFound = nullptr;
    uint32_t dwFileFormat = 0;
    if (g_FileSystem.Exists(szDds)) {
        szFound = szDds;
        dwFileFormat = D3DFMT_A8R8G8B8;
    } else if (g_FileSystem.Exists(szName)) {
        szFound = szName;
    } else if (bMayRetry && strncasecmp(szName, "Textures", 8) == 0) {
        (void)EndLoad(this, 0); // gives 0: the retry's result is what counts
        char szRetry[260];
        std::snprintf(szRetry, sizeof(szRetry), "Textures/%s", TextureFileName(szName));
        return LoadOnce(szRetry, 0, false);
    }

    Bitmap* pBitmap = nullptr;
    if (szFound) {
        pBitmap = new Bitmap;
        m_bOwnsBitmapMemory = pBitmap->m_nOwnership == 0;
        if (SUCCEEDED(pBitmap->Load(szFound)) && pBitmap->m_pPixels) {
            if (!dwFileFormat)
                dwFileFormat = pBitmap->m_Format;
        } else {
            delete pBitmap;
            pBitmap = nullptr;
            m_bOwnsBitmapMemory = false;
        }
    }
    if (!pBitmap) {
        LogPrintf(szFound ? "Texture::Load: %s is damaged or of an unknown kind\n" : "Texture::Load: %s not found\n",
                  szFound ? szFound : szName);
        m_SourceFormat = m_DeviceFormat = D3DFMT_UNKNOWN;
        m_nSourceWidth = m_nSourceHeight = m_nWidth = m_nHeight = 0;
        (void)EndLoad(this, 0); // gives 0; the failure is ours to report
        return E_FAIL;
    }
    m_pBitmap = pBitmap;
    m_SourceFormat = m_DeviceFormat = static_cast<D3DFORMAT>(dwFormat ? dwFormat : dwFileFormat);
    m_nSourceWidth = pBitmap->m_nWidth;
    m_nSourceHeight = pBitmap->m_nHeight;
    (void)EndLoad(this, 1); // a texture's init and restore report their own failures and give 0
    return S_OK;
}
