#include "graphics/InputStream.h"
#include "graphics/JpegDecoder.h"
#include "graphics/JpegLocal.h"

#include "JpegReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using jpegref::EncodeOptions;
using jpegref::Pattern;
using jpegref::Picture;
using Bytes = std::vector<uint8_t>;

// The sanitizer build runs the same table on smaller pictures.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kQuick = true;
#else
constexpr bool kQuick = false;
#endif

struct OurResult
{
    int nConstructError = 0;
    int nBeginResult = 0;
    int nDecodeResult = 0; // the first non-zero Decode result
    int nError = 0;
    int nRows = 0;
    Picture picture;
};

// Runs our decoder the way the bitmap loader does and keeps every row delivered.
OurResult DecodeOurs(const Bytes& file)
{
    OurResult result;
    CMemoryInputStream stream(file.data(), file.size());
    CJpegDecoder decoder(&stream, false);
    result.nConstructError = decoder.m_nError;
    if (decoder.m_nError) {
        result.nError = decoder.m_nError;
        decoder.FreeAll();
        return result;
    }
    result.nBeginResult = decoder.Begin();
    if (result.nBeginResult == 0) {
        result.picture.nWidth = decoder.m_nImageWidth;
        result.picture.nHeight = decoder.m_nImageHeight;
        result.picture.nComponents = decoder.m_nComponents == 1 ? 1 : 3;
        result.picture.pixels.reserve(size_t(decoder.m_nImageWidth) * decoder.m_nImageHeight * 3);
        for (;;) {
            const uint8_t* pRow = nullptr;
            uint32_t bytes = 0;
            const int status = decoder.Decode(&pRow, &bytes);
            if (status != 0) {
                result.nDecodeResult = status;
                break;
            }
            EXPECT_EQ(bytes, uint32_t(decoder.m_nImageWidth * decoder.m_nDestBytesPerPixel));
            ++result.nRows;
            for (int x = 0; x < decoder.m_nImageWidth; ++x)
                for (int c = 0; c < result.picture.nComponents; ++c)
                    result.picture.pixels.push_back(pRow[x * decoder.m_nDestBytesPerPixel + c]);
        }
    }
    result.nError = decoder.m_nError;
    decoder.FreeAll();
    return result;
}

struct Comparison
{
    int nMaxDiff = 0;
    double fPsnr = 0;
};

Comparison Compare(const Picture& a, const Picture& b)
{
    Comparison comparison;
    double squares = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const int diff = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        comparison.nMaxDiff = std::max(comparison.nMaxDiff, diff);
        squares += double(diff) * diff;
    }
    const double mse = squares / double(a.pixels.size());
    comparison.fPsnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    return comparison;
}

// Our transform rounds its two passes in the other order, so a sample may differ
// from the reference by 1; the colour conversion scales a chroma difference by up
// to 1.8, so a colour channel may differ by 3. Calibrated over the table below
// (its worst PSNR is about 54 dB, on a 2 x 3 picture of noise).
constexpr int kMaxGreyDiff = 1;
constexpr int kMaxChannelDiff = 3;
constexpr double kMinPsnr = 50.0;

struct Size
{
    int w, h;
};

// One encoding of the reference table: luminance sampling (chroma 1 x 1), kind of
// file and colour.
struct Variant
{
    int nLumaH, nLumaV;
    bool bProgressive;
    int nRestartInterval;
    bool bOptimise;
    bool bGrey;
    int nQuality; // 0: the quality cycles with the size (50, 75, 90, 100)
};

TEST(JpegDecoder, MatchesTheReferenceDecoder)
{
    std::vector<Size> sizes = {{1, 1}, {2, 3}, {7, 5}, {16, 16}, {17, 17}, {33, 29}, {128, 64}, {255, 130}};
    if (!kQuick) {
        sizes.push_back({512, 512});
        sizes.push_back({1001, 67});
        sizes.push_back({47, 611});
    }
    const Pattern patterns[] = {Pattern::Gradient, Pattern::Noise, Pattern::Edges, Pattern::Text, Pattern::Mixed};
    const Variant variants[] = {
        // Baseline 4:4:4, 4:2:2, 4:4:0 and 4:2:0; 4:2:0 also at a very low and a high quality.
        {1, 1, false, 0, false, false, 0},
        {2, 1, false, 0, false, false, 0},
        {1, 2, false, 0, false, false, 0},
        {2, 2, false, 0, false, false, 0},
        {2, 2, false, 0, false, false, 10},
        {2, 2, false, 0, false, false, 95},
        // Progressive in every layout.
        {1, 1, true, 0, false, false, 0},
        {2, 1, true, 0, false, false, 0},
        {1, 2, true, 0, false, false, 0},
        {2, 2, true, 0, false, false, 0},
        // Restart intervals, sequential and progressive, and optimised tables.
        {1, 1, false, 7, false, false, 0},
        {2, 2, false, 1, false, false, 0},
        {2, 2, true, 2, false, false, 0},
        {2, 1, false, 0, true, false, 0},
        // Greyscale: baseline, progressive, with restarts.
        {1, 1, false, 0, false, true, 0},
        {1, 1, true, 0, false, true, 0},
        {1, 1, false, 3, false, true, 0},
    };
    const int cycledQualities[] = {50, 75, 90, 100};
    int cases = 0;
    for (size_t s = 0; s < sizes.size(); ++s) {
        const Size size = sizes[s];
        for (size_t v = 0; v < std::size(variants); ++v) {
            const Variant& variant = variants[v];
            EncodeOptions options;
            const Pattern pattern = patterns[(v + s) % 5];
            options.nLumaH = variant.nLumaH;
            options.nLumaV = variant.nLumaV;
            options.nQuality = variant.nQuality ? variant.nQuality : cycledQualities[(v + s) % 4];
            options.bProgressive = variant.bProgressive;
            options.nRestartInterval = variant.nRestartInterval;
            options.bOptimiseHuffman = variant.bOptimise;
            const int components = variant.bGrey ? 1 : 3;
            const Picture source = jpegref::MakePicture(pattern, size.w, size.h, components, uint32_t(77 + v + s));
            const Bytes file = jpegref::Encode(source, options);
            ASSERT_FALSE(file.empty());
            Picture reference;
            ASSERT_TRUE(jpegref::Decode(file, &reference));
            const OurResult ours = DecodeOurs(file);
            const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
                                     jpegref::Describe(options) + " comps " + std::to_string(components) +
                                     " pattern " + std::to_string(int(pattern));
            ASSERT_EQ(ours.nError, 0) << what;
            ASSERT_EQ(ours.nBeginResult, 0) << what;
            ASSERT_EQ(ours.nDecodeResult, 1) << what;
            ASSERT_EQ(ours.nRows, size.h) << what;
            ASSERT_EQ(ours.picture.pixels.size(), reference.pixels.size()) << what;
            const Comparison comparison = Compare(ours.picture, reference);
            EXPECT_LE(comparison.nMaxDiff, components == 1 ? kMaxGreyDiff : kMaxChannelDiff) << what;
            EXPECT_GE(comparison.fPsnr, kMinPsnr) << what;
            ++cases;
        }
    }
    EXPECT_GE(cases, 8 * int(std::size(variants)));
}

