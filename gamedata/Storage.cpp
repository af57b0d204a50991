// File access of the game data, over the file-system root.
#include "gamedata/Storage.h"

#include "foundation/FileFilter.h"
#include "foundation/FileFind.h"
#include "foundation/FileSystem.h"
#include "foundation/Folders.h"
#include "platform/os/OsFile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads a record file without scrambling (test seam).
class CIdentityFilter final : public CFileFilter {
public:
    void Decode(const CFile*, void*, uint32_t, uint32_t) override {}
    void Encode(const CFile*, void*, uint32_t, uint32_t) override {}
};

CIdentityFilter g_IdentityFilter;
bool g_bIdentityRecordFilter = false;
bool g_bFoldersOverridden = false;
std::string g_UserFolder;
std::string g_CommonFolder;
std::string g_FailReadsPart;

bool ReadFailsForTests(const char* szPath)
{
    // The test for an empty part is needed because strstr finds an empty string in every path,
    // which would make all reads fail.
    return !g_FailReadsPart.empty() && std::strstr(szPath, g_FailReadsPart.c_str()) != nullptr;
}

// Reading and writing must pass the same EStorageFilter for a file, since both pick their filter
// here. A null result means that the bytes go through unfiltered.
CFileFilter* FilterFor(EStorageFilter filter)
{
    if (filter != EStorageFilter::Record)
        return nullptr;
    return g_bIdentityRecordFilter ? static_cast<CFileFilter*>(&g_IdentityFilter) : &g_RecordScrambler;
}

// Appends to the list without clearing it, so results of several searches can be gathered in one
// vector.
void Find(const char* szPattern, uint32_t flags, std::vector<StorageFound>& found)
{
    CFileFind find;
    find.Find(szPattern, flags);
    StorageFound item = {};
    while (find.Next(item.szName)) {
        item.bFolder = find.IsFolder() != 0;
        found.push_back(item);
    }
}

}  // namespace

// Keeps a missing file apart from one that exists but cannot be read; CReplayDB starts anew on the
// first and refuses to write on the second. An empty file counts as Ok, and the output is empty on
// either failure.
EStorageRead Storage_ReadAll(const char* szPath, EStorageFilter filter, std::vector<uint8_t>& out)
{
    out.clear();
    if (ReadFailsForTests(szPath))
        return g_FileSystem.Exists(szPath) ? EStorageRead::Failed : EStorageRead::Missing;
    CFilePtr file(g_FileSystem.Open(szPath, "rb"));
    if (!file)
        return Os_IsRegularFile(szPath) ? EStorageRead::Failed : EStorageRead::Missing;
    // Set before reading so that the bytes arrive decoded.
    file->m_pFilter = FilterFor(filter);
    const uint32_t size = file->Size();
    out.resize(size);
    if (size > 0 && file->Read(out.data(), size) != size) {
        out.clear();
        return EStorageRead::Failed;
    }
    return EStorageRead::Ok;
}

bool Storage_ReadRange(const char* szPath, EStorageFilter filter, uint64_t offset, void* pOut, size_t count)
{
    if (offset > UINT32_MAX || count > UINT32_MAX || ReadFailsForTests(szPath))
        return false;
    CFilePtr file(g_FileSystem.Open(szPath, "rb"));
    if (!file)
        return false;
    file->m_pFilter = FilterFor(filter);
    // The sum is formed in 64 bits, and a range that reaches past the end of the file is refused
    // before anything is read.
    if (static_cast<uint64_t>(file->Size()) < offset + count || file->Seek(static_cast<int64_t>(offset), 0) != 0)
        return false;
    return file->Read(pOut, static_cast<uint32_t>(count)) == count;
}

