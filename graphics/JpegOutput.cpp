// JPEG reconstruction: frame sizing and buffers, the integer inverse DCT, chroma
// upsampling by replication and the fixed-point YCbCr to RGB conversion, into
// the decoder's own rows or straight into a caller's picture.
#include "graphics/JpegDecoder.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/JpegLocal.h"

using jpeg::BlockShape;
using jpeg::PixelLayout;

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
// out[i] receives the sum of output i plus bias, not yet shifted.
template <bool kHigh>
inline __attribute__((always_inline)) void PassSse2(const __m128i* in, __m128i bias, __m128i* out)
{
    auto pair = [](__m128i a, __m128i b) { return kHigh ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b); };
    const __m128i p04 = pair(in[0], in[4]);
    const __m128i p26 = pair(in[2], in[6]);
    const __m128i p75 = pair(in[7], in[5]);
    const __m128i p31 = pair(in[3], in[1]);

    // The descaling's rounding goes in with the even part's base, which every
    // output sums (the same numbers in wrapping arithmetic).
    const __m128i tmp0 = _mm_add_epi32(_mm_madd_epi16(p04, Pair(8192, 8192)), bias);
    const __m128i tmp1 = _mm_add_epi32(_mm_madd_epi16(p04, Pair(8192, -8192)), bias);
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

// The colour rule, with c = chroma - 128: red = Y + ((91882 cr + 32768) >> 16),
// green = Y + ((-22554 cb + 32768 - 46802 cr) >> 16), blue = Y + ((116130 cb +
// 32768) >> 16), each clamped to 0-255 (arithmetic shifts).
struct ColourTables
{
    int aRed[256];   // by Cr
    int aBlue[256];  // by Cb
    int aGreenCr[256];
    int aGreenCb[256];
    constexpr ColourTables() : aRed(), aBlue(), aGreenCr(), aGreenCb()
    {
        for (int i = 0; i < 256; ++i) {
            const int c = i - 128;
            aRed[i] = (91882 * c + 32768) >> 16;
            aBlue[i] = (116130 * c + 32768) >> 16;
            aGreenCr[i] = -46802 * c;
            aGreenCb[i] = -22554 * c + 32768;
        }
    }
};
constexpr ColourTables kColour;

} // namespace

// ---- Frame ----------------------------------------------------------------------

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
    m_pMcuCoefficients = static_cast<int16_t*>(Alloc(kMaxBlocksPerMcu * 64 * sizeof(int16_t)));
    m_pSamples = static_cast<uint8_t*>(Alloc(static_cast<size_t>(m_nBlocksPerMcuRow + m_nMaxBlocksPerMcu) * 64));

    m_nTotalLinesLeft = m_nImageHeight;
    m_nMcuLinesLeft = 0;
}

// ---- Inverse transform -------------------------------------------------------------

#if !defined(__SSE2__)
namespace {

// The last coefficient row that can be non-zero in a block of each shape.
int LastRowOf(const int16_t* pCoef, BlockShape shape)
{
    if (shape == BlockShape::Quarter)
        return 3;
    int last = 7;
    while (last > 0) {
        int any = 0;
        for (int i = 0; i < 8; ++i)
            any |= pCoef[last * 8 + i];
        if (any)
            break;
        --last;
    }
    return last;
}

} // namespace
#endif

uint8_t jpeg::DcSample(int nCoef, unsigned nQuant)
{
    // As both passes give it: the row pass makes DC x 4 (16-bit), the column pass
    // ((that + 16) >> 5) + 128.
    const int16_t dc = static_cast<int16_t>(Product16(nCoef, nQuant) * 4);
    return Clamp(((dc + 16) >> 5) + 128);
}

void jpeg::IdctScalar(const int16_t* pCoef, const uint16_t* pQuant, uint8_t* pSamples, int nLastRow)
{
    int16_t work[64];
    for (int i = 0; i < 64; ++i)
        work[i] = Product16(pCoef[i], pQuant[i]);
    if (nLastRow < 4)
        IdctPasses<true>(work, pSamples, nLastRow);
    else
        IdctPasses<false>(work, pSamples, nLastRow);
}

