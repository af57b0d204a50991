// Bitmap: a system-memory picture in one surface format (or 8-bit indices with a
// 256-colour palette), filled from an image file (DDS, TGA, JPEG, PS2T, BMP), from
// a TGA held in memory, or created blank; copied out converted and resampled in
// the format and size a texture or image surface needs.
//
// Every loader bounds its reads by the bytes present and its writes by the
// picture: damaged data gives E_FAIL and leaves no pixels. Thread: one thread at a
// time (the one loading the owning texture or image).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"

class CInputStream;

class Bitmap : public CResource {
public:
    static constexpr uint32_t kDdsHeaderSize = 124;
    // Pictures larger than this on either side are refused as damaged.
    static constexpr uint32_t kMaxSide = 16384;

    Bitmap();
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    HRESULT InitDeviceObjects() override { return S_OK; }
    HRESULT RestoreDeviceObjects() override { return S_OK; }
    HRESULT InvalidateDeviceObjects() override { return S_OK; }
    HRESULT DeleteDeviceObjects() override { return S_OK; }
    void Release() override { Free(); }

    // Loads the file by its extension (".dds", ".tga", ".jpg", ".ps2t", ".bmp",
    // any case) through the file-system root. E_NOTIMPL without an extension (load
    // state untouched) or for another one; E_FAIL when the file is missing or bad.
    [[nodiscard]] HRESULT Load(const char* szName);
    [[nodiscard]] HRESULT LoadDds(const char* szName);
    [[nodiscard]] HRESULT LoadTga(const char* szName);
    [[nodiscard]] HRESULT LoadJpeg(const char* szName);
    [[nodiscard]] HRESULT LoadPs2t(const char* szName);
    [[nodiscard]] HRESULT LoadBmp(const char* szName);

    // The same formats from bytes in memory (the file-level loaders read the file
    // and hand it here). DecodeDdsBlock takes ownership of a memAlloc block.
    [[nodiscard]] HRESULT DecodeDdsBlock(uint8_t* pBlock, size_t nSize);
    [[nodiscard]] HRESULT DecodeTgaFile(const uint8_t* pData, size_t nSize);
    [[nodiscard]] HRESULT DecodeJpegStream(CInputStream* pStream);
    [[nodiscard]] HRESULT DecodePs2t(const uint8_t* pData, size_t nSize);
    [[nodiscard]] HRESULT DecodeBmp(const uint8_t* pData, size_t nSize);

    // An uncompressed true-colour TGA (image type 2) held in memory; nSize bytes
    // are all that is read.
    [[nodiscard]] HRESULT DecodeTga(const void* pData, size_t nSize);

    // A blank (zero-filled) picture; the current block unchanged when size and
    // format are the same. Null when the allocation failed.
    uint8_t* Create(uint32_t nWidth, uint32_t nHeight, uint32_t dwFormat);

    void SetTarget(uint32_t dwFormat, uint32_t nWidth, uint32_t nHeight);
    uint32_t GetPixel(uint32_t x, uint32_t y) const;
    uint32_t GetTargetPixel(uint32_t tx, uint32_t ty) const;
    void MapToSource(uint32_t tx, uint32_t ty, float* pfX, float* pfY) const;
    // Writes the whole picture in the target format and size; rows nPitch bytes apart.
    HRESULT CopyTo(uint8_t* pDest, uint32_t nPitch) const;

    void Free();

    uint8_t* m_pPixels = nullptr;
    uint8_t* m_pDdsData = nullptr;
    uint8_t m_DdsHeader[kDdsHeaderSize] = {};
    uint32_t* m_pPalette = nullptr;
    uint32_t m_nPaletteSize = 0;
    uint32_t m_TargetFormat = 0;
    const FormatInfo* m_pTargetInfo = nullptr;
    uint32_t m_nTargetWidth = 0;
    uint32_t m_nTargetHeight = 0;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint32_t m_nBpp = 0;
    uint32_t m_nBytesPerPixel = 0;
    uint32_t m_Format = 0;
    const FormatInfo* m_pFormatInfo = nullptr;

private:
    uint32_t GetDdsMipCount() const;
    // Frees the pixel and palette blocks of an earlier picture before a new one.
    void FreeBlocks();
    // Allocates a pixel block with the 4 spare bytes GetPixel relies on, zeroed;
    // without bClear only the spare bytes are (for a loader that writes every pixel).
    uint8_t* AllocPixels(uint64_t nBytes, bool bClear = true);
    bool AllocPalette();
};
