// The file-system root and its chain of mounted packs. A name is looked up as a
// loose file first (relative to the current folder, or absolute; '\\' and '/'
// both separate, letter case does not matter), then in the packs in mount order.
// Saves go through OpenReplace or SaveFile, which replace their file atomically.
#pragma once

#include "foundation/File.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CFileFilter;

struct PackProperty {
    char szName[64];
    char szValue[256];
};

// The tables of one mounted pack and its open file, shared by the pack's node
// and by every handle open on one of its entries: unmounting or replacing the
// pack closes it once the last such handle is closed.
class CPackArchive {
public:
    CPackArchive() = default;
    ~CPackArchive();
    CPackArchive(const CPackArchive&) = delete;
    CPackArchive& operator=(const CPackArchive&) = delete;

    CFile* m_pPackFile = nullptr;       // the loose file of the pack, read through its filter
    PackEntry* m_pEntries = nullptr;    // memAlloc'd
    uint32_t m_nEntries = 0;
    PackProperty* m_pProperties = nullptr;  // memAlloc'd
    uint32_t m_nProperties = 0;

    // Entry indices sorted by folded name (case and separator ignored, as
    // ComparePaths does), ties in entry order, so a lookup is a binary search
    // that still finds the first matching entry.
    std::vector<uint32_t> m_aNameOrder;

    // Builds m_aNameOrder once the entries are in place.
    void BuildNameIndex();
    // The first entry whose name equals szName as ComparePaths compares, or null.
    const PackEntry* FindByName(const char* szName) const;
};

class CFileSystem {
public:
    CFileSystem();
    ~CFileSystem();
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    // Opens a loose file with a C library mode, or else (read modes only) the
    // first pack entry of that name. Null when neither exists, or for a name of
    // 260 characters or more. A write mode ('w', 'a' or '+') never opens a pack entry.
    CFile* Open(const char* szName, const char* szMode);
    // 1 when the name opens as a loose file for reading or names a pack entry.
    int Exists(const char* szName);
    // Closes and frees a handle (null is ignored). Returns 1, or 0 when the
    // handle came from OpenReplace and its commit failed.
    int Close(CFile* pFile);

    // Opens a new file for writing that replaces szName atomically when it is
    // closed (CFileSystem::Close or CFile::Close): the data goes to a temporary
    // file beside it, which is flushed, synced and renamed over szName only when
    // every write succeeded. Until then readers see the old file; a crash leaves
    // it untouched. The handle may carry a filter like any other (its bare name
    // is that of szName). Null when the temporary file cannot be created.
    CFile* OpenReplace(const char* szName);
    // Frees a handle from OpenReplace without committing: the old file stays.
    void Discard(CFile* pFile);
    // Writes a whole file by atomic replace, through pFilter when given.
    // Returns 1 on success; on failure the old file stays as it was.
    [[nodiscard]] int SaveFile(const char* szName, const void* pData, uint32_t size,
                               CFileFilter* pFilter = nullptr);

    // Mounts a pack file at the end of the chain (an earlier node of the same
    // name is unmounted first). szFolder, when given, is put in front of every
    // entry name and added as a folder entry. Returns the new node, or null when
    // the file does not exist. A damaged pack mounts without entries (logged;
    // see IsDamaged).
    CFileSystem* Mount(const char* szFileName, const char* szFolder, CFileFilter* pFilter);
    // On a node: unlinks and frees the node right behind it when it has that name.
    void Unmount(const char* szFileName);
    // The first node from this one on whose name equals szFileName exactly.
    CFileSystem* FindPack(const char* szFileName);
    // Unmounts every pack (each closes once no handle on its entries is open).
    void CloseAll();

    const char* GetName() const { return m_szName; }
    CFileSystem* GetNext() const { return m_pNext; }
    uint32_t GetEntryCount() const;
    uint32_t GetPropertyCount() const;
    // Copies of a node's records; false past the end.
    bool GetEntry(uint32_t index, PackEntry& entry) const;
    bool GetProperty(uint32_t index, PackProperty& property) const;
    // True when the pack failed its checks and was mounted without entries.
    bool IsDamaged() const { return m_bDamaged; }

    // Calls visit for every entry of every node from this one on, in chain
    // order, under the file-system lock (visit must not mount or unmount).
    void ForEachEntry(const std::function<void(const PackEntry&)>& visit);

private:
    void InitPack(const char* szFileName, const char* szFolder, CFileFilter* pFilter);
    bool FindEntry(const char* szName, std::shared_ptr<CPackArchive>& archive, const PackEntry*& pEntry);

    char m_szName[kFileNameSize];
    std::shared_ptr<CPackArchive> m_pArchive;
    bool m_bDamaged = false;
    CFileSystem* m_pNext = nullptr;
};

extern CFileSystem g_FileSystem;

// 0 when the two paths are equal ignoring letter case, '/' and '\\' being the
// same character; non-zero otherwise.
int ComparePaths(const char* szA, const char* szB);

// Closes a handle of g_FileSystem when it goes out of scope.
struct CFileCloser {
    void operator()(CFile* pFile) const;
};
using CFilePtr = std::unique_ptr<CFile, CFileCloser>;
