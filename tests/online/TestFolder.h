// A fresh folder under the system's temporary folder for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class CTestFolder {
public:
    CTestFolder()
    {
        static int s_nCount = 0;
        m_Path = std::filesystem::temp_directory_path() /
                 ("zenthar_online_" + std::to_string(getpid()) + "_" + std::to_string(++s_nCount));
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~CTestFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
    std::string Path(const std::string& name = "") const { return (m_Path / name).string(); }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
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
