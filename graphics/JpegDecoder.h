// The JPEG decoder: Huffman-coded baseline, extended sequential and progressive
// DCT images of 8-bit precision with 1 (grey) or 3 (YCbCr) components, read
// through a CInputStream and delivered one output row per call. Greyscale rows
// hold 1 byte per pixel; colour rows 4 (red, green, blue, 0).
//
// Calling order: construct (reads up to the frame header) and test m_nError;
// Begin; Decode until it returns non-zero (or DecodeBgr, which writes the rows
// left into a picture of the caller's); FreeAll; destroy. Every failure is
// reported by its code in m_nError and by the result of the public operation;
// nothing escapes them. Thread: one thread from creation to release.
#pragma once

#include <cstddef>
#include <cstdint>

class CInputStream;

// Error codes (m_nError; 0 means none).
enum EJpegError : int {
    kJpegBadDhtCount = -200,       // DHT: more than 255 symbols, or more codes than the lengths hold
    kJpegBadDhtIndex = -201,       // DHT: table class and number give a slot of 8 or more
    kJpegBadDhtLength = -202,      // DHT: length below 2, or a table runs past the segment
    kJpegBadDqtLength = -203,      // DQT: length below 2
    kJpegBadDqtTable = -204,       // DQT: table number 4 or more
    kJpegBadPrecision = -205,      // SOF: precision other than 8
    kJpegBadHeight = -206,         // SOF: height 0 or above 8192
    kJpegBadWidth = -207,          // SOF: width 0 or above 8192
    kJpegTooManyComponents = -208, // SOF: more than 4 components
    kJpegBadSofLength = -209,      // SOF: length does not match the component count
    kJpegBadVariableMarker = -210, // a skipped marker segment has a length below 2
    kJpegBadDriLength = -211,      // DRI: length other than 4
    kJpegBadSosLength = -212,      // SOS: length, component count or component set does not fit
    kJpegBadSosComponent = -213,   // SOS: component id not in the frame
    kJpegArithmetic = -215,        // arithmetic coding (SOF9 frame or DAC marker)
    kJpegUnexpectedMarker = -216,  // a marker where none of that kind may stand
    kJpegNotJpeg = -217,           // no SOI marker at the start
    kJpegUnsupportedFrame = -218,  // unsupported frame kind
    kJpegBadDqtData = -219,        // DQT: a table runs past the segment
    kJpegTooManyBlocks = -221,     // allocation table full (100 blocks)
    kJpegUndefinedQuant = -222,    // a scan component's quantisation table is undefined
    kJpegUndefinedHuffman = -223,  // a scan component's Huffman table is undefined
    kJpegUnsupportedColour = -225, // component count other than 1 or 3
    kJpegBadSampling = -226,       // unsupported sampling factors
    kJpegDecodeError = -227,       // corrupt entropy-coded data; also a failed Decode call
    kJpegBadRestart = -228,        // restart marker missing or out of sequence
    kJpegLimit = -229,             // internal limit (blocks per MCU row, block outside a store)
    kJpegBadSpectral = -230,       // progressive scan: bad spectral selection
    kJpegBadApproximation = -231,  // progressive scan: bad successive approximation
    kJpegStreamError = -232,       // the stream reported a read error
    kJpegOutOfMemory = -233,       // out of memory
    kJpegRgbComponents = -234,     // three components that an Adobe marker says are RGB, not YCbCr
};

class CJpegDecoder {
public:
    static constexpr int kMaxComponents = 4;
    static constexpr int kMaxBlocksPerMcu = 10;
    static constexpr int kMaxBlocksPerRow = 6144;
    static constexpr int kMaxDimension = 8192;
    static constexpr int kAllocSlots = 100;
    static constexpr int kInputSize = 4096;
    static constexpr int kPushBackRoom = 128;
    // Bits looked at at once by the fast Huffman tables.
    static constexpr int kFastBits = 10;

    // Reads up to and including the frame header. The MMX request is accepted and
    // ignored: the integer path is the only one.
    CJpegDecoder(CInputStream* pStream, bool bUseMmx);
    ~CJpegDecoder();
    CJpegDecoder(const CJpegDecoder&) = delete;
    CJpegDecoder& operator=(const CJpegDecoder&) = delete;