bool Storage_WriteAtomic(const char* szPath, EStorageFilter filter, const uint8_t* pData, size_t size)
{
    if (size > UINT32_MAX)
        return false;
    // Paths may mix both separators, so the later of the two ends the folder part.
    const char* pBack = std::strrchr(szPath, '\\');
    const char* pSlash = std::strrchr(szPath, '/');
    const char* pLast = pBack > pSlash ? pBack : pSlash;
    if (pLast && pLast > szPath) {
        const std::string folder(szPath, static_cast<size_t>(pLast - szPath));
        // The result is not looked at: if the folder could not be made, saving the file fails and
        // reports it.
        if (!Os_IsFolder(folder.c_str()))
            Os_CreateFolders(folder.c_str());
    }
    return g_FileSystem.SaveFile(szPath, pData, static_cast<uint32_t>(size), FilterFor(filter)) == 1;
}

// Moves the file into a stale folder beside it, keeping its name and replacing nothing. If the
// first folder already has a file of that name, the folder with " 2" appended is tried, then " 3",
// up to 1000.
bool Storage_MoveAside(const char* szPath)
{
    constexpr int kMaxStaleFolders = 1000;
    if (!szPath || !Os_IsRegularFile(szPath))
        return false;
    const char* pBack = std::strrchr(szPath, '\\');
    const char* pSlash = std::strrchr(szPath, '/');
    const char* pLast = pBack > pSlash ? pBack : pSlash;
    // The separator is kept at the end so that the stale folder's name can be appended directly; a
    // bare file name gives an empty prefix.
    const std::string folder = pLast ? std::string(szPath, static_cast<size_t>(pLast - szPath) + 1) : std::string();
    const char* szBareName = pLast ? pLast + 1 : szPath;
    for (int n = 1; n <= kMaxStaleFolders; ++n) {
        std::string stale = folder + kStaleFolderName;
        if (n > 1)
            stale += " " + std::to_string(n);
        if (!Os_IsFolder(stale.c_str()) && !Os_CreateFolder(stale.c_str()))
            return false;
        const std::string target = stale + "\\" + szBareName;
        if (Os_MoveFileNoReplace(szPath, target.c_str()))
            return true;
        // A taken name leads on to the next folder. Any other failure would probably repeat itself
        // there, so the search stops.
        if (!Os_IsRegularFile(target.c_str()) && !Os_IsFolder(target.c_str()))
            return false;  // the name was free, so the move itself failed
    }
    return false;
}

bool Storage_Delete(const char* szPath)
{
    return Os_DeleteFile(szPath);
}

bool Storage_Exists(const char* szPath)
{
    return g_FileSystem.Exists(szPath) != 0;
}

const char* Storage_UserFolder()
{
    return g_bFoldersOverridden ? g_UserFolder.c_str() : GetUserDataFolder();
}

const char* Storage_CommonFolder()
{
    return g_bFoldersOverridden ? g_CommonFolder.c_str() : GetCommonDataFolder();
}

void Storage_FindInPacks(const char* szPattern, std::vector<StorageFound>& found)
{
    Find(szPattern, kFindPacks, found);
}

void Storage_FindOnDisk(const char* szPattern, std::vector<StorageFound>& found)
{
    Find(szPattern, kFindDisk, found);
}

bool Storage_MountLevelPack(const char* szFile, const char* szFolder)
{
    // Mounting a name again replaces its node, and the replaced pack is closed
    // as soon as no handle on its entries is left open.
    return g_FileSystem.Mount(szFile, szFolder, &g_PackScrambler) != nullptr;
}

bool Storage_IsPackMounted(const char* szFile)
{
    return g_FileSystem.FindPack(szFile) != nullptr;
}

void Storage_SetIdentityRecordFilterForTests(bool bIdentity)
{
    g_bIdentityRecordFilter = bIdentity;
}

// Makes reads fail for paths that contain this part; null or an empty string turns that off.
void Storage_SetFailReadsForTests(const char* szPathPart)
{
    g_FailReadsPart = szPathPart ? szPathPart : "";
}

void Storage_SetFoldersForTests(const char* szUserFolder, const char* szCommonFolder)
{
    // The user folder alone decides: null brings back both real folders, whatever is passed for
    // the common one.
    g_bFoldersOverridden = szUserFolder != nullptr;
    g_UserFolder = szUserFolder ? szUserFolder : "";
    g_CommonFolder = szCommonFolder ? szCommonFolder : "";
}