void jpeg::TransformBlock(const int16_t* pCoef, const uint16_t* pQuant, BlockShape shape, uint8_t* pSamples)
{
    if (shape == BlockShape::DcOnly) {
        // Both passes give one value.
        std::memset(pSamples, DcSample(pCoef[0], pQuant[0]), 64);
        return;
    }
#if defined(__SSE2__)
    // Eight lanes at once beat skipping empty rows even for sparse blocks.
    if (shape == BlockShape::Quarter)
        IdctEightLanesQuarter(pCoef, pQuant, pSamples);
    else
        IdctEightLanes(pCoef, pQuant, pSamples);
#else
    // Back to natural order for the plain passes.
    int16_t coef[64];
    uint16_t quant[64];
    for (int i = 0; i < 64; ++i) {
        const bool outside = shape == BlockShape::Quarter && (i / 8 >= 4 || i % 8 >= 4);
        coef[(i % 8) * 8 + i / 8] = outside ? 0 : pCoef[i];
        quant[(i % 8) * 8 + i / 8] = pQuant[i];
    }
    IdctScalar(coef, quant, pSamples, LastRowOf(coef, shape));
#endif
}

#if defined(__SSE2__)

namespace {

// Rounding of the row pass's (sum + 1024) >> 11 and of the column pass's
// (sum + 131072) >> 18.
inline __m128i RowBias() { return _mm_set1_epi32(1024); }
inline __m128i ColumnBias() { return _mm_set1_epi32(131072); }

// A row-pass output (rounding included) shifted by 11 and kept as its low 16 bits
// like the work block stores it: bits 11-26, sign-extended.
inline __m128i DescaleRow(__m128i sum)
{
    return _mm_srai_epi32(_mm_slli_epi32(sum, 5), 16);
}

// Column-pass outputs (rounding included) of sample rows i, columns 0-3 in low[i]
// and 4-7 in high[i], to samples: shifted by 18, plus 128, clamped to 0-255. The
// shifted values fit 16 bits; saturating them to -128..127 and flipping the top
// bit is the clamp of the value plus 128.
inline void StoreSamples(const __m128i* low, const __m128i* high, uint8_t* pSamples)
{
    __m128i rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = _mm_packs_epi32(_mm_srai_epi32(low[i], 18), _mm_srai_epi32(high[i], 18));
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    for (int i = 0; i < 8; i += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pSamples + i * 8),
                         _mm_xor_si128(_mm_packs_epi16(rows[i], rows[i + 1]), flip));
}

// One pass over lanes 0-3 or 4-7 of inputs of which only in0-in3 can be non-zero
// (pairs (in0, 0), (in2, 0) and (in3, in1) already made): the terms of in4-in7
// dropped from PassSse2, the rest the same products and sums.
inline __attribute__((always_inline)) void HalfPass(__m128i p00, __m128i p20, __m128i p31, __m128i bias,
                                                    __m128i* out)
{
    const __m128i tmp0 = _mm_add_epi32(_mm_madd_epi16(p00, Pair(8192, 0)), bias); // also tmp1: in4 is 0
    const __m128i tmp2 = _mm_madd_epi16(p20, Pair(kFix0_541196100, 0));
    const __m128i tmp3 = _mm_madd_epi16(p20, Pair(kFix0_541196100 + kFix0_765366865, 0));
    const __m128i tmp10 = _mm_add_epi32(tmp0, tmp3);
    const __m128i tmp13 = _mm_sub_epi32(tmp0, tmp3);
    const __m128i tmp11 = _mm_add_epi32(tmp0, tmp2);
    const __m128i tmp12 = _mm_sub_epi32(tmp0, tmp2);
    const __m128i o0 = _mm_madd_epi16(p31, Pair(-6436, 2260));
    const __m128i o1 = _mm_madd_epi16(p31, Pair(-11362, 6437));
    const __m128i o2 = _mm_madd_epi16(p31, Pair(-2259, 9633));
    const __m128i o3 = _mm_madd_epi16(p31, Pair(9633, 11363));
    out[0] = _mm_add_epi32(tmp10, o3);
    out[7] = _mm_sub_epi32(tmp10, o3);
    out[1] = _mm_add_epi32(tmp11, o2);
    out[6] = _mm_sub_epi32(tmp11, o2);
    out[2] = _mm_add_epi32(tmp12, o1);
    out[5] = _mm_sub_epi32(tmp12, o1);
    out[3] = _mm_add_epi32(tmp13, o0);
    out[4] = _mm_sub_epi32(tmp13, o0);
}

} // namespace

