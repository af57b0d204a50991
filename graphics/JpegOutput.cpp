// JPEG reconstruction: frame sizing and buffers, the integer inverse DCT, chroma
// upsampling by replication and the fixed-point YCbCr to RGB conversion.
#include "graphics/JpegDecoder.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/JpegLocal.h"

namespace {

// Fixed-point constants of the inverse DCT, 13 fractional bits.
constexpr int kFix0_298631336 = 2446;
constexpr int kFix0_390180644 = 3196;
constexpr int kFix0_541196100 = 4433;
constexpr int kFix0_765366865 = 6270;
constexpr int kFix0_899976223 = 7373;
constexpr int kFix1_175875602 = 9633;
constexpr int kFix1_501321110 = 12299;
constexpr int kFix1_847759065 = 15137;
constexpr int kFix1_961570560 = 16069;
constexpr int kFix2_053119869 = 16819;
constexpr int kFix2_562915447 = 20995;
constexpr int kFix3_072711026 = 25172;

inline uint8_t Clamp(int value)
{
    // Branch-free: the compiler turns this into two conditional moves.
    value = value < 0 ? 0 : value;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}

// One 8-point pass of the accurate integer transform, handing each undescaled sum
// to store(index, sum). Inlined so that inputs known to be 0 fold away and the sums
// stay in registers on their way to the store.
template <typename Store>
inline __attribute__((always_inline)) void Idct1D(int in0, int in1, int in2, int in3, int in4, int in5, int in6,
                                                  int in7, Store store)
{
    // Even part. Products are taken in unsigned arithmetic: damaged data can make
    // them overflow, and wrapping keeps that defined.
    auto mul = [](int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); };
    auto add = [](int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); };
    auto sub = [](int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); };

    int z1 = mul(add(in2, in6), kFix0_541196100);
    const int tmp2 = add(z1, mul(in6, -kFix1_847759065));
    const int tmp3 = add(z1, mul(in2, kFix0_765366865));
    const int tmp0 = mul(add(in0, in4), 8192);
    const int tmp1 = mul(sub(in0, in4), 8192);
    const int tmp10 = add(tmp0, tmp3);
    const int tmp13 = sub(tmp0, tmp3);
    const int tmp11 = add(tmp1, tmp2);
    const int tmp12 = sub(tmp1, tmp2);

    // Odd part.
    int o0 = in7, o1 = in5, o2 = in3, o3 = in1;
    z1 = add(o0, o3);
    int z2 = add(o1, o2);
    int z3 = add(o0, o2);
    int z4 = add(o1, o3);
    const int z5 = mul(add(z3, z4), kFix1_175875602);
    o0 = mul(o0, kFix0_298631336);
    o1 = mul(o1, kFix2_053119869);
    o2 = mul(o2, kFix3_072711026);
    o3 = mul(o3, kFix1_501321110);
    z1 = mul(z1, -kFix0_899976223);
    z2 = mul(z2, -kFix2_562915447);
    z3 = add(mul(z3, -kFix1_961570560), z5);
    z4 = add(mul(z4, -kFix0_390180644), z5);
    o0 = add(o0, add(z1, z3));
    o1 = add(o1, add(z2, z4));
    o2 = add(o2, add(z2, z3));
    o3 = add(o3, add(z1, z4));

    store(0, add(tmp10, o3));
    store(7, sub(tmp10, o3));
    store(1, add(tmp11, o2));
    store(6, sub(tmp11, o2));
    store(2, add(tmp12, o1));
    store(5, sub(tmp12, o1));
    store(3, add(tmp13, o0));
    store(4, sub(tmp13, o0));
}

} // namespace

