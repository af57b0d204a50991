// Compares a read-back picture with one checked in beside the tests (an
// uncompressed 32-bit TGA, top row first). ZENTHAR_UPDATE_GOLDEN=1 writes the
// picture instead, for a change that is meant. A pixel counts as off when one
// of its colour channels differs by more than the tolerance; a few off pixels
// are allowed for the rasteriser's rounding at edges.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string ImageCheck_SourcePath(const std::string& relative)
{
    const char* root = std::getenv("ZENTHAR_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + relative;
}

inline bool ImageCheck_Updating()
{
    const char* value = std::getenv("ZENTHAR_UPDATE_GOLDEN");
    return value && value[0] == '1';
}

inline void ImageCheck_WriteTga(const std::string& path, const std::vector<uint32_t>& pixels, uint32_t width,
                                uint32_t height)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;  // uncompressed true colour
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;  // top row first, 8 alpha bits
    for (uint32_t p : pixels) {
        bytes += static_cast<char>(p & 0xFF);
        bytes += static_cast<char>((p >> 8) & 0xFF);
        bytes += static_cast<char>((p >> 16) & 0xFF);
        bytes += static_cast<char>(0xFF);  // the back buffer's alpha is not compared
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// The picture's pixels as 0xAARRGGBB, or empty when the file is missing or not one we write.
inline std::vector<uint32_t> ImageCheck_ReadTga(const std::string& path, uint32_t width, uint32_t height)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u8 = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
    if (bytes.size() != 18 + size_t(width) * height * 4 || u8(2) != 2 || u8(16) != 32 ||
        (u8(12) | u8(13) << 8) != width || (u8(14) | u8(15) << 8) != height)
        return {};
    std::vector<uint32_t> out(size_t(width) * height);
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t at = 18 + i * 4;
        out[i] = u8(at + 3) << 24 | u8(at + 2) << 16 | u8(at + 1) << 8 | u8(at);
    }
    return out;
}

inline void ExpectImage(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                        const std::string& relativePath, int tolerance, double maxOffFraction)
{
    const std::string path = ImageCheck_SourcePath(relativePath);
    if (ImageCheck_Updating()) {
        ImageCheck_WriteTga(path, pixels, width, height);
        return;
    }
    const std::vector<uint32_t> expected = ImageCheck_ReadTga(path, width, height);
    ASSERT_EQ(expected.size(), pixels.size()) << path << " is missing or of another size";
    size_t off = 0;
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        int pixelWorst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((pixels[i] >> shift) & 0xFF);
            const int b = static_cast<int>((expected[i] >> shift) & 0xFF);
            pixelWorst = std::max(pixelWorst, std::abs(a - b));
        }
        worst = std::max(worst, pixelWorst);
        if (pixelWorst > tolerance)
            ++off;
    }
    EXPECT_LE(static_cast<double>(off), maxOffFraction * static_cast<double>(pixels.size()))
        << off << " pixels differ by more than " << tolerance << " from " << relativePath << " (worst " << worst
        << ")";
}
