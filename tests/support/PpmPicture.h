// A binary PPM as the screenshot seam writes it: width, height and RGB bytes,
// read back for the tests that look at what the program drew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ios>
#include <string>

struct PpmPicture {
    int nWidth = 0;
    int nHeight = 0;
    std::string sRgb;
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < nWidth && y < nHeight; }
    uint32_t At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * nWidth + x) * 3;
        return (static_cast<uint8_t>(sRgb[i]) << 16) | (static_cast<uint8_t>(sRgb[i + 1]) << 8) |
               static_cast<uint8_t>(sRgb[i + 2]);
    }
};

// The picture in the file; an empty one where the file is missing, short or
// not an 8-bit binary PPM.
inline PpmPicture ReadPpm(const std::string& path)
{
    PpmPicture picture;
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    file >> magic >> picture.nWidth >> picture.nHeight >> maximum;
    file.get();
    if (magic != "P6" || maximum != 255 || picture.nWidth <= 0 || picture.nHeight <= 0)
        return PpmPicture{};
    picture.sRgb.resize(static_cast<size_t>(picture.nWidth) * picture.nHeight * 3);
    file.read(picture.sRgb.data(), static_cast<std::streamsize>(picture.sRgb.size()));
    if (!file)
        return PpmPicture{};
    return picture;
}