// The largest pictures: 2048 x 2048, and frames at the width and height limit
// (8192 wide at 4:4:0 is 4096 blocks in one MCU row, the most there can be).
TEST(JpegDecoder, LargePicturesMatchTheReference)
{
    const int side = kQuick ? 600 : 2048;
    const struct
    {
        int w, h, lumaH, lumaV;
        bool bProgressive;
    } cases[] = {
        {side, side, 2, 2, false},
        {side, side, 2, 2, true},
        {8192, 16, 1, 2, false},
        {24, 8192, 2, 2, true},
    };
    for (const auto& c : cases) {
        EncodeOptions options;
        options.bProgressive = c.bProgressive;
        options.nLumaH = c.lumaH;
        options.nLumaV = c.lumaV;
        options.nQuality = 85;
        const Picture source = jpegref::MakePicture(Pattern::Mixed, c.w, c.h, 3, 5);
        const Bytes file = jpegref::Encode(source, options);
        Picture reference;
        ASSERT_TRUE(jpegref::Decode(file, &reference));
        const OurResult ours = DecodeOurs(file);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " " + jpegref::Describe(options);
        ASSERT_EQ(ours.nError, 0) << what;
        ASSERT_EQ(ours.nRows, c.h) << what;
        const Comparison comparison = Compare(ours.picture, reference);
        EXPECT_LE(comparison.nMaxDiff, kMaxChannelDiff) << what;
        EXPECT_GE(comparison.fPsnr, kMinPsnr) << what;
    }
}

} // namespace

