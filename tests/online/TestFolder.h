// A fresh folder under the system's temporary folder for one test, removed
// afterwards unless the test failed.
#pragma once

#include "tests/support/TestScratch.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Owns one scratch folder for the lifetime of the object: the constructor makes it, the destructor
// hands it back for removal, and Path() builds names inside it for the static ReadAll() and
// WriteAll().
class CTestFolder {
public:
    CTestFolder() : m_Path(TestScratch_Make("zenthar_online_")) {}
    ~CTestFolder() { TestScratch_Remove(m_Path); }
    std::string Path(const std::string& name = "") const { return (m_Path / name).string(); }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A file that can't be opened reads as an empty string, just like an empty file.
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void WriteAll(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path m_Path;
};