void CJpegDecoder::InitFrame()
{
    if (m_nComponents != 1 && m_nComponents != 3)
        Fail(kJpegUnsupportedColour);
    for (int c = 0; c < m_nComponents; ++c)
        if (m_aCompH[c] < 1 || m_aCompH[c] > 4 || m_aCompV[c] < 1 || m_aCompV[c] > 4)
            Fail(kJpegBadSampling);
    if (m_nComponents == 1) {
        m_nScanType = 0;
        m_nMaxBlocksPerMcu = 1;
        m_nMaxMcuWidth = m_nMaxMcuHeight = 8;
    } else {
        if (m_aCompH[1] != 1 || m_aCompV[1] != 1 || m_aCompH[2] != 1 || m_aCompV[2] != 1)
            Fail(kJpegBadSampling);
        const int h = m_aCompH[0], v = m_aCompV[0];
        if (h == 1 && v == 1) {
            m_nScanType = 1;
            m_nMaxBlocksPerMcu = 3;
            m_nMaxMcuWidth = m_nMaxMcuHeight = 8;
        } else if (h == 2 && v == 1) {
            m_nScanType = 2;
            m_nMaxBlocksPerMcu = 4;
            m_nMaxMcuWidth = 16;
            m_nMaxMcuHeight = 8;
        } else if (h == 1 && v == 2) {
            m_nScanType = 3;
            m_nMaxBlocksPerMcu = 4;
            m_nMaxMcuWidth = 8;
            m_nMaxMcuHeight = 16;
        } else if (h == 2 && v == 2) {
            m_nScanType = 4;
            m_nMaxBlocksPerMcu = 6;
            m_nMaxMcuWidth = m_nMaxMcuHeight = 16;
        } else {
            Fail(kJpegBadSampling);
        }
    }
    m_nMaxMcusPerRow = (m_nImageWidth + m_nMaxMcuWidth - 1) / m_nMaxMcuWidth;
    m_nMaxMcusPerColumn = (m_nImageHeight + m_nMaxMcuHeight - 1) / m_nMaxMcuHeight;
    m_nDestBytesPerPixel = m_nScanType == 0 ? 1 : 4;
    m_nRealDestBytesPerScanLine = m_nImageWidth * m_nDestBytesPerPixel;
    m_nDestBytesPerScanLine = ((m_nImageWidth + 15) & ~15) * m_nDestBytesPerPixel;

    m_pScanLine0 = static_cast<uint8_t*>(Alloc(m_nDestBytesPerScanLine + 8));
    m_pScanLine1 = static_cast<uint8_t*>(Alloc(m_nDestBytesPerScanLine + 8));
    m_nBlocksPerMcuRow = m_nMaxMcusPerRow * m_nMaxBlocksPerMcu;
    if (m_nBlocksPerMcuRow > kMaxBlocksPerRow)
        Fail(kJpegLimit);
    m_pCoefficients = static_cast<int16_t*>(Alloc(static_cast<size_t>(m_nBlocksPerMcuRow) * 128));
    m_pMaxZag = static_cast<uint8_t*>(Alloc(m_nBlocksPerMcuRow));
    std::memset(m_pMaxZag, 64, m_nBlocksPerMcuRow);
    m_pSamples = static_cast<uint8_t*>(Alloc(static_cast<size_t>(m_nBlocksPerMcuRow) * 64));

    m_nTotalLinesLeft = m_nImageHeight;
    m_nMcuLinesLeft = 0;
    BuildColourTables();
}

void CJpegDecoder::BuildColourTables()
{
    int* pTables = static_cast<int*>(Alloc(4 * 256 * sizeof(int)));
    m_pCrr = pTables;
    m_pCbb = pTables + 256;
    m_pCrg = pTables + 512;
    m_pCbg = pTables + 768;
    for (int i = 0; i < 256; ++i) {
        const int c = i - 128;
        m_pCrr[i] = (91882 * c + 32768) >> 16;
        m_pCbb[i] = (116130 * c + 32768) >> 16;
        m_pCrg[i] = -46802 * c;
        m_pCbg[i] = -22554 * c + 32768;
    }
}

namespace {

#if !defined(__SSE2__)
// The last coefficient row that can be non-zero when only the first n zigzag
// positions can be (n from 1 to 64).
struct LastRowTable
{
    uint8_t aRow[65];
    constexpr LastRowTable() : aRow()
    {
        constexpr uint8_t natural[64] = {
            0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
            41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
            30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
        };
        uint8_t last = 0;
        aRow[0] = 0;
        for (int n = 1; n <= 64; ++n) {
            const uint8_t row = natural[n - 1] / 8;
            last = row > last ? row : last;
            aRow[n] = last;
        }
    }
};
constexpr LastRowTable kLastRow;
#endif

// The two passes; with kUpperHalf the coefficient rows 4-7 are known to be 0,
// which removes half the column work.
template <bool kUpperHalf>
void IdctPasses(int16_t* pWork, uint8_t* pSamples, int nLastRow)
{
    // Rows, in place in the 16-bit work block; rows past the last are 0 already.
    for (int row = 0; row <= nLastRow; ++row) {
        int16_t* p = pWork + row * 8;
        if ((p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) == 0) {
            const int16_t dc = static_cast<int16_t>(p[0] * 4);
            for (int i = 0; i < 8; ++i)
                p[i] = dc;
            continue;
        }
        Idct1D(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], [p](int i, int sum) {
            p[i] = static_cast<int16_t>(static_cast<int>(static_cast<uint32_t>(sum) + 1024u) >> 11);
        });
    }
    // Columns, into the samples.
    for (int column = 0; column < 8; ++column) {
        const int16_t* p = pWork + column;
        const int in4 = kUpperHalf ? 0 : p[32], in5 = kUpperHalf ? 0 : p[40];
        const int in6 = kUpperHalf ? 0 : p[48], in7 = kUpperHalf ? 0 : p[56];
        if ((p[8] | p[16] | p[24] | in4 | in5 | in6 | in7) == 0) {
            const uint8_t value = Clamp(((p[0] + 16) >> 5) + 128);
            for (int i = 0; i < 8; ++i)
                pSamples[i * 8 + column] = value;
            continue;
        }
        uint8_t* pColumn = pSamples + column;
        Idct1D(p[0], p[8], p[16], p[24], in4, in5, in6, in7, [pColumn](int i, int sum) {
            pColumn[i * 8] = Clamp((static_cast<int>(static_cast<uint32_t>(sum) + 131072u) >> 18) + 128);
        });
    }
}

