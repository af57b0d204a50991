// Progressive JPEG scans: the whole image is decoded into per-component stores of
// DC and AC coefficients, then delivered one MCU row at a time. An AC store keeps
// each block's coefficients in zigzag order (position 0 unused), the order every
// scan walks them in.
#include "graphics/JpegDecoder.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/JpegBits.h"
#include "graphics/JpegLocal.h"

using jpeg::kColumnOrder;

namespace {

constexpr int kMarkerEoi = 0xD9;
constexpr int kMarkerSos = 0xDA;

// Bit k set for each non-zero coefficient k of a block of 64.
inline __attribute__((always_inline)) uint64_t NonZeroMask(const int16_t* pBlock)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i first = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlock + 16 * i)), zero);
        const __m128i second =
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlock + 16 * i + 8)), zero);
        zeros |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_packs_epi16(first, second))) << (16 * i);
    }
    return ~zeros;
#else
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        mask |= static_cast<uint64_t>(pBlock[k] != 0) << k;
    return mask;
#endif
}

// Bits nFirst to nLast (0 <= nFirst, nLast <= 63).
inline uint64_t BitRange(int nFirst, int nLast)
{
    if (nFirst > nLast)
        return 0;
    const uint64_t upTo = nLast == 63 ? ~uint64_t(0) : (uint64_t(1) << (nLast + 1)) - 1;
    return upTo & ~((uint64_t(1) << nFirst) - 1);
}

} // namespace

void CJpegDecoder::InitProgressive()
{
    for (int c = 0; c < m_nComponents; ++c) {
        // Sized by the frame alone, whatever the scans say.
        const int wide = m_nMaxMcusPerRow * m_aCompH[c];
        const int high = m_nMaxMcusPerColumn * m_aCompV[c];
        const size_t blocks = static_cast<size_t>(wide) * static_cast<size_t>(high);
        m_aDcCoeffs[c].pData = static_cast<uint8_t*>(Alloc(blocks * 2));
        m_aDcCoeffs[c].nBlocksWide = wide;
        m_aDcCoeffs[c].nBlocksHigh = high;
        m_aDcCoeffs[c].nBlockBytes = 2;
        m_aAcCoeffs[c].pData = static_cast<uint8_t*>(Alloc(blocks * 128));
        m_aAcCoeffs[c].nBlocksWide = wide;
        m_aAcCoeffs[c].nBlocksHigh = high;
        m_aAcCoeffs[c].nBlockBytes = 128;
    }
    for (bool afterScan = false;; afterScan = true) {
        const int marker = ProcessMarkers(afterScan);
        if (marker == kMarkerEoi)
            break;
        if (marker != kMarkerSos)
            Fail(kJpegUnexpectedMarker);
        CheckColourTransform();
        ReadSOS();
        CalcMcuBlockOrder();
        CheckHuffmanTables();
        CheckQuantTables();
        ResetScanState();
        PrepareEntropyDecoding();
        CheckProgressiveScan();
        if (m_nSpectralStart == 0) {
            if (m_nSuccessiveHigh == 0)
                DecodeScan(&CJpegDecoder::DecodeBlockDcFirst);
            else
                DecodeScan(&CJpegDecoder::DecodeBlockDcRefine);
        } else {
            if (m_nSuccessiveHigh == 0)
                DecodeScan(&CJpegDecoder::DecodeBlockAcFirst);
            else
                DecodeScan(&CJpegDecoder::DecodeBlockAcRefine);
        }
        DropEntropyBits();
    }
    // Output walks the image in interleaved order over every component.
    m_nCompsInScan = m_nComponents;
    for (int c = 0; c < m_nComponents; ++c)
        m_aCompList[c] = c;
    CalcMcuBlockOrder();
    // A component that no scan named may still lack its table.
    CheckQuantTables();
    PrepareQuantTables();
    for (int& row : m_aBlockRow)
        row = 0;
}

void CJpegDecoder::CheckProgressiveScan()
{
    if (m_nSpectralStart > m_nSpectralEnd || m_nSpectralEnd > 63)
        Fail(kJpegBadSpectral);
    if (m_nSpectralStart == 0 && m_nSpectralEnd != 0)
        Fail(kJpegBadSpectral);
    if (m_nSpectralStart > 0 && m_nCompsInScan != 1)
        Fail(kJpegBadSpectral);
    if (m_nSuccessiveHigh != 0 && m_nSuccessiveLow != m_nSuccessiveHigh - 1)
        Fail(kJpegBadApproximation);
    // Coefficients are 16-bit: a point transform past bit 13 cannot be meant.
    if (m_nSuccessiveLow > 13)
        Fail(kJpegBadApproximation);
}

