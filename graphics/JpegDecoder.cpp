// JPEG decoder: input and markers, tables, entropy decoding of sequential scans,
// restarts, and the public operations.
#include "graphics/JpegDecoder.h"

#include <cstdlib>
#include <cstring>

#include "graphics/InputStream.h"
#include "graphics/JpegBits.h"
#include "graphics/JpegLocal.h"

namespace jpeg {

const uint8_t kNaturalOrder[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
};

const uint8_t kColumnOrder[64 + 16] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
};

} // namespace jpeg

using jpeg::kColumnOrder;

namespace {

constexpr int kMarkerSof0 = 0xC0, kMarkerSof1 = 0xC1, kMarkerSof2 = 0xC2, kMarkerSof9 = 0xC9;
constexpr int kMarkerDht = 0xC4, kMarkerDac = 0xCC, kMarkerSoi = 0xD8, kMarkerEoi = 0xD9, kMarkerSos = 0xDA;
constexpr int kMarkerDqt = 0xDB, kMarkerDri = 0xDD, kMarkerTem = 0x01, kMarkerJpg = 0xC8;
constexpr int kMarkerRst0 = 0xD0, kMarkerApp0 = 0xE0, kMarkerApp14 = 0xEE;
// Bytes of an APP0 "JFIF" and an APP14 "Adobe" segment that are read (identifier
// included); a shorter segment is no such marker.
constexpr int kJfifDataBytes = 14;
constexpr int kAdobeDataBytes = 12;

// Sets nCount entries (a power of two) of a look-up table to one value, eight
// bytes a store where the run allows (a table is rebuilt for every scan that
// redefines it, which makes this a good part of a small picture's time).
template <typename T>
void FillEntries(T* pEntries, T value, unsigned nCount)
{
    constexpr unsigned kPerWord = 8 / sizeof(T);
    if (nCount < kPerWord) {
        for (unsigned i = 0; i < nCount; ++i)
            pEntries[i] = value;
        return;
    }
    T word[kPerWord];
    for (T& entry : word)
        entry = value;
    for (unsigned i = 0; i < nCount; i += kPerWord)
        std::memcpy(pEntries + i, word, 8);
}

} // namespace

CJpegDecoder::CJpegDecoder(CInputStream* pStream, bool bUseMmx)
{
    try {
        Reset(pStream, bUseMmx);
        ReadHeaders();
    } catch (const Failure&) {
        // m_nError holds the code; everything is released.
    }
}

CJpegDecoder::~CJpegDecoder()
{
    FreeAll();
}

void CJpegDecoder::Fail(int nCode)
{
    m_nError = nCode;
    FreeAll();
    m_bReady = false;
    throw Failure{};
}

void CJpegDecoder::FreeAll()
{
    if (m_pStream) {
        m_pStream->Detach();
        m_pStream = nullptr;
    }
    for (void*& pBlock : m_apBlocks) {
        std::free(pBlock);
        pBlock = nullptr;
    }
    // Every pointer into the freed blocks goes with them.
    for (int i = 0; i < 8; ++i) {
        m_apHuffBits[i] = nullptr;
        m_apHuffValues[i] = nullptr;
        m_apHuffTables[i] = nullptr;
    }
    for (uint16_t*& pQuant : m_apQuant)
        pQuant = nullptr;
    for (int i = 0; i < kMaxComponents; ++i) {
        m_aDcCoeffs[i] = CoefBuffer{};
        m_aAcCoeffs[i] = CoefBuffer{};
    }
    m_pMcuCoefficients = nullptr;
    m_pSamples = nullptr;
    m_pScanLine0 = m_pScanLine1 = nullptr;
    m_pNoMarkerEnd = nullptr;
    m_bReady = false;
}

void* CJpegDecoder::Alloc(size_t nSize)
{
    int slot = -1;
    for (int i = 0; i < kAllocSlots; ++i)
        if (!m_apBlocks[i]) {
            slot = i;
            break;
        }
    if (slot < 0)
        Fail(kJpegTooManyBlocks);
    // Rounded up to 64 bytes: whole blocks of coefficients or samples then share
    // no cache line with another.
    void* pBlock = std::calloc(1, nSize + 64);
    if (!pBlock)
        Fail(kJpegOutOfMemory);
    m_apBlocks[slot] = pBlock;
    const uintptr_t address = (reinterpret_cast<uintptr_t>(pBlock) + 63) & ~uintptr_t(63);
    return reinterpret_cast<void*>(address);
}