void jpeg::IdctEightLanes(const int16_t* pCoef, const uint16_t* pQuant, uint8_t* pSamples)
{
    // Rows: in column order, lane r of input k is already coefficient k of row r.
    __m128i v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pCoef + k * 8)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(pQuant + k * 8)));
    __m128i low[8], high[8];
    PassSse2<false>(v, RowBias(), low);
    PassSse2<true>(v, RowBias(), high);
    for (int i = 0; i < 8; ++i)
        v[i] = _mm_packs_epi32(DescaleRow(low[i]), DescaleRow(high[i])); // lane r: output i of row r
    // Columns: transposed, lane c of input k is work row k, column c.
    Transpose8x8(v);
    PassSse2<false>(v, ColumnBias(), low);
    PassSse2<true>(v, ColumnBias(), high);
    StoreSamples(low, high, pSamples);
}

void jpeg::IdctEightLanesQuarter(const int16_t* pCoef, const uint16_t* pQuant, uint8_t* pSamples)
{
    const __m128i zero = _mm_setzero_si128();
    // Columns 0-3 of rows 0-3, dequantised: lane r of c[k] is coefficient k of row r.
    __m128i c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = _mm_mullo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pCoef + k * 8)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pQuant + k * 8)));
    // Rows 0-3 in lanes 0-3; rows 4-7 are 0 and stay 0.
    __m128i sums[8];
    HalfPass(_mm_unpacklo_epi16(c[0], zero), _mm_unpacklo_epi16(c[2], zero), _mm_unpacklo_epi16(c[3], c[1]),
             RowBias(), sums);
    // e[i]: outputs 2i and 2i + 1 of rows 0-3; then w[k], the work row k of eight
    // columns.
    __m128i e[4];
    for (int i = 0; i < 4; ++i)
        e[i] = _mm_packs_epi32(DescaleRow(sums[2 * i]), DescaleRow(sums[2 * i + 1]));
    const __m128i f0 = _mm_unpacklo_epi16(e[0], e[1]);
    const __m128i f1 = _mm_unpackhi_epi16(e[0], e[1]);
    const __m128i f2 = _mm_unpacklo_epi16(e[2], e[3]);
    const __m128i f3 = _mm_unpackhi_epi16(e[2], e[3]);
    const __m128i g0 = _mm_unpacklo_epi16(f0, f1);
    const __m128i g1 = _mm_unpackhi_epi16(f0, f1);
    const __m128i g2 = _mm_unpacklo_epi16(f2, f3);
    const __m128i g3 = _mm_unpackhi_epi16(f2, f3);
    const __m128i w0 = _mm_unpacklo_epi64(g0, g2);
    const __m128i w1 = _mm_unpackhi_epi64(g0, g2);
    const __m128i w2 = _mm_unpacklo_epi64(g1, g3);
    const __m128i w3 = _mm_unpackhi_epi64(g1, g3);
    // Columns: lane c of input k is work row k, column c; rows 4-7 are 0.
    __m128i low[8], high[8];
    HalfPass(_mm_unpacklo_epi16(w0, zero), _mm_unpacklo_epi16(w2, zero), _mm_unpacklo_epi16(w3, w1), ColumnBias(),
             low);
    HalfPass(_mm_unpackhi_epi16(w0, zero), _mm_unpackhi_epi16(w2, zero), _mm_unpackhi_epi16(w3, w1), ColumnBias(),
             high);
    StoreSamples(low, high, pSamples);
}

