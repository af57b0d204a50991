// The configured server address, shared by the task thread and the report dialogs.
#include "online/NetServer.h"

#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "platform/os/Process.h"

#include <cstring>
#include <mutex>

namespace {

// Keeps one host and port pair under a lock and builds page URLs from it. NetServer_LoadSetting
// fills the pair at start-up: text from the settings file, then from the override, passes through
// NetServer_ParseAddress and reaches the pair through NetServer_SetAddress. The override comes
// second, so it wins when both are valid. Readers receive copies, so no reference to the shared
// string outlives the lock.
std::mutex g_ServerLock;
std::string g_sServerHost = kNetDefaultHost;     // guarded by g_ServerLock
uint16_t g_wServerPort = kNetDefaultPort;         // guarded by g_ServerLock

constexpr size_t kMaxHostLength = 253;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

void NetServer_SetAddress(const char* szHost, uint16_t port)
{
    // Host and port change under one lock, so NetServer_PageUrl cannot join a new host to an old
    // port.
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
    // Reads the fields directly, because the two getters would lock the non-recursive g_ServerLock
    // a second time on this thread.
    std::scoped_lock lock(g_ServerLock);
    return "http://" + g_sServerHost + ":" + std::to_string(g_wServerPort) + (szPage ? szPage : "");
}

bool NetServer_ParseAddress(const char* pText, size_t length, std::string* pHost, uint16_t* pPort)
{
    if (!pText)
        return false;
    size_t begin = 0;
    size_t end = length;
    while (begin < end && IsBlank(pText[begin]))
        ++begin;
    while (end > begin && IsBlank(pText[end - 1]))
        --end;
    if (end == begin || end - begin > kNetAddressMaxLength)
        return false;
    size_t hostEnd = begin;
    while (hostEnd < end && IsHostChar(pText[hostEnd]))
        ++hostEnd;
    const size_t hostLength = hostEnd - begin;
    if (hostLength == 0 || hostLength > kMaxHostLength || pText[begin] == '.' || pText[begin] == '-')
        return false;
    uint32_t port = kNetDefaultPort;
    if (hostEnd < end) {
        // What follows the host must be a colon and one to five digits, hence 2 to 6 characters.
        // Five digits reach at most 99999, which fits the 32-bit port until the range check below.
        if (pText[hostEnd] != ':' || end - hostEnd < 2 || end - hostEnd > 6)
            return false;
        port = 0;
        for (size_t i = hostEnd + 1; i < end; ++i) {
            if (pText[i] < '0' || pText[i] > '9')
                return false;
            port = port * 10 + static_cast<uint32_t>(pText[i] - '0');
        }
        if (port == 0 || port > 65535)
            return false;
    }
    // Outputs are written after the last check, which is what leaves them untouched on failure.
    if (pHost)
        pHost->assign(pText + begin, hostLength);
    if (pPort)
        *pPort = static_cast<uint16_t>(port);
    return true;
}

void NetServer_LoadSetting(const char* szUserFolder)
{
    std::string host;
    uint16_t port = 0;
    const std::string path = std::string(szUserFolder ? szUserFolder : "") + kNetServerFile;
    if (CFilePtr file{g_FileSystem.Open(path.c_str(), "rb")}; file && !file->IsPackEntry()) {
        // One byte more than an address may have, so a longer file is seen.
        char text[kNetAddressMaxLength + 8];
        const uint32_t count = file->Read(text, sizeof(text));
        // A read that fills all 268 bytes counts as too long, even if the excess is blank. Up to
        // 267 bytes reach the parser, which leaves room for a line end after a 260-character
        // address.
        if (count < sizeof(text) && !file->Error() && NetServer_ParseAddress(text, count, &host, &port)) {
            NetServer_SetAddress(host.c_str(), port);
            LogPrintf("NET: server %s:%u from %s\n", host.c_str(), static_cast<unsigned>(port), kNetServerFile);
        } else {
            LogPrintf("NET: %s holds no valid server address; it is ignored\n", kNetServerFile);
        }
    }
    const std::string overrideText = Process_ServerOverride();
    if (!overrideText.empty()) {
        if (NetServer_ParseAddress(overrideText.data(), overrideText.size(), &host, &port)) {
            NetServer_SetAddress(host.c_str(), port);
            LogPrintf("NET: server %s:%u from ZENTHAR_SERVER\n", host.c_str(), static_cast<unsigned>(port));
        } else {
            LogPrintf("NET: ZENTHAR_SERVER holds no valid server address; it is ignored\n");
        }
    }
}
