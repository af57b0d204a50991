/*
 * Gives each file test an empty folder of its own as the current folder, and turns lists of
 * entries into pack bytes. SetUp remembers the old current folder and TearDown restores it, so
 * tests can use relative names. To craft a damaged pack, a test decodes the image with Descramble,
 * changes fields with PutU32At, calls FixChecksum and then scrambles the bytes again.
 */
#include "FilesTestUtil.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "tests/support/TestScratch.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

void CScratchFolderTest::SetUp()
{
    m_PreviousFolder = fs::current_path();
    m_Root = TestScratch_Make("zenthar_files_");
    ASSERT_FALSE(m_Root.empty());
    fs::current_path(m_Root);
}

void CScratchFolderTest::TearDown()
{
    // Mounted packs lie in the scratch folder, so they are closed before it is removed; the
    // current folder is also moved out of it first.
    g_FileSystem.CloseAll();
    fs::current_path(m_PreviousFolder);
    TestScratch_Remove(m_Root);
}

void CScratchFolderTest::WriteFile(const std::string& relative, const std::string& bytes) const
{
    const fs::path path = m_Root / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk when the
    // function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string CScratchFolderTest::ReadFile(const std::string& relative) const
{
    std::ifstream in(m_Root / relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool CScratchFolderTest::FileExists(const std::string& relative) const
{
    return fs::exists(m_Root / relative);
}

PackSourceEntry MakeFileEntry(const std::string& name, const std::string& bytes)
{
    PackSourceEntry entry;
    entry.name = name;
    entry.data.assign(bytes.begin(), bytes.end());
    return entry;
}

PackSourceEntry MakeFolderEntry(const std::string& name)
{
    PackSourceEntry entry;
    entry.name = name;
    entry.bFolder = true;
    return entry;
}

std::vector<uint8_t> BuildPack(const std::vector<PackSourceEntry>& entries,
                               const std::vector<PackSourceProperty>& properties)
{
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(Pack_Build(entries, properties, image, error)) << error;
    return image;
}

std::vector<uint8_t> Descramble(std::vector<uint8_t> image)
{
    PackScrambler_Apply(image.data(), 0, static_cast<uint32_t>(image.size()));
    return image;
}

void FixChecksum(std::vector<uint8_t>& decoded)
{
    // The length comes from the header, but a test may have put a huge value there; the clamp
    // keeps the checksum inside the buffer.
    const uint32_t total = std::min<uint32_t>(GetU32At(decoded, 12), static_cast<uint32_t>(decoded.size()));
    PutU32At(decoded, 4, Pack_Crc32(0, decoded.data() + kPackHeaderSize, total - kPackHeaderSize));
}

void PutU32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    // Low byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    // The top byte is cast before its shift, because 0x80 or more shifted by 24 does not fit in an
    // int.
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

std::string AsString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
