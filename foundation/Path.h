// Helpers that split and change the paths the game handles (8-bit strings,
// folders separated by '\\'; a '/' counts as the separator only in a path that
// has no '\\' at all). Outputs are cut to the buffer's size.
#pragma once

#include <cstddef>

// Copies the path up to and including its separator (empty when there is none).
void GetFolderPart(char* szOut, size_t outSize, const char* szPath);
// Copies the part after the separator (the whole path when there is none).
void GetFileNamePart(char* szOut, size_t outSize, const char* szPath);
// The part after the separator, inside szPath.
const char* FindFileName(const char* szPath);
// 1 when the file-name parts are equal ignoring letter case, else 0.
int SameFileName(const char* szA, const char* szB);
// Replaces the extension (the text after the last '.' that stands after the
// last '\\' or '/'), appending a '.' when there is none; an empty extension
// removes the '.' too. The result is cut to pathSize - 1 characters.
void SetExtension(char* szPath, size_t pathSize, const char* szExtension);

template <size_t N>
void GetFolderPart(char (&szOut)[N], const char* szPath)
{
    GetFolderPart(szOut, N, szPath);
}

template <size_t N>
void GetFileNamePart(char (&szOut)[N], const char* szPath)
{
    GetFileNamePart(szOut, N, szPath);
}

template <size_t N>
void SetExtension(char (&szPath)[N], const char* szExtension)
{
    SetExtension(szPath, N, szExtension);
}
