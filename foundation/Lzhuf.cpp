// LZHUF coder, memory to memory. The match search, the adaptive Huffman tree
// and the position code follow the published method step for step, because
// the packed settings and replays must stay bit-identical with it.
#include "foundation/Lzhuf.h"

#include "foundation/ByteOrder.h"

#include <bit>
#include <cstring>

namespace {

constexpr int kRingSize = 4096;                                // N
constexpr int kLookAhead = 60;                                 // F
constexpr int kThreshold = 2;                                  // longer matches only
constexpr int kNil = kRingSize;                                // tree end marker
constexpr int kSymbols = 256 - kThreshold + kLookAhead;        // 314
constexpr int kTreeSize = kSymbols * 2 - 1;                    // 627
constexpr int kRoot = kTreeSize - 1;                           // 626
constexpr uint32_t kMaxFreq = 0x8000;

// Code lengths of the upper 6 bits of a match position; the codes are assigned
// canonically (shortest first, in value order) from 0.
constexpr uint8_t kPositionLength[64] = {
    3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

struct PositionTables {
    uint8_t aCode[64];      // code, left-aligned in 8 bits
    uint8_t aDecode[256];   // value of the code that starts an 8-bit window
    uint8_t aDecodeLength[256];
};

constexpr PositionTables MakePositionTables()
{
    PositionTables tables{};
    unsigned code = 0;
    unsigned length = kPositionLength[0];
    for (int value = 0; value < 64; ++value) {
        code <<= kPositionLength[value] - length;
        length = kPositionLength[value];
        tables.aCode[value] = static_cast<uint8_t>(code << (8 - length));
        for (unsigned low = 0; low < (1u << (8 - length)); ++low) {
            tables.aDecode[tables.aCode[value] | low] = static_cast<uint8_t>(value);
            tables.aDecodeLength[tables.aCode[value] | low] = static_cast<uint8_t>(length);
        }
        ++code;
    }
    return tables;
}

constexpr PositionTables kPosition = MakePositionTables();
static_assert(kPosition.aCode[1] == 0x20 && kPosition.aCode[4] == 0x50 && kPosition.aCode[12] == 0x90 &&
              kPosition.aCode[24] == 0xC0 && kPosition.aCode[48] == 0xF0 && kPosition.aCode[63] == 0xFF);

// The adaptive Huffman tree shared by both directions. Nodes are kept in order
// of frequency (the sibling property); a leaf's son entry is its symbol + T.
struct HuffmanTree {
    uint32_t aFreq[kTreeSize + 1];
    int32_t aParent[kTreeSize + kSymbols];  // parents of nodes, then of leaves (index symbol + T)
    int32_t aSon[kTreeSize];

    void Start()
    {
        for (int i = 0; i < kSymbols; ++i) {
            aFreq[i] = 1;
            aSon[i] = i + kTreeSize;
            aParent[i + kTreeSize] = i;
        }
        for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
            aFreq[j] = aFreq[i] + aFreq[i + 1];
            aSon[j] = i;
            aParent[i] = aParent[i + 1] = j;
        }
        aFreq[kTreeSize] = 0xFFFF;  // sentinel: stops the reorder search in Update
        aParent[kRoot] = 0;
    }

    // Halves every leaf frequency (rounding up) and builds the tree anew.
    void Rebuild()
    {
        int j = 0;
        for (int i = 0; i < kTreeSize; ++i) {
            if (aSon[i] >= kTreeSize) {
                aFreq[j] = (aFreq[i] + 1) / 2;
                aSon[j] = aSon[i];
                ++j;
            }
        }
        for (int i = 0, node = kSymbols; node < kTreeSize; i += 2, ++node) {
            const uint32_t freq = aFreq[i] + aFreq[i + 1];
            int k = node - 1;
            while (freq < aFreq[k])
                --k;
            ++k;
            // Move the (node - k) entries above k up by one element each.
            const size_t count = static_cast<size_t>(node - k);
            std::memmove(&aFreq[k + 1], &aFreq[k], count * sizeof(aFreq[0]));
            aFreq[k] = freq;
            std::memmove(&aSon[k + 1], &aSon[k], count * sizeof(aSon[0]));
            aSon[k] = i;
        }
        for (int i = 0; i < kTreeSize; ++i) {
            const int k = aSon[i];
            if (k >= kTreeSize)
                aParent[k] = i;
            else
                aParent[k] = aParent[k + 1] = i;
        }
    }

    // Counts one more occurrence of symbol and restores the frequency order.
    void Update(int symbol)
    {
        if (aFreq[kRoot] == kMaxFreq)
            Rebuild();
        int node = aParent[symbol + kTreeSize];
        do {
            const uint32_t freq = ++aFreq[node];
            int other = node + 1;
            if (freq > aFreq[other]) {
                while (freq > aFreq[++other]) {
                }
                --other;
                aFreq[node] = aFreq[other];
                aFreq[other] = freq;

                const int son = aSon[node];
                aParent[son] = other;
                if (son < kTreeSize)
                    aParent[son + 1] = other;
                const int otherSon = aSon[other];
                aSon[other] = son;
                aParent[otherSon] = node;
                if (otherSon < kTreeSize)
                    aParent[otherSon + 1] = node;
                aSon[node] = otherSon;
                node = other;
            }
            node = aParent[node];
        } while (node != 0);
    }
};

class BitWriter {
public:
    BitWriter(uint8_t* pOut, size_t capacity) : m_pOut(pOut), m_nCapacity(capacity) {}