#if defined(__SSE2__)

// The same transform on eight lanes at once. Each output of a pass is a fixed
// linear combination of the eight inputs, so the pass is regrouped into products
// of 16-bit pairs (pmaddwd): in 32-bit wrapping arithmetic the sums are the same
// numbers whatever their grouping, and the inputs of both passes are 16-bit (the
// coefficients, and the first pass's outputs as stored in the work block). A row
// or column without AC terms needs no shortcut: the full sum then gives exactly
// the DC rule's value. Odd-part weights per input, from the constants above:
//   o0 = -11363 in7 + 9633 in5 - 6436 in3 + 2260 in1
//   o1 = 9633 in7 + 2261 in5 - 11362 in3 + 6437 in1
//   o2 = -6436 in7 - 11362 in5 - 2259 in3 + 9633 in1
//   o3 = 2260 in7 + 6437 in5 + 9633 in3 + 11363 in1
inline __m128i Pair(int16_t first, int16_t second)
{
    return _mm_set_epi16(second, first, second, first, second, first, second, first);
}

// One pass over lanes 0-3 (pairs made by unpacklo) or 4-7 (unpackhi) of in[0..7];
// out[i] receives the undescaled sum of output i.
template <bool kHigh>
inline __attribute__((always_inline)) void PassSse2(const __m128i* in, __m128i* out)
{
    auto pair = [](__m128i a, __m128i b) { return kHigh ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b); };
    const __m128i p04 = pair(in[0], in[4]);
    const __m128i p26 = pair(in[2], in[6]);
    const __m128i p75 = pair(in[7], in[5]);
    const __m128i p31 = pair(in[3], in[1]);

    const __m128i tmp0 = _mm_madd_epi16(p04, Pair(8192, 8192));
    const __m128i tmp1 = _mm_madd_epi16(p04, Pair(8192, -8192));
    const __m128i tmp2 = _mm_madd_epi16(p26, Pair(kFix0_541196100, kFix0_541196100 - kFix1_847759065));
    const __m128i tmp3 = _mm_madd_epi16(p26, Pair(kFix0_541196100 + kFix0_765366865, kFix0_541196100));
    const __m128i tmp10 = _mm_add_epi32(tmp0, tmp3);
    const __m128i tmp13 = _mm_sub_epi32(tmp0, tmp3);
    const __m128i tmp11 = _mm_add_epi32(tmp1, tmp2);
    const __m128i tmp12 = _mm_sub_epi32(tmp1, tmp2);

    const __m128i o0 = _mm_add_epi32(_mm_madd_epi16(p75, Pair(-11363, 9633)), _mm_madd_epi16(p31, Pair(-6436, 2260)));
    const __m128i o1 = _mm_add_epi32(_mm_madd_epi16(p75, Pair(9633, 2261)), _mm_madd_epi16(p31, Pair(-11362, 6437)));
    const __m128i o2 = _mm_add_epi32(_mm_madd_epi16(p75, Pair(-6436, -11362)), _mm_madd_epi16(p31, Pair(-2259, 9633)));
    const __m128i o3 = _mm_add_epi32(_mm_madd_epi16(p75, Pair(2260, 6437)), _mm_madd_epi16(p31, Pair(9633, 11363)));

    out[0] = _mm_add_epi32(tmp10, o3);
    out[7] = _mm_sub_epi32(tmp10, o3);
    out[1] = _mm_add_epi32(tmp11, o2);
    out[6] = _mm_sub_epi32(tmp11, o2);
    out[2] = _mm_add_epi32(tmp12, o1);
    out[5] = _mm_sub_epi32(tmp12, o1);
    out[3] = _mm_add_epi32(tmp13, o0);
    out[4] = _mm_sub_epi32(tmp13, o0);
}