    // 0 when ready (also when called again after success); -1 on failure or when an
    // earlier failure is recorded. A progressive image is decoded whole here.
    int Begin();
    // 0 with the next row (pointer valid until the next call, byte count width x
    // bytes per pixel); 1 when every row has been delivered; -1 before a successful
    // Begin or after a failure; -227 when this call failed (code in m_nError).
    int Decode(const uint8_t** ppRow, uint32_t* pnRowBytes);
    // Writes every row not yet delivered straight into the caller's picture: image
    // row y at pDest + y x nPitch, width x 3 bytes of blue, green, red (a grey
    // sample in all three), and nothing else. 1 when every row has been written;
    // -1 and -227 as for Decode (rows written before a failure stay as they are).
    int DecodeBgr(uint8_t* pDest, size_t nPitch);
    // Detaches and forgets the stream and frees every block; harmless twice.
    void FreeAll();

    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nComponents = 0;
    int m_nDestBytesPerPixel = 0;
    int m_nError = 0;

private:
    struct HuffmanDecodeTable
    {
        int aLookup[256];      // symbol (>= 0) or tree node (< 0) for the next 8 bits
        uint8_t aCodeSize[256]; // code length of each symbol, 0 when it has none
        int aTree[512];
        // Indexed by the next kFastBits bits: (code length << 8) | symbol for codes
        // of up to kFastBits bits, else 0.
        uint16_t aFast[1 << kFastBits];
        // AC tables: a code and its value within the next kFastBits bits, as
        // (value << 8) | (run << 4) | bits used; 0 when they do not fit.
        int16_t aFastAc[1 << kFastBits];
    };
    struct CoefBuffer
    {
        uint8_t* pData = nullptr;
        int nBlocksWide = 0;
        int nBlocksHigh = 0;
        int nBlockBytes = 0; // 2 for a DC store, 128 for an AC store
    };
    struct Failure
    {
    };
    struct BitReader; // a block decoder's copy of the entropy bit buffer (JpegBits.h)

    // Support (JpegDecoder.cpp).
    [[noreturn]] void Fail(int nCode);
    void* Alloc(size_t nSize);
    void Reset(CInputStream* pStream, bool bUseMmx);
    void ReadHeaders();
    void FillInputBuffer();
    int GetByte();
    void PushBack(uint8_t byte);
    int Read8() { return GetByte(); }
    int Read16();
    void LocateSoi();
    // Reads marker segments up to the next frame, scan, SOI or EOI marker and
    // returns it. bAfterScan: right after a scan's entropy-coded data.
    int ProcessMarkers(bool bAfterScan = false);
    void ReadApplicationMarker(int nMarker);
    void CheckColourTransform();
    void ReadDHT();
    void ReadDQT();
    void ReadSOF();
    void ReadSOS();
    void SkipVariableMarker();
    void CalcMcuBlockOrder();
    void CheckHuffmanTables();
    void CheckQuantTables();
    void PrepareQuantTables();
    void MakeHuffmanTable(int nSlot);
    void BeginInternal();
    void PrepareEntropyDecoding();
    void DropEntropyBits();
    void ResetScanState();

    // Entropy decoding.
    uint8_t GetEntropyByte();
    void FillBits();
    void ProcessRestart();
    void DecodeNextRow();
    void DecodeMcu(int16_t* pBlocks, uint8_t* pZag);
    void LoadMcuRow();

    // Reconstruction and output rows (JpegOutput.cpp).
    void InitFrame();
    const uint8_t* ProduceRow();
    void WriteRowsBgr(uint8_t* pDest, size_t nPitch);
    int DecodeInternal(const uint8_t** ppRow, uint32_t* pnRowBytes);

    // Progressive scans (JpegProgressive.cpp).
    void InitProgressive();
    void CheckProgressiveScan();
    template <typename Decoder>
    void DecodeScan(Decoder decodeBlock);
    int16_t* DcCoef(int nComponent, int nColumn, int nRow);
    int16_t* AcBlock(int nComponent, int nColumn, int nRow);
    void DecodeBlockDcFirst(int nComponent, int nColumn, int nRow);
    void DecodeBlockDcRefine(int nComponent, int nColumn, int nRow);
    void DecodeBlockAcFirst(int nComponent, int nColumn, int nRow);
    void DecodeBlockAcRefine(int nComponent, int nColumn, int nRow);
    void LoadNextRow();

