// The configured server address, shared by the task thread and the report dialogs.
#include "online/NetServer.h"

#include <mutex>

namespace {

std::mutex g_ServerLock;
std::string g_sServerHost = kNetDefaultHost;     // guarded by g_ServerLock
uint16_t g_wServerPort = kNetDefaultPort;         // guarded by g_ServerLock

}  // namespace

void NetServer_SetAddress(const char* szHost, uint16_t port)
{
    std::scoped_lock lock(g_ServerLock);
    g_sServerHost = (szHost && *szHost) ? szHost : kNetDefaultHost;
    g_wServerPort = port ? port : kNetDefaultPort;
}

std::string NetServer_GetHost()
{
    std::scoped_lock lock(g_ServerLock);
    return g_sServerHost;
}

uint16_t NetServer_GetPort()
{
    std::scoped_lock lock(g_ServerLock);
    return g_wServerPort;
}

std::string NetServer_PageUrl(const char* szPage)
{
    std::scoped_lock lock(g_ServerLock);
    return "http://" + g_sServerHost + ":" + std::to_string(g_wServerPort) + (szPage ? szPage : "");
}
