// Path splitting on the game's separator rule.
#include "foundation/Path.h"

#include <cctype>
#include <cstring>

namespace {

// The separator: the last '\\', or the last '/' when there is no '\\'.
const char* FindSeparator(const char* szPath)
{
    // The last '/' is looked up only when the path holds no '\\', so a mixed path such as
    // "a/b\\c/d" splits after the '\\' and its file name is "c/d".
    const char* pSeparator = std::strrchr(szPath, '\\');
    return pSeparator ? pSeparator : std::strrchr(szPath, '/');
}

void CopyCut(char* szOut, size_t outSize, const char* pText, size_t length)
{
    // A missing or zero-sized buffer is left alone; this also keeps outSize - 1 below from
    // wrapping round.
    if (!szOut || outSize == 0)
        return;
    if (length > outSize - 1)
        length = outSize - 1;
    // memmove allows the text to overlap the output, so a caller may split a path into its own
    // buffer.
    std::memmove(szOut, pText, length);
    szOut[length] = '\0';
}

}  // namespace

void GetFolderPart(char* szOut, size_t outSize, const char* szPath)
{
    if (!szPath) {
        CopyCut(szOut, outSize, "", 0);
        return;
    }
    const char* pSeparator = FindSeparator(szPath);
    // The + 1 keeps the separator in the folder part; without a separator the length is 0 and the
    // output becomes an empty string.
    CopyCut(szOut, outSize, szPath, pSeparator ? static_cast<size_t>(pSeparator - szPath + 1) : 0);
}

void GetFileNamePart(char* szOut, size_t outSize, const char* szPath)
{
    const char* szName = FindFileName(szPath ? szPath : "");
    CopyCut(szOut, outSize, szName, std::strlen(szName));
}

const char* FindFileName(const char* szPath)
{
    if (!szPath)
        return "";
    const char* pSeparator = FindSeparator(szPath);
    return pSeparator ? pSeparator + 1 : szPath;
}

int SameFileName(const char* szA, const char* szB)
{
    const char* a = FindFileName(szA);
    const char* b = FindFileName(szB);
    for (;; ++a, ++b) {
        // The casts matter because tolower is undefined for negative values, which 8-bit
        // characters can have where char is signed.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return 0;
        // The characters matched just above, so a terminator in a means b ends here too.
        if (*a == '\0')
            return 1;
    }
}

void SetExtension(char* szPath, size_t pathSize, const char* szExtension)
{
    if (!szPath || pathSize == 0)
        return;
    if (!szExtension)
        szExtension = "";
    // Both separators count here: a '.' in a folder name is no extension.
    const char* pBackslash = std::strrchr(szPath, '\\');
    const char* pSlash = std::strrchr(szPath, '/');
    const char* pSeparator = pBackslash > pSlash ? pBackslash : pSlash;
    char* pDot = std::strrchr(szPath, '.');
    if (pDot && pSeparator && pDot < pSeparator)
        pDot = nullptr;
    size_t dotAt = pDot ? static_cast<size_t>(pDot - szPath) : std::strlen(szPath);
    if (!szExtension[0]) {
        if (dotAt < pathSize)
            szPath[dotAt] = '\0';
        return;
    }
    // With pathSize 8 and "ABCDEFG", dotAt is 7 and the path stays unchanged; with 9 the '.' fits
    // and CopyCut adds only the terminator.
    if (dotAt + 1 >= pathSize)
        return;  // no room for even the '.'
    szPath[dotAt] = '.';
    CopyCut(szPath + dotAt + 1, pathSize - dotAt - 1, szExtension, std::strlen(szExtension));
}