    // Frame.
    CInputStream* m_pStream = nullptr;
    bool m_bProgressive = false;
    uint8_t* m_apHuffBits[8] = {};   // 17 bytes each: 0, then the counts of lengths 1-16
    uint8_t* m_apHuffValues[8] = {}; // 256 bytes each
    uint16_t* m_apQuant[4] = {};     // 64 values each, in zigzag order
    int m_nScanType = 0;
    int m_aCompH[kMaxComponents] = {};
    int m_aCompV[kMaxComponents] = {};
    int m_aCompQuant[kMaxComponents] = {};
    int m_aCompId[kMaxComponents] = {};
    int m_aCompBlocksWide[kMaxComponents] = {};
    int m_aCompBlocksHigh[kMaxComponents] = {};
    bool m_bJfifMarker = false;  // an APP0 "JFIF" segment was read
    bool m_bAdobeMarker = false; // an APP14 "Adobe" segment was read
    int m_nAdobeTransform = 0;   // its colour transform: 0 none (RGB), 1 YCbCr, 2 YCCK

    // Scan.
    int m_nCompsInScan = 0;
    int m_aCompList[kMaxComponents] = {};
    int m_aCompDcTable[kMaxComponents] = {};
    int m_aCompAcTable[kMaxComponents] = {};
    int m_nSpectralStart = 0;
    int m_nSpectralEnd = 0;
    int m_nSuccessiveLow = 0;
    int m_nSuccessiveHigh = 0;
    int m_nMaxMcuWidth = 0; // MCU size in pixels
    int m_nMaxMcuHeight = 0;
    int m_nBlocksPerMcu = 0;
    int m_nBlocksPerMcuRow = 0;
    int m_nMcusPerRow = 0;
    int m_nMcusPerColumn = 0;
    int m_aMcuOrg[kMaxBlocksPerMcu] = {};

    // Output rows.
    int m_nTotalLinesLeft = 0;
    int m_nMcuLinesLeft = 0;
    int m_nRealDestBytesPerScanLine = 0;
    int m_nDestBytesPerScanLine = 0;

    // Allocation table.
    void* m_apBlocks[kAllocSlots] = {};

    HuffmanDecodeTable* m_apHuffTables[8] = {};
    bool m_abHuffChanged[8] = {}; // the slot was (re)defined since its decode table was built

    // Progressive stores.
    CoefBuffer m_aDcCoeffs[kMaxComponents];
    CoefBuffer m_aAcCoeffs[kMaxComponents];
    uint32_t m_nEobRun = 0;
    int m_aBlockRow[kMaxComponents] = {};

    // Input.
    uint8_t* m_pInput = nullptr;
    int m_nInputLeft = 0;
    bool m_bEofToggle = false;
    bool m_bStreamEnd = false;
    bool m_bMarkerHit = false; // the entropy decoder met a marker and now reads 1-bits
    // During entropy decoding: the next FF byte at or after m_pInput (the bytes
    // before it need no unstuffing); null when not known.
    const uint8_t* m_pNoMarkerEnd = nullptr;
    uint8_t m_aInputBuffer[kPushBackRoom + kInputSize + 128 + 128];

    // Entropy bit buffer, left-aligned.
    uint64_t m_qwBitBuffer = 0;
    int m_nBitCount = 0;

    // Restarts.
    int m_nRestartInterval = 0;
    int m_nRestartsLeft = 0;
    int m_nNextRestartNum = 0;

    int m_nMaxMcusPerRow = 0;
    int m_nMaxBlocksPerMcu = 0;
    int m_nMaxMcusPerColumn = 0;
    int m_aLastDcValue[kMaxComponents] = {};

    // Each component's quantisation values in column order, for the transform.
    alignas(16) uint16_t m_aQuantColumns[kMaxComponents][64] = {};
    // The coefficients of one MCU (column order, as decoded: not yet dequantised),
    // all 0 between uses; and the samples of one MCU row (64 per block, one MCU
    // more than the row holds).
    int16_t* m_pMcuCoefficients = nullptr;
    uint8_t* m_pSamples = nullptr;

    // Scan lines of the row interface.
    uint8_t* m_pScanLine0 = nullptr;
    uint8_t* m_pScanLine1 = nullptr;

    bool m_bReady = false;
};