void CJpegDecoder::Reset(CInputStream* pStream, bool)
{
    m_pStream = pStream;
    if (!m_pStream)
        Fail(kJpegStreamError);
    m_pStream->Attach();
    m_pInput = m_aInputBuffer + kPushBackRoom;
    m_nInputLeft = 0;
    FillInputBuffer();
}

// ---- Input ---------------------------------------------------------------------

void CJpegDecoder::FillInputBuffer()
{
    m_pNoMarkerEnd = nullptr;
    m_pInput = m_aInputBuffer + kPushBackRoom;
    m_nInputLeft = 0;
    while (!m_bStreamEnd && m_nInputLeft < kInputSize) {
        const int count = m_pStream ? m_pStream->Read(m_pInput + m_nInputLeft, kInputSize - m_nInputLeft, &m_bStreamEnd)
                                    : -1;
        if (count < 0)
            Fail(kJpegStreamError);
        m_nInputLeft += count;
        if (count == 0 && !m_bStreamEnd)
            break; // a stream that gives nothing without saying it ended: try again at the next byte
    }
    for (int i = 0; i < 128; i += 2) {
        m_pInput[m_nInputLeft + i] = 0xFF;
        m_pInput[m_nInputLeft + i + 1] = 0xD9;
    }
}

int CJpegDecoder::GetByte()
{
    if (m_nInputLeft == 0) {
        // Once the stream has ended there is nothing to refill (and a refill per
        // synthetic byte would make skipping a long damaged segment slow).
        if (!m_bStreamEnd)
            FillInputBuffer();
        if (m_nInputLeft == 0) {
            // Past the end of the data: FF D9 for ever, so every reader meets an EOI.
            m_bEofToggle = !m_bEofToggle;
            return m_bEofToggle ? 0xFF : 0xD9;
        }
    }
    --m_nInputLeft;
    return *m_pInput++;
}

void CJpegDecoder::PushBack(uint8_t byte)
{
    // The room in front of the buffer always holds the few bytes pushed back
    // (at most two after any read), since a refill starts after it.
    if (m_pInput > m_aInputBuffer) {
        *--m_pInput = byte;
        ++m_nInputLeft;
    }
}

int CJpegDecoder::Read16()
{
    const int high = GetByte();
    const int low = GetByte();
    return (high << 8) | low;
}

// ---- Markers -------------------------------------------------------------------

void CJpegDecoder::LocateSoi()
{
    int first = GetByte();
    int second = GetByte();
    for (int offset = 0; offset < 512; ++offset) {
        if (first == 0xFF && second == kMarkerSoi) {
            if (offset == 0)
                return;
            const int next = GetByte();
            PushBack(static_cast<uint8_t>(next));
            if (next == 0xFF)
                return;
            break;
        }
        first = second;
        second = GetByte();
    }
    Fail(kJpegNotJpeg);
}

void CJpegDecoder::ReadHeaders()
{
    LocateSoi();
    const int marker = ProcessMarkers();
    switch (marker) {
    case kMarkerSof0:
    case kMarkerSof1:
        ReadSOF();
        break;
    case kMarkerSof2:
        m_bProgressive = true;
        ReadSOF();
        break;
    case kMarkerSof9:
        Fail(kJpegArithmetic);
    default:
        Fail(kJpegUnsupportedFrame);
    }
}

