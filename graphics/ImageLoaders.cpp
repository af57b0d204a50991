// The image-file readers of Bitmap, over bytes in memory: DDS, TGA (colour-mapped,
// true colour, run-length), PS2T, BMP and JPEG. Each bounds every read by the
// bytes present and every write by the picture.
#include "graphics/Bitmap.h"

#include <cstring>

#include "foundation/Memory.h"
#include "graphics/InputStream.h"
#include "graphics/JpegDecoder.h"

namespace {

// Turns picture files held in memory, or a JPEG stream, into the pixel block, size and format
// fields of a Bitmap. The decoders start with FreeBlocks, check the header and the data size, and
// then fill a block from AllocPixels through a local pointer. That pointer goes into m_pPixels
// only on success, so a failed decode attaches no half-filled picture. DDS differs: it keeps the
// caller's buffer instead of copying out of it. Some decoders write size fields before their last
// check, so the returned HRESULT decides whether those fields mean anything.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Reads a little-endian number at any alignment: bytes 78 56 34 12 (hex) give 0x12345678. Each
// byte is widened to unsigned before its shift, because p[3] << 24 as a plain int could run into
// the sign bit.
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr size_t kTgaHeaderSize = 18;
constexpr uint32_t kDdsMagic = 0x20534444; // "DDS "
constexpr uint32_t kDdsPixelFormatFourCC = 0x4;
constexpr uint32_t kDdsPixelFormatRgb = 0x40;

// The format a true-colour TGA of that depth loads as, or 0 for a depth the
// loader does not read.
uint32_t TgaFormat(uint32_t nBpp, uint8_t descriptor)
{
    switch (nBpp) {
    case 32:
        return D3DFMT_A8R8G8B8;
    case 24:
        return D3DFMT_R8G8B8;
    case 16:
        return descriptor == 4 ? D3DFMT_A4R4G4B4 : D3DFMT_X1R5G5B5;
    default:
        return 0;
    }
}

} // namespace

// Takes ownership of pBlock: a refused file is freed here, and an accepted one becomes m_pPixels.
// The caller must therefore pass a block that memFree accepts and must not free it afterwards,
// whatever the result.
HRESULT Bitmap::DecodeDdsBlock(uint8_t* pBlock, size_t nSize)
{
    FreeBlocks();
    if (!pBlock)
        return E_FAIL;
    // Header size, pixel format (uncompressed 32-bit RGB only) and every level the
    // header names must fit the file.
    bool ok = nSize >= 4 + kDdsHeaderSize && U32(pBlock) == kDdsMagic && U32(pBlock + 4) == kDdsHeaderSize;
    uint32_t width = 0, height = 0, levels = 0;
    if (ok) {
        // These offsets count from the start of the file, so they include the 4 bytes of the magic
        // number. The fields are read only once the size check has shown that the whole header is
        // present.
        height = U32(pBlock + 12);
        width = U32(pBlock + 16);
        levels = U32(pBlock + 28);
        const uint32_t formatSize = U32(pBlock + 76);
        const uint32_t formatFlags = U32(pBlock + 80);
        const uint32_t bitCount = U32(pBlock + 88);
        ok = formatSize == 32 && (formatFlags & kDdsPixelFormatFourCC) == 0 && (formatFlags & kDdsPixelFormatRgb) &&
             bitCount == 32 && width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && levels <= 32;
    }
    if (ok) {
        uint64_t bytes = 0;
        // A level count of 0 still means one picture, so it is checked as one level. A 4 by 4
        // picture with 3 levels needs 64 + 16 + 4 = 84 bytes after the header. The cap of 32
        // levels keeps the shifts below the width of a 32-bit number.
        const uint32_t checked = levels ? levels : 1;
        for (uint32_t level = 0; level < checked; ++level)
            bytes += uint64_t(width >> level) * (height >> level) * 4;
        ok = bytes <= nSize - (4 + kDdsHeaderSize);
    }
    if (!ok) {
        memFree(pBlock);
        return E_FAIL;
    }
    std::memcpy(m_DdsHeader, pBlock + 4, kDdsHeaderSize);
    m_nHeight = height;
    m_nWidth = width;
    m_nBpp = 32;
    m_nBytesPerPixel = 4;
    m_Format = D3DFMT_A8R8G8B8;
    m_pFormatInfo = GetFormatInfo(m_Format);
    m_pPixels = pBlock;
    // Points into the same allocation as m_pPixels, just past the magic number and header, so it
    // must never be freed on its own and dies with that block.
    m_pDdsData = pBlock + 4 + kDdsHeaderSize;
    return S_OK;
}