namespace {

// ---- Damaged and unsupported files ------------------------------------------------

// Offset of the first marker segment of that kind (its FF byte) before the
// entropy-coded data, or -1.
int FindMarker(const Bytes& file, uint8_t marker, int nth = 0)
{
    size_t i = 2;
    while (i + 4 <= file.size()) {
        if (file[i] != 0xFF)
            return -1;
        const uint8_t code = file[i + 1];
        if (code == marker && nth-- == 0)
            return int(i);
        const size_t length = (size_t(file[i + 2]) << 8) | file[i + 3];
        if (code == 0xDA) {
            // Skip the entropy-coded data to the next marker.
            size_t j = i + 2 + length;
            while (j + 1 < file.size() && !(file[j] == 0xFF && file[j + 1] != 0 && (file[j + 1] < 0xD0 || file[j + 1] > 0xD7)))
                ++j;
            i = j;
            continue;
        }
        i += 2 + length;
    }
    return -1;
}

Bytes Insert(Bytes file, size_t at, const Bytes& what)
{
    file.insert(file.begin() + at, what.begin(), what.end());
    return file;
}

Bytes Patch(Bytes file, size_t at, std::initializer_list<uint8_t> values)
{
    for (uint8_t value : values)
        file[at++] = value;
    return file;
}

Bytes SmallFile(bool progressive = false, int restart = 0, int lumaH = 2, int lumaV = 2)
{
    EncodeOptions options;
    options.bProgressive = progressive;
    options.nRestartInterval = restart;
    options.nLumaH = lumaH;
    options.nLumaV = lumaV;
    return jpegref::Encode(jpegref::MakePicture(Pattern::Mixed, 40, 24, 3, 9), options);
}

TEST(JpegDecoder, ErrorCodes)
{
    const Bytes good = SmallFile();
    const Bytes progressive = SmallFile(true);
    const Bytes restarts = SmallFile(false, 1);
    const int sof = FindMarker(good, 0xC0);
    const int dht = FindMarker(good, 0xC4);
    const int dqt = FindMarker(good, 0xDB);
    const int sos = FindMarker(good, 0xDA);
    ASSERT_GT(sof, 0);
    ASSERT_GT(dht, 0);
    ASSERT_GT(dqt, 0);
    ASSERT_GT(sos, 0);
    const Bytes junk600(600, 0x11);

    EncodeOptions arithmeticOptions;
    arithmeticOptions.bArithmetic = true;
    const Bytes arithmetic = jpegref::Encode(jpegref::MakePicture(Pattern::Gradient, 16, 16, 3, 1), arithmeticOptions);
    const Bytes cmyk = jpegref::Encode(jpegref::MakePicture(Pattern::Gradient, 16, 16, 4, 1), EncodeOptions{});
    EncodeOptions chromaOptions;
    chromaOptions.nChromaH = 2;
    chromaOptions.nChromaV = 1;
    const Bytes wideChroma = jpegref::Encode(jpegref::MakePicture(Pattern::Gradient, 16, 16, 3, 1), chromaOptions);
    EncodeOptions greyOptions;
    const Bytes grey = jpegref::Encode(jpegref::MakePicture(Pattern::Gradient, 16, 16, 1, 1), greyOptions);

    // A DC table whose symbols are all 31: magnitude category above 15.
    Bytes badCategory = good;
    {
        const int at = FindMarker(good, 0xC4);
        const int count = [&] {
            int total = 0;
            for (int i = 0; i < 16; ++i)
                total += good[at + 5 + i];
            return total;
        }();
        ASSERT_EQ(good[at + 4] & 0xF0, 0x00); // the first table is DC
        for (int i = 0; i < count; ++i)
            badCategory[at + 21 + i] = 31;
    }
    // An AC table whose symbols all say "15 zeros, then a value of 1 bit": the
    // fourth code of every block runs past coefficient 63.
    Bytes longRuns = good;
    {
        const int at = FindMarker(good, 0xC4, 1);
        ASSERT_GT(at, 0);
        ASSERT_EQ(good[at + 4] & 0xF0, 0x10); // the second table is AC
        int count = 0;
        for (int i = 0; i < 16; ++i)
            count += good[at + 5 + i];
        for (int i = 0; i < count; ++i)
            longRuns[at + 21 + i] = 0xF1;
    }
    EncodeOptions progressiveArithmeticOptions;
    progressiveArithmeticOptions.bArithmetic = true;
    progressiveArithmeticOptions.bProgressive = true;
    const Bytes progressiveArithmetic =
        jpegref::Encode(jpegref::MakePicture(Pattern::Gradient, 16, 16, 3, 1), progressiveArithmeticOptions);
    ASSERT_EQ(progressiveArithmetic[FindMarker(progressiveArithmetic, 0xCA) + 1], 0xCA);
    // The progressive file's second scan (an AC scan of one component).
    const int acScan = FindMarker(progressive, 0xDA, 1);
    ASSERT_GT(acScan, 0);
    ASSERT_EQ(progressive[acScan + 4], 1); // one component
    // A refinement scan (Ah != 0) of the simple progression, the 6th scan.
    int refine = -1;
    for (int n = 0; n < 12 && refine < 0; ++n) {
        const int at = FindMarker(progressive, 0xDA, n);
        if (at < 0)
            break;
        const int ns = progressive[at + 4];
        if ((progressive[at + 5 + 2 * ns + 2] >> 4) != 0)
            refine = at;
    }
    ASSERT_GT(refine, 0);
    const int refineNs = progressive[refine + 4];
    // The first restart marker in the data.
    int rst = -1;
    for (size_t i = FindMarker(restarts, 0xDA); i + 1 < restarts.size(); ++i)
        if (restarts[i] == 0xFF && restarts[i + 1] == 0xD0) {
            rst = int(i);
            break;
        }
    ASSERT_GT(rst, 0);

    // Every code a file can cause. Not here: -221 and -229 guard internal limits
    // that no frame within 8192 x 8192 reaches (at most 40 blocks are allocated,
    // and the widest MCU row, 4:4:0 at 8192 wide, has 4096 blocks); -232 is the
    // stream's own failure (tested below) and -233 the heap's.
    struct Case
    {
        const char* szWhat;
        Bytes file;
        int nCode;
    };
    const Case cases[] = {
        {"over 255 symbols", Patch(good, dht + 5, {0, 0, 0, 0, 0, 0, 0, 200, 100}), kJpegBadDhtCount},
        {"over-subscribed lengths", Patch(good, dht + 5, {3}), kJpegBadDhtCount},
        {"table slot 8", Patch(good, dht + 4, {0x14}), kJpegBadDhtIndex},
        {"DHT length 1", Patch(good, dht + 2, {0, 1}), kJpegBadDhtLength},
        {"DHT table past its segment", Patch(good, dht + 2, {0, 19}), kJpegBadDhtLength},
        {"DQT length 1", Patch(good, dqt + 2, {0, 1}), kJpegBadDqtLength},
        {"DQT table 4", Patch(good, dqt + 4, {0x04}), kJpegBadDqtTable},
        {"DQT table past its segment", Patch(good, dqt + 2, {0, 40}), kJpegBadDqtData},
        {"precision 12", Patch(good, sof + 4, {12}), kJpegBadPrecision},
        {"height 0", Patch(good, sof + 5, {0, 0}), kJpegBadHeight},
        {"height 8193", Patch(good, sof + 5, {0x20, 0x01}), kJpegBadHeight},
        {"width 0", Patch(good, sof + 7, {0, 0}), kJpegBadWidth},
        {"width 8193", Patch(good, sof + 7, {0x20, 0x01}), kJpegBadWidth},
        {"5 components", Patch(good, sof + 9, {5}), kJpegTooManyComponents},
        {"SOF length", Patch(good, sof + 2, {0, 18}), kJpegBadSofLength},
        {"segment length 1", Insert(good, 2, {0xFF, 0xFE, 0x00, 0x01}), kJpegBadVariableMarker},
        {"DRI length 5", Insert(good, 2, {0xFF, 0xDD, 0x00, 0x05, 0, 0, 0}), kJpegBadDriLength},
        {"SOS length", Patch(good, sos + 2, {0, 13}), kJpegBadSosLength},
        {"SOS without components", Patch(good, sos + 2, {0, 6, 0}), kJpegBadSosLength},
        {"SOS component not in frame", Patch(good, sos + 5, {99}), kJpegBadSosComponent},
        {"arithmetic coding", arithmetic, kJpegArithmetic},
        // Only the sequential arithmetic frame has a code of its own; the
        // progressive one (SOF10) is an unsupported frame kind like the rest.
        {"progressive arithmetic coding", progressiveArithmetic, kJpegUnsupportedFrame},
        {"DAC marker", Insert(good, 2, {0xFF, 0xCC, 0x00, 0x06, 0, 0, 0, 0}), kJpegArithmetic},
        {"RST among segments", Insert(good, 2, {0xFF, 0xD3}), kJpegUnexpectedMarker},
        {"TEM among segments", Insert(good, 2, {0xFF, 0x01}), kJpegUnexpectedMarker},
        {"EOI instead of a scan", Insert(Bytes(good.begin(), good.begin() + sos), size_t(sos), {0xFF, 0xD9}),
         kJpegUnexpectedMarker},
        {"600 bytes of junk first", Insert(good, 0, junk600), kJpegNotJpeg},
        {"empty", Bytes{}, kJpegNotJpeg},
        {"lossless frame", Patch(good, sof + 1, {0xC3}), kJpegUnsupportedFrame},
        {"quantisation table 3 undefined", Patch(good, sof + 12, {3}), kJpegUndefinedQuant},
        {"quantisation table number 7", Patch(good, sof + 12, {7}), kJpegUndefinedQuant},
        {"Huffman table undefined", Patch(good, sos + 6, {0x33}), kJpegUndefinedHuffman},
        {"4 components", cmyk, kJpegUnsupportedColour},
        {"chroma sampled 2 x 1", wideChroma, kJpegBadSampling},
        {"sampling factor 0", Patch(good, sof + 11, {0x02}), kJpegBadSampling},
        {"grey sampling factor 0", Patch(grey, FindMarker(grey, 0xC0) + 11, {0x00}), kJpegBadSampling},
        {"magnitude category 31", badCategory, kJpegDecodeError},
        {"AC run past coefficient 63", longRuns, kJpegDecodeError},
        {"restart out of sequence", Patch(restarts, rst + 1, {0xD5}), kJpegBadRestart},
        {"spectral selection on 2 components",
         Patch(Patch(progressive, acScan + 2, {0, 10, 2}), acScan + 4, {2}), kJpegBadSosLength},
        {"refinement with Ah 2 Al 0", Patch(progressive, refine + 5 + 2 * refineNs + 2, {0x20}),
         kJpegBadApproximation},
        {"spectral end 64", Patch(progressive, acScan + 5 + 2 + 1, {64}), kJpegBadSpectral},
        {"spectral start above its end", Patch(progressive, acScan + 5 + 2, {6, 5}), kJpegBadSpectral},
        {"DC scan with Se 5 and no AC table", Patch(progressive, FindMarker(progressive, 0xDA) + 5 + 2 * 3 + 1, {5}),
         kJpegUndefinedHuffman},
        {"sequential scan of one component of three", Patch(Patch(good, sos + 2, {0, 8, 1}), sos + 7, {0, 63, 0}),
         kJpegBadSosLength},
    };
    for (const Case& c : cases) {
        const OurResult result = DecodeOurs(c.file);
        EXPECT_EQ(result.nError, c.nCode) << c.szWhat;
        // A failure leaves no half-delivered success.
        EXPECT_NE(result.nDecodeResult, 1) << c.szWhat;
    }
}

// The spectral-selection check proper: an AC scan (Ss 1, Se 5) naming two
// components of the frame.
TEST(JpegDecoder, AcScanOfTwoComponentsIsRefused)
{
    const Bytes progressive = SmallFile(true);
    const int acScan = FindMarker(progressive, 0xDA, 1);
    // Rebuild the scan header with two components, Ss 1, Se 5.
    const int sof = FindMarker(progressive, 0xC2);
    const uint8_t selector = progressive[acScan + 6]; // the AC table this file defined for the scan
    Bytes header = {0xFF, 0xDA, 0x00, 10, 2, progressive[sof + 10], selector, progressive[sof + 13], selector, 1, 5, 0x00};
    const size_t oldLength = (size_t(progressive[acScan + 2]) << 8) | progressive[acScan + 3];
    Bytes file(progressive.begin(), progressive.begin() + acScan);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), progressive.begin() + acScan + 2 + oldLength, progressive.end());
    EXPECT_EQ(DecodeOurs(file).nError, kJpegBadSpectral);
}