int CJpegDecoder::ProcessMarkers(bool bAfterScan)
{
    // Right after a scan's entropy-coded data an encoder may have closed its last
    // interval with the restart marker that would come next; that one is passed
    // over. Any other restart marker here, or a second one, stays an error.
    bool bTrailingRestartAllowed = bAfterScan && m_nRestartInterval != 0;
    for (;;) {
        int c = GetByte();
        while (c != 0xFF)
            c = GetByte();
        while (c == 0xFF)
            c = GetByte();
        if (c == 0)
            continue;
        if (bTrailingRestartAllowed && c == kMarkerRst0 + m_nNextRestartNum) {
            bTrailingRestartAllowed = false;
            continue;
        }
        bTrailingRestartAllowed = false;
        switch (c) {
        case kMarkerDht:
            ReadDHT();
            break;
        case kMarkerDqt:
            ReadDQT();
            break;
        case kMarkerDri:
            if (Read16() != 4)
                Fail(kJpegBadDriLength);
            m_nRestartInterval = Read16();
            break;
        case kMarkerDac:
            Fail(kJpegArithmetic);
        case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
        case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        case kMarkerSoi:
        case kMarkerEoi:
        case kMarkerSos:
            return c;
        case kMarkerTem:
        case kMarkerJpg:
        case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
            Fail(kJpegUnexpectedMarker);
        case kMarkerApp0:
        case kMarkerApp14:
            ReadApplicationMarker(c);
            break;
        default:
            SkipVariableMarker();
            break;
        }
    }
}

void CJpegDecoder::ReadApplicationMarker(int nMarker)
{
    int length = Read16();
    if (length < 2)
        Fail(kJpegBadVariableMarker);
    length -= 2;
    // The identifier and the fields after it, as far as the segment holds them.
    uint8_t data[kAdobeDataBytes > kJfifDataBytes ? kAdobeDataBytes : kJfifDataBytes] = {};
    const int kept = length < int(sizeof(data)) ? length : int(sizeof(data));
    for (int i = 0; i < kept; ++i)
        data[i] = static_cast<uint8_t>(GetByte());
    for (int i = kept; i < length; ++i)
        GetByte();
    if (nMarker == kMarkerApp0 && kept >= kJfifDataBytes && std::memcmp(data, "JFIF", 5) == 0)
        m_bJfifMarker = true;
    if (nMarker == kMarkerApp14 && kept >= kAdobeDataBytes && std::memcmp(data, "Adobe", 5) == 0) {
        m_bAdobeMarker = true;
        m_nAdobeTransform = data[11];
    }
}

void CJpegDecoder::CheckColourTransform()
{
    // Three components are YCbCr unless an Adobe marker says they are stored as
    // RGB (transform 0); a JFIF marker means YCbCr whatever else the file says.
    // RGB components would come out in wrong colours, so such a frame is refused.
    if (m_nComponents == 3 && m_bAdobeMarker && m_nAdobeTransform == 0 && !m_bJfifMarker)
        Fail(kJpegRgbComponents);
}

void CJpegDecoder::SkipVariableMarker()
{
    int length = Read16();
    if (length < 2)
        Fail(kJpegBadVariableMarker);
    for (length -= 2; length > 0; --length)
        GetByte();
}

void CJpegDecoder::ReadDHT()
{
    int left = Read16();
    if (left < 2)
        Fail(kJpegBadDhtLength);
    left -= 2;
    while (left > 0) {
        const int index = Read8();
        uint8_t counts[17];
        counts[0] = 0;
        int total = 0;
        for (int i = 1; i <= 16; ++i) {
            counts[i] = static_cast<uint8_t>(Read8());
            total += counts[i];
        }
        if (total > 255)
            Fail(kJpegBadDhtCount);
        // Refuse tables with more codes than their lengths can hold: codes are
        // handed out in order, and the next free code must still fit (the code of
        // all 1-bits is not a code either).
        unsigned code = 0;
        for (int length = 1; length <= 16; ++length) {
            code += counts[length];
            if (code >= (1u << length) && counts[length] != 0)
                Fail(kJpegBadDhtCount);
            if (code > (1u << length))
                Fail(kJpegBadDhtCount);
            code <<= 1;
        }
        uint8_t values[256] = {};
        for (int i = 0; i < total; ++i)
            values[i] = static_cast<uint8_t>(Read8());
        if (left < 17 + total)
            Fail(kJpegBadDhtLength);
        left -= 17 + total;
        const int slot = (index & 15) + 4 * ((index >> 4) & 1);
        if (slot >= 8)
            Fail(kJpegBadDhtIndex);
        if (!m_apHuffBits[slot]) {
            m_apHuffBits[slot] = static_cast<uint8_t*>(Alloc(17));
            m_apHuffValues[slot] = static_cast<uint8_t*>(Alloc(256));
        }
        std::memcpy(m_apHuffBits[slot], counts, 17);
        std::memcpy(m_apHuffValues[slot], values, 256);
        m_abHuffChanged[slot] = true;
    }
}

