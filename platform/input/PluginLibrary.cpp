// Plug-in libraries through the dynamic loader, by absolute path only.
#include "platform/input/PluginLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

struct PluginLibrary {
    void* pHandle;
};

namespace {

void SetError(char* szError, int errorSize, const char* szText)
{
    if (szError && errorSize > 0)
        std::snprintf(szError, static_cast<size_t>(errorSize), "%s", szText ? szText : "unknown error");
}

// Why the opened file must not be loaded, or null when it may.
const char* RefusalOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return "cannot be examined";
    if (!S_ISREG(info.st_mode))
        return "not a plain file";
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return "belongs to another user";
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return "other users may write it";
    return nullptr;
}

}  // namespace

PluginLibrary* Plugin_Load(const char* szAbsolutePath, char* szError, int errorSize)
{
    // A name without '/' would make the loader search its paths: never do that.
    if (!szAbsolutePath || szAbsolutePath[0] != '/') {
        SetError(szError, errorSize, "not an absolute path");
        return nullptr;
    }
    // The file itself is examined, never what a link points to. (Only who may
    // change the folder could swap the file before the loader opens it, and
    // whoever may do that could replace the program itself.)
    const int fd = ::open(szAbsolutePath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        SetError(szError, errorSize, errno == ELOOP ? "a symbolic link" : std::strerror(errno));
        return nullptr;
    }
    const char* szRefusal = RefusalOf(fd);
    ::close(fd);
    if (szRefusal) {
        SetError(szError, errorSize, szRefusal);
        return nullptr;
    }
    void* pHandle = dlopen(szAbsolutePath, RTLD_NOW | RTLD_LOCAL);
    if (!pHandle) {
        SetError(szError, errorSize, dlerror());
        return nullptr;
    }
    return new PluginLibrary{pHandle};
}

void* Plugin_GetSymbol(PluginLibrary* pLibrary, const char* szName)
{
    if (!pLibrary || !szName)
        return nullptr;
    return dlsym(pLibrary->pHandle, szName);
}

void Plugin_Free(PluginLibrary* pLibrary)
{
    if (!pLibrary)
        return;
    dlclose(pLibrary->pHandle);
    delete pLibrary;
}

bool Plugin_GetProgramFolder(char* pBuffer, int size)
{
    if (!pBuffer || size <= 1)
        return false;
    const ssize_t length = ::readlink("/proc/self/exe", pBuffer, static_cast<size_t>(size));
    if (length <= 0 || length >= size || pBuffer[0] != '/') {
        pBuffer[0] = '\0';
        return false;
    }
    pBuffer[length] = '\0';
    char* pSlash = std::strrchr(pBuffer, '/');
    if (pSlash == pBuffer)
        pSlash[1] = '\0';  // a program in the root folder
    else
        *pSlash = '\0';
    return true;
}
