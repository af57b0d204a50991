// Bitmap loading by file name: the extension picks the reader, the file comes
// through the file-system root (loose file or pack entry).
#include "graphics/Bitmap.h"

#include <cstring>
#include <strings.h>

#include "foundation/FileSystem.h"
#include "foundation/Memory.h"
#include "graphics/FileInputStream.h"

namespace {

// A whole file in a memAlloc block, freed when this goes out of scope. A missing
// file is no error report here (unlike memLoadFile): the caller gets E_FAIL.
struct LoadedFile
{
    explicit LoadedFile(const char* szName)
    {
        CFile* pFile = g_FileSystem.Open(szName, "rb");
        if (!pFile)
            return;
        const uint32_t size = pFile->Size();
        pData = static_cast<uint8_t*>(memAlloc(size ? size : 1));
        if (pData && pFile->Read(pData, size) != size) {
            memFree(pData);
            pData = nullptr;
        }
        nSize = size;
        (void)g_FileSystem.Close(pFile); // a read handle has nothing to commit
    }
    ~LoadedFile() { memFree(pData); }
    LoadedFile(const LoadedFile&) = delete;
    LoadedFile& operator=(const LoadedFile&) = delete;
    size_t nSize = 0;
    uint8_t* pData = nullptr;
};

} // namespace

HRESULT Bitmap::Load(const char* szName)
{
    const char* szExtension = szName ? std::strrchr(szName, '.') : nullptr;
    if (!szExtension)
        return E_NOTIMPL;
    BeginLoad(this);
    HRESULT hr;
    if (strcasecmp(szExtension, ".dds") == 0)
        hr = LoadDds(szName);
    else if (strcasecmp(szExtension, ".tga") == 0)
        hr = LoadTga(szName);
    else if (strcasecmp(szExtension, ".jpg") == 0)
        hr = LoadJpeg(szName);
    else if (strcasecmp(szExtension, ".ps2t") == 0)
        hr = LoadPs2t(szName);
    else if (strcasecmp(szExtension, ".bmp") == 0)
        hr = LoadBmp(szName);
    else
        hr = E_NOTIMPL;
    if (FAILED(hr)) {
        (void)EndLoad(this, 0); // gives 0; the loader's result is what is reported
        return hr;
    }
    // A bitmap has no device objects, so creating them cannot fail.
    (void)EndLoad(this, 1);
    return S_OK;
}

HRESULT Bitmap::LoadDds(const char* szName)
{
    size_t size = 0;
    uint8_t* pBlock = static_cast<uint8_t*>(memLoadFile(szName, &size));
    if (!pBlock)
        return E_FAIL;
    return DecodeDdsBlock(pBlock, size); // takes the block
}

HRESULT Bitmap::LoadTga(const char* szName)
{
    const LoadedFile file(szName);
    return file.pData ? DecodeTgaFile(file.pData, file.nSize) : E_FAIL;
}

HRESULT Bitmap::LoadJpeg(const char* szName)
{
    CFileInputStream stream;
    if (!stream.Open(szName))
        return E_FAIL;
    return DecodeJpegStream(&stream);
}

HRESULT Bitmap::LoadPs2t(const char* szName)
{
    const LoadedFile file(szName);
    return file.pData ? DecodePs2t(file.pData, file.nSize) : E_FAIL;
}

HRESULT Bitmap::LoadBmp(const char* szName)
{
    const LoadedFile file(szName);
    return file.pData ? DecodeBmp(file.pData, file.nSize) : E_FAIL;
}