    // Appends the low count bits of value, most significant first (count <= 56).
    void Put(unsigned count, uint64_t value)
    {
        m_qwBits = (m_qwBits << count) | (value & ((uint64_t{1} << count) - 1));
        m_nBits += count;
        while (m_nBits >= 8) {
            m_nBits -= 8;
            Emit(static_cast<uint8_t>(m_qwBits >> m_nBits));
        }
    }

    // Writes the last partial byte, padded with 0 bits.
    void Flush()
    {
        if (m_nBits)
            Emit(static_cast<uint8_t>(m_qwBits << (8 - m_nBits)));
        m_nBits = 0;
    }

    bool Overflowed() const { return m_bOverflow; }
    size_t GetSize() const { return m_nSize; }

private:
    void Emit(uint8_t byte)
    {
        if (m_nSize < m_nCapacity)
            m_pOut[m_nSize++] = byte;
        else
            m_bOverflow = true;
    }

    uint8_t* m_pOut;
    size_t m_nCapacity;
    size_t m_nSize = 0;
    uint64_t m_qwBits = 0;
    unsigned m_nBits = 0;
    bool m_bOverflow = false;
};

class BitReader {
public:
    BitReader(const uint8_t* pIn, size_t size) : m_pIn(pIn), m_nSize(size) {}

    unsigned GetBit()
    {
        if (m_nBits == 0) {
            m_dwByte = NextByte();
            m_nBits = 8;
        }
        --m_nBits;
        return (m_dwByte >> m_nBits) & 1;
    }

    unsigned GetByte()
    {
        unsigned value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 1) | GetBit();
        return value;
    }

    // Bytes taken so far, the 0 bytes read past the end included.
    size_t GetConsumed() const { return m_nPos; }

private:
    // Past the end of the block the stream continues with 0 bytes.
    unsigned NextByte()
    {
        const unsigned byte = m_nPos < m_nSize ? m_pIn[m_nPos] : 0;
        ++m_nPos;
        return byte;
    }

    const uint8_t* m_pIn;
    size_t m_nSize;
    size_t m_nPos = 0;
    unsigned m_dwByte = 0;
    unsigned m_nBits = 0;
};

// The encoder's ring, binary search trees and Huffman tree. Everything starts at
// 0, as the published program's static arrays do: the ring's tail beyond a short
// input and its mirror of the first F-1 bytes are 0 until written, and the match
// search sees those zeros.
// The match search compares 8 bytes at a time; the ring carries that much
// slack behind its mirror so that no load leaves it (the slack never counts).
constexpr int kCompareSlack = 8;
static_assert(std::endian::native == std::endian::little, "the first differing byte is found from the low end");

struct Encoder {
    uint8_t aRing[kRingSize + kLookAhead - 1 + kCompareSlack];
    int16_t aLeft[kRingSize + 1];
    int16_t aRight[kRingSize + 257];
    int16_t aDad[kRingSize + 1];
    int matchPosition;
    int matchLength;
    HuffmanTree tree;

    void InitTree()
    {
        for (int i = kRingSize + 1; i <= kRingSize + 256; ++i)
            aRight[i] = kNil;
        for (int i = 0; i < kRingSize; ++i)
            aDad[i] = kNil;
    }

    // The length of the common prefix of two look-ahead strings whose first
    // bytes are equal (1 to F).
    static int CommonLength(const uint8_t* pKey, const uint8_t* pOther)
    {
        for (int i = 1; i < kLookAhead; i += 8) {
            uint64_t a;
            uint64_t b;
            std::memcpy(&a, pKey + i, sizeof(a));
            std::memcpy(&b, pOther + i, sizeof(b));
            if (const uint64_t diff = a ^ b) {
                const int length = i + std::countr_zero(diff) / 8;
                return length < kLookAhead ? length : kLookAhead;
            }
        }
        return kLookAhead;
    }

