// Bitmap: construction, blank pictures, pixel access and copying out.
#include "graphics/Bitmap.h"

#include <cstring>

#include "foundation/Memory.h"

namespace {

// Manages a picture's memory and copies it out in another size and format. Pixels come either from
// the picture's own block or from DDS data, which GetPixel prefers when present. SetTarget must
// come before CopyTo, which runs each target pixel through GetTargetPixel, MapToSource and
// GetPixel, unless a stored DDS level already has the target size. Pixels are read as 4-byte words
// whatever their size, so blocks carry 4 spare bytes at the end.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value; // the pixel words are little-endian, as is the machine
}

} // namespace

Bitmap::Bitmap()
{
    SetName("Bitmap");
}

Bitmap::~Bitmap()
{
    // Also frees blocks filled outside a load (a TGA decoded from memory).
    Free();
}

// m_pDdsData is only cleared, not freed, so it must not be the sole pointer to a block.
void Bitmap::FreeBlocks()
{
    memFree(m_pPixels);
    memFree(m_pPalette);
    m_pPixels = nullptr;
    m_pPalette = nullptr;
    m_pDdsData = nullptr;
    m_nPaletteSize = 0;
}

void Bitmap::Free()
{
    FreeBlocks();
    // The qualified call matters: this class's own Release calls Free, so an unqualified one would
    // recurse without end.
    CResource::Release();
}

uint8_t* Bitmap::AllocPixels(uint64_t nBytes, bool bClear)
{
    // The 2 GB cap also keeps the size plus 4 spare bytes within a 32-bit size_t.
    if (nBytes > (uint64_t(1) << 31))
        return nullptr;
    uint8_t* pBlock = static_cast<uint8_t*>(memAlloc(size_t(nBytes) + 4));
    if (pBlock)
        memZero(bClear ? pBlock : pBlock + nBytes, bClear ? size_t(nBytes) + 4 : 4);
    return pBlock;
}

bool Bitmap::AllocPalette()
{
    m_pPalette = static_cast<uint32_t*>(memAlloc(256 * sizeof(uint32_t)));
    if (!m_pPalette)
        return false;
    memZero(m_pPalette, 256 * sizeof(uint32_t));
    m_nPaletteSize = 256;
    return true;
}

uint8_t* Bitmap::Create(uint32_t nWidth, uint32_t nHeight, uint32_t dwFormat)
{
    // A matching picture is returned with its old contents, not blanked again.
    if (m_pPixels && nWidth == m_nWidth && nHeight == m_nHeight && dwFormat == m_Format)
        return m_pPixels;
    Release();
    m_Format = dwFormat;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_pFormatInfo = GetFormatInfo(dwFormat);
    m_nBpp = m_pFormatInfo->dwBpp;
    m_nBytesPerPixel = m_nBpp / 8;
    // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits. If this fails, the
    // size fields stay set but GetPixel returns 0.
    m_pPixels = AllocPixels(uint64_t(nWidth) * nHeight * m_nBytesPerPixel);
    return m_pPixels;
}

void Bitmap::SetTarget(uint32_t dwFormat, uint32_t nWidth, uint32_t nHeight)
{
    m_TargetFormat = dwFormat;
    m_nTargetWidth = nWidth;
    m_nTargetHeight = nHeight;
    m_pTargetInfo = GetFormatInfo(dwFormat);
}

// Does not check x and y; callers keep them inside the picture, as GetTargetPixel does by
// clamping.
uint32_t Bitmap::GetPixel(uint32_t x, uint32_t y) const
{
    const size_t index = size_t(y) * m_nWidth + x;
    if (m_pDdsData)
        return ReadU32(m_pDdsData + index * m_nBytesPerPixel);
    if (!m_pPixels)
        return 0;
    if (m_pPalette)
        return m_pPalette[m_pPixels[index]];
    const uint32_t value = ReadU32(m_pPixels + index * m_nBytesPerPixel);
    // Masks off the neighbouring pixel's bytes: 24 bits keep 0xFFFFFF. A 32-bit pixel skips the
    // mask because shifting by 32 is undefined.
    return m_nBpp < 32 ? value & ((1u << m_nBpp) - 1) : value;
}