// Transposes eight rows of eight 16-bit values in place.
inline __attribute__((always_inline)) void Transpose8x8(__m128i* v)
{
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

#endif

} // namespace

#if defined(__SSE2__)
void jpeg::IdctEightLanes(const int16_t* pCoef, uint8_t* pSamples)
{
    __m128i v[8];
    for (int row = 0; row < 8; ++row)
        v[row] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pCoef + row * 8));
    // Rows: with the block transposed, lane r of input k is coefficient k of row r.
    Transpose8x8(v);
    __m128i low[8], high[8];
    PassSse2<false>(v, low);
    PassSse2<true>(v, high);
    const __m128i rowRound = _mm_set1_epi32(1024);
    for (int i = 0; i < 8; ++i) {
        // (sum + 1024) >> 11, kept as its low 16 bits like the work block stores it.
        __m128i lo = _mm_srai_epi32(_mm_add_epi32(low[i], rowRound), 11);
        __m128i hi = _mm_srai_epi32(_mm_add_epi32(high[i], rowRound), 11);
        lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
        hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
        v[i] = _mm_packs_epi32(lo, hi); // lane r: output i of row r
    }
    // Columns: transposed back, lane c of input k is work row k, column c.
    Transpose8x8(v);
    PassSse2<false>(v, low);
    PassSse2<true>(v, high);
    const __m128i columnRound = _mm_set1_epi32(131072);
    const __m128i centre = _mm_set1_epi32(128);
    __m128i rows[8];
    for (int i = 0; i < 8; ++i) {
        const __m128i lo = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(low[i], columnRound), 18), centre);
        const __m128i hi = _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(high[i], columnRound), 18), centre);
        rows[i] = _mm_packs_epi32(lo, hi); // the values are small: no saturation here
    }
    // Saturating to bytes is the clamp to 0-255.
    for (int i = 0; i < 8; i += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pSamples + i * 8), _mm_packus_epi16(rows[i], rows[i + 1]));
}

#endif

void jpeg::IdctScalar(const int16_t* pCoef, uint8_t* pSamples, int nLastRow)
{
    int16_t work[64];
    std::memcpy(work, pCoef, sizeof(work));
    if (nLastRow < 4)
        IdctPasses<true>(work, pSamples, nLastRow);
    else
        IdctPasses<false>(work, pSamples, nLastRow);
}

void CJpegDecoder::IdctInteger(const int16_t* pCoef, int16_t* pWork, uint8_t* pSamples)
{
    std::memcpy(pWork, pCoef, 64 * sizeof(int16_t));
    IdctPasses<false>(pWork, pSamples, 7);
}

void CJpegDecoder::TransformRow()
{
    for (int block = 0; block < m_nBlocksPerMcuRow; ++block) {
        const int16_t* pCoef = m_pCoefficients + block * 64;
        uint8_t* pSamples = m_pSamples + block * 64;
        if (m_pMaxZag[block] <= 1) {
            // Only the DC coefficient can be non-zero: both passes give one value.
            const int16_t dc = static_cast<int16_t>(pCoef[0] * 4);
            std::memset(pSamples, Clamp(((dc + 16) >> 5) + 128), 64);
            continue;
        }
#if defined(__SSE2__)
        // Eight lanes at once beat skipping empty rows even for sparse blocks.
        jpeg::IdctEightLanes(pCoef, pSamples);
#else
        // Rows past the last one the block's coefficients reach stay 0.
        jpeg::IdctScalar(pCoef, pSamples, kLastRow.aRow[m_pMaxZag[block]]);
#endif
    }
}

