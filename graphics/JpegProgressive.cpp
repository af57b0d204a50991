// Progressive JPEG scans: the whole image is decoded into per-component stores of
// DC and AC coefficients, then delivered one MCU row at a time.
#include "graphics/JpegDecoder.h"

#include <cstring>

#include "graphics/JpegBits.h"
#include "graphics/JpegLocal.h"

using jpeg::kNaturalOrder;

namespace {
constexpr int kMarkerEoi = 0xD9;
constexpr int kMarkerSos = 0xDA;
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
    const int size = DecodeSymbol(m_apHuffTables[m_aCompDcTable[nComponent]]);
    if (size > 15)
        Fail(kJpegDecodeError);
    const int difference = ReceiveExtend(size);
    const int prediction =
        static_cast<int>(static_cast<uint32_t>(m_aLastDcValue[nComponent]) + static_cast<uint32_t>(difference));
    m_aLastDcValue[nComponent] = prediction;
    *pDc = static_cast<int16_t>(static_cast<uint32_t>(prediction) << m_nSuccessiveLow);
}

void CJpegDecoder::DecodeBlockDcRefine(int nComponent, int nColumn, int nRow)
{
    int16_t* pDc = DcCoef(nComponent, nColumn, nRow);
    if (GetBit())
        *pDc = static_cast<int16_t>(*pDc | (1 << m_nSuccessiveLow));
}

// The entropy bit buffer of one block decoder, held in locals: the coefficient
// stores could otherwise alias the decoder's members and force them through
// memory on every bit. Refills happen at the same points as the member readers'
// (a code when fewer than 16 bits are left, n bits when fewer than n), so exactly
// the same bytes are consumed.
struct CJpegDecoder::LocalBits
{
    CJpegDecoder* pDecoder;
    uint64_t buffer;
    int bitCount;

    void Sync() const
    {
        pDecoder->m_qwBitBuffer = buffer;
        pDecoder->m_nBitCount = bitCount;
    }
    void Refill()
    {
        if (pDecoder->FillBitsFromWord(buffer, bitCount))
            return;
        Sync();
        pDecoder->FillBits();
        buffer = pDecoder->m_qwBitBuffer;
        bitCount = pDecoder->m_nBitCount;
    }
    // n from 1 to 16.
    uint32_t Bits(int n)
    {
        if (bitCount < n)
            Refill();
        const uint32_t value = static_cast<uint32_t>(buffer >> (64 - n));
        buffer <<= n;
        bitCount -= n;
        return value;
    }
    int Symbol(const HuffmanDecodeTable* pTable)
    {
        if (bitCount < 16)
            Refill();
        const unsigned fast = pTable->aFast[buffer >> (64 - kFastBits)];
        if (fast) {
            const int length = static_cast<int>(fast >> 8);
            buffer <<= length;
            bitCount -= length;
            return static_cast<int>(fast & 0xFF);
        }
        Sync();
        const int symbol = pDecoder->DecodeSymbolUnchecked(pTable);
        buffer = pDecoder->m_qwBitBuffer;
        bitCount = pDecoder->m_nBitCount;
        return symbol;
    }
};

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
    LocalBits bits{this, m_qwBitBuffer, m_nBitCount};
    for (int k = m_nSpectralStart; k <= end; ++k) {
        const int symbol = bits.Symbol(pAc);
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size) {
            k += run;
            if (k > 63) {
                bits.Sync();
                Fail(kJpegDecodeError);
            }
            int value = static_cast<int>(bits.Bits(size));
            if (value < (1 << (size - 1)))
                value += 1 - (1 << size);
            pBlock[kNaturalOrder[k]] = static_cast<int16_t>(static_cast<uint32_t>(value) << shift);
        } else if (run == 15) {
            k += 15;
            if (k > 63) {
                bits.Sync();
                Fail(kJpegDecodeError);
            }
        } else {
            uint32_t eobRun = 1u << run;
            if (run)
                eobRun += bits.Bits(run);
            m_nEobRun = eobRun - 1;
            break;
        }
    }
    bits.Sync();
}