void CJpegDecoder::ReadDQT()
{
    int left = Read16();
    if (left < 2)
        Fail(kJpegBadDqtLength);
    left -= 2;
    while (left > 0) {
        const int info = Read8();
        const int table = info & 15;
        const int precision = info >> 4;
        if (table >= 4)
            Fail(kJpegBadDqtTable);
        uint16_t values[64];
        for (int i = 0; i < 64; ++i)
            values[i] = static_cast<uint16_t>(precision ? Read16() : Read8());
        const int used = precision ? 129 : 65;
        if (left < used)
            Fail(kJpegBadDqtData);
        left -= used;
        if (!m_apQuant[table])
            m_apQuant[table] = static_cast<uint16_t*>(Alloc(128));
        std::memcpy(m_apQuant[table], values, sizeof(values));
    }
}

void CJpegDecoder::ReadSOF()
{
    const int length = Read16();
    if (Read8() != 8)
        Fail(kJpegBadPrecision);
    m_nImageHeight = Read16();
    if (m_nImageHeight < 1 || m_nImageHeight > kMaxDimension)
        Fail(kJpegBadHeight);
    m_nImageWidth = Read16();
    if (m_nImageWidth < 1 || m_nImageWidth > kMaxDimension)
        Fail(kJpegBadWidth);
    m_nComponents = Read8();
    if (m_nComponents > kMaxComponents)
        Fail(kJpegTooManyComponents);
    if (length != 8 + 3 * m_nComponents)
        Fail(kJpegBadSofLength);
    for (int i = 0; i < m_nComponents; ++i) {
        m_aCompId[i] = Read8();
        const int factors = Read8();
        m_aCompH[i] = factors >> 4;
        m_aCompV[i] = factors & 15;
        m_aCompQuant[i] = Read8();
    }
}

void CJpegDecoder::ReadSOS()
{
    const int length = Read16();
    m_nCompsInScan = Read8();
    if (length != 6 + 2 * m_nCompsInScan || m_nCompsInScan < 1 || m_nCompsInScan > kMaxComponents)
        Fail(kJpegBadSosLength);
    for (int i = 0; i < m_nCompsInScan; ++i) {
        const int id = Read8();
        const int selector = Read8();
        int component = -1;
        for (int c = 0; c < m_nComponents; ++c)
            if (m_aCompId[c] == id) {
                component = c;
                break;
            }
        if (component < 0)
            Fail(kJpegBadSosComponent);
        // A component named twice would overrun the MCU layout.
        for (int j = 0; j < i; ++j)
            if (m_aCompList[j] == component)
                Fail(kJpegBadSosLength);
        m_aCompList[i] = component;
        m_aCompDcTable[component] = selector >> 4;
        m_aCompAcTable[component] = (selector & 15) + 4;
    }
    m_nSpectralStart = Read8();
    m_nSpectralEnd = Read8();
    const int approximation = Read8();
    m_nSuccessiveHigh = approximation >> 4;
    m_nSuccessiveLow = approximation & 15;
    if (!m_bProgressive) {
        m_nSpectralStart = 0;
        m_nSpectralEnd = 63;
    }
}