class FailingStream : public CInputStream {
public:
    explicit FailingStream(const Bytes& data) : m_Data(data) {}
    int Read(uint8_t* pBuffer, int nSize, bool*) override
    {
        if (m_bServed)
            return -1;
        m_bServed = true;
        const int count = std::min<int>(nSize, int(m_Data.size()));
        std::memcpy(pBuffer, m_Data.data(), count);
        return count;
    }

private:
    Bytes m_Data;
    bool m_bServed = false;
};

TEST(JpegDecoder, StreamErrorsAndCallOrder)
{
    const Bytes file = SmallFile();
    {
        FailingStream stream(Bytes(file.begin(), file.begin() + 100));
        CJpegDecoder decoder(&stream, false);
        EXPECT_EQ(decoder.m_nError, kJpegStreamError);
        EXPECT_EQ(decoder.Begin(), -1);
        const uint8_t* pRow;
        uint32_t bytes;
        EXPECT_EQ(decoder.Decode(&pRow, &bytes), -1);
        decoder.FreeAll();
        decoder.FreeAll();
    }
    {
        CMemoryInputStream stream(file.data(), file.size());
        CJpegDecoder decoder(&stream, false);
        const uint8_t* pRow;
        uint32_t bytes;
        EXPECT_EQ(decoder.Decode(&pRow, &bytes), -1); // before Begin
        EXPECT_EQ(decoder.Begin(), 0);
        EXPECT_EQ(decoder.Begin(), 0);
        int rows = 0;
        while (decoder.Decode(&pRow, &bytes) == 0)
            ++rows;
        EXPECT_EQ(rows, 24);
        EXPECT_EQ(decoder.Decode(&pRow, &bytes), 1);
        EXPECT_EQ(decoder.Decode(&pRow, &bytes), 1);
        EXPECT_EQ(decoder.m_nError, 0);
    }
}

// ---- Edge cases of the stream --------------------------------------------------

TEST(JpegDecoder, JunkBeforeTheStartAndSkippedSegments)
{
    const Bytes good = SmallFile();
    const OurResult plain = DecodeOurs(good);
    ASSERT_EQ(plain.nError, 0);
    const Bytes junk(300, 0x22);
    const OurResult afterJunk = DecodeOurs(Insert(good, 0, junk));
    EXPECT_EQ(afterJunk.nError, 0);
    EXPECT_EQ(afterJunk.picture.pixels, plain.picture.pixels);
    // Application and comment segments before the frame and before the scan.
    const Bytes app = {0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 0xFF, 0xD9};
    const Bytes comment = {0xFF, 0xFE, 0x00, 0x05, 'h', 'i', '!'};
    Bytes withSegments = Insert(good, size_t(FindMarker(good, 0xDA)), comment);
    withSegments = Insert(withSegments, 2, app);
    const OurResult skipped = DecodeOurs(withSegments);
    EXPECT_EQ(skipped.nError, 0);
    EXPECT_EQ(skipped.picture.pixels, plain.picture.pixels);
    // A DRI of 0 before the scan switches restarts off.
    const OurResult noRestarts = DecodeOurs(Insert(good, 2, {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00}));
    EXPECT_EQ(noRestarts.nError, 0);
    EXPECT_EQ(noRestarts.picture.pixels, plain.picture.pixels);
}

TEST(JpegDecoder, TruncatedAndEarlyEndedDataDeliverEveryRow)
{
    for (const bool progressive : {false, true}) {
        const Bytes good = SmallFile(progressive);
        // Cut in the middle of the first scan's data.
        const int scan = FindMarker(good, 0xDA);
        const int dataStart = scan + 2 + ((good[scan + 2] << 8) | good[scan + 3]);
        const int next = progressive ? FindMarker(good, 0xDA, 1) : int(good.size());
        int dataEnd = next;
        while (dataEnd > dataStart && !(good[dataEnd - 2] == 0xFF && good[dataEnd - 1] != 0))
            --dataEnd;
        ASSERT_GT(dataEnd - 2 - dataStart, 8);
        const Bytes cut(good.begin(), good.begin() + (dataStart + dataEnd - 2) / 2);
        const OurResult truncated = DecodeOurs(cut);
        EXPECT_EQ(truncated.nError, 0) << progressive;
        EXPECT_EQ(truncated.nRows, 24) << progressive;
        Bytes early = cut;
        early.push_back(0xFF);
        early.push_back(0xD9);
        const OurResult ended = DecodeOurs(early);
        EXPECT_EQ(ended.nError, 0) << progressive;
        EXPECT_EQ(ended.nRows, 24) << progressive;
    }
    // A restart interval with the data cut off: the missing marker is an error.
    const Bytes restarts = SmallFile(false, 1);
    const OurResult cut = DecodeOurs(Bytes(restarts.begin(), restarts.begin() + FindMarker(restarts, 0xDA) + 30));
    EXPECT_EQ(cut.nError, kJpegBadRestart);
}