void CJpegDecoder::DecodeBlockAcRefine(int nComponent, int nColumn, int nRow)
{
    int16_t* pBlock = AcBlock(nComponent, nColumn, nRow);
    const int p1 = 1 << m_nSuccessiveLow;
    const int m1 = -1 * (1 << m_nSuccessiveLow);
    int k = m_nSpectralStart;
    const int end = m_nSpectralEnd;
    uint32_t eobRun = m_nEobRun;
    LocalBits bits{this, m_qwBitBuffer, m_nBitCount};

    // Corrects a coefficient that is already non-zero, when its bit is sent.
    auto refine = [&](int16_t* pCoef) {
        if (bits.Bits(1) && (*pCoef & p1) == 0)
            *pCoef = static_cast<int16_t>(*pCoef >= 0 ? *pCoef + p1 : *pCoef + m1);
    };

    if (eobRun == 0) {
        const HuffmanDecodeTable* pAc = m_apHuffTables[m_aCompAcTable[nComponent]];
        for (; k <= end; ++k) {
            const int symbol = bits.Symbol(pAc);
            int run = symbol >> 4;
            const int size = symbol & 15;
            int value = 0;
            if (size) {
                // Size must be 1 in a refinement scan; other sizes are taken as 1.
                value = bits.Bits(1) ? p1 : m1;
            } else if (run != 15) {
                eobRun = 1u << run;
                if (run)
                    eobRun += bits.Bits(run);
                break; // the rest of this block is handled below
            }
            // Skip run zero-history coefficients, refining the non-zero ones passed.
            for (; k <= end; ++k) {
                int16_t* pCoef = &pBlock[kNaturalOrder[k]];
                if (*pCoef != 0) {
                    refine(pCoef);
                } else {
                    if (run == 0)
                        break;
                    --run;
                }
            }
            if (value) {
                if (k > 63) {
                    bits.Sync();
                    Fail(kJpegDecodeError);
                }
                pBlock[kNaturalOrder[k]] = static_cast<int16_t>(value);
            }
        }
    }
    if (eobRun > 0) {
        // Within an end-of-band run only the non-zero coefficients get their bits.
        for (; k <= end; ++k) {
            int16_t* pCoef = &pBlock[kNaturalOrder[k]];
            if (*pCoef != 0)
                refine(pCoef);
        }
        --eobRun;
    }
    m_nEobRun = eobRun;
    bits.Sync();
}

void CJpegDecoder::LoadNextRow()
{
    // Each component's quantisation values in natural order, so that a block is
    // dequantised in one pass over its 64 positions (0 times anything stays 0).
    uint16_t quant[kMaxComponents][64];
    for (int c = 0; c < m_nComponents; ++c) {
        const uint16_t* pQuant = m_apQuant[m_aCompQuant[c]];
        for (int k = 0; k < 64; ++k)
            quant[c][kNaturalOrder[k]] = pQuant[k];
    }
    int block = 0;
    for (int mcu = 0; mcu < m_nMaxMcusPerRow; ++mcu) {
        for (int i = 0; i < m_nBlocksPerMcu; ++i, ++block) {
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
            int16_t* pCoef = m_pCoefficients + block * 64;
            std::memcpy(pCoef, pAc, 128);
            pCoef[0] = *pDc;
            int last = 0;
            for (int k = 63; k > 0; --k)
                if (pCoef[kNaturalOrder[k]] != 0) {
                    last = k;
                    break;
                }
            // The low 16 bits of each product, as Product16 keeps them.
            const uint16_t* pQuant = quant[component];
            for (int i = 0; i < 64; ++i)
                pCoef[i] = static_cast<int16_t>(static_cast<uint32_t>(static_cast<uint16_t>(pCoef[i])) * pQuant[i]);
            m_pMaxZag[block] = static_cast<uint8_t>(last + 1);
        }
    }
    for (int c = 0; c < m_nComponents; ++c)
        m_aBlockRow[c] += m_nComponents == 1 ? 1 : m_aCompV[c];
}