#endif

// ---- Output rows -------------------------------------------------------------------

namespace {

// Where the samples of output pixel x of row y (within the MCU row) lie, for each
// output kind: the luminance sample, and the chroma sample's offset within its
// Cb block (the Cr block follows 64 bytes after).
struct SampleSite
{
    const uint8_t* pY;
    const uint8_t* pCb;
};

SampleSite SiteOf(const jpeg::RowJob& job, int x, int y)
{
    static constexpr int kBlocks[5] = {1, 3, 4, 4, 6};
    static constexpr int kMcuWidth[5] = {8, 8, 16, 8, 16};
    const int mcu = x / kMcuWidth[job.nKind];
    const int cx = x % kMcuWidth[job.nKind];
    const uint8_t* pMcu = job.pSamples + static_cast<size_t>(mcu) * kBlocks[job.nKind] * 64;
    switch (job.nKind) {
    case 0:
        return {pMcu + y * 8 + cx, nullptr};
    case 1:
        return {pMcu + y * 8 + cx, pMcu + 64 + y * 8 + cx};
    case 2:
        return {pMcu + (cx < 8 ? 0 : 64) + y * 8 + (cx & 7), pMcu + 128 + y * 8 + cx / 2};
    case 3:
        return {pMcu + (y < 8 ? 0 : 64) + (y & 7) * 8 + cx, pMcu + 128 + (y / 2) * 8 + cx};
    default:
        return {pMcu + (y < 8 ? 0 : 128) + (cx < 8 ? 0 : 64) + (y & 7) * 8 + (cx & 7),
                pMcu + 256 + (y / 2) * 8 + cx / 2};
    }
}

void PortableRow(const jpeg::RowJob& job, int y, uint8_t* pOut)
{
    for (int x = 0; x < job.nWidth; ++x) {
        const SampleSite site = SiteOf(job, x, y);
        const int luma = *site.pY;
        int red = luma, green = luma, blue = luma;
        if (site.pCb) {
            const int cb = site.pCb[0], cr = site.pCb[64];
            red = Clamp(luma + kColour.aRed[cr]);
            green = Clamp(luma + ((kColour.aGreenCb[cb] + kColour.aGreenCr[cr]) >> 16));
            blue = Clamp(luma + kColour.aBlue[cb]);
        }
        if (job.layout == PixelLayout::Rgbx) {
            pOut[4 * x] = static_cast<uint8_t>(red);
            pOut[4 * x + 1] = static_cast<uint8_t>(green);
            pOut[4 * x + 2] = static_cast<uint8_t>(blue);
            pOut[4 * x + 3] = 0;
        } else {
            pOut[3 * x] = static_cast<uint8_t>(blue);
            pOut[3 * x + 1] = static_cast<uint8_t>(green);
            pOut[3 * x + 2] = static_cast<uint8_t>(red);
        }
    }
}

} // namespace

void jpeg::ConvertRowsPortable(const RowJob& job)
{
    if (job.pOut0)
        PortableRow(job, job.nRow, job.pOut0);
    if (job.pOut1)
        PortableRow(job, job.nRow + 1, job.pOut1);
}

#if defined(__SSE2__)

