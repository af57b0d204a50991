// Plug-in libraries through the dynamic loader, by absolute path only.
#include "platform/input/PluginLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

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

}  // namespace

PluginLibrary* Plugin_Load(const char* szAbsolutePath, char* szError, int errorSize)
{
    // A name without '/' would make the loader search its paths: never do that.
    if (!szAbsolutePath || szAbsolutePath[0] != '/') {
        SetError(szError, errorSize, "not an absolute path");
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

bool Plugin_GetCurrentFolder(char* pBuffer, int size)
{
    if (!pBuffer || size <= 1 || !getcwd(pBuffer, static_cast<size_t>(size)))
        return false;
    const size_t length = std::strlen(pBuffer);
    if (length > 1 && pBuffer[length - 1] == '/')
        pBuffer[length - 1] = '\0';
    return pBuffer[0] == '/';
}