void CJpegDecoder::CalcMcuBlockOrder()
{
    int maxH = 1, maxV = 1;
    for (int c = 0; c < m_nComponents; ++c) {
        if (m_aCompH[c] > maxH)
            maxH = m_aCompH[c];
        if (m_aCompV[c] > maxV)
            maxV = m_aCompV[c];
    }
    for (int c = 0; c < m_nComponents; ++c) {
        const int width = (m_nImageWidth * m_aCompH[c] + maxH - 1) / maxH;
        const int height = (m_nImageHeight * m_aCompV[c] + maxV - 1) / maxV;
        m_aCompBlocksWide[c] = (width + 7) / 8;
        m_aCompBlocksHigh[c] = (height + 7) / 8;
    }
    if (m_nCompsInScan == 1) {
        m_nMcusPerRow = m_aCompBlocksWide[m_aCompList[0]];
        m_nMcusPerColumn = m_aCompBlocksHigh[m_aCompList[0]];
        m_nBlocksPerMcu = 1;
        m_aMcuOrg[0] = m_aCompList[0];
    } else {
        m_nMcusPerRow = ((m_nImageWidth + 7) / 8 + maxH - 1) / maxH;
        m_nMcusPerColumn = ((m_nImageHeight + 7) / 8 + maxV - 1) / maxV;
        m_nBlocksPerMcu = 0;
        for (int i = 0; i < m_nCompsInScan; ++i) {
            const int component = m_aCompList[i];
            const int count = m_aCompH[component] * m_aCompV[component];
            if (m_nBlocksPerMcu + count > kMaxBlocksPerMcu)
                Fail(kJpegLimit);
            for (int j = 0; j < count; ++j)
                m_aMcuOrg[m_nBlocksPerMcu++] = component;
        }
    }
}

void CJpegDecoder::CheckHuffmanTables()
{
    for (int i = 0; i < m_nCompsInScan; ++i) {
        const int component = m_aCompList[i];
        const int dc = m_aCompDcTable[component];
        const int ac = m_aCompAcTable[component];
        if (m_nSpectralStart == 0 && (dc >= 8 || !m_apHuffValues[dc]))
            Fail(kJpegUndefinedHuffman);
        if (m_nSpectralEnd > 0 && (ac >= 8 || !m_apHuffValues[ac]))
            Fail(kJpegUndefinedHuffman);
    }
    // Every defined table gets its decode table; one built before stays as it is
    // until a DHT segment redefines its slot.
    for (int slot = 0; slot < 8; ++slot)
        if (m_apHuffValues[slot] && (m_abHuffChanged[slot] || !m_apHuffTables[slot])) {
            if (!m_apHuffTables[slot])
                m_apHuffTables[slot] = static_cast<HuffmanDecodeTable*>(Alloc(sizeof(HuffmanDecodeTable)));
            MakeHuffmanTable(slot);
            m_abHuffChanged[slot] = false;
        }
}

void CJpegDecoder::CheckQuantTables()
{
    for (int i = 0; i < m_nCompsInScan; ++i) {
        const int table = m_aCompQuant[m_aCompList[i]];
        if (table < 0 || table >= 4 || !m_apQuant[table])
            Fail(kJpegUndefinedQuant);
    }
}

void CJpegDecoder::PrepareQuantTables()
{
    // Every component's table in column order, as the blocks are; a component
    // whose table is not defined (possible only for one that no scan names) keeps
    // zeros.
    for (int c = 0; c < m_nComponents; ++c) {
        const int table = m_aCompQuant[c];
        const uint16_t* pQuant = table >= 0 && table < 4 ? m_apQuant[table] : nullptr;
        for (int k = 0; k < 64; ++k)
            m_aQuantColumns[c][kColumnOrder[k]] = pQuant ? pQuant[k] : 0;
    }
}

