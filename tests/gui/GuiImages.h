// Reference pictures of the GUI's gl pixel tests: run-length TGA files (24-bit,
// top row first) kept beside the tests, compared with a read-back within a
// small tolerance. With ZENTHAR_UPDATE_GUI_IMAGES=1 in the environment a test
// writes its picture as the new reference instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// ExpectMatchesGuiImage is the entry point: it turns a name into a path, then either encodes the
// actual picture into that file or decodes the file and compares it pixel by pixel. EncodeGuiImage
// and DecodeGuiImage are a pair, so a change to the header or packet layout in one must be made in
// the other, and the stored pictures written anew.
struct GuiImage {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    // Must hold nWidth * nHeight entries; pixel (x, y) is at y * nWidth + x.
    std::vector<uint32_t> aPixels;  // 0x00RRGGBB, top row first
};

inline std::string GuiImagePath(const std::string& name)
{
    // Without the variable, the path is relative to the current directory.
    const char* szSource = std::getenv("ZENTHAR_SOURCE_DIR");
    return std::string(szSource ? szSource : ".") + "/tests/gui/images/" + name + ".tga";
}

// Type 10 (run-length, true colour), 24 bits, origin at the top left.
inline std::vector<uint8_t> EncodeGuiImage(const GuiImage& image)
{
    // The first 12 of the 18 header bytes; sizes, depth and origin follow.
    std::vector<uint8_t> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Low byte first: 480 becomes E0 01. Sizes above 65535 do not fit.
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(image.nWidth);
    put16(image.nHeight);
    out.push_back(24);
    out.push_back(0x20);  // top-left origin
    auto putPixel = [&](uint32_t p) {
        out.push_back(static_cast<uint8_t>(p));
        out.push_back(static_cast<uint8_t>(p >> 8));
        out.push_back(static_cast<uint8_t>(p >> 16));
    };
    // Packets are built row by row, so none crosses the end of a row.
    for (uint32_t y = 0; y < image.nHeight; ++y) {
        const uint32_t* row = &image.aPixels[static_cast<size_t>(y) * image.nWidth];
        uint32_t x = 0;
        while (x < image.nWidth) {
            // The head byte keeps the length less one in seven bits, hence the limit of 128. Five
            // equal pixels become 0x84 and one colour.
            uint32_t run = 1;
            while (x + run < image.nWidth && run < 128 && row[x + run] == row[x])
                ++run;
            if (run > 1) {
                out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
                putPixel(row[x]);
                x += run;
                continue;
            }
            // A raw packet stops before a pixel that equals its right neighbour, leaving that pair
            // to a run. A B C C gives 0x01 A B, then 0x81 C. The last pixel of a row has no
            // neighbour and joins the packet.
            uint32_t raw = 1;
            while (x + raw < image.nWidth && raw < 128 &&
                   !(x + raw + 1 < image.nWidth && row[x + raw] == row[x + raw + 1]))
                ++raw;
            out.push_back(static_cast<uint8_t>(raw - 1));
            for (uint32_t i = 0; i < raw; ++i)
                putPixel(row[x + i]);
            x += raw;
        }
    }
    return out;
}

// Only what EncodeGuiImage writes; false for anything else or a damaged file.
inline bool DecodeGuiImage(const std::vector<uint8_t>& bytes, GuiImage& image)
{
    // The size test comes first, as the others index into the header.
    if (bytes.size() < 18 || bytes[2] != 10 || bytes[16] != 24 || bytes[17] != 0x20)
        return false;
    image.nWidth = bytes[12] | (bytes[13] << 8);
    image.nHeight = bytes[14] | (bytes[15] << 8);
    const size_t count = static_cast<size_t>(image.nWidth) * image.nHeight;
    image.aPixels.clear();
    image.aPixels.reserve(count);
    // Skips the optional ID field, whose length is byte 0; the encoder writes none.
    size_t at = 18 + bytes[0];
    // Does no bounds check: both callers make sure that the bytes are there.
    auto pixel = [&](size_t offset) {
        return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
               (static_cast<uint32_t>(bytes[offset + 2]) << 16);
    };
    while (image.aPixels.size() < count) {
        if (at >= bytes.size())
            return false;
        const uint8_t head = bytes[at++];
        const size_t n = (head & 0x7F) + 1u;
        // Refusing a packet that would overshoot means the loop ends with exactly count pixels.
        // After a false return the image may be partly filled.
        if (image.aPixels.size() + n > count)
            return false;
        if (head & 0x80) {
            if (at + 3 > bytes.size())
                return false;
            image.aPixels.insert(image.aPixels.end(), n, pixel(at));
            at += 3;
        } else {
            if (at + 3 * n > bytes.size())
                return false;
            for (size_t i = 0; i < n; ++i, at += 3)
                image.aPixels.push_back(pixel(at));
        }
    }
    return true;
}

// Compares the picture with its reference: every channel within channelTolerance,
// and at most maxOff pixels beyond it (edges of filtered texels may differ
// between drivers). Writes the picture instead when asked to.
inline void ExpectMatchesGuiImage(const GuiImage& actual, const std::string& name, int channelTolerance = 6,
                                  size_t maxOff = 0)
{
    const std::string path = GuiImagePath(name);
    const char* szUpdate = std::getenv("ZENTHAR_UPDATE_GUI_IMAGES");
    // Only a value starting with 1 switches to writing; that path returns without comparing
    // anything.
    if (szUpdate && szUpdate[0] == '1') {
        const std::vector<uint8_t> bytes = EncodeGuiImage(actual);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << "cannot write " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no reference picture " << path;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GuiImage expected;
    ASSERT_TRUE(DecodeGuiImage(bytes, expected)) << "damaged reference picture " << path;
    // Equal sizes are required before the loop, which indexes both pictures with one counter.
    ASSERT_EQ(expected.nWidth, actual.nWidth);
    ASSERT_EQ(expected.nHeight, actual.nHeight);
    size_t off = 0;
    uint32_t firstX = 0, firstY = 0, firstWant = 0, firstGot = 0;
    for (size_t i = 0; i < expected.aPixels.size(); ++i) {
        const uint32_t a = actual.aPixels[i], e = expected.aPixels[i];
        for (int shift = 0; shift < 24; shift += 8) {
            // Signed, so a darker channel gives a negative difference instead of wrapping: 0x10
            // against 0x18 is -8, outside a tolerance of 6.
            const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((e >> shift) & 0xFF);
            if (d > channelTolerance || d < -channelTolerance) {
                if (off == 0) {
                    // Turns the index back into a position: with a width of 480, pixel 1000 is at
                    // (40, 2).
                    firstX = static_cast<uint32_t>(i % actual.nWidth);
                    firstY = static_cast<uint32_t>(i / actual.nWidth);
                    firstWant = e;
                    firstGot = a;
                }
                ++off;
                // One bad channel is enough, so a pixel counts once towards maxOff.
                break;
            }
        }
    }
    EXPECT_LE(off, maxOff) << name << ": " << off << " pixels differ; the first at (" << firstX << ", " << firstY
                           << ") is " << std::hex << firstGot << " instead of " << firstWant;
}
