// The application-data folders, found through the platform's shell folders and
// checked by writing a file into them.
#include "foundation/Folders.h"

#include "foundation/FileSystem.h"
#include "platform/os/OsFile.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kFolderCommonAppData = 35;
constexpr int kFolderAppData = 26;
constexpr int kFolderNone = 0;
constexpr const char* kCurrentFolder = ".\\";

// Guards the cached folders.
std::mutex g_FoldersLock;
char g_szCommonFolder[kFolderPathSize];
char g_szUserFolder[kFolderPathSize];

void SetCurrentFolder(char* szOut)
{
    std::snprintf(szOut, kFolderPathSize, "%s", kCurrentFolder);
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
    if (!g_szCommonFolder[0])
        GetSpecialFolder(kFolderCommonAppData, kFolderAppData, g_szCommonFolder);
    return g_szCommonFolder;
}

const char* GetUserDataFolder()
{
    std::scoped_lock lock(g_FoldersLock);
    if (!g_szUserFolder[0])
        GetSpecialFolder(kFolderAppData, kFolderNone, g_szUserFolder);
    return g_szUserFolder;
}

void Folders_ResetForTests()
{
    std::scoped_lock lock(g_FoldersLock);
    g_szCommonFolder[0] = '\0';
    g_szUserFolder[0] = '\0';
}