// From 256 wide to 128, targets 0 and 1 map to 0.96 and 2.96, hence pixels 0 and 2; 0.5 would give
// 1 and 3. The target size must not be 0.
void Bitmap::MapToSource(uint32_t tx, uint32_t ty, float* pfX, float* pfY) const
{
    // 0.48 rather than 0.5: at half size this takes the even source pixels.
    *pfX = static_cast<float>((double(tx) + 0.48) * double(m_nWidth) / double(m_nTargetWidth));
    *pfY = static_cast<float>((double(ty) + 0.48) * double(m_nHeight) / double(m_nTargetHeight));
}

uint32_t Bitmap::GetTargetPixel(uint32_t tx, uint32_t ty) const
{
    float fx, fy;
    MapToSource(tx, ty, &fx, &fy);
    uint32_t x = static_cast<uint32_t>(fx);
    uint32_t y = static_cast<uint32_t>(fy);
    // Inside the picture for any target size (a target pixel past the target's
    // edge would map past the picture's).
    if (x >= m_nWidth)
        x = m_nWidth ? m_nWidth - 1 : 0;
    if (y >= m_nHeight)
        y = m_nHeight ? m_nHeight - 1 : 0;
    uint32_t pixel = GetPixel(x, y);
    // Palette entries are already unpacked colours, so only direct pixels are converted.
    if (!m_pPalette)
        pixel = UnpackColor(pixel, m_pFormatInfo ? m_pFormatInfo : GetFormatInfo(m_Format));
    return PackColor(pixel, m_pTargetInfo ? m_pTargetInfo : GetFormatInfo(m_TargetFormat));
}

uint32_t Bitmap::GetDdsMipCount() const
{
    // The mip count sits at offset 24 of the DDS header, counted without the 4-byte magic.
    return ReadU32(m_DdsHeader + 24);
}

HRESULT Bitmap::CopyTo(uint8_t* pDest, uint32_t nPitch) const
{
    const FormatInfo* pTarget = m_pTargetInfo ? m_pTargetInfo : GetFormatInfo(m_TargetFormat);
    const uint32_t bytes = pTarget->dwBpp / 8;
    // An empty picture counts as success, but pDest is left unwritten.
    if (m_nWidth == 0 || m_nHeight == 0 || (!m_pPixels && !m_pDdsData))
        return S_OK;
    if (m_pDdsData) {
        // A level of exactly the target size is copied without sampling. The loader
        // checked that every level the header names lies inside the file.
        const uint8_t* pLevel = m_pDdsData;
        const uint32_t levels = GetDdsMipCount();
        // The limit of 32 keeps the shifts below defined for any header count.
        for (uint32_t level = 0; level < levels && level < 32; ++level) {
            const uint32_t width = m_nWidth >> level;
            const uint32_t height = m_nHeight >> level;
            if (width == m_nTargetWidth && height == m_nTargetHeight) {
                for (uint32_t y = 0; y < height; ++y) {
                    uint8_t* pRow = pDest + size_t(y) * nPitch;
                    for (uint32_t x = 0; x < width; ++x) {
                        const uint32_t pixel = PackColor(ReadU32(pLevel + (size_t(y) * width + x) * 4), pTarget);
                        std::memcpy(pRow + size_t(x) * bytes, &pixel, bytes);
                    }
                }
                return S_OK;
            }
            // Levels lie back to back at 4 bytes per pixel. For a 256 x 256 picture and a 64 x 64
            // target, level 2 starts at 262144 + 65536 = 327680.
            pLevel += size_t(width) * height * 4;
        }
    }
    // No stored level fits, or the picture is not DDS: sample the full-size picture.
    for (uint32_t y = 0; y < m_nTargetHeight; ++y) {
        uint8_t* pRow = pDest + size_t(y) * nPitch;
        for (uint32_t x = 0; x < m_nTargetWidth; ++x) {
            const uint32_t pixel = GetTargetPixel(x, y);
            std::memcpy(pRow + size_t(x) * bytes, &pixel, bytes);
        }
    }
    return S_OK;
}