// Takes one of two routes after the header checks: colour-mapped pictures become palette indices
// in D3DFMT_P8, while true-colour ones keep their stored pixel bytes, copied or unpacked row by
// row. The input is only read and stays the caller's.
HRESULT Bitmap::DecodeTgaFile(const uint8_t* pData, size_t nSize)
{
    FreeBlocks();
    if (!pData || nSize < kTgaHeaderSize)
        return E_FAIL;
    const uint8_t idLength = pData[0];
    const uint8_t mapType = pData[1];
    const uint8_t imageType = pData[2];
    const uint8_t descriptor = pData[17];
    m_nWidth = U16(pData + 12);
    m_nHeight = U16(pData + 14);
    m_nBpp = pData[16];
    m_nBytesPerPixel = m_nBpp / 8;
    if (m_nWidth == 0 || m_nHeight == 0)
        return E_FAIL;
    // The optional identification field lies between header and data; with idLength 10 the data
    // starts at byte 28.
    size_t position = kTgaHeaderSize + idLength;
    const size_t pixelCount = size_t(m_nWidth) * m_nHeight;

    if (mapType != 0) {
        if (mapType != 1 || imageType != 1)
            return E_FAIL;
        // 256 entries of blue, green, red, whatever the header's colour-map fields say,
        // then one index byte per pixel, the first file row last.
        if (nSize < position || nSize - position < 256 * 3 + pixelCount)
            return E_FAIL;
        uint8_t* pPixels = AllocPixels(pixelCount);
        if (!pPixels || !AllocPalette()) {
            memFree(pPixels);
            return E_FAIL;
        }
        for (int i = 0; i < 256; ++i) {
            const uint8_t* p = pData + position + i * 3;
            // The file stores blue, green, red, and the palette entry is built as opaque ARGB:
            // bytes 10 20 30 (hex) become 0xFF302010.
            m_pPalette[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        position += 256 * 3;
        for (uint32_t y = 0; y < m_nHeight; ++y)
            std::memcpy(pPixels + size_t(m_nHeight - 1 - y) * m_nWidth, pData + position + size_t(y) * m_nWidth,
                        m_nWidth);
        m_pPixels = pPixels;
        m_Format = D3DFMT_P8;
        m_pFormatInfo = GetFormatInfo(m_Format);
        return S_OK;
    }

    // Type 2 holds raw rows and type 10 run-length packets.
    if (imageType != 2 && imageType != 10)
        return E_FAIL;
    m_Format = TgaFormat(m_nBpp, descriptor);
    if (m_Format == 0)
        return E_FAIL;
    const uint32_t pixelBytes = m_nBytesPerPixel;
    const size_t rowBytes = size_t(m_nWidth) * pixelBytes;
    // Refuse before allocating when the data cannot hold the picture: raw rows need
    // all their bytes, run-length rows at least one packet per 128 pixels.
    if (nSize < position)
        return E_FAIL;
    // Rounds up to whole packets: a row of 300 pixels needs at least 3, which at 24 bits is 3 * (1
    // + 3) = 12 bytes. This keeps a tiny file with a huge size in its header from causing a large
    // allocation.
    const uint64_t packetsPerRow = (uint64_t(m_nWidth) + 127) / 128;
    const uint64_t leastBytes = imageType == 2 ? uint64_t(rowBytes) * m_nHeight
                                               : packetsPerRow * m_nHeight * (1 + pixelBytes);
    if (leastBytes > nSize - position)
        return E_FAIL;
    uint8_t* pPixels = AllocPixels(pixelCount * pixelBytes);
    if (!pPixels)
        return E_FAIL;
    const bool topDown = (descriptor & 0x10) != 0;
    bool ok = true;
    for (uint32_t y = 0; y < m_nHeight && ok; ++y) {
        uint8_t* pRow = pPixels + size_t(topDown ? y : m_nHeight - 1 - y) * rowBytes;
        if (imageType == 2) {
            if (nSize - position < rowBytes) {
                ok = false;
                break;
            }
            std::memcpy(pRow, pData + position, rowBytes);
            position += rowBytes;
            continue;
        }
        // Run-length rows are decoded one by one, each from column 0; a packet that
        // runs past the row's end is cut there (its bytes are still consumed).
        uint32_t column = 0;
        while (column < m_nWidth) {
            if (position >= nSize) {
                ok = false;
                break;
            }
            const uint8_t packet = pData[position++];
            // The low seven bits hold the count less one and the top bit marks a run: 0x83 repeats
            // the one pixel that follows 4 times, while 0x03 is followed by 4 separate pixels.
            const uint32_t count = (packet & 0x7F) + 1u;
            const uint32_t written = count < m_nWidth - column ? count : m_nWidth - column;
            if (packet & 0x80) {
                if (nSize - position < pixelBytes) {
                    ok = false;
                    break;
                }
                for (uint32_t i = 0; i < written; ++i)
                    std::memcpy(pRow + size_t(column + i) * pixelBytes, pData + position, pixelBytes);
                position += pixelBytes;
            } else {
                // Compares in whole pixels and against the full count, not the cut one, because
                // the packet's bytes are all skipped below. position never passes nSize, so the
                // subtraction cannot wrap.
                if ((nSize - position) / pixelBytes < count) {
                    ok = false;
                    break;
                }
                std::memcpy(pRow + size_t(column) * pixelBytes, pData + position, size_t(written) * pixelBytes);
                position += size_t(count) * pixelBytes;
            }
            column += written;
        }
    }
    if (!ok) {
        memFree(pPixels);
        return E_FAIL;
    }
    m_pPixels = pPixels;
    m_pFormatInfo = GetFormatInfo(m_Format);
    return S_OK;
}

// A narrower reader than DecodeTgaFile: it accepts only raw true-colour pictures (type 2, no
// colour map) and shares TgaFormat for the choice of format.
HRESULT Bitmap::DecodeTga(const void* pVoid, size_t nSize)
{
    FreeBlocks();
    const uint8_t* pData = static_cast<const uint8_t*>(pVoid);
    if (!pData || nSize < kTgaHeaderSize || pData[2] != 2)
        return E_FAIL;
    m_nWidth = U16(pData + 12);
    m_nHeight = U16(pData + 14);
    m_nBpp = pData[16];
    m_nBytesPerPixel = m_nBpp / 8;
    if (pData[1] != 0)
        return E_FAIL;
    m_Format = TgaFormat(m_nBpp, pData[17]);
    if (m_Format == 0 || m_nWidth == 0 || m_nHeight == 0)
        return E_FAIL;
    const size_t position = kTgaHeaderSize + pData[0];
    const size_t rowBytes = size_t(m_nWidth) * m_nBytesPerPixel;
    // The division gives the number of whole rows present. rowBytes cannot be 0 here, since the
    // width is not 0 and each accepted depth has at least 2 bytes per pixel.
    if (nSize < position || (nSize - position) / rowBytes < m_nHeight)
        return E_FAIL;
    uint8_t* pPixels = AllocPixels(uint64_t(rowBytes) * m_nHeight);
    if (!pPixels)
        return E_FAIL;
    const bool topDown = (pData[17] & 0x10) != 0;
    for (uint32_t y = 0; y < m_nHeight; ++y)
        std::memcpy(pPixels + size_t(topDown ? y : m_nHeight - 1 - y) * rowBytes, pData + position + y * rowBytes,
                    rowBytes);
    m_pPixels = pPixels;
    m_pFormatInfo = GetFormatInfo(m_Format);
    return S_OK;
}

// Walks a chain of blocks, each a 16-byte header with its tag at the start and its body length at
// byte 12. "$BMP" only records size and format in locals, "$RAW" copies the pixels, "$END" stops
// the walk, and other tags are stepped over.
HRESULT Bitmap::DecodePs2t(const uint8_t* pData, size_t nSize)
{
    FreeBlocks();
    bool haveHeader = false;
    uint32_t width = 0, height = 0, bits = 0, format = 0;
    uint8_t* pPixels = nullptr;
    size_t position = 0;
    while (pData && nSize - position >= 16) {
        const uint8_t* pBlock = pData + position;
        const uint32_t length = U32(pBlock + 12);
        const uint8_t* pBody = pBlock + 16;
        const size_t available = nSize - position - 16;
        // Comparing 5 bytes includes the string's closing zero, so a longer tag that merely begins
        // with "$END" does not match.
        if (std::memcmp(pBlock, "$END", 5) == 0)
            break;
        if (std::memcmp(pBlock, "$BMP", 5) == 0 && length >= 6 && available >= 6) {
            width = U16(pBody);
            height = U16(pBody + 2);
            bits = pBody[4];
            switch (pBody[5]) {
            case 0: format = D3DFMT_A1R5G5B5; break;
            case 1: format = D3DFMT_X1R5G5B5; break;
            case 2: format = D3DFMT_R8G8B8; break;
            case 3: format = D3DFMT_A8R8G8B8; break;
            case 6: format = D3DFMT_A4R4G4B4; break;
            default: format = D3DFMT_R5G6B5; break;
            }
            haveHeader = true;
        } else if (std::memcmp(pBlock, "$RAW", 5) == 0 && haveHeader) {
            // Pixels only after a "$BMP" that sized them, and only when all are there.
            const uint64_t bytes = uint64_t(width) * height * (bits / 8);
            if (bits < 8 || bits > 32 || bytes == 0 || bytes > length || bytes > available) {
                memFree(pPixels);
                return E_FAIL;
            }
            // A later "$RAW" replaces the picture of an earlier one, so the last one wins.
            memFree(pPixels);
            pPixels = AllocPixels(bytes);
            if (!pPixels)
                return E_FAIL;
            std::memcpy(pPixels, pBody, size_t(bytes));
            // The fields are set together with the pixels rather than at "$BMP", so a later header
            // without pixels cannot change the description of the picture that is kept.
            m_nWidth = width;
            m_nHeight = height;
            m_nBpp = bits;
            m_nBytesPerPixel = bits / 8;
            m_Format = format;
        }
        // A body that claims more than the remaining bytes ends the walk without failing, and a
        // picture already copied is still returned. The check also keeps position within nSize, on
        // which the loop's subtraction relies.
        if (length > available)
            break;
        position += 16 + size_t(length);
    }
    if (!pPixels)
        return E_FAIL; // no picture: nothing to show
    m_pPixels = pPixels;
    m_pFormatInfo = GetFormatInfo(m_Format);
    return S_OK;
}

// Reads uncompressed pictures of 8 or 24 bits and stores them without row padding. The Bitmap's
// size and format fields are set only at the end, after the last step that can fail.
HRESULT Bitmap::DecodeBmp(const uint8_t* pData, size_t nSize)
{
    FreeBlocks();
    constexpr size_t kFileHeader = 14;
    constexpr size_t kInfoHeader = 40;
    if (!pData || nSize < kFileHeader + kInfoHeader || U16(pData) != 0x4D42)
        return E_FAIL;
    const uint32_t pixelOffset = U32(pData + 10);
    const uint8_t* pInfo = pData + kFileHeader;
    const uint32_t infoSize = U32(pInfo);
    // Makes sure the info header lies wholly between the file header and the pixels. The palette
    // size worked out further down depends on this, as its subtraction would otherwise wrap.
    if (pixelOffset < kFileHeader + kInfoHeader || pixelOffset > nSize || infoSize < kInfoHeader ||
        infoSize > pixelOffset - kFileHeader)
        return E_FAIL;
    const int32_t width = static_cast<int32_t>(U32(pInfo + 4));
    const int32_t height = static_cast<int32_t>(U32(pInfo + 8));
    const uint16_t bitCount = U16(pInfo + 14);
    const uint32_t compression = U32(pInfo + 16);
    // Top-down (negative height) pictures are not read.
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxSide || uint32_t(height) > kMaxSide || compression != 0 ||
        (bitCount != 24 && bitCount != 8))
        return E_FAIL;
    const uint32_t pixelBytes = bitCount / 8;
    const size_t rowBytes = size_t(width) * pixelBytes;
    // A 24-bit row of 5 pixels has 15 bytes and takes up 16. Two such rows need 16 + 15 = 31 bytes
    // of data.
    const size_t paddedRow = (rowBytes + 3) & ~size_t(3); // rows are stored padded to 4 bytes
    const size_t dataBytes = nSize - pixelOffset;
    // The last row needs no padding after it.
    if (dataBytes < paddedRow * (size_t(height) - 1) + rowBytes)
        return E_FAIL;
    uint8_t* pPixels = AllocPixels(uint64_t(rowBytes) * height);
    if (!pPixels)
        return E_FAIL;
    if (bitCount == 8) {
        if (!AllocPalette()) {
            memFree(pPixels);
            return E_FAIL;
        }
        // Blue, green, red and a fourth byte kept as alpha; entries the info block
        // does not hold stay 0. The palette follows the info header, whose size
        // the file gives (longer headers carry colour-space fields first).
        const size_t paletteBytes = pixelOffset - kFileHeader - infoSize;
        // The room between info header and pixels decides the number of entries: with infoSize 40,
        // a pixel offset of 118 leaves 64 bytes, or 16 entries, and 1078 leaves 1024, or 256.
        const size_t entries = paletteBytes / 4 < 256 ? paletteBytes / 4 : 256;
        for (size_t i = 0; i < entries; ++i)
            m_pPalette[i] = U32(pInfo + infoSize + i * 4);
    }
    const uint8_t* pRows = pData + pixelOffset;
    // The file holds the bottom row first, so its row 0 goes to the last row of the block; the
    // source steps by padded rows and the target by packed ones.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(pPixels + size_t(height - 1 - y) * rowBytes, pRows + size_t(y) * paddedRow, rowBytes);
    m_nWidth = uint32_t(width);
    m_nHeight = uint32_t(height);
    m_nBpp = bitCount;
    m_nBytesPerPixel = pixelBytes;
    m_Format = bitCount == 8 ? D3DFMT_P8 : D3DFMT_R8G8B8;
    m_pFormatInfo = GetFormatInfo(m_Format);
    m_pPixels = pPixels;
    return S_OK;
}

// Drives the decoder in a fixed order: construct, Begin, read the size, DecodeBgr, FreeAll. Each
// way out after construction calls FreeAll.
HRESULT Bitmap::DecodeJpegStream(CInputStream* pStream)
{
    FreeBlocks();
    CJpegDecoder decoder(pStream, false);
    // A constructor cannot return a result, so its failure shows only in m_nError and is tested
    // before Begin runs.
    if (decoder.m_nError != 0 || decoder.Begin() != 0) {
        decoder.FreeAll();
        return E_FAIL;
    }
    const uint32_t width = uint32_t(decoder.m_nImageWidth);
    const uint32_t height = uint32_t(decoder.m_nImageHeight);
    // The decoder writes every pixel (blue, green, red; grey pictures as grey
    // colour pixels) straight into the rows, so the block is not cleared first.
    uint8_t* pPixels = AllocPixels(uint64_t(width) * height * 3, false);
    if (!pPixels) {
        decoder.FreeAll();
        return E_FAIL;
    }
    // Both the return value and m_nError must report success, otherwise the block is freed. The
    // second argument is the distance between rows, here packed at 3 bytes a pixel.
    const bool ok = decoder.DecodeBgr(pPixels, size_t(width) * 3) == 1 && decoder.m_nError == 0;
    decoder.FreeAll();
    if (!ok) {
        memFree(pPixels);
        return E_FAIL;
    }
    m_Format = D3DFMT_R8G8B8;
    m_nWidth = width;
    m_nHeight = height;
    m_nBpp = 24;
    m_nBytesPerPixel = 3;
    m_pFormatInfo = GetFormatInfo(m_Format);
    m_pPixels = pPixels;
    return S_OK;
}