TEST(JpegDecoder, ProgressiveCutAfterItsDcScansIsFlatPerBlock)
{
    const Bytes progressive = SmallFile(true);
    const int secondScan = FindMarker(progressive, 0xDA, 1);
    Bytes file(progressive.begin(), progressive.begin() + secondScan);
    file.push_back(0xFF);
    file.push_back(0xD9);
    const OurResult result = DecodeOurs(file);
    ASSERT_EQ(result.nError, 0);
    ASSERT_EQ(result.nRows, 24);
    // 4:2:0: every 16 x 16 MCU has one colour per 8 x 8 luminance block with chroma
    // flat across the MCU, so each 8 x 8 block is one colour.
    const Picture& p = result.picture;
    for (int y = 0; y < p.nHeight; ++y)
        for (int x = 0; x < p.nWidth; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(p.pixels[(size_t(y) * p.nWidth + x) * 3 + c],
                          p.pixels[(size_t(y & ~7) * p.nWidth + (x & ~7)) * 3 + c])
                    << x << "," << y;
}

TEST(JpegDecoder, OutputGeometry)
{
    // 17 x 17 H2V2: two MCUs a row, rows of 68 bytes; 1 x 1 of each kind.
    const struct
    {
        int w, h, components, lumaH, lumaV;
    } cases[] = {{17, 17, 3, 2, 2}, {1, 1, 1, 1, 1}, {1, 1, 3, 1, 1}, {1, 1, 3, 2, 1}, {1, 1, 3, 1, 2}, {1, 1, 3, 2, 2}};
    for (const auto& c : cases) {
        EncodeOptions options;
        options.nLumaH = c.lumaH;
        options.nLumaV = c.lumaV;
        const Bytes file = jpegref::Encode(jpegref::MakePicture(Pattern::Gradient, c.w, c.h, c.components, 3), options);
        CMemoryInputStream stream(file.data(), file.size());
        CJpegDecoder decoder(&stream, false);
        ASSERT_EQ(decoder.Begin(), 0);
        EXPECT_EQ(decoder.m_nDestBytesPerPixel, c.components == 1 ? 1 : 4);
        const uint8_t* pRow;
        uint32_t bytes;
        int rows = 0;
        while (decoder.Decode(&pRow, &bytes) == 0) {
            EXPECT_EQ(bytes, uint32_t(c.w * decoder.m_nDestBytesPerPixel));
            if (c.components == 3) {
                EXPECT_EQ(pRow[3], 0);
            }
            ++rows;
        }
        EXPECT_EQ(rows, c.h);
    }
}

} // namespace

namespace {

// Two DQT segments merged into one (length 132) define both tables; the picture
// is the same as before.
TEST(JpegDecoder, OneDqtSegmentWithTwoTables)
{
    const Bytes good = SmallFile();
    const int first = FindMarker(good, 0xDB, 0);
    const int second = FindMarker(good, 0xDB, 1);
    ASSERT_GT(first, 0);
    ASSERT_EQ(second, first + 69); // two 8-bit tables in their own segments
    Bytes merged(good.begin(), good.begin() + first);
    merged.insert(merged.end(), {0xFF, 0xDB, 0x00, 132});
    merged.insert(merged.end(), good.begin() + first + 4, good.begin() + first + 69);
    merged.insert(merged.end(), good.begin() + second + 4, good.begin() + second + 69);
    merged.insert(merged.end(), good.begin() + second + 69, good.end());
    const OurResult a = DecodeOurs(good);
    const OurResult b = DecodeOurs(merged);
    ASSERT_EQ(b.nError, 0);
    EXPECT_EQ(a.picture.pixels, b.picture.pixels);
}

// libjpeg writes optimised Huffman tables of a progressive file before each scan,
// redefining the slots between scans; and a restart interval in a progressive
// file resets the end-of-band run. Both must match the reference.
TEST(JpegDecoder, ProgressiveTablesRedefinedAndRestarts)
{
    EncodeOptions options;
    options.bProgressive = true;
    options.nRestartInterval = 3;
    options.nQuality = 92;
    const Picture source = jpegref::MakePicture(Pattern::Noise, 70, 45, 3, 4);
    const Bytes file = jpegref::Encode(source, options);
    int tables = 0;
    while (FindMarker(file, 0xC4, tables) > 0)
        ++tables;
    EXPECT_GT(tables, 4);
    Picture reference;
    ASSERT_TRUE(jpegref::Decode(file, &reference));
    const OurResult ours = DecodeOurs(file);
    ASSERT_EQ(ours.nError, 0);
    EXPECT_LE(Compare(ours.picture, reference).nMaxDiff, kMaxChannelDiff);
}

// Rows written straight into a caller's picture: exactly the bytes of the rows the
// row interface gives (blue, green, red; grey in all three), at the caller's
// pitch, nothing in the padding between rows; also when the row interface
// delivered the first rows (an odd number of them, for the two-row kinds).
TEST(JpegDecoder, RowsWrittenIntoAPictureMatchTheRowInterface)
{
    const struct
    {
        int nComponents, nLumaH, nLumaV;
        bool bProgressive;
    } kinds[] = {{1, 1, 1, false}, {3, 1, 1, false}, {3, 2, 1, false}, {3, 1, 2, false},
                 {3, 2, 2, false}, {3, 2, 2, true},  {3, 1, 2, true}};
    for (const auto& kind : kinds)
        for (const Size size : {Size{1, 1}, Size{17, 19}, Size{40, 33}, Size{100, 16}})
            for (const int rowsFirst : {0, 3}) {
                EncodeOptions options;
                options.nLumaH = kind.nLumaH;
                options.nLumaV = kind.nLumaV;
                options.bProgressive = kind.bProgressive;
                const Bytes file = jpegref::Encode(
                    jpegref::MakePicture(Pattern::Mixed, size.w, size.h, kind.nComponents, 21), options);
                const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
                                         jpegref::Describe(options) + " components " +
                                         std::to_string(kind.nComponents) + " after " + std::to_string(rowsFirst);
                // The expected picture from the row interface.
                const OurResult rows = DecodeOurs(file);
                ASSERT_EQ(rows.nError, 0) << what;
                const size_t rowBytes = size_t(size.w) * 3;
                const size_t pitch = rowBytes + 5;
                std::vector<uint8_t> expected(pitch * size.h, 0xA5);
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x)
                        for (int c = 0; c < 3; ++c) {
                            const int from = rows.picture.nComponents == 1 ? 0 : 2 - c;
                            expected[y * pitch + x * 3 + c] =
                                rows.picture.pixels[(size_t(y) * size.w + x) * rows.picture.nComponents + from];
                        }
                CMemoryInputStream stream(file.data(), file.size());
                CJpegDecoder decoder(&stream, false);
                uint8_t* pUnused = nullptr;
                EXPECT_EQ(decoder.DecodeBgr(pUnused, pitch), -1) << what; // before Begin
                ASSERT_EQ(decoder.Begin(), 0) << what;
                std::vector<uint8_t> picture(pitch * size.h, 0xA5);
                const int first = std::min(rowsFirst, size.h);
                for (int y = 0; y < first; ++y) {
                    const uint8_t* pRow;
                    uint32_t bytes;
                    ASSERT_EQ(decoder.Decode(&pRow, &bytes), 0) << what;
                    std::copy(expected.begin() + y * pitch, expected.begin() + (y + 1) * pitch,
                              picture.begin() + y * pitch);
                }
                EXPECT_EQ(decoder.DecodeBgr(picture.data(), pitch), 1) << what;
                EXPECT_EQ(picture, expected) << what;
                const uint8_t* pRow;
                uint32_t bytes;
                EXPECT_EQ(decoder.Decode(&pRow, &bytes), 1) << what; // every row delivered
                EXPECT_EQ(decoder.DecodeBgr(picture.data(), pitch), 1) << what;
                decoder.FreeAll();
            }
}

