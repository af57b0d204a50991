// Shared fixtures of the file-system tests: a scratch folder that is the
// current folder while a test runs, and packs built by the real writer.
#pragma once

#include "foundation/Pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class CScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the scratch folder ('/' separators), creating folders.
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;
    bool FileExists(const std::string& relative) const;

    std::filesystem::path m_Root;
    std::filesystem::path m_PreviousFolder;
};

PackSourceEntry MakeFileEntry(const std::string& name, const std::string& bytes);
PackSourceEntry MakeFolderEntry(const std::string& name);

// Builds a pack with the shared writer; fails the test on a writer error.
std::vector<uint8_t> BuildPack(const std::vector<PackSourceEntry>& entries,
                               const std::vector<PackSourceProperty>& properties = {});

// The decoded bytes of a stored pack and back (the scrambler is its own inverse).
std::vector<uint8_t> Descramble(std::vector<uint8_t> image);

// Recomputes the integrity value of decoded pack bytes, so a test can craft a
// hostile pack that still passes the checksum.
void FixChecksum(std::vector<uint8_t>& decoded);

void PutU32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t GetU32At(const std::vector<uint8_t>& bytes, size_t offset);

std::string AsString(const std::vector<uint8_t>& bytes);
