// One picture reader per target (chosen by a compile definition), followed by a
// copy out in two target formats so that the pixel access is exercised too.
#include "tests/fuzz/FuzzTarget.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Memory.h"
#include "graphics/Bitmap.h"
#include "graphics/InputStream.h"
#include "graphics/JpegDecoder.h"

namespace {

void CopyOut(Bitmap& bitmap)
{
    const uint32_t targets[][3] = {{D3DFMT_A8R8G8B8, 7, 5}, {D3DFMT_R5G6B5, 16, 16}};
    std::vector<uint8_t> out(16 * 16 * 4);
    for (const auto& target : targets) {
        bitmap.SetTarget(target[0], target[1], target[2]);
        (void)bitmap.CopyTo(out.data(), target[1] * 4); // always 0
    }
    if (bitmap.m_pDdsData) {
        // A direct level copy at the size of the second level.
        const uint32_t w = bitmap.m_nWidth >> 1, h = bitmap.m_nHeight >> 1;
        if (w && h && uint64_t(w) * h <= 1u << 20) {
            std::vector<uint8_t> level(size_t(w) * h * 4);
            bitmap.SetTarget(D3DFMT_A8R8G8B8, w, h);
            (void)bitmap.CopyTo(level.data(), w * 4);
        }
    }
}

#if defined(ZENTHAR_FUZZ_JPEG)
// Rows of the decoder itself, without the bitmap, on frames up to a quarter of a
// megapixel (larger ones only make each run slow; they take the same paths, and
// a frame 8192 wide still fits).
void DecodeRows(const uint8_t* data, size_t size)
{
    CMemoryInputStream stream(data, size);
    CJpegDecoder decoder(&stream, false);
    if (decoder.m_nError == 0 && int64_t(decoder.m_nImageWidth) * decoder.m_nImageHeight <= (int64_t(1) << 18) &&
        decoder.Begin() == 0) {
        const uint8_t* pRow;
        uint32_t bytes;
        uint32_t sum = 0;
        while (decoder.Decode(&pRow, &bytes) == 0)
            for (uint32_t i = 0; i < bytes; ++i)
                sum += pRow[i]; // every byte of every row must be readable
        (void)sum;
    }
    decoder.FreeAll();
}
#endif

} // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    Bitmap bitmap;
    HRESULT hr = E_FAIL;
#if defined(ZENTHAR_FUZZ_TGA)
    hr = bitmap.DecodeTgaFile(data, size);
    if (FAILED(hr)) {
        Bitmap memory;
        if (SUCCEEDED(memory.DecodeTga(data, size)))
            CopyOut(memory);
    }
#elif defined(ZENTHAR_FUZZ_BMP)
    hr = bitmap.DecodeBmp(data, size);
#elif defined(ZENTHAR_FUZZ_DDS)
    uint8_t* pBlock = static_cast<uint8_t*>(memAlloc(size ? size : 1));
    if (!pBlock)
        return 0;
    if (size)
        std::memcpy(pBlock, data, size);
    hr = bitmap.DecodeDdsBlock(pBlock, size);
#elif defined(ZENTHAR_FUZZ_PS2T)
    hr = bitmap.DecodePs2t(data, size);
#elif defined(ZENTHAR_FUZZ_JPEG)
    DecodeRows(data, size);
    {
        CMemoryInputStream stream(data, size);
        CJpegDecoder probe(&stream, false);
        const bool small = probe.m_nError == 0 && int64_t(probe.m_nImageWidth) * probe.m_nImageHeight <= (1 << 18);
        probe.FreeAll();
        if (small) {
            CMemoryInputStream again(data, size);
            hr = bitmap.DecodeJpegStream(&again);
        }
    }
#endif
    if (SUCCEEDED(hr))
        CopyOut(bitmap);
    return 0;
}