// ---- Restart markers after the last interval ---------------------------------------

// Offset just past the entropy-coded data of the scan whose header starts at
// sos, and the number of restart markers inside that data.
size_t ScanDataEnd(const Bytes& file, size_t sos, int* pRestarts)
{
    size_t i = sos + 2 + ((size_t(file[sos + 2]) << 8) | file[sos + 3]);
    *pRestarts = 0;
    for (; i + 1 < file.size(); ++i) {
        if (file[i] != 0xFF || file[i + 1] == 0)
            continue;
        if (file[i + 1] < 0xD0 || file[i + 1] > 0xD7)
            break;
        ++*pRestarts;
        ++i;
    }
    return i;
}

// The file with a restart marker after every scan's last interval, numbered on
// from the markers before it, as some encoders write them. For the damaged
// variants: nOffset added to that number, nCopies markers one after another.
Bytes WithTrailingRestarts(const Bytes& file, int nOffset = 0, int nCopies = 1)
{
    Bytes result;
    size_t copied = 0;
    for (int n = 0;; ++n) {
        const int sos = FindMarker(file, 0xDA, n);
        if (sos < 0)
            break;
        int restarts = 0;
        const size_t end = ScanDataEnd(file, size_t(sos), &restarts);
        result.insert(result.end(), file.begin() + copied, file.begin() + end);
        for (int i = 0; i < nCopies; ++i) {
            result.push_back(0xFF);
            result.push_back(uint8_t(0xD0 + ((restarts + nOffset + i) & 7)));
        }
        copied = end;
    }
    result.insert(result.end(), file.begin() + copied, file.end());
    return result;
}

TEST(JpegDecoder, RestartMarkerAfterTheLastIntervalIsAccepted)
{
    const Picture source = jpegref::MakePicture(Pattern::Mixed, 70, 45, 3, 6);
    const Picture grey = jpegref::MakePicture(Pattern::Edges, 70, 45, 1, 6);
    const struct
    {
        bool bProgressive;
        int nInterval; // 5: the last interval of a 4:2:0 scan is full; 4: it is short
        bool bGrey;
    } cases[] = {
        {false, 5, false}, {false, 4, false}, {false, 1, false}, {true, 4, false}, {true, 5, false}, {false, 3, true},
        {true, 7, true},
    };
    for (const auto& c : cases) {
        EncodeOptions options;
        options.bProgressive = c.bProgressive;
        options.nRestartInterval = c.nInterval;
        const Bytes plain = jpegref::Encode(c.bGrey ? grey : source, options);
        const Bytes file = WithTrailingRestarts(plain);
        const std::string what = jpegref::Describe(options) + (c.bGrey ? " grey" : "");
        ASSERT_GT(file.size(), plain.size()) << what;
        ASSERT_EQ(file[file.size() - 4], 0xFF) << what; // the last marker before EOI is a restart
        ASSERT_EQ(file[file.size() - 3] & 0xF8, 0xD0) << what;
        Picture reference;
        ASSERT_TRUE(jpegref::Decode(file, &reference)) << what;
        const OurResult ours = DecodeOurs(file);
        ASSERT_EQ(ours.nError, 0) << what;
        ASSERT_EQ(ours.nDecodeResult, 1) << what;
        ASSERT_EQ(ours.picture.pixels.size(), reference.pixels.size()) << what;
        const Comparison comparison = Compare(ours.picture, reference);
        EXPECT_LE(comparison.nMaxDiff, c.bGrey ? kMaxGreyDiff : kMaxChannelDiff) << what;
        EXPECT_GE(comparison.fPsnr, kMinPsnr) << what;
        // The same pixels as the file without the extra markers.
        EXPECT_EQ(ours.picture.pixels, DecodeOurs(plain).picture.pixels) << what;
    }

    // What stays wrong: a restart marker out of sequence there, two of them, one
    // after a scan without restarts, and one among the segments before a scan.
    EncodeOptions restarts;
    restarts.nRestartInterval = 4;
    EncodeOptions progressiveRestarts = restarts;
    progressiveRestarts.bProgressive = true;
    const Bytes sequential = jpegref::Encode(source, restarts);
    const Bytes progressive = jpegref::Encode(source, progressiveRestarts);
    const Bytes noRestarts = jpegref::Encode(source, EncodeOptions{});
    const struct
    {
        const char* szWhat;
        Bytes file;
    } refused[] = {
        {"out of sequence", WithTrailingRestarts(sequential, 1)},
        {"out of sequence, progressive", WithTrailingRestarts(progressive, 3)},
        {"two of them", WithTrailingRestarts(sequential, 0, 2)},
        {"two of them, progressive", WithTrailingRestarts(progressive, 0, 2)},
        {"no restart interval", WithTrailingRestarts(noRestarts)},
        {"before the scan header",
         Insert(sequential, size_t(FindMarker(sequential, 0xDA)), {0xFF, 0xD0})},
    };
    for (const auto& c : refused) {
        const OurResult result = DecodeOurs(c.file);
        EXPECT_EQ(result.nError, kJpegUnexpectedMarker) << c.szWhat;
        EXPECT_NE(result.nDecodeResult, 1) << c.szWhat;
    }
}

// ---- The colour transform of an Adobe marker -----------------------------------------