namespace {

// The colour rule's chroma terms of eight chroma samples, as 16-bit offsets to
// add to the luminance. With each factor above 16 bits split off as a multiple of
// 65536 (which the shift by 16 turns into a plain multiple of c):
//   (91882 c + 32768) >> 16 = c + ((26346 c + 32768) >> 16)
//   (116130 c + 32768) >> 16 = 2 c + ((-14942 c + 32768) >> 16)
//   (-22554 cb + 32768 - 46802 cr) >> 16 = ((-22554 cb + 18734 cr + 32768) >> 16) - cr
// and (f c + 32768) >> 16 = ((2 c f >> 16) + 1) >> 1 for a 16-bit factor f: both
// are the floor of (f c / 32768 + 1) / 2, so one high-half product gives it.
struct ChromaTerms
{
    __m128i red, green, blue;
};

inline __attribute__((always_inline)) ChromaTerms TermsOf(const uint8_t* pCb, const uint8_t* pCr)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    auto centred = [zero, centre](const uint8_t* pSamples) {
        const __m128i samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pSamples));
        return _mm_sub_epi16(_mm_unpacklo_epi8(samples, zero), centre);
    };
    const __m128i cb = centred(pCb);
    const __m128i cr = centred(pCr);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i cb2 = _mm_add_epi16(cb, cb);
    const __m128i cr2 = _mm_add_epi16(cr, cr);
    auto rounded = [one](__m128i doubled, int16_t factor) {
        return _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(doubled, _mm_set1_epi16(factor)), one), 1);
    };
    ChromaTerms terms;
    terms.red = _mm_add_epi16(rounded(cr2, 26346), cr);
    terms.blue = _mm_add_epi16(rounded(cb2, -14942), cb2);
    const __m128i round = _mm_set1_epi32(32768);
    terms.green = _mm_sub_epi16(
        _mm_packs_epi32(
            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), Pair(-22554, 18734)), round), 16),
            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), Pair(-22554, 18734)), round), 16)),
        cr);
    return terms;
}

// Each chroma term of samples 0-3 (or 4-7) twice, for pixels that share them in pairs.
inline ChromaTerms DoubledLow(const ChromaTerms& t)
{
    return {_mm_unpacklo_epi16(t.red, t.red), _mm_unpacklo_epi16(t.green, t.green), _mm_unpacklo_epi16(t.blue, t.blue)};
}
inline ChromaTerms DoubledHigh(const ChromaTerms& t)
{
    return {_mm_unpackhi_epi16(t.red, t.red), _mm_unpackhi_epi16(t.green, t.green), _mm_unpackhi_epi16(t.blue, t.blue)};
}

// Sixteen pixels, each channel as 16 bytes.
struct Pixels
{
    __m128i r, g, b;
};

inline __attribute__((always_inline)) __m128i Luma(const uint8_t* pY)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pY)), _mm_setzero_si128());
}

// Pixels 0-7 from luminance at pY0 with the terms low, 8-15 from pY1 with high;
// saturating to bytes is the clamp.
inline __attribute__((always_inline)) Pixels Colour(const uint8_t* pY0, const uint8_t* pY1, const ChromaTerms& low,
                                                    const ChromaTerms& high)
{
    const __m128i y0 = Luma(pY0), y1 = Luma(pY1);
    return {_mm_packus_epi16(_mm_add_epi16(y0, low.red), _mm_add_epi16(y1, high.red)),
            _mm_packus_epi16(_mm_add_epi16(y0, low.green), _mm_add_epi16(y1, high.green)),
            _mm_packus_epi16(_mm_add_epi16(y0, low.blue), _mm_add_epi16(y1, high.blue))};
}

inline __attribute__((always_inline)) Pixels Grey(const uint8_t* pY0, const uint8_t* pY1)
{
    const __m128i y = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pY0)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pY1)));
    return {y, y, y};
}

// Red, green, blue, 0: 64 bytes.
inline __attribute__((always_inline)) void StoreRgbx(uint8_t* pOut, const Pixels& p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgLow = _mm_unpacklo_epi8(p.r, p.g), rgHigh = _mm_unpackhi_epi8(p.r, p.g);
    const __m128i bLow = _mm_unpacklo_epi8(p.b, zero), bHigh = _mm_unpackhi_epi8(p.b, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), _mm_unpacklo_epi16(rgLow, bLow));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 16), _mm_unpackhi_epi16(rgLow, bLow));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 32), _mm_unpacklo_epi16(rgHigh, bHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 48), _mm_unpackhi_epi16(rgHigh, bHigh));
}