    // Inserts the string at r into the trees and finds its longest match (the
    // nearest of equal length); a full-length match replaces the old node.
    void InsertNode(int r)
    {
        int cmp = 1;
        const uint8_t* pKey = &aRing[r];
        int p = kRingSize + 1 + pKey[0];
        aRight[r] = aLeft[r] = kNil;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (aRight[p] != kNil) {
                    p = aRight[p];
                } else {
                    aRight[p] = static_cast<int16_t>(r);
                    aDad[r] = static_cast<int16_t>(p);
                    return;
                }
            } else {
                if (aLeft[p] != kNil) {
                    p = aLeft[p];
                } else {
                    aLeft[p] = static_cast<int16_t>(r);
                    aDad[r] = static_cast<int16_t>(p);
                    return;
                }
            }
            const int i = CommonLength(pKey, &aRing[p]);
            if (i < kLookAhead)
                cmp = pKey[i] - aRing[p + i];
            if (i > kThreshold) {
                const int position = ((r - p) & (kRingSize - 1)) - 1;
                if (i > matchLength) {
                    matchPosition = position;
                    if ((matchLength = i) >= kLookAhead)
                        break;
                }
                if (i == matchLength && position < matchPosition)
                    matchPosition = position;
            }
        }
        aDad[r] = aDad[p];
        aLeft[r] = aLeft[p];
        aRight[r] = aRight[p];
        aDad[aLeft[p]] = static_cast<int16_t>(r);
        aDad[aRight[p]] = static_cast<int16_t>(r);
        if (aRight[aDad[p]] == p)
            aRight[aDad[p]] = static_cast<int16_t>(r);
        else
            aLeft[aDad[p]] = static_cast<int16_t>(r);
        aDad[p] = kNil;
    }

    void DeleteNode(int p)
    {
        if (aDad[p] == kNil)
            return;
        int q;
        if (aRight[p] == kNil) {
            q = aLeft[p];
        } else if (aLeft[p] == kNil) {
            q = aRight[p];
        } else {
            q = aLeft[p];
            if (aRight[q] != kNil) {
                do {
                    q = aRight[q];
                } while (aRight[q] != kNil);
                aRight[aDad[q]] = aLeft[q];
                aDad[aLeft[q]] = aDad[q];
                aLeft[q] = aLeft[p];
                aDad[aLeft[p]] = static_cast<int16_t>(q);
            }
            aRight[q] = aRight[p];
            aDad[aRight[p]] = static_cast<int16_t>(q);
        }
        aDad[q] = aDad[p];
        if (aRight[aDad[p]] == p)
            aRight[aDad[p]] = static_cast<int16_t>(q);
        else
            aLeft[aDad[p]] = static_cast<int16_t>(q);
        aDad[p] = kNil;
    }

    // The symbol's code is the path from the root to its leaf (1 for the odd,
    // higher-frequency child). Paths longer than 16 bits occur after skewed input
    // and are written whole; the sibling property with a root frequency below
    // 0x8000 keeps them far below 56 bits.
    void EncodeChar(BitWriter& out, int symbol)
    {
        uint64_t code = 0;
        unsigned length = 0;
        int node = tree.aParent[symbol + kTreeSize];
        do {
            code |= static_cast<uint64_t>(node & 1) << length;
            ++length;
        } while ((node = tree.aParent[node]) != kRoot);
        out.Put(length, code);
        tree.Update(symbol);
    }

    static void EncodePosition(BitWriter& out, unsigned position)
    {
        const unsigned upper = position >> 6;
        out.Put(kPositionLength[upper], kPosition.aCode[upper] >> (8 - kPositionLength[upper]));
        out.Put(6, position & 0x3F);
    }
};

struct Decoder {
    uint8_t aRing[kRingSize];
    HuffmanTree tree;

    int DecodeChar(BitReader& in)
    {
        int node = tree.aSon[kRoot];
        while (node < kTreeSize)
            node = tree.aSon[node + static_cast<int>(in.GetBit())];
        const int symbol = node - kTreeSize;
        tree.Update(symbol);
        return symbol;
    }

    static unsigned DecodePosition(BitReader& in)
    {
        unsigned window = in.GetByte();
        const unsigned upper = kPosition.aDecode[window];
        // The 8-bit window holds the prefix and the first of the low 6 bits.
        for (int extra = kPosition.aDecodeLength[window] - 2; extra > 0; --extra)
            window = (window << 1) | in.GetBit();
        return (upper << 6) | (window & 0x3F);
    }
};

}  // namespace