void CJpegDecoder::MakeHuffmanTable(int nSlot)
{
    HuffmanDecodeTable* pTable = m_apHuffTables[nSlot];
    const uint8_t* pBits = m_apHuffBits[nSlot];
    const uint8_t* pValues = m_apHuffValues[nSlot];
    std::memset(pTable, 0, sizeof(*pTable));

    // Code sizes and codes (canonical assignment).
    uint8_t sizes[257];
    unsigned codes[257];
    int count = 0;
    for (int length = 1; length <= 16; ++length)
        for (int i = 0; i < pBits[length]; ++i)
            sizes[count++] = static_cast<uint8_t>(length);
    sizes[count] = 0;
    unsigned code = 0;
    int size = sizes[0];
    for (int p = 0; sizes[p];) {
        while (sizes[p] == size) {
            codes[p++] = code++;
        }
        code <<= 1;
        ++size;
    }

    int nextNode = -1;
    for (int p = 0; p < count; ++p) {
        const int symbol = pValues[p];
        const int length = sizes[p];
        const unsigned value = codes[p];
        pTable->aCodeSize[symbol] = static_cast<uint8_t>(length);
        if (length <= kFastBits) {
            const unsigned first = value << (kFastBits - length);
            FillEntries(pTable->aFast + first, static_cast<uint16_t>((length << 8) | symbol),
                        1u << (kFastBits - length));
        }
        if (length <= 8) {
            const unsigned first = value << (8 - length);
            FillEntries(pTable->aLookup + first, symbol, 1u << (8 - length));
            continue;
        }
        // Longer codes hang under the look-up entry of their first 8 bits; each
        // further bit b of node n picks tree entry (-n - b).
        int* pEntry = &pTable->aLookup[value >> (length - 8)];
        for (int bit = length - 9; bit >= 0; --bit) {
            if (*pEntry >= 0) {
                // A fresh node (nodes are only ever made here, so a non-negative entry
                // on the way is unused: the table refuses over-subscribed codes).
                if (nextNode < -511)
                    break;
                *pEntry = nextNode;
                nextNode -= 2;
            }
            const int node = *pEntry;
            const int b = (value >> bit) & 1;
            pEntry = &pTable->aTree[-node - b];
        }
        *pEntry = symbol;
    }

    // Short AC codes with short values decode in one look-up (values of up to 7
    // bits, so that they fit the entry's high byte). Sequential scans and first AC
    // scans of progressive images read these, only from AC tables. The entries of
    // one code and one value form a run of consecutive indices.
    if (nSlot < 4)
        return;
    for (int p = 0; p < count; ++p) {
        const int length = sizes[p];
        const int symbol = pValues[p];
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size == 0 || size > 7 || length + size > kFastBits)
            continue;
        const int spare = kFastBits - length - size;
        const unsigned first = codes[p] << (kFastBits - length);
        for (unsigned bits = 0; bits < (1u << size); ++bits) {
            int value = static_cast<int>(bits);
            if (value < (1 << (size - 1)))
                value += 1 - (1 << size);
            const int16_t entry = static_cast<int16_t>(value * 256 + (run << 4) + length + size);
            FillEntries(pTable->aFastAc + first + (bits << spare), entry, 1u << spare);
        }
    }
}

// ---- Entropy decoding ------------------------------------------------------------

uint8_t CJpegDecoder::GetEntropyByte()
{
    if (m_bMarkerHit)
        return 0xFF;
    const int c = GetByte();
    if (c != 0xFF)
        return static_cast<uint8_t>(c);
    const int next = GetByte();
    if (next == 0)
        return 0xFF;
    // A marker: leave it in the input for the marker reader, and read 1-bits.
    PushBack(static_cast<uint8_t>(next));
    PushBack(0xFF);
    m_bMarkerHit = true;
    return 0xFF;
}

void CJpegDecoder::FillBits()
{
    // Byte by byte, unstuffing, to 49-56 bits (fewer than 64, so that a word
    // refill can always shift by the count).
    while (m_nBitCount <= 48) {
        uint32_t byte;
        if (m_nInputLeft > 0 && *m_pInput != 0xFF && !m_bMarkerHit) {
            byte = *m_pInput++;
            --m_nInputLeft;
        } else {
            byte = GetEntropyByte();
        }
        // Bits of this byte may already be below the counted ones (a word refill
        // looks ahead); they are the same bits.
        m_qwBitBuffer |= static_cast<uint64_t>(byte) << (56 - m_nBitCount);
        m_nBitCount += 8;
    }
    // Where the next word refills must stop: the next FF byte (stuffing or a
    // marker). The pattern after the data begins with one; after a marker, no byte
    // is taken from the input any more.
    if (m_bMarkerHit)
        m_pNoMarkerEnd = m_pInput;
    else
        m_pNoMarkerEnd = static_cast<const uint8_t*>(std::memchr(m_pInput, 0xFF, size_t(m_nInputLeft) + 1));
}

void CJpegDecoder::DropEntropyBits()
{
    m_qwBitBuffer = 0;
    m_nBitCount = 0;
    m_bMarkerHit = false;
    m_pNoMarkerEnd = nullptr;
}