// Four pixels of blue, green, red and a fourth byte packed into the low 12 bytes
// (the rest 0): within each 64-bit half the second pixel moves down a byte, then
// the upper half moves down two.
inline __m128i PackThree(__m128i bgrx)
{
    const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i second = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                         static_cast<int>(0xFF000000u));
    const __m128i halves = _mm_or_si128(_mm_and_si128(bgrx, first), _mm_and_si128(_mm_srli_epi64(bgrx, 8), second));
    const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
    return _mm_or_si128(_mm_and_si128(halves, lowHalf), _mm_srli_si128(_mm_andnot_si128(lowHalf, halves), 2));
}

// Blue, green, red: 48 bytes.
inline __attribute__((always_inline)) void StoreBgr(uint8_t* pOut, const Pixels& p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgLow = _mm_unpacklo_epi8(p.b, p.g), bgHigh = _mm_unpackhi_epi8(p.b, p.g);
    const __m128i rLow = _mm_unpacklo_epi8(p.r, zero), rHigh = _mm_unpackhi_epi8(p.r, zero);
    const __m128i c0 = PackThree(_mm_unpacklo_epi16(bgLow, rLow));
    const __m128i c1 = PackThree(_mm_unpackhi_epi16(bgLow, rLow));
    const __m128i c2 = PackThree(_mm_unpacklo_epi16(bgHigh, rHigh));
    const __m128i c3 = PackThree(_mm_unpackhi_epi16(bgHigh, rHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut), _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 16), _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 32), _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
}

// Writes sixteen pixels starting at pixel x of a row: an Rgbx row has room for
// whole MCUs; a Bgr row takes only the pixels below the width.
template <PixelLayout kLayout>
inline __attribute__((always_inline)) void Emit(uint8_t* pRow, int x, int nWidth, const Pixels& p)
{
    if constexpr (kLayout == PixelLayout::Rgbx) {
        (void)nWidth;
        StoreRgbx(pRow + 4 * x, p);
    } else if (x + 16 <= nWidth) {
        StoreBgr(pRow + 3 * x, p);
    } else {
        uint8_t last[48];
        StoreBgr(last, p);
        std::memcpy(pRow + 3 * x, last, static_cast<size_t>(nWidth - x) * 3);
    }
}

// The rows of one job, sixteen pixels a step: one MCU of the kinds 16 pixels wide,
// two of the others (the second may be the spare MCU after the row).
template <PixelLayout kLayout>
void EightLaneRows(const jpeg::RowJob& job)
{
    const int row = job.nRow;
    const uint8_t* pMcu = job.pSamples;
    uint8_t* pOut0 = job.pOut0;
    uint8_t* pOut1 = job.pOut1;
    const int width = job.nWidth;
    switch (job.nKind) {
    case 0:
        for (int x = 0; x < width; x += 16, pMcu += 2 * 64)
            Emit<kLayout>(pOut0, x, width, Grey(pMcu + row * 8, pMcu + 64 + row * 8));
        break;
    case 1:
        for (int x = 0; x < width; x += 16, pMcu += 2 * 3 * 64) {
            const uint8_t* pNext = pMcu + 3 * 64;
            const ChromaTerms low = TermsOf(pMcu + 64 + row * 8, pMcu + 128 + row * 8);
            const ChromaTerms high = TermsOf(pNext + 64 + row * 8, pNext + 128 + row * 8);
            Emit<kLayout>(pOut0, x, width, Colour(pMcu + row * 8, pNext + row * 8, low, high));
        }
        break;
    case 2:
        for (int x = 0; x < width; x += 16, pMcu += 4 * 64) {
            const ChromaTerms terms = TermsOf(pMcu + 128 + row * 8, pMcu + 192 + row * 8);
            Emit<kLayout>(pOut0, x, width,
                          Colour(pMcu + row * 8, pMcu + 64 + row * 8, DoubledLow(terms), DoubledHigh(terms)));
        }
        break;
    case 3: {
        const int yOffset = (row < 8 ? 0 : 64) + (row & 7) * 8;
        const int chroma = (row / 2) * 8;
        for (int x = 0; x < width; x += 16, pMcu += 2 * 4 * 64) {
            const uint8_t* pNext = pMcu + 4 * 64;
            const ChromaTerms low = TermsOf(pMcu + 128 + chroma, pMcu + 192 + chroma);
            const ChromaTerms high = TermsOf(pNext + 128 + chroma, pNext + 192 + chroma);
            if (pOut0)
                Emit<kLayout>(pOut0, x, width, Colour(pMcu + yOffset, pNext + yOffset, low, high));
            if (pOut1)
                Emit<kLayout>(pOut1, x, width, Colour(pMcu + yOffset + 8, pNext + yOffset + 8, low, high));
        }
        break;
    }
    default: {
        const int yOffset = (row < 8 ? 0 : 128) + (row & 7) * 8;
        const int chroma = (row / 2) * 8;
        for (int x = 0; x < width; x += 16, pMcu += 6 * 64) {
            const ChromaTerms terms = TermsOf(pMcu + 256 + chroma, pMcu + 320 + chroma);
            const ChromaTerms low = DoubledLow(terms), high = DoubledHigh(terms);
            const uint8_t* pY = pMcu + yOffset;
            if (pOut0)
                Emit<kLayout>(pOut0, x, width, Colour(pY, pY + 64, low, high));
            if (pOut1)
                Emit<kLayout>(pOut1, x, width, Colour(pY + 8, pY + 64 + 8, low, high));
        }
        break;
    }
    }
}

} // namespace

