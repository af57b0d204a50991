// One running copy per user, by an flock in the user's own data folder: a
// world-writable place would let any other user block or spoof the lock.
#include "platform/os/SingleInstance.h"

#include "platform/os/OsFile.h"

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

int g_nLockFd = -1;

}  // namespace

int Os_AcquireSingleInstance(const char* szName)
{
    if (g_nLockFd >= 0)
        return 1;
    std::string folder;
    if (!Os_GetShellFolder(kOsFolderAppData, folder))
        return -1;
    const std::string path = folder + "/" + (szName ? szName : "instance") + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 0;
    }
    g_nLockFd = fd;
    return 1;
}

void Os_ReleaseSingleInstance()
{
    if (g_nLockFd < 0)
        return;
    flock(g_nLockFd, LOCK_UN);
    close(g_nLockFd);
    g_nLockFd = -1;
}