size_t LzhufEncode(const void* pSource, size_t sourceLength, void* pDest, size_t destCapacity)
{
    if (!pDest || destCapacity < kLzhufHeaderSize || sourceLength > UINT32_MAX || (sourceLength && !pSource))
        return 0;
    uint8_t* pOut = static_cast<uint8_t*>(pDest);
    PutU32LE(pOut, static_cast<uint32_t>(sourceLength));
    if (sourceLength == 0)
        return kLzhufHeaderSize;

    const uint8_t* pIn = static_cast<const uint8_t*>(pSource);
    size_t inPos = 0;
    BitWriter out(pOut + kLzhufHeaderSize, destCapacity - kLzhufHeaderSize);
    Encoder state;
    std::memset(&state, 0, sizeof(state));
    state.tree.Start();
    state.InitTree();

    int s = 0;
    int r = kRingSize - kLookAhead;
    std::memset(state.aRing, ' ', static_cast<size_t>(r));
    int length = 0;
    for (; length < kLookAhead && inPos < sourceLength; ++length)
        state.aRing[r + length] = pIn[inPos++];
    for (int i = 1; i <= kLookAhead; ++i)
        state.InsertNode(r - i);
    state.InsertNode(r);
    do {
        if (state.matchLength > length)
            state.matchLength = length;
        if (state.matchLength <= kThreshold) {
            state.matchLength = 1;
            state.EncodeChar(out, state.aRing[r]);
        } else {
            state.EncodeChar(out, 255 - kThreshold + state.matchLength);
            Encoder::EncodePosition(out, static_cast<unsigned>(state.matchPosition));
        }
        if (out.Overflowed())
            return 0;
        const int lastMatchLength = state.matchLength;
        int i = 0;
        for (; i < lastMatchLength && inPos < sourceLength; ++i) {
            const uint8_t c = pIn[inPos++];
            state.DeleteNode(s);
            state.aRing[s] = c;
            if (s < kLookAhead - 1)
                state.aRing[s + kRingSize] = c;
            s = (s + 1) & (kRingSize - 1);
            r = (r + 1) & (kRingSize - 1);
            state.InsertNode(r);
        }
        // At the end of the input the look-ahead drains one position at a time.
        while (i++ < lastMatchLength) {
            state.DeleteNode(s);
            s = (s + 1) & (kRingSize - 1);
            r = (r + 1) & (kRingSize - 1);
            if (--length)
                state.InsertNode(r);
        }
    } while (length > 0);
    out.Flush();
    if (out.Overflowed())
        return 0;
    return kLzhufHeaderSize + out.GetSize();
}

uint32_t LzhufDecodedSize(const void* pBlock, size_t blockSize)
{
    if (!pBlock || blockSize < kLzhufHeaderSize)
        return 0;
    const uint8_t* pIn = static_cast<const uint8_t*>(pBlock);
    return static_cast<uint32_t>(pIn[0]) | (static_cast<uint32_t>(pIn[1]) << 8) |
           (static_cast<uint32_t>(pIn[2]) << 16) | (static_cast<uint32_t>(pIn[3]) << 24);
}

size_t LzhufDecode(const void* pBlock, size_t blockSize, void* pDest, size_t destCapacity, size_t* pConsumed)
{
    if (pConsumed)
        *pConsumed = 0;
    const size_t size = LzhufDecodedSize(pBlock, blockSize);
    if (size == 0 && pBlock && blockSize >= kLzhufHeaderSize && pConsumed)
        *pConsumed = kLzhufHeaderSize;  // an empty block is its header alone
    if (size == 0 || size > destCapacity || !pDest)
        return 0;
    uint8_t* pOut = static_cast<uint8_t*>(pDest);
    BitReader in(static_cast<const uint8_t*>(pBlock) + kLzhufHeaderSize, blockSize - kLzhufHeaderSize);
    Decoder state;
    std::memset(&state, 0, sizeof(state));
    state.tree.Start();
    int r = kRingSize - kLookAhead;
    std::memset(state.aRing, ' ', static_cast<size_t>(r));
    size_t count = 0;
    while (count < size) {
        const int symbol = state.DecodeChar(in);
        if (symbol < 256) {
            pOut[count++] = static_cast<uint8_t>(symbol);
            state.aRing[r] = static_cast<uint8_t>(symbol);
            r = (r + 1) & (kRingSize - 1);
        } else {
            const int start = (r - static_cast<int>(Decoder::DecodePosition(in)) - 1) & (kRingSize - 1);
            const int matchLength = symbol - 255 + kThreshold;
            // A match may run past the unpacked size only in a damaged block; stop there.
            for (int k = 0; k < matchLength && count < size; ++k) {
                const uint8_t c = state.aRing[(start + k) & (kRingSize - 1)];
                pOut[count++] = c;
                state.aRing[r] = c;
                r = (r + 1) & (kRingSize - 1);
            }
        }
    }
    if (pConsumed)
        *pConsumed = kLzhufHeaderSize + in.GetConsumed();
    return size;
}