void jpeg::ConvertRowsEightLanes(const RowJob& job)
{
    if (job.layout == PixelLayout::Rgbx)
        EightLaneRows<PixelLayout::Rgbx>(job);
    else
        EightLaneRows<PixelLayout::Bgr>(job);
}

#endif

// ---- Rows of the decoder ----------------------------------------------------------

const uint8_t* CJpegDecoder::ProduceRow()
{
    const int row = m_nMaxMcuHeight - m_nMcuLinesLeft;
    if (m_nScanType == 0) {
        uint8_t* pOut = m_pScanLine0;
        const uint8_t* pSamples = m_pSamples + row * 8;
        for (int mcu = 0; mcu < m_nMaxMcusPerRow; ++mcu, pOut += 8, pSamples += 64)
            std::memcpy(pOut, pSamples, 8);
        return m_pScanLine0;
    }
    const bool twoRows = m_nScanType >= 3;
    if (twoRows && (row & 1))
        return m_pScanLine1; // made with the row before
    const jpeg::RowJob job{m_nScanType, m_pSamples, m_nMaxMcusPerRow, row, m_pScanLine0,
                           twoRows ? m_pScanLine1 : nullptr, m_nImageWidth, PixelLayout::Rgbx};
    jpeg::ConvertRows(job);
    return m_pScanLine0;
}

void CJpegDecoder::WriteRowsBgr(uint8_t* pDest, size_t nPitch)
{
    const bool twoRows = m_nScanType >= 3;
    while (m_nTotalLinesLeft > 0) {
        if (m_nMcuLinesLeft == 0)
            LoadMcuRow();
        const int row = m_nMaxMcuHeight - m_nMcuLinesLeft;
        uint8_t* pRow = pDest + static_cast<size_t>(m_nImageHeight - m_nTotalLinesLeft) * nPitch;
        jpeg::RowJob job{m_nScanType, m_pSamples, m_nMaxMcusPerRow, row, pRow, nullptr, m_nImageWidth,
                         PixelLayout::Bgr};
        int lines = 1;
        if (twoRows && (row & 1)) {
            // The second row of a pair whose first was delivered by Decode.
            job.nRow = row - 1;
            job.pOut0 = nullptr;
            job.pOut1 = pRow;
        } else if (twoRows && m_nTotalLinesLeft > 1) {
            job.pOut1 = pRow + nPitch;
            lines = 2;
        }
        jpeg::ConvertRows(job);
        m_nMcuLinesLeft -= lines;
        m_nTotalLinesLeft -= lines;
    }
}
