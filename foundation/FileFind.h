// Lists the files matching a wildcard pattern list ("*.lev", "*.jpg;*.tga") in
// a disk folder, among the entries of the mounted packs, or both.
#pragma once

#include "foundation/Array.h"
#include "foundation/File.h"

#include <cstdint>

constexpr uint32_t kFindDisk = 1;   // search the disk folder
constexpr uint32_t kFindPacks = 2;  // search the mounted packs' directories

class CFileFind {
public:
    CFileFind();
    ~CFileFind() = default;
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // Empties the results and searches szPath (folder part plus pattern list)
    // as flags say; disk results come first, each part in name order for the
    // disk and in mount and directory order for the packs. Returns the number
    // of results.
    uint32_t Find(const char* szPath, uint32_t flags);
    // Copies the next result's full name into pBuffer (256 bytes) and returns
    // 1; 0 when all results were returned.
    int Next(char* pBuffer);
    // Bit 0 of the flags of the result last returned by Next.
    int IsFolder() const;
    // The record of the result last returned by Next, or null.
    const PackEntry* GetCurrent() const;

private:
    void FindOnDisk(const char* szFolderPart);
    void FindInPacks(const char* szFolderPart);

    char m_szPath[256];
    char m_szPatterns[256];
    uint32_t m_nNext = 0;
    TArray<PackEntry> m_aResults;
};

// One pattern against one name without a folder: '*' binds to the first
// occurrence of the text after it, '?' is one character, other characters
// match exactly (letter case included); "*.*" is "*"; a name with '\\' never matches.
bool FileFind_MatchPattern(const char* szPattern, const char* szName);
// True when any ';'-separated pattern of the list matches.
bool FileFind_MatchList(const char* szPatterns, const char* szName);
