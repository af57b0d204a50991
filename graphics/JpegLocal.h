// Tables and building blocks shared by the JPEG decoder's files: the inverse
// transform of one block and the conversion of sample rows into pixel rows, each
// in a plain form and (on SSE2 machines) on eight lanes at once, which give the
// same bytes for every input.
#pragma once

#include <cstdint>

namespace jpeg {

// Natural (row-major) position of each zigzag index, with 16 guard entries so that
// a run that overshoots by a little still indexes inside the table.
extern const uint8_t kNaturalOrder[64 + 16];
// The same in column order (column-major: entry 8 x column + row), the order in
// which the decoder keeps the coefficients of a block, so that the transform's
// first pass, over rows, finds each coefficient of the eight rows side by side.
extern const uint8_t kColumnOrder[64 + 16];

inline int16_t Product16(int value, unsigned factor)
{
    // The stored coefficient is the low 16 bits of the product (wraps on damaged data).
    return static_cast<int16_t>(static_cast<uint32_t>(value) * factor);
}

// Which coefficients of a block can be non-zero, and so which transform it needs.
enum class BlockShape { DcOnly, Quarter, Full };

// Blocks whose first n zigzag positions hold every non-zero coefficient: up to 10
// positions lie in the top-left 4 x 4 corner.
constexpr int kQuarterZag = 10;

inline BlockShape ShapeOfZag(int nZag)
{
    return nZag <= 1 ? BlockShape::DcOnly : nZag <= kQuarterZag ? BlockShape::Quarter : BlockShape::Full;
}

// Dequantises one block (coefficients and quantisation values both in column
// order; each product keeps its low 16 bits, as Product16) and transforms it into
// 8 x 8 samples (row-major) with the accurate integer inverse DCT. A quarter
// block's coefficients outside the top-left 4 x 4 are taken as 0 whatever they hold.
void TransformBlock(const int16_t* pCoef, const uint16_t* pQuant, BlockShape shape, uint8_t* pSamples);

// The plain two passes over a block in natural order, told that coefficient rows
// after nLastRow are 0: the reference of the others.
void IdctScalar(const int16_t* pCoef, const uint16_t* pQuant, uint8_t* pSamples, int nLastRow);
// The sample of every position of a block with only a DC coefficient.
uint8_t DcSample(int nCoef, unsigned nQuant);
#if defined(__SSE2__)
// Column order, as TransformBlock.
void IdctEightLanes(const int16_t* pCoef, const uint16_t* pQuant, uint8_t* pSamples);
void IdctEightLanesQuarter(const int16_t* pCoef, const uint16_t* pQuant, uint8_t* pSamples);
#endif

// Pixel layouts of an output row: red, green, blue, 0 (the decoder's own rows) or
// blue, green, red (a bitmap's rows).
enum class PixelLayout { Rgbx, Bgr };

// One or two output rows from the samples of an MCU row (blocks of 64 samples in
// MCU order; one MCU more than the row holds must be readable, so that the kinds
// whose MCU is 8 pixels wide can work on pairs of MCUs).
struct RowJob
{
    int nKind;               // output kind: 0 grey (Bgr only), 1 H1V1, 2 H2V1, 3 H1V2, 4 H2V2
    const uint8_t* pSamples; // the MCU row's samples
    int nMcus;               // MCUs in the row
    int nRow;                // row within the MCU row; the two-row kinds take nRow and nRow + 1 (nRow even)
    uint8_t* pOut0;          // row nRow, or null when not wanted
    uint8_t* pOut1;          // row nRow + 1 of the two-row kinds, or null
    int nWidth;              // pixels of each row: Bgr rows get exactly these, Rgbx rows whole MCUs
    PixelLayout layout;
};

void ConvertRowsPortable(const RowJob& job);
#if defined(__SSE2__)
void ConvertRowsEightLanes(const RowJob& job);
#endif

inline void ConvertRows(const RowJob& job)
{
#if defined(__SSE2__)
    ConvertRowsEightLanes(job);
#else
    ConvertRowsPortable(job);
#endif
}

} // namespace jpeg
