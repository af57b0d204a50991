// The repository's own files for the tests that read them: levels, golden
// trails and other committed data below the source folder.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// szRelative below the source folder (ZENTHAR_SOURCE_DIR, else the current folder).
inline std::string Test_SourcePath(const char* szRelative)
{
    const char* root = std::getenv("ZENTHAR_SOURCE_DIR");
    std::string path = root ? root : ".";
    path += "/";
    path += szRelative;
    return path;
}

// The whole file as bytes; false when it cannot be opened.
inline bool Test_ReadFile(const std::string& path, std::string* pText)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    *pText = text.str();
    return true;
}
