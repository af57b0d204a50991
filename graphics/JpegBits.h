// The entropy decoder's bit reading, inlined into the block decoders of both the
// sequential and the progressive scans.
#pragma once

#include <cstring>

#include "graphics/JpegDecoder.h"

#define JPEG_INLINE inline __attribute__((always_inline))

// A block decoder's copy of the entropy bit buffer and the input position, held in
// locals: stores into coefficient blocks could otherwise alias the decoder's
// members and force them through memory on every code. Save puts them back
// before anything else reads the input.
//
// The buffer is left-aligned. Refill tops it up to at least 49 bits (enough for a
// code and its value): from a whole word while the next eight input bytes lie
// before the next FF byte (so that they hold no stuffing and no marker), to 56-63
// bits; else byte by byte through FillBits, to 49-56. A word
// refill may leave a few bits of the next byte below the counted ones; they are
// that byte's own bits, so taking the byte again later changes nothing.
struct CJpegDecoder::BitReader
{
    CJpegDecoder* pDecoder;
    uint64_t buffer;
    int bitCount;
    const uint8_t* pInput;
    const uint8_t* pNoMarkerEnd;

    explicit BitReader(CJpegDecoder* pOwner) : pDecoder(pOwner) { Load(); }

    void Load()
    {
        buffer = pDecoder->m_qwBitBuffer;
        bitCount = pDecoder->m_nBitCount;
        pInput = pDecoder->m_pInput;
        pNoMarkerEnd = pDecoder->m_pNoMarkerEnd;
    }
    void Save() const
    {
        pDecoder->m_qwBitBuffer = buffer;
        pDecoder->m_nBitCount = bitCount;
        pDecoder->m_nInputLeft -= static_cast<int>(pInput - pDecoder->m_pInput);
        pDecoder->m_pInput = const_cast<uint8_t*>(pInput);
    }

    JPEG_INLINE void Refill()
    {
        if (pInput + 8 <= pNoMarkerEnd) {
            uint64_t word;
            std::memcpy(&word, pInput, 8);
            buffer |= __builtin_bswap64(word) >> bitCount;
            pInput += (63 - bitCount) >> 3;
            bitCount |= 56;
            return;
        }
        RefillSlowly();
    }
    void RefillSlowly()
    {
        if (bitCount > 48)
            return; // full enough: the bytes up to the next FF wait
        Save();
        pDecoder->FillBits();
        Load();
    }

    // The next n bits (1 to 16) as a number; at least n bits must be in the buffer.
    JPEG_INLINE uint32_t Take(int n)
    {
        const uint32_t value = static_cast<uint32_t>(buffer >> (64 - n));
        buffer <<= n;
        bitCount -= n;
        return value;
    }
    JPEG_INLINE uint32_t Bits(int n)
    {
        if (bitCount < n)
            Refill();
        return Take(n);
    }
    // A received value of n bits (1 to 15), extended to its sign.
    JPEG_INLINE int Value(int n)
    {
        const int value = static_cast<int>(Take(n));
        return value < (1 << (n - 1)) ? value - (1 << n) + 1 : value;
    }

    // A Huffman symbol, with at least 16 bits in the buffer. Codes of up to
    // kFastBits bits take one look-up; longer ones go through the 8-bit look-up and
    // walk the tree, one bit a node. A bit pattern that is no code decodes as
    // symbol 0 with symbol 0's length.
    JPEG_INLINE int Symbol(const HuffmanDecodeTable* pTable)
    {
        const unsigned fast = pTable->aFast[buffer >> (64 - kFastBits)];
        if (fast) {
            const int length = static_cast<int>(fast >> 8);
            buffer <<= length;
            bitCount -= length;
            return static_cast<int>(fast & 0xFF);
        }
        return LongSymbol(pTable);
    }
    int LongSymbol(const HuffmanDecodeTable* pTable)
    {
        int entry = pTable->aLookup[buffer >> 56];
        if (entry >= 0) {
            const int length = pTable->aCodeSize[entry];
            buffer <<= length;
            bitCount -= length;
            return entry;
        }
        buffer <<= 8;
        bitCount -= 8;
        while (entry < 0) {
            const int b = static_cast<int>(buffer >> 63);
            buffer <<= 1;
            --bitCount;
            entry = pTable->aTree[-entry - b];
        }
        return entry;
    }
};

#undef JPEG_INLINE