TEST(JpegDecoder, AdobeMarkerOfRgbComponentsIsRefused)
{
    const Picture colour = jpegref::MakePicture(Pattern::Mixed, 40, 24, 3, 8);
    const Picture grey = jpegref::MakePicture(Pattern::Mixed, 40, 24, 1, 8);
    auto encode = [](const Picture& picture, bool rgb, bool progressive, bool jfif) {
        EncodeOptions options;
        options.bRgbColourSpace = rgb;
        options.nLumaH = options.nLumaV = rgb ? 1 : 2;
        options.bAdobeMarker = true;
        options.bProgressive = progressive;
        options.bForceJfifMarker = jfif;
        return jpegref::Encode(picture, options);
    };
    const Bytes rgb = encode(colour, true, false, false);
    const int app14 = FindMarker(rgb, 0xEE);
    ASSERT_GT(app14, 0);
    ASSERT_EQ(rgb[app14 + 15], 0); // transform 0: the components are R, G and B
    // The same segment moved behind the frame header, just before the scan.
    const Bytes segment(rgb.begin() + app14, rgb.begin() + app14 + 16);
    Bytes late(rgb.begin(), rgb.begin() + app14);
    late.insert(late.end(), rgb.begin() + app14 + 16, rgb.end());
    late = Insert(late, size_t(FindMarker(late, 0xDA)), segment);

    const struct
    {
        const char* szWhat;
        Bytes file;
    } refused[] = {
        {"baseline", rgb},
        {"progressive", encode(colour, true, true, false)},
        {"marker after the frame header", late},
    };
    for (const auto& c : refused) {
        const OurResult result = DecodeOurs(c.file);
        EXPECT_EQ(result.nError, kJpegRgbComponents) << c.szWhat;
        EXPECT_NE(result.nDecodeResult, 1) << c.szWhat;
    }

    // Accepted, and decoded as the reference decodes them: grey pictures with the
    // marker (whose transform is 0 too), YCbCr with transform 1, a segment too short
    // to hold a transform, and RGB-marked components beside a JFIF marker (which
    // means YCbCr).
    const Bytes greyMarked = encode(grey, false, false, false);
    ASSERT_GT(FindMarker(greyMarked, 0xEE), 0);
    ASSERT_EQ(greyMarked[FindMarker(greyMarked, 0xEE) + 15], 0);
    const Bytes ycbcr = encode(colour, false, false, false);
    ASSERT_EQ(ycbcr[FindMarker(ycbcr, 0xEE) + 15], 1);
    const Bytes shortSegment = Insert(jpegref::Encode(colour, EncodeOptions{}), 2,
                                      {0xFF, 0xEE, 0x00, 0x09, 'A', 'd', 'o', 'b', 'e', 0, 100});
    const struct
    {
        const char* szWhat;
        Bytes file;
    } accepted[] = {
        {"grey", greyMarked},
        {"grey progressive", encode(grey, false, true, false)},
        {"YCbCr", ycbcr},
        {"short segment", shortSegment},
        {"beside a JFIF marker", encode(colour, true, false, true)},
    };
    for (const auto& c : accepted) {
        Picture reference;
        ASSERT_TRUE(jpegref::Decode(c.file, &reference)) << c.szWhat;
        const OurResult ours = DecodeOurs(c.file);
        ASSERT_EQ(ours.nError, 0) << c.szWhat;
        ASSERT_EQ(ours.nDecodeResult, 1) << c.szWhat;
        ASSERT_EQ(ours.picture.pixels.size(), reference.pixels.size()) << c.szWhat;
        EXPECT_LE(Compare(ours.picture, reference).nMaxDiff,
                  reference.nComponents == 1 ? kMaxGreyDiff : kMaxChannelDiff)
            << c.szWhat;
    }
    // A marker segment too short for its own length field is damaged, as for every
    // other skipped segment.
    EXPECT_EQ(DecodeOurs(Insert(rgb, 2, {0xFF, 0xEE, 0x00, 0x01})).nError, kJpegBadVariableMarker);
}

} // namespace

