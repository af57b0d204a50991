// Small picture files written by the tests into a scratch folder that is the
// current folder while a test runs (the texture search looks at relative folders).
#pragma once

#include "tests/support/TestScratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using Bytes = std::vector<uint8_t>;

inline void PutLe(Bytes& bytes, uint32_t value, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An uncompressed true-colour TGA (24 or 32 bits) of ARGB pixels given top row
// first, stored bottom-up as the format's default.
inline Bytes MakeTga(uint32_t nWidth, uint32_t nHeight, uint32_t nBpp, const std::vector<uint32_t>& aPixels)
{
    Bytes bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLe(bytes, nWidth, 2);
    PutLe(bytes, nHeight, 2);
    bytes.push_back(static_cast<uint8_t>(nBpp));
    bytes.push_back(nBpp == 32 ? 8 : 0);
    for (uint32_t row = 0; row < nHeight; ++row)
        for (uint32_t x = 0; x < nWidth; ++x)
            PutLe(bytes, aPixels[(nHeight - 1 - row) * nWidth + x], nBpp / 8);
    return bytes;
}

inline Bytes MakeSolidTga(uint32_t nWidth, uint32_t nHeight, uint32_t dwColor, uint32_t nBpp = 24)
{
    return MakeTga(nWidth, nHeight, nBpp, std::vector<uint32_t>(size_t(nWidth) * nHeight, dwColor));
}

// An uncompressed 32-bit DDS of one level.
inline Bytes MakeDds(uint32_t nWidth, uint32_t nHeight, uint32_t dwColor)
{
    Bytes bytes = {'D', 'D', 'S', ' '};
    Bytes header(124, 0);
    auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, 124);
    put(8, nHeight);
    put(12, nWidth);
    put(24, 1);
    put(72, 32);
    put(76, 0x41);
    put(84, 32);
    bytes.insert(bytes.end(), header.begin(), header.end());
    for (uint32_t i = 0; i < nWidth * nHeight; ++i)
        PutLe(bytes, dwColor, 4);
    return bytes;
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        m_Previous = std::filesystem::current_path();
        m_Folder = TestScratch_Make("zenthar_textures_");
        if (!m_Folder.empty())
            std::filesystem::current_path(m_Folder);
    }
    ~ScratchFolder()
    {
        std::filesystem::current_path(m_Previous);
        TestScratch_Remove(m_Folder);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes a file under the folder ('/' separated relative path).
    static void Write(const std::string& strName, const Bytes& bytes)
    {
        const std::filesystem::path path(strName);
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void Remove(const std::string& strName) { std::filesystem::remove(strName); }

private:
    std::filesystem::path m_Previous;
    std::filesystem::path m_Folder;
};