const uint8_t* CJpegDecoder::ProduceRow()
{
    const int row = m_nMaxMcuHeight - m_nMcuLinesLeft;
    switch (m_nScanType) {
    case 0: {
        uint8_t* pOut = m_pScanLine0;
        const uint8_t* pSamples = m_pSamples + row * 8;
        for (int mcu = 0; mcu < m_nMaxMcusPerRow; ++mcu, pOut += 8, pSamples += 64)
            std::memcpy(pOut, pSamples, 8);
        return m_pScanLine0;
    }
    case 1:
        ConvertH1V1(row);
        return m_pScanLine0;
    case 2:
        ConvertH2V1(row);
        return m_pScanLine0;
    case 3:
        if (row & 1)
            return m_pScanLine1;
        ConvertH1V2(row);
        return m_pScanLine0;
    default:
        if (row & 1)
            return m_pScanLine1;
        ConvertH2V2(row);
        return m_pScanLine0;
    }
}

namespace {

struct ColourTables
{
    const int* pCrr;
    const int* pCbb;
    const int* pCrg;
    const int* pCbg;
};

#if !defined(__SSE2__)
// Clamping by look-up: a sample (0-255) plus a colour offset of the tables
// (-227 to 226) always lands inside this table.
struct ClampTable
{
    static constexpr int kOffset = 384;
    uint8_t aValue[1024];
    constexpr ClampTable() : aValue()
    {
        for (int i = 0; i < 1024; ++i) {
            const int v = i - kOffset;
            aValue[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
};
constexpr ClampTable kClamp;

inline void StorePixel(uint8_t* pOut, int y, int redOffset, int greenOffset, int blueOffset)
{
    const uint8_t* pClamp = kClamp.aValue + ClampTable::kOffset + y;
    pOut[0] = pClamp[redOffset];
    pOut[1] = pClamp[greenOffset];
    pOut[2] = pClamp[blueOffset];
}
#endif

// Converts nChroma x nRepeat (always 8) luminance samples that share chroma
// samples nRepeat at a time.
inline void ConvertRun(const ColourTables& tables, const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr,
                       int nChroma, int nRepeat, uint8_t* pOut)
{
#if defined(__SSE2__)
    (void)tables;
    (void)nChroma;
    jpeg::ConvertEightLanes(pY, pCb, pCr, nRepeat == 2, pOut);
#else
    for (int c = 0; c < nChroma; ++c) {
        const int cb = pCb[c], cr = pCr[c];
        const int redOffset = tables.pCrr[cr];
        const int greenOffset = (tables.pCbg[cb] + tables.pCrg[cr]) >> 16;
        const int blueOffset = tables.pCbb[cb];
        for (int i = 0; i < nRepeat; ++i, pOut += 4)
            StorePixel(pOut, *pY++, redOffset, greenOffset, blueOffset);
    }
#endif
}

} // namespace

#if defined(__SSE2__)
void jpeg::ConvertEightLanes(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, bool bShared, uint8_t* pOut)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i cb8, cr8;
    if (bShared) {
        // Four chroma samples, each serving two neighbouring pixels.
        int32_t cb4, cr4;
        std::memcpy(&cb4, pCb, 4);
        std::memcpy(&cr4, pCr, 4);
        cb8 = _mm_cvtsi32_si128(cb4);
        cr8 = _mm_cvtsi32_si128(cr4);
        cb8 = _mm_unpacklo_epi8(cb8, cb8);
        cr8 = _mm_unpacklo_epi8(cr8, cr8);
    } else {
        cb8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pCb));
        cr8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pCr));
    }
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pY)), zero);
    const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(cb8, zero), centre);
    const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(cr8, zero), centre);

    // The colour tables' values, with each factor above 16 bits split off as a
    // multiple of 65536 (which the shift by 16 turns into a plain multiple of c):
    //   (91882 c + 32768) >> 16 = c + ((26346 c + 32768) >> 16)
    //   (116130 c + 32768) >> 16 = 2 c + ((-14942 c + 32768) >> 16)
    //   (-22554 cb + 32768 - 46802 cr) >> 16 = ((-22554 cb + 18734 cr + 32768) >> 16) - cr
    const __m128i two = _mm_set1_epi16(2);
    auto product = [](__m128i pairs, int16_t first, int16_t second) {
        return _mm_madd_epi16(pairs, _mm_set_epi16(second, first, second, first, second, first, second, first));
    };
    auto descale = [](__m128i low, __m128i high) {
        return _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16));
    };
    const __m128i red = _mm_add_epi16(
        descale(product(_mm_unpacklo_epi16(cr, two), 26346, 16384), product(_mm_unpackhi_epi16(cr, two), 26346, 16384)),
        cr);
    const __m128i blue = _mm_add_epi16(
        descale(product(_mm_unpacklo_epi16(cb, two), -14942, 16384), product(_mm_unpackhi_epi16(cb, two), -14942, 16384)),
        _mm_add_epi16(cb, cb));
    const __m128i round = _mm_set1_epi32(32768);
    const __m128i green = _mm_sub_epi16(
        descale(_mm_add_epi32(product(_mm_unpacklo_epi16(cb, cr), -22554, 18734), round),
                _mm_add_epi32(product(_mm_unpackhi_epi16(cb, cr), -22554, 18734), round)),
        cr);

    // Saturating to bytes is the clamp; pixels are red, green, blue, 0.
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(y, red), zero);
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(y, green), zero);
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(y, blue), zero);
    const __m128i rg = _mm_unpacklo_epi8(r, g);
    const __m128i b0 = _mm_unpacklo_epi8(b, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), _mm_unpacklo_epi16(rg, b0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 16), _mm_unpackhi_epi16(rg, b0));
}
#endif