namespace {

// ---- Building blocks against plain forms ----------------------------------------------

uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Random coefficient blocks of every kind: anything, extremes that make the sums
// wrap, typical values, low frequencies only; each with its last rows empty or not.
void RandomBlock(uint32_t& state, int n, int16_t* pCoef)
{
    const int kind = n % 4;
    const int lastRow = int(NextRandom(state) % 8);
    for (int i = 0; i < 64; ++i) {
        const uint32_t r = NextRandom(state);
        int value;
        switch (kind) {
        case 0: value = int16_t(r); break;
        case 1: value = r % 3 == 0 ? ((r >> 4) & 1 ? 32767 : -32768) : 0; break;
        case 2: value = int(r % 201) - 100; break;
        default: value = i < 10 ? int(r % 4001) - 2000 : 0; break;
        }
        pCoef[i] = int16_t(i / 8 > lastRow ? 0 : value);
    }
}

void RandomQuant(uint32_t& state, int n, uint16_t* pQuant)
{
    for (int i = 0; i < 64; ++i)
        pQuant[i] = n % 5 == 0 ? 1 : n % 5 == 1 ? uint16_t(NextRandom(state)) : uint16_t(1 + NextRandom(state) % 120);
}

// The shape of a block, by its coefficients.
jpeg::BlockShape PlainShape(const int16_t* pCoef)
{
    bool ac = false, outside = false;
    for (int i = 1; i < 64; ++i)
        if (pCoef[i] != 0) {
            ac = true;
            outside = outside || i / 8 >= 4 || i % 8 >= 4;
        }
    return !ac ? jpeg::BlockShape::DcOnly : outside ? jpeg::BlockShape::Full : jpeg::BlockShape::Quarter;
}

// The transform of every shape against the plain passes, sample for sample, with
// dequantisation by tables of ones, of every 16-bit value and of typical values.
TEST(JpegDecoder, BlockTransformsMatchThePlainPasses)
{
    uint32_t state = 12345;
    int mismatches = 0;
    int shapes[3] = {};
    for (int n = 0; n < 30000; ++n) {
        int16_t coefficients[64];
        uint16_t quant[64];
        RandomBlock(state, n, coefficients);
        RandomQuant(state, n / 4, quant);
        // Some blocks cut to the top-left corner, some to the DC alone.
        const int cut = n % 7;
        for (int i = 0; i < 64; ++i)
            if ((cut == 1 && (i / 8 >= 4 || i % 8 >= 4)) || (cut == 2 && i != 0))
                coefficients[i] = 0;
        // The decoder keeps blocks in column order.
        int16_t columns[64];
        uint16_t quantColumns[64];
        for (int i = 0; i < 64; ++i) {
            columns[(i % 8) * 8 + i / 8] = coefficients[i];
            quantColumns[(i % 8) * 8 + i / 8] = quant[i];
        }
        const jpeg::BlockShape shape = PlainShape(coefficients);
        ++shapes[int(shape)];
        uint8_t plain[64], fast[64];
        jpeg::IdctScalar(coefficients, quant, plain, 7);
        jpeg::TransformBlock(columns, quantColumns, shape, fast);
        if (std::memcmp(plain, fast, 64) != 0 && ++mismatches < 5)
            ADD_FAILURE() << "block " << n << " shape " << int(shape);
        // A quarter block's transform does not look outside its corner.
        if (shape == jpeg::BlockShape::Quarter) {
            int16_t noisy[64];
            std::memcpy(noisy, columns, sizeof(noisy));
            for (int i = 0; i < 64; ++i)
                if (i / 8 >= 4 || i % 8 >= 4)
                    noisy[i] = int16_t(NextRandom(state));
            jpeg::TransformBlock(noisy, quantColumns, shape, fast);
            if (std::memcmp(plain, fast, 64) != 0 && ++mismatches < 5)
                ADD_FAILURE() << "quarter block " << n << " read outside its corner";
        }
#if defined(__SSE2__)
        jpeg::IdctEightLanes(columns, quantColumns, fast);
        if (std::memcmp(plain, fast, 64) != 0 && ++mismatches < 5)
            ADD_FAILURE() << "eight lanes, block " << n;
#endif
    }
    EXPECT_EQ(mismatches, 0);
    for (int count : shapes)
        EXPECT_GT(count, 1000);
    // A lone DC coefficient of 8 (after dequantisation) gives 129 everywhere.
    EXPECT_EQ(jpeg::DcSample(2, 4), 129);
    EXPECT_EQ(jpeg::DcSample(-2000, 1), 0);
}

struct RowCase
{
    int nKind;
    int nWidth;
};

// Sample blocks of one MCU row for a kind (and the spare MCU after it), random.
std::vector<uint8_t> RandomSamples(uint32_t& state, int nKind, int nWidth, int* pMcus)
{
    static constexpr int kBlocks[5] = {1, 3, 4, 4, 6};
    static constexpr int kMcuWidth[5] = {8, 8, 16, 8, 16};
    *pMcus = (nWidth + kMcuWidth[nKind] - 1) / kMcuWidth[nKind];
    std::vector<uint8_t> samples(size_t(*pMcus + 1) * kBlocks[nKind] * 64);
    for (uint8_t& sample : samples)
        sample = uint8_t(NextRandom(state));
    return samples;
}

// The eight-lane row conversion against the plain one, for every kind, both
// layouts, every row of the MCU and widths that end inside an MCU or a step; a
// blue, green, red row is written exactly as wide as asked.
TEST(JpegDecoder, RowConversionMatchesThePlainOne)
{
    uint32_t state = 99;
    int checked = 0;
    for (int kind = 0; kind <= 4; ++kind) {
        const int height = kind >= 3 ? 16 : 8;
        for (int width : {1, 7, 8, 9, 15, 16, 17, 24, 31, 33, 48, 100}) {
            int mcus = 0;
            const std::vector<uint8_t> samples = RandomSamples(state, kind, width, &mcus);
            for (const jpeg::PixelLayout layout : {jpeg::PixelLayout::Rgbx, jpeg::PixelLayout::Bgr}) {
                if (kind == 0 && layout == jpeg::PixelLayout::Rgbx)
                    continue; // grey rows of the row interface are the samples themselves
                const int bytes = layout == jpeg::PixelLayout::Rgbx ? 4 : 3;
                const size_t rowBytes = size_t(((width + 15) & ~15) * 4 + 16);
                for (int row = 0; row < height; row += kind >= 3 ? 2 : 1)
                    for (int which = 0; which < (kind >= 3 ? 3 : 1); ++which) {
                        // Two-row kinds: both rows, the first alone, the second alone.
                        std::vector<uint8_t> plain[2], lanes[2];
                        for (int r = 0; r < 2; ++r) {
                            plain[r].assign(rowBytes, 0xA5);
                            lanes[r].assign(rowBytes, 0xA5);
                        }
                        jpeg::RowJob job{kind, samples.data(), mcus, row, nullptr, nullptr, width, layout};
                        auto point = [&](std::vector<uint8_t>* pRows) {
                            job.pOut0 = which != 2 ? pRows[0].data() : nullptr;
                            job.pOut1 = kind >= 3 && which != 1 ? pRows[1].data() : nullptr;
                        };
                        point(plain);
                        jpeg::ConvertRowsPortable(job);
                        std::vector<uint8_t>* pFast = lanes;
#if defined(__SSE2__)
                        point(lanes);
                        jpeg::ConvertRowsEightLanes(job);
#else
                        pFast = plain;
#endif
                        for (int r = 0; r < 2; ++r) {
                            const bool wanted = r == 0 ? which != 2 : kind >= 3 && which != 1;
                            const std::string what = "kind " + std::to_string(kind) + " width " +
                                                     std::to_string(width) + " row " + std::to_string(row + r) +
                                                     (bytes == 3 ? " bgr" : " rgbx");
                            if (!wanted) {
                                EXPECT_EQ(pFast[r], std::vector<uint8_t>(rowBytes, 0xA5)) << what;
                                continue;
                            }
                            ASSERT_TRUE(
                                std::equal(plain[r].begin(), plain[r].begin() + width * bytes, pFast[r].begin()))
                                << what;
                            if (bytes == 3) {
                                // Nothing past the row.
                                for (size_t i = size_t(width) * 3; i < rowBytes; ++i)
                                    ASSERT_EQ(pFast[r][i], 0xA5) << what;
                            } else {
                                for (int x = 0; x < width; ++x)
                                    ASSERT_EQ(pFast[r][4 * x + 3], 0) << what;
                            }
                            ++checked;
                        }
                    }
            }
        }
    }
    EXPECT_GT(checked, 500);
}

// The plain conversion (and through the test above the eight-lane one) against the
// fixed-point colour rule for every blue and red chroma value, and every
// luminance value with each of them somewhere.
TEST(JpegDecoder, ColourConversionFollowsTheFixedPointRule)
{
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    // Kind 1: two MCUs of 8 pixels, each pixel with its own chroma.
    std::vector<uint8_t> samples(3 * 3 * 64);
    int mismatches = 0;
    for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; ++cr) {
            const int y0 = ((cb * 7 + cr) * 16) & 255;
            for (int i = 0; i < 16; ++i) {
                uint8_t* pMcu = samples.data() + (i / 8) * 3 * 64;
                pMcu[i % 8] = uint8_t(y0 + i);
                pMcu[64 + i % 8] = uint8_t(cb);
                pMcu[128 + i % 8] = uint8_t(cr);
            }
            uint8_t out[64], outLanes[64];
            jpeg::RowJob job{1, samples.data(), 2, 0, out, nullptr, 16, jpeg::PixelLayout::Rgbx};
            jpeg::ConvertRowsPortable(job);
#if defined(__SSE2__)
            job.pOut0 = outLanes;
            jpeg::ConvertRowsEightLanes(job);
#else
            std::memcpy(outLanes, out, sizeof(out));
#endif
            const int b = cb - 128, r = cr - 128;
            for (int i = 0; i < 16; ++i) {
                const int y = (y0 + i) & 255;
                const int red = clamp(y + ((91882 * r + 32768) >> 16));
                const int green = clamp(y + ((-22554 * b + 32768 - 46802 * r) >> 16));
                const int blue = clamp(y + ((116130 * b + 32768) >> 16));
                for (const uint8_t* p : {out + 4 * i, outLanes + 4 * i})
                    if ((p[0] != red || p[1] != green || p[2] != blue || p[3] != 0) && ++mismatches < 5)
                        ADD_FAILURE() << "y " << y << " cb " << cb << " cr " << cr;
            }
        }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
