// The texture cache: 1024 slots shared by bare file name with reference counts,
// the search for a texture's file, the global size limit, and the private
// textures of the level and pack icons.
#include "graphics/resources/Texture.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Path.h"

Texture g_TextureCache[kTextureCacheSize];
uint32_t g_nTextureCacheUsed = 0;

namespace {

constexpr size_t kTextureNameSize = 64;

Texture* MakeUnowned()
{
    Texture* pTexture = new Texture;
    // Made while a group is open it would belong to the group, whose close
    // deletes it behind the back of the catalogue that holds it.
    pTexture->m_nOwnership = 0;
    UpdateResourceLink(pTexture);
    return pTexture;
}

// The slot in use whose file name is szPath's bare name (cut as the slot keeps
// it), with one more reference; null when there is none.
Texture* FindShared(const char* szPath)
{
    char szBare[kTextureNameSize];
    std::snprintf(szBare, sizeof(szBare), "%s", TextureFileName(szPath));
    for (uint32_t i = 0; i < g_nTextureCacheUsed; ++i) {
        Texture& slot = g_TextureCache[i];
        if (slot.m_nRefCount != 0 && strcasecmp(slot.m_szFileName, szBare) == 0) {
            ++slot.m_nRefCount;
            return &slot;
        }
    }
    return nullptr;
}

} // namespace

Texture* GetTexture(const char* szName)
{
    if (!szName || !szName[0])
        return nullptr;
    if (Texture* pShared = FindShared(szName))
        return pShared;
    char szResolved[kTextureNameSize];
    std::snprintf(szResolved, sizeof(szResolved), "%s", szName);
    // A name found under another file name ("ball" as "ball.tga") shares the
    // texture loaded under that one.
    if (FindTextureFile(szResolved, sizeof(szResolved)) && std::strcmp(szResolved, szName) != 0)
        if (Texture* pShared = FindShared(szResolved))
            return pShared;
    if (g_nTextureCacheUsed >= kTextureCacheSize)
        return nullptr;
    for (uint32_t i = 0; i < g_nTextureCacheUsed; ++i) {
        Texture& slot = g_TextureCache[i];
        if (slot.m_nRefCount != 0)
            continue;
        slot.m_nRefCount = 1;
        (void)slot.Load(szResolved, 0); // a failed load leaves an empty slot that holds its reference
        return &slot;
    }
    Texture& slot = g_TextureCache[g_nTextureCacheUsed];
    if (FAILED(slot.Load(szResolved, 0)))
        return nullptr;
    ++g_nTextureCacheUsed;
    slot.m_nRefCount = 1;
    return &slot;
}

void ReleaseTexture(Texture* pTexture)
{
    if (!pTexture || reinterpret_cast<uintptr_t>(pTexture) == 0xCDCDCDCDu)
        return;
    if (pTexture < g_TextureCache || pTexture >= g_TextureCache + kTextureCacheSize)
        return;
    if (pTexture->m_nRefCount == 0 || --pTexture->m_nRefCount != 0)
        return;
    pTexture->Release(); // the count is 0: this unloads the slot
    const uint32_t index = static_cast<uint32_t>(pTexture - g_TextureCache);
    if (index + 1 == g_nTextureCacheUsed)
        while (g_nTextureCacheUsed > 0 && g_TextureCache[g_nTextureCacheUsed - 1].m_nRefCount == 0)
            --g_nTextureCacheUsed;
}

void SetMaxTextureSize(uint32_t nWidth, uint32_t nHeight)
{
    g_nMaxTextureWidth = nWidth;
    g_nMaxTextureHeight = nHeight;
}

void ResetMaxTextureSize()
{
    SetMaxTextureSize(2048, 2048);
}

int FindTextureFile(char* szName, size_t nSize)
{
    if (!szName || nSize == 0)
        return 0;
    if (g_FileSystem.Exists(szName))
        return 1;
    char szFolder[260];
    char szFile[260];
    std::snprintf(szFolder, sizeof(szFolder), "%.*s", static_cast<int>(TextureFileName(szName) - szName), szName);
    std::snprintf(szFile, sizeof(szFile), "%s", TextureFileName(szName));
    const char* const aFolders[] = {szFolder, "", "textures/", "tmap/"};
    const char* const aExtensions[] = {"dds", "tga", "jpg", "bmp"};
    for (const char* szTryFolder : aFolders) {
        for (const char* szExtension : aExtensions) {
            char szCandidate[260];
            // The folder ends in its separator (or is empty), so joining adds exactly one.
            const int length = std::snprintf(szCandidate, sizeof(szCandidate), "%s%s", szTryFolder, szFile);
            if (length < 0 || static_cast<size_t>(length) >= sizeof(szCandidate))
                continue;
            SetExtension(szCandidate, szExtension);
            const size_t candidateLength = std::strlen(szCandidate);
            // A name the texture could not keep is not tried.
            if (candidateLength >= kTextureNameSize || candidateLength >= nSize)
                continue;
            if (g_FileSystem.Exists(szCandidate)) {
                std::memcpy(szName, szCandidate, candidateLength + 1);
                return 1;
            }
        }
    }
    return 0;
}

Texture* Texture_LoadPrivate(const char* szPath)
{
    Texture* pTexture = MakeUnowned();
    if (FAILED(pTexture->Load(szPath, 0))) {
        delete pTexture;
        return nullptr;
    }
    return pTexture;
}

Texture* Texture_CreatePrivateFromMemory(const void* pData, size_t nSize)
{
    Texture* pTexture = MakeUnowned();
    if (FAILED(pTexture->CreateFromMemory(pData, nSize, 0))) {
        delete pTexture;
        return nullptr;
    }
    return pTexture;
}

void Texture_DestroyPrivate(Texture* pTexture)
{
    if (!pTexture || (pTexture >= g_TextureCache && pTexture < g_TextureCache + kTextureCacheSize))
        return;
    pTexture->Release();
    delete pTexture;
}

void TextureCache_ResetForTests()
{
    for (Texture& slot : g_TextureCache) {
        slot.m_nRefCount = 0;
        slot.Release();
        slot.m_bEnabled = 1;
        slot.m_dwFillColor = 0;
    }
    g_nTextureCacheUsed = 0;
    g_nLiveTextures = 0;
    g_dwTextureBytes = 0;
    ResetMaxTextureSize();
}
