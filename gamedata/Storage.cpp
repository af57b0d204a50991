// File access of the game data.
#include "gamedata/Storage.h"

#include "platform/os/OsFile.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool g_bIdentityRecordFilter = false;
std::string g_FailReadsPart;

bool ReadFailsForTests(const char* szPath)
{
    return !g_FailReadsPart.empty() && std::strstr(szPath, g_FailReadsPart.c_str()) != nullptr;
}
std::string g_UserFolder = "./";
std::string g_CommonFolder = "./";

constexpr size_t kMaxStoragePath = 1024;

const char* BareName(const char* szPath)
{
    const char* pBack = std::strrchr(szPath, '\\');
    const char* pSlash = std::strrchr(szPath, '/');
    const char* pLast = pBack > pSlash ? pBack : pSlash;
    return pLast ? pLast + 1 : szPath;
}

// The record scrambler: a key stream of the bare name and the byte position,
// its own inverse.
void ScrambleRecord(const char* szBareName, uint64_t position, uint8_t* pBytes, size_t count)
{
    if (g_bIdentityRecordFilter)
        return;
    uint32_t nameHash = 2166136261u;
    for (const char* p = szBareName; *p; ++p)
        nameHash = (nameHash ^ static_cast<uint8_t>(*p)) * 16777619u;
    for (size_t i = 0; i < count; ++i) {
        uint32_t x = nameHash ^ static_cast<uint32_t>(position + i) * 0x9E3779B1u;
        x ^= x >> 15;
        x *= 0x85EBCA77u;
        x ^= x >> 13;
        pBytes[i] ^= static_cast<uint8_t>(x);
    }
}

void ApplyFilter(EStorageFilter filter, const char* szPath, uint64_t position, uint8_t* pBytes, size_t count)
{
    if (filter == EStorageFilter::Record)
        ScrambleRecord(BareName(szPath), position, pBytes, count);
}

}  // namespace

EStorageRead Storage_ReadAll(const char* szPath, EStorageFilter filter, std::vector<uint8_t>& out)
{
    out.clear();
    if (ReadFailsForTests(szPath))
        return Os_IsRegularFile(szPath) ? EStorageRead::Failed : EStorageRead::Missing;
    FILE* pFile = Os_OpenFile(szPath, "rb");
    if (!pFile)
        return Os_IsRegularFile(szPath) ? EStorageRead::Failed : EStorageRead::Missing;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pFile)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    const bool bFailed = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bFailed) {
        out.clear();
        return EStorageRead::Failed;
    }
    ApplyFilter(filter, szPath, 0, out.data(), out.size());
    return EStorageRead::Ok;
}

bool Storage_ReadRange(const char* szPath, EStorageFilter filter, uint64_t offset, void* pOut, size_t count)
{
    if (offset > static_cast<uint64_t>(LONG_MAX) || ReadFailsForTests(szPath))
        return false;
    FILE* pFile = Os_OpenFile(szPath, "rb");
    if (!pFile)
        return false;
    const bool bOk = std::fseek(pFile, static_cast<long>(offset), SEEK_SET) == 0 &&
                     std::fread(pOut, 1, count, pFile) == count;
    std::fclose(pFile);
    if (bOk)
        ApplyFilter(filter, szPath, offset, static_cast<uint8_t*>(pOut), count);
    return bOk;
}

bool Storage_WriteAtomic(const char* szPath, EStorageFilter filter, const uint8_t* pData, size_t size)
{
    char szFolder[kMaxStoragePath];
    const char* pName = BareName(szPath);
    const size_t folderLength = static_cast<size_t>(pName - szPath);
    if (folderLength > 0 && folderLength < sizeof(szFolder)) {
        std::memcpy(szFolder, szPath, folderLength);
        szFolder[folderLength] = 0;
        if (!Os_IsFolder(szFolder))
            Os_CreateFolders(szFolder);
    }
    if (filter == EStorageFilter::None)
        return Os_WriteFileAtomic(szPath, pData, size);
    std::vector<uint8_t> bytes(pData, pData + size);
    ApplyFilter(filter, szPath, 0, bytes.data(), bytes.size());
    return Os_WriteFileAtomic(szPath, bytes.data(), bytes.size());
}

bool Storage_Delete(const char* szPath)
{
    return Os_DeleteFile(szPath);
}

bool Storage_Exists(const char* szPath)
{
    return Os_IsRegularFile(szPath);
}

const char* Storage_UserFolder()
{
    return g_UserFolder.c_str();
}

const char* Storage_CommonFolder()
{
    return g_CommonFolder.c_str();
}

void Storage_SetIdentityRecordFilterForTests(bool bIdentity)
{
    g_bIdentityRecordFilter = bIdentity;
}

void Storage_SetFailReadsForTests(const char* szPathPart)
{
    g_FailReadsPart = szPathPart ? szPathPart : "";
}

void Storage_SetFoldersForTests(const char* szUserFolder, const char* szCommonFolder)
{
    g_UserFolder = szUserFolder;
    g_CommonFolder = szCommonFolder;
}

namespace {

std::vector<std::string> g_MountedPacks;

// '*' and '?' over one name; "*.*" is "*".
bool MatchPattern(const char* szPattern, const char* szName)
{
    if (std::strcmp(szPattern, "*.*") == 0)
        return true;
    if (*szPattern == 0)
        return *szName == 0;
    if (*szPattern == '*')
        return MatchPattern(szPattern + 1, szName) || (*szName && MatchPattern(szPattern, szName + 1));
    if (*szName == 0)
        return false;
    return (*szPattern == '?' || *szPattern == *szName) && MatchPattern(szPattern + 1, szName + 1);
}

void FindInFolder(const char* szPattern, std::vector<StorageFound>& found)
{
    const char* pName = BareName(szPattern);
    const std::string folder(szPattern, static_cast<size_t>(pName - szPattern));
    std::vector<OsFolderItem> items;
    if (!Os_ListFolder(folder.empty() ? "." : folder.c_str(), items))
        return;
    for (const OsFolderItem& item : items) {
        if (!MatchPattern(pName, item.name.c_str()))
            continue;
        StorageFound entry = {};
        std::snprintf(entry.szName, sizeof(entry.szName), "%s%s", folder.c_str(), item.name.c_str());
        entry.bFolder = item.bFolder;
        found.push_back(entry);
    }
}

}  // namespace

void Storage_FindInPacks(const char* szPattern, std::vector<StorageFound>& found)
{
    FindInFolder(szPattern, found);
}

void Storage_FindOnDisk(const char* szPattern, std::vector<StorageFound>& found)
{
    FindInFolder(szPattern, found);
}

bool Storage_MountLevelPack(const char* szFile, const char* /*szFolder*/)
{
    if (!Os_IsRegularFile(szFile))
        return false;
    for (const std::string& name : g_MountedPacks)
        if (name == szFile)
            return true;
    g_MountedPacks.emplace_back(szFile);
    return true;
}

bool Storage_IsPackMounted(const char* szFile)
{
    for (const std::string& name : g_MountedPacks)
        if (name == szFile)
            return true;
    return false;
}