template <typename Decoder>
void CJpegDecoder::DecodeScan(Decoder decodeBlock)
{
    int blockRow[kMaxComponents] = {};
    for (int mcuRow = 0; mcuRow < m_nMcusPerColumn; ++mcuRow) {
        for (int mcu = 0; mcu < m_nMcusPerRow; ++mcu) {
            if (m_nRestartInterval) {
                if (m_nRestartsLeft == 0)
                    ProcessRestart();
                --m_nRestartsLeft;
            }
            if (m_nCompsInScan == 1) {
                const int component = m_aMcuOrg[0];
                (this->*decodeBlock)(component, mcu, blockRow[component]);
            } else {
                for (int i = 0; i < m_nCompsInScan; ++i) {
                    const int component = m_aCompList[i];
                    for (int j = 0; j < m_aCompV[component]; ++j)
                        for (int k = 0; k < m_aCompH[component]; ++k)
                            (this->*decodeBlock)(component, mcu * m_aCompH[component] + k,
                                                 blockRow[component] + j);
                }
            }
        }
        for (int i = 0; i < m_nCompsInScan; ++i) {
            const int component = m_aCompList[i];
            blockRow[component] += m_nCompsInScan == 1 ? 1 : m_aCompV[component];
        }
    }
}

int16_t* CJpegDecoder::DcCoef(int nComponent, int nColumn, int nRow)
{
    const CoefBuffer& store = m_aDcCoeffs[nComponent];
    if (nColumn >= store.nBlocksWide || nRow >= store.nBlocksHigh)
        Fail(kJpegLimit);
    return reinterpret_cast<int16_t*>(store.pData + (static_cast<size_t>(nRow) * store.nBlocksWide + nColumn) * 2);
}

int16_t* CJpegDecoder::AcBlock(int nComponent, int nColumn, int nRow)
{
    const CoefBuffer& store = m_aAcCoeffs[nComponent];
    if (nColumn >= store.nBlocksWide || nRow >= store.nBlocksHigh)
        Fail(kJpegLimit);
    return reinterpret_cast<int16_t*>(store.pData + (static_cast<size_t>(nRow) * store.nBlocksWide + nColumn) * 128);
}

void CJpegDecoder::DecodeBlockDcFirst(int nComponent, int nColumn, int nRow)
{
    int16_t* pDc = DcCoef(nComponent, nColumn, nRow);
    BitReader bits(this);
    bits.Refill(); // a code and its value
    const int size = bits.Symbol(m_apHuffTables[m_aCompDcTable[nComponent]]);
    if (size > 15)
        Fail(kJpegDecodeError);
    const int difference = size ? bits.Value(size) : 0;
    bits.Save();
    const int prediction =
        static_cast<int>(static_cast<uint32_t>(m_aLastDcValue[nComponent]) + static_cast<uint32_t>(difference));
    m_aLastDcValue[nComponent] = prediction;
    *pDc = static_cast<int16_t>(static_cast<uint32_t>(prediction) << m_nSuccessiveLow);
}

void CJpegDecoder::DecodeBlockDcRefine(int nComponent, int nColumn, int nRow)
{
    int16_t* pDc = DcCoef(nComponent, nColumn, nRow);
    BitReader bits(this);
    const uint32_t bit = bits.Bits(1);
    bits.Save();
    if (bit)
        *pDc = static_cast<int16_t>(*pDc | (1 << m_nSuccessiveLow));
}

void CJpegDecoder::DecodeBlockAcFirst(int nComponent, int nColumn, int nRow)
{
    int16_t* pBlock = AcBlock(nComponent, nColumn, nRow);
    if (m_nEobRun > 0) {
        --m_nEobRun;
        return;
    }
    const HuffmanDecodeTable* pAc = m_apHuffTables[m_aCompAcTable[nComponent]];
    const int shift = m_nSuccessiveLow;
    const int end = m_nSpectralEnd;
    BitReader bits(this);
    for (int k = m_nSpectralStart; k <= end; ++k) {
        // One refill serves a code (at most 16 bits) and its value (at most 15).
        bits.Refill();
        const int fastAc = pAc->aFastAc[bits.buffer >> (64 - kFastBits)];
        if (fastAc) {
            const int used = fastAc & 15;
            bits.buffer <<= used;
            bits.bitCount -= used;
            k += (fastAc >> 4) & 15;
            if (k > 63)
                Fail(kJpegDecodeError);
            pBlock[k] = static_cast<int16_t>(static_cast<uint32_t>(fastAc >> 8) << shift);
            continue;
        }
        const int symbol = bits.Symbol(pAc);
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size) {
            k += run;
            if (k > 63)
                Fail(kJpegDecodeError);
            const int value = bits.Value(size);
            pBlock[k] = static_cast<int16_t>(static_cast<uint32_t>(value) << shift);
        } else if (run == 15) {
            k += 15;
            if (k > 63)
                Fail(kJpegDecodeError);
        } else {
            uint32_t eobRun = 1u << run;
            if (run)
                eobRun += bits.Take(run);
            m_nEobRun = eobRun - 1;
            break;
        }
    }
    bits.Save();
}

