// The application-data folders, found through the platform's shell folders and
// checked by writing a file into them.
#include "foundation/Folders.h"

#include "foundation/FileSystem.h"
#include "platform/os/OsFile.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kFolderCommonAppData = 35;
constexpr int kFolderAppData = 26;
constexpr int kFolderNone = 0;
constexpr const char* kCurrentFolder = ".\\";

// Guards the cached folders.
std::mutex g_FoldersLock;
char g_szCommonFolder[kFolderPathSize];
char g_szUserFolder[kFolderPathSize];

// Folders already cleaned in this run; guarded by g_FoldersLock. The user and
// the common folder may be one folder, which is cleaned only once: by the time
// the second name is asked for, this run may be saving into it.
std::vector<std::string> g_CleanedFolders;

void SetCurrentFolder(char* szOut)
{
    std::snprintf(szOut, kFolderPathSize, "%s", kCurrentFolder);
}

// Before the first use of a data folder nothing of this run writes there, and
// the single-instance lock keeps other copies out, so every temporary file of
// an atomic save found in it (or in a folder directly inside it, such as the
// record folder) was left by a save that was killed.
void CleanOnce(const char* szFolder)
{
    for (const std::string& cleaned : g_CleanedFolders)
        if (cleaned == szFolder)
            return;
    g_CleanedFolders.emplace_back(szFolder);
    (void)Os_RemoveReplaceLeftovers(szFolder);  // what cannot be removed is harmless
}

}  // namespace

void GetSpecialFolder(int nFolderId, int nFallbackId, char* szOut)
{
    std::string base;
    if (!Os_GetShellFolder(nFolderId, base) && !Os_GetShellFolder(nFallbackId, base)) {
        SetCurrentFolder(szOut);
        return;
    }
    const std::string maker = base + "\\NERUX Interactive";
    const std::string product = maker + "\\Zenthar";
    const std::string folder = product + "\\";
    (void)Os_CreateFolder(maker.c_str());  // the write test below decides
    (void)Os_CreateFolder(product.c_str());
    const std::string probe = folder + "_";
    if (folder.size() >= kFolderPathSize || probe.size() >= kFolderPathSize) {
        SetCurrentFolder(szOut);
        return;
    }
    CFile* pProbe = g_FileSystem.Open(probe.c_str(), "wb");
    if (!pProbe) {
        SetCurrentFolder(szOut);
        return;
    }
    g_FileSystem.Close(pProbe);
    (void)Os_DeleteFile(probe.c_str());  // a left-over probe file is harmless
    std::snprintf(szOut, kFolderPathSize, "%s", folder.c_str());
}

const char* GetCommonDataFolder()
{
    std::scoped_lock lock(g_FoldersLock);
    if (!g_szCommonFolder[0]) {
        GetSpecialFolder(kFolderCommonAppData, kFolderAppData, g_szCommonFolder);
        CleanOnce(g_szCommonFolder);
    }
    return g_szCommonFolder;
}

const char* GetUserDataFolder()
{
    std::scoped_lock lock(g_FoldersLock);
    if (!g_szUserFolder[0]) {
        GetSpecialFolder(kFolderAppData, kFolderNone, g_szUserFolder);
        CleanOnce(g_szUserFolder);
    }
    return g_szUserFolder;
}

void Folders_ResetForTests()
{
    std::scoped_lock lock(g_FoldersLock);
    g_szCommonFolder[0] = '\0';
    g_szUserFolder[0] = '\0';
    g_CleanedFolders.clear();
}
