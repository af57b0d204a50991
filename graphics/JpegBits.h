// The entropy decoder's bit reading, inlined into the block decoders of both the
// sequential and the progressive scans.
#pragma once

#include <cstring>

#include "graphics/JpegDecoder.h"

#define JPEG_INLINE inline __attribute__((always_inline))

// Appends whole bytes to a bit buffer (the caller's copy) while it has room, when
// the next eight input bytes hold no FF (no stuffing, no marker): the same bytes
// the byte-wise refill would take. false, with nothing changed, otherwise.
JPEG_INLINE bool CJpegDecoder::FillBitsFromWord(uint64_t& buffer, int& bitCount)
{
    if (bitCount > 56 || m_nInputLeft < 8 || m_bMarkerHit)
        return false;
    uint64_t word;
    std::memcpy(&word, m_pInput, 8);
    const uint64_t inverted = ~word;
    if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0)
        return false;
    const int bytes = (64 - bitCount) >> 3;
    const int unused = 64 - bitCount - 8 * bytes; // 0-7 bits below the new ones
    buffer |= (__builtin_bswap64(word) >> bitCount) & ~((uint64_t(1) << unused) - 1);
    bitCount += 8 * bytes;
    m_pInput += bytes;
    m_nInputLeft -= bytes;
    return true;
}

JPEG_INLINE uint32_t CJpegDecoder::GetBits(int nCount)
{
    if (nCount == 0)
        return 0;
    if (m_nBitCount < nCount)
        FillBits();
    const uint32_t value = static_cast<uint32_t>(m_qwBitBuffer >> (64 - nCount));
    m_qwBitBuffer <<= nCount;
    m_nBitCount -= nCount;
    return value;
}

JPEG_INLINE int CJpegDecoder::GetBit()
{
    return static_cast<int>(GetBits(1));
}

// Codes of up to kFastBits bits in one look-up; longer ones go through the 8-bit
// look-up and walk the tree, one bit a node.
// A bit pattern that is no code decodes as symbol 0 with symbol 0's length.
JPEG_INLINE int CJpegDecoder::DecodeSymbol(const HuffmanDecodeTable* pTable)
{
    if (m_nBitCount < 16)
        FillBits();
    return DecodeSymbolUnchecked(pTable);
}

// The same with at least 16 bits already in the buffer.
JPEG_INLINE int CJpegDecoder::DecodeSymbolUnchecked(const HuffmanDecodeTable* pTable)
{
    const unsigned fast = pTable->aFast[m_qwBitBuffer >> (64 - kFastBits)];
    if (fast) {
        const int length = static_cast<int>(fast >> 8);
        m_qwBitBuffer <<= length;
        m_nBitCount -= length;
        return static_cast<int>(fast & 0xFF);
    }
    int entry = pTable->aLookup[m_qwBitBuffer >> 56];
    if (entry >= 0) {
        const int length = pTable->aCodeSize[entry];
        m_qwBitBuffer <<= length;
        m_nBitCount -= length;
        return entry;
    }
    m_qwBitBuffer <<= 8;
    m_nBitCount -= 8;
    while (entry < 0) {
        const int b = static_cast<int>(m_qwBitBuffer >> 63);
        m_qwBitBuffer <<= 1;
        --m_nBitCount;
        entry = pTable->aTree[-entry - b];
    }
    return entry;
}

// A received value of nSize bits (1-15), with at least that many in the buffer.
JPEG_INLINE int CJpegDecoder::ReceiveExtendUnchecked(int nSize)
{
    const int value = static_cast<int>(m_qwBitBuffer >> (64 - nSize));
    m_qwBitBuffer <<= nSize;
    m_nBitCount -= nSize;
    return value < (1 << (nSize - 1)) ? value - (1 << nSize) + 1 : value;
}

JPEG_INLINE int CJpegDecoder::ReceiveExtend(int nSize)
{
    if (nSize == 0)
        return 0;
    const int value = static_cast<int>(GetBits(nSize));
    return value < (1 << (nSize - 1)) ? value - (1 << nSize) + 1 : value;
}

#undef JPEG_INLINE