void CJpegDecoder::DecodeBlockAcRefine(int nComponent, int nColumn, int nRow)
{
    int16_t* pBlock = AcBlock(nComponent, nColumn, nRow);
    const int p1 = 1 << m_nSuccessiveLow;
    const int m1 = -1 * (1 << m_nSuccessiveLow);
    int k = m_nSpectralStart;
    const int end = m_nSpectralEnd;
    uint32_t eobRun = m_nEobRun;
    BitReader bits(this);

    // Gives the non-zero coefficients among bits of the mask their correction bits,
    // in order: each that is sent as 1 moves away from zero by 1 << Al, unless
    // that bit of it is set already.
    auto refine = [&](uint64_t mask) {
        for (; mask; mask &= mask - 1) {
            int16_t* pCoef = &pBlock[__builtin_ctzll(mask)];
            if (bits.Bits(1) && (*pCoef & p1) == 0)
                *pCoef = static_cast<int16_t>(*pCoef >= 0 ? *pCoef + p1 : *pCoef + m1);
        }
    };
    // Coefficients with a history (non-zero from earlier scans or this one).
    uint64_t nonZero = NonZeroMask(pBlock);

    if (eobRun == 0) {
        const HuffmanDecodeTable* pAc = m_apHuffTables[m_aCompAcTable[nComponent]];
        for (; k <= end; ++k) {
            bits.Refill();
            const int symbol = bits.Symbol(pAc);
            const int run = symbol >> 4;
            const int size = symbol & 15;
            int value = 0;
            if (size) {
                // Size must be 1 in a refinement scan; other sizes are taken as 1.
                value = bits.Take(1) ? p1 : m1;
            } else if (run != 15) {
                eobRun = 1u << run;
                if (run)
                    eobRun += bits.Take(run);
                break; // the rest of this block is handled below
            }
            // Skip run zero-history coefficients, refining the non-zero ones passed,
            // and stop at the next zero-history one (past the band when none is left).
            uint64_t zeros = ~nonZero & BitRange(k, end);
            for (int i = 0; i < run && zeros; ++i)
                zeros &= zeros - 1;
            const int target = zeros ? __builtin_ctzll(zeros) : end + 1;
            refine(nonZero & BitRange(k, target - 1));
            k = target;
            if (value) {
                if (k > 63)
                    Fail(kJpegDecodeError);
                pBlock[k] = static_cast<int16_t>(value);
                nonZero |= uint64_t(1) << k;
            }
        }
    }
    if (eobRun > 0) {
        // Within an end-of-band run only the non-zero coefficients get their bits.
        refine(nonZero & BitRange(k, end));
        --eobRun;
    }
    m_nEobRun = eobRun;
    bits.Save();
}

void CJpegDecoder::LoadNextRow()
{
    // Each block's coefficients are gathered from the stores (the DC from its own)
    // into one block in column order and transformed into the MCU row's samples.
    int16_t* pCoef = m_pMcuCoefficients;
    uint8_t* pSamples = m_pSamples;
    for (int mcu = 0; mcu < m_nMaxMcusPerRow; ++mcu) {
        for (int i = 0; i < m_nBlocksPerMcu; ++i, pSamples += 64) {
            const int component = m_aMcuOrg[i];
            int x, y;
            if (m_nComponents == 1) {
                x = mcu;
                y = m_aBlockRow[component];
            } else {
                // The i-th block of this component within the MCU.
                int index = 0;
                for (int j = 0; j < i; ++j)
                    if (m_aMcuOrg[j] == component)
                        ++index;
                const int h = m_aCompH[component];
                x = mcu * h + index % h;
                y = m_aBlockRow[component] + index / h;
            }
            const int16_t* pDc = DcCoef(component, x, y);
            const int16_t* pAc = AcBlock(component, x, y);
            // Only the non-zero coefficients move; the last one tells the shape.
            const uint64_t mask = NonZeroMask(pAc) & ~uint64_t(1);
            std::memset(pCoef, 0, 64 * sizeof(int16_t));
            pCoef[0] = *pDc;
            for (uint64_t left = mask; left; left &= left - 1) {
                const int k = __builtin_ctzll(left);
                pCoef[kColumnOrder[k]] = pAc[k];
            }
            const int zag = mask ? 64 - __builtin_clzll(mask) : 1;
            jpeg::TransformBlock(pCoef, m_aQuantColumns[component], jpeg::ShapeOfZag(zag), pSamples);
        }
    }
    for (int c = 0; c < m_nComponents; ++c)
        m_aBlockRow[c] += m_nComponents == 1 ? 1 : m_aCompV[c];
}