void CJpegDecoder::PrepareEntropyDecoding()
{
    // Marker-level reads are byte-wise, so entropy decoding starts right after the
    // scan header with an empty bit buffer.
    DropEntropyBits();
    FillBits();
}

void CJpegDecoder::ResetScanState()
{
    for (int& dc : m_aLastDcValue)
        dc = 0;
    m_nEobRun = 0;
    if (m_nRestartInterval) {
        m_nRestartsLeft = m_nRestartInterval;
        m_nNextRestartNum = 0;
    }
}

void CJpegDecoder::ProcessRestart()
{
    DropEntropyBits();
    int count = 0;
    int c;
    do {
        c = GetByte();
        if (++count > 1536)
            Fail(kJpegBadRestart);
    } while (c != 0xFF);
    do {
        c = GetByte();
        if (++count > 1536)
            Fail(kJpegBadRestart);
    } while (c == 0xFF);
    if (c != kMarkerRst0 + m_nNextRestartNum)
        Fail(kJpegBadRestart);
    for (int& dc : m_aLastDcValue)
        dc = 0;
    m_nRestartsLeft = m_nRestartInterval;
    m_nNextRestartNum = (m_nNextRestartNum + 1) & 7;
    m_nEobRun = 0;
    FillBits();
}

// Decodes the blocks of one MCU into pBlocks (64 coefficients each, column order,
// all 0 on entry) and gives each block's count of leading zigzag positions that
// may be non-zero.
void CJpegDecoder::DecodeMcu(int16_t* pBlocks, uint8_t* pZag)
{
    BitReader bits(this);
    for (int i = 0; i < m_nBlocksPerMcu; ++i) {
        const int component = m_aMcuOrg[i];
        const HuffmanDecodeTable* pDc = m_apHuffTables[m_aCompDcTable[component]];
        const HuffmanDecodeTable* pAc = m_apHuffTables[m_aCompAcTable[component]];
        int16_t* pCoef = pBlocks + i * 64;

        // One refill serves a code (at most 16 bits) and its value (at most 15).
        bits.Refill();
        const int dcSize = bits.Symbol(pDc);
        if (dcSize > 15)
            Fail(kJpegDecodeError);
        const int difference = dcSize ? bits.Value(dcSize) : 0;
        // The prediction wraps rather than overflows on damaged data; the stored
        // coefficient keeps its low 16 bits, which are all the dequantised
        // product depends on.
        const int prediction =
            static_cast<int>(static_cast<uint32_t>(m_aLastDcValue[component]) + static_cast<uint32_t>(difference));
        m_aLastDcValue[component] = prediction;
        pCoef[0] = static_cast<int16_t>(prediction);

        // A code and its value from the one-look-up table: the run moves k on.
        auto shortCode = [&](int fastAc, int& k) {
            const int used = fastAc & 15;
            bits.buffer <<= used;
            bits.bitCount -= used;
            k += (fastAc >> 4) & 15;
            if (k > 63)
                Fail(kJpegDecodeError);
            pCoef[kColumnOrder[k]] = static_cast<int16_t>(fastAc >> 8);
        };
        // Any other code: false at the end of the block.
        auto longCode = [&](int& k) {
            const int symbol = bits.Symbol(pAc);
            const int run = symbol >> 4;
            const int size = symbol & 15;
            if (size) {
                k += run;
                if (k > 63)
                    Fail(kJpegDecodeError);
                pCoef[kColumnOrder[k]] = static_cast<int16_t>(bits.Value(size));
                return true;
            }
            if (run != 15)
                return false;
            if (k + 15 > 63)
                Fail(kJpegDecodeError);
            k += 15;
            return true;
        };
        int k = 1;
        for (; k <= 63; ++k) {
            bits.Refill();
            int fastAc = pAc->aFastAc[bits.buffer >> (64 - kFastBits)];
            if (fastAc) {
                shortCode(fastAc, k);
                if (k == 63) {
                    k = 64;
                    break;
                }
                // At most kFastBits bits went: the next code and value need no refill.
                ++k;
                fastAc = pAc->aFastAc[bits.buffer >> (64 - kFastBits)];
                if (fastAc) {
                    shortCode(fastAc, k);
                    continue;
                }
            }
            if (!longCode(k))
                break;
        }
        // Positions below k may have been written; beyond it the block is 0.
        pZag[i] = static_cast<uint8_t>(k > 63 ? 64 : k);
    }
    bits.Save();
}

