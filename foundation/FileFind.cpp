// Wildcard search over a disk folder and the mounted packs.
#include "foundation/FileFind.h"

#include "foundation/FileSystem.h"
#include "platform/os/OsFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Splits a search path into a folder part and a pattern list, then collects matching disk items
// and pack entries into one result array. Find starts over on each call and fills the array; Next
// hands the results out one by one, and GetCurrent and IsFolder look at the one it last returned,
// so they have nothing to show before the first Next. The pattern matching works on names without
// a folder.
constexpr uint32_t kInitialResults = 16;
constexpr size_t kNameSize = sizeof(PackEntry::szName);

bool MatchPatternPart(const char* pPattern, size_t patternLength, const char* szName)
{
    // Shortened to the lone star, so that a name without a dot, such as README, matches too.
    if (patternLength == 3 && std::strncmp(pPattern, "*.*", 3) == 0)
        patternLength = 1;
    if (std::strchr(szName, '\\'))
        return false;
    const char* pEnd = pPattern + patternLength;
    const char* pCursor = szName;
    const char* p = pPattern;
    while (p < pEnd) {
        if (*p == '*') {
            ++p;
            const char* pText = p;
            while (p < pEnd && *p != '*' && *p != '?')
                ++p;
            const size_t textLength = static_cast<size_t>(p - pText);
            // A star that ends the pattern takes whatever is left, even nothing: abc* matches abc.
            if (textLength == 0)
                return true;
            // Jump to the first occurrence of the text; matching goes on from there.
            const char* pFound = nullptr;
            // The first place found is final: *.lev matches a.b.lev, but on x.lev.lev it binds to
            // the first .lev, and the second one is left over, which fails the end test.
            for (const char* q = pCursor; *q; ++q)
                if (std::strncmp(q, pText, textLength) == 0) {
                    pFound = q;
                    break;
                }
            if (!pFound)
                return false;
            pCursor = pFound;
            p = pText;
        } else if (*p == '?') {
            if (!*pCursor)
                return false;
            ++pCursor;
            ++p;
        } else {
            if (*p != *pCursor)
                return false;
            ++p;
            ++pCursor;
        }
    }
    return *pCursor == '\0';
}

// The split point of a search path: after its last '\\' or '/'.
size_t PatternStart(const char* szPath)
{
    const char* pBackslash = std::strrchr(szPath, '\\');
    const char* pSlash = std::strrchr(szPath, '/');
    // The later separator wins: a/b\*.lev splits at 4, after the backslash.
    const char* pSeparator = pBackslash > pSlash ? pBackslash : pSlash;
    return pSeparator ? static_cast<size_t>(pSeparator - szPath + 1) : 0;
}

}  // namespace

bool FileFind_MatchPattern(const char* szPattern, const char* szName)
{
    return szPattern && szName && MatchPatternPart(szPattern, std::strlen(szPattern), szName);
}

bool FileFind_MatchList(const char* szPatterns, const char* szName)
{
    if (!szPatterns || !szName)
        return false;
    const char* p = szPatterns;
    for (;;) {
        const char* pEnd = std::strchr(p, ';');
        const size_t length = pEnd ? static_cast<size_t>(pEnd - p) : std::strlen(p);
        // Each part is passed by length, so the list is neither copied nor changed; the empty part
        // after a trailing semicolon matches just an empty name.
        if (MatchPatternPart(p, length, szName))
            return true;
        if (!pEnd)
            return false;
        p = pEnd + 1;
    }
}

CFileFind::CFileFind() : m_aResults(kInitialResults)
{
    m_szPath[0] = '\0';
    m_szPatterns[0] = '\0';
}

uint32_t CFileFind::Find(const char* szPath, uint32_t flags)
{
    m_aResults.Clear();
    m_nNext = 0;
    m_szPath[0] = '\0';
    m_szPatterns[0] = '\0';
    // A path that does not fit is refused rather than cut into another search.
    if (!szPath || std::strlen(szPath) >= sizeof(m_szPath))
        return 0;
    std::strcpy(m_szPath, szPath);
    const size_t patternStart = PatternStart(m_szPath);
    std::strcpy(m_szPatterns, m_szPath + patternStart);
    char szFolderPart[256];
    std::memcpy(szFolderPart, m_szPath, patternStart);
    szFolderPart[patternStart] = '\0';
    if (flags & kFindDisk)
        FindOnDisk(szFolderPart);
    if (flags & kFindPacks)
        FindInPacks(szFolderPart);
    return m_aResults.GetCount();
}

void CFileFind::FindOnDisk(const char* szFolderPart)
{
    std::vector<OsFolderItem> items;
    // The dot goes to the listing alone; result names from the current folder carry no folder
    // part.
    if (!Os_ListFolder(szFolderPart[0] ? szFolderPart : ".", items))
        return;
    const size_t folderLength = std::strlen(szFolderPart);
    for (const OsFolderItem& item : items) {
        // Leaves out dot folders, the . and .. items among them, while files starting with a dot
        // stay.
        if (item.bFolder && item.name[0] == '.')
            continue;
        if (!FileFind_MatchList(m_szPatterns, item.name.c_str()))
            continue;
        if (folderLength + item.name.size() >= kNameSize)
            continue;  // a full name that no caller's buffer can hold
        PackEntry result{};
        std::memcpy(result.szName, szFolderPart, folderLength);
        std::memcpy(result.szName + folderLength, item.name.c_str(), item.name.size() + 1);
        result.dwFlags = item.bFolder ? kPackEntryFolder : 0;
        m_aResults.Add(result);
    }
}

void CFileFind::FindInPacks(const char* szFolderPart)
{
    const size_t folderLength = std::strlen(szFolderPart);
    g_FileSystem.ForEachEntry([&](const PackEntry& entry) {
        const char* pLastBackslash = std::strrchr(entry.szName, '\\');
        const char* szName = entry.szName;
        if (folderLength == 0) {
            if (pLastBackslash)
                return;
        } else {
            if (!pLastBackslash || static_cast<size_t>(pLastBackslash - entry.szName + 1) != folderLength ||
                std::memcmp(entry.szName, szFolderPart, folderLength) != 0)
                return;
            szName = pLastBackslash + 1;
        }
        if (FileFind_MatchList(m_szPatterns, szName))
            m_aResults.Add(entry);
    });
}

int CFileFind::Next(char* pBuffer)
{
    if (m_nNext >= m_aResults.GetCount())
        return 0;
    if (pBuffer)
        std::memcpy(pBuffer, m_aResults[m_nNext].szName, kNameSize);
    // Counts the results handed out, so the current one sits at m_nNext - 1.
    ++m_nNext;
    return 1;
}

int CFileFind::IsFolder() const
{
    const PackEntry* pCurrent = GetCurrent();
    return pCurrent && (pCurrent->dwFlags & kPackEntryFolder) ? 1 : 0;
}

const PackEntry* CFileFind::GetCurrent() const
{
    return m_nNext > 0 && m_nNext <= m_aResults.GetCount() ? &m_aResults[m_nNext - 1] : nullptr;
}