void CJpegDecoder::ConvertH1V1(int nRow)
{
    const ColourTables tables{m_pCrr, m_pCbb, m_pCrg, m_pCbg};
    uint8_t* pOut = m_pScanLine0;
    const uint8_t* pMcu = m_pSamples + nRow * 8;
    for (int mcu = 0; mcu < m_nMaxMcusPerRow; ++mcu, pMcu += 3 * 64, pOut += 32)
        ConvertRun(tables, pMcu, pMcu + 64, pMcu + 128, 8, 1, pOut);
}

void CJpegDecoder::ConvertH2V1(int nRow)
{
    const ColourTables tables{m_pCrr, m_pCbb, m_pCrg, m_pCbg};
    uint8_t* pOut = m_pScanLine0;
    const uint8_t* pMcu = m_pSamples + nRow * 8;
    for (int mcu = 0; mcu < m_nMaxMcusPerRow; ++mcu, pMcu += 4 * 64, pOut += 64) {
        ConvertRun(tables, pMcu, pMcu + 128, pMcu + 192, 4, 2, pOut);
        ConvertRun(tables, pMcu + 64, pMcu + 128 + 4, pMcu + 192 + 4, 4, 2, pOut + 32);
    }
}

void CJpegDecoder::ConvertH1V2(int nRow)
{
    const ColourTables tables{m_pCrr, m_pCbb, m_pCrg, m_pCbg};
    const int yBlock = nRow < 8 ? 0 : 64;
    const int yRow = (nRow & 7) * 8;
    const int chromaRow = (nRow / 2) * 8;
    const uint8_t* pMcu = m_pSamples;
    uint8_t* pOut0 = m_pScanLine0;
    uint8_t* pOut1 = m_pScanLine1;
    for (int mcu = 0; mcu < m_nMaxMcusPerRow; ++mcu, pMcu += 4 * 64, pOut0 += 32, pOut1 += 32) {
        const uint8_t* pY = pMcu + yBlock + yRow;
        const uint8_t* pCb = pMcu + 128 + chromaRow;
        const uint8_t* pCr = pMcu + 192 + chromaRow;
        ConvertRun(tables, pY, pCb, pCr, 8, 1, pOut0);
        ConvertRun(tables, pY + 8, pCb, pCr, 8, 1, pOut1);
    }
}

void CJpegDecoder::ConvertH2V2(int nRow)
{
    const ColourTables tables{m_pCrr, m_pCbb, m_pCrg, m_pCbg};
    const int yBlock = nRow < 8 ? 0 : 128;
    const int yRow = (nRow & 7) * 8;
    const int chromaRow = (nRow / 2) * 8;
    const uint8_t* pMcu = m_pSamples;
    uint8_t* pOut0 = m_pScanLine0;
    uint8_t* pOut1 = m_pScanLine1;
    for (int mcu = 0; mcu < m_nMaxMcusPerRow; ++mcu, pMcu += 6 * 64, pOut0 += 64, pOut1 += 64) {
        const uint8_t* pCb = pMcu + 256 + chromaRow;
        const uint8_t* pCr = pMcu + 320 + chromaRow;
        const uint8_t* pYLeft = pMcu + yBlock + yRow;
        const uint8_t* pYRight = pYLeft + 64;
        ConvertRun(tables, pYLeft, pCb, pCr, 4, 2, pOut0);
        ConvertRun(tables, pYRight, pCb + 4, pCr + 4, 4, 2, pOut0 + 32);
        ConvertRun(tables, pYLeft + 8, pCb, pCr, 4, 2, pOut1);
        ConvertRun(tables, pYRight + 8, pCb + 4, pCr + 4, 4, 2, pOut1 + 32);
    }
}