void CJpegDecoder::DecodeNextRow()
{
    uint8_t* pSamples = m_pSamples;
    for (int mcu = 0; mcu < m_nMcusPerRow; ++mcu) {
        if (m_nRestartInterval) {
            if (m_nRestartsLeft == 0)
                ProcessRestart();
            --m_nRestartsLeft;
        }
        uint8_t zag[kMaxBlocksPerMcu];
        DecodeMcu(m_pMcuCoefficients, zag);
        // Each block is transformed at once, while it is in the cache, and left
        // all 0 for the next MCU.
        for (int i = 0; i < m_nBlocksPerMcu; ++i, pSamples += 64) {
            int16_t* pCoef = m_pMcuCoefficients + i * 64;
            const jpeg::BlockShape shape = jpeg::ShapeOfZag(zag[i]);
            jpeg::TransformBlock(pCoef, m_aQuantColumns[m_aMcuOrg[i]], shape, pSamples);
            if (shape == jpeg::BlockShape::DcOnly)
                pCoef[0] = 0;
            else if (shape == jpeg::BlockShape::Quarter)
                std::memset(pCoef, 0, 4 * 8 * sizeof(int16_t)); // the first four columns
            else
                std::memset(pCoef, 0, 64 * sizeof(int16_t));
        }
    }
}

void CJpegDecoder::LoadMcuRow()
{
    if (m_bProgressive) {
        LoadNextRow();
    } else {
        DecodeNextRow();
        if (m_nTotalLinesLeft <= m_nMaxMcuHeight) {
            // The last MCU row: read on to the next marker (normally EOI).
            DropEntropyBits();
            (void)ProcessMarkers(true); // which marker follows does not matter
        }
    }
    m_nMcuLinesLeft = m_nMaxMcuHeight;
}

// ---- Public operations ----------------------------------------------------------

int CJpegDecoder::Begin()
{
    if (m_bReady)
        return 0;
    if (m_nError)
        return -1;
    try {
        BeginInternal();
    } catch (const Failure&) {
        return -1;
    }
    return 0;
}

void CJpegDecoder::BeginInternal()
{
    if (!m_pStream)
        Fail(kJpegStreamError);
    InitFrame();
    if (m_bProgressive) {
        InitProgressive();
        m_bReady = true;
        return;
    }
    if (ProcessMarkers() != kMarkerSos)
        Fail(kJpegUnexpectedMarker);
    CheckColourTransform();
    ReadSOS();
    // A sequential image is decoded from its first scan alone, which must therefore
    // carry every component; anything else would give a wrong picture.
    if (m_nCompsInScan != m_nComponents)
        Fail(kJpegBadSosLength);
    CalcMcuBlockOrder();
    CheckHuffmanTables();
    CheckQuantTables();
    PrepareQuantTables();
    ResetScanState();
    PrepareEntropyDecoding();
    m_bReady = true;
}

int CJpegDecoder::Decode(const uint8_t** ppRow, uint32_t* pnRowBytes)
{
    if (m_nError || !m_bReady)
        return -1;
    if (m_nTotalLinesLeft == 0)
        return 1;
    try {
        return DecodeInternal(ppRow, pnRowBytes);
    } catch (const Failure&) {
        return kJpegDecodeError;
    }
}

int CJpegDecoder::DecodeInternal(const uint8_t** ppRow, uint32_t* pnRowBytes)
{
    if (m_nMcuLinesLeft == 0)
        LoadMcuRow();
    *ppRow = ProduceRow();
    *pnRowBytes = static_cast<uint32_t>(m_nRealDestBytesPerScanLine);
    --m_nMcuLinesLeft;
    --m_nTotalLinesLeft;
    return 0;
}

int CJpegDecoder::DecodeBgr(uint8_t* pDest, size_t nPitch)
{
    if (m_nError || !m_bReady)
        return -1;
    try {
        WriteRowsBgr(pDest, nPitch);
    } catch (const Failure&) {
        return kJpegDecodeError;
    }
    return 1;
}
