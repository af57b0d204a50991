// Helper programs (the crash reporter) and signal-safe output.
#include "platform/os/Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs helper programs, finds the folder of the running one, writes text with bare system calls
// and reads the test settings from the environment. The run and write paths keep to calls such as
// fork, execve, waitpid, open and write, without heap or stdio, so that they work inside a signal
// handler. The functions that return std::string may allocate and do not belong there. Output to
// standard error and to files goes through WriteAll, which deals with short and interrupted
// writes.
extern char** environ;

int Process_RunAndWait(const char* szPath, const char* const* arguments)
{
    if (!szPath || !arguments)
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        execve(szPath, const_cast<char* const*>(arguments), environ);
        // Reached only when execve failed. _exit skips the exit handlers and stdio buffers that
        // the child copied from its parent, which exit would run and flush a second time.
        _exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait; giving up then would leave the child unreaped.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (!WIFEXITED(status))
        return -1;
    const int code = WEXITSTATUS(status);
    // 127 is the child's own mark for a failed execve, so a helper that exits with 127 also counts
    // as not started.
    return code == 127 ? -1 : code;
}

std::string Process_GetExecutableFolder()
{
    char szPath[4096];
    const ssize_t n = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (n <= 0)
        return ".";
    // readlink adds no terminator, hence the byte held back in the buffer size.
    szPath[n] = 0;
    char* pSlash = std::strrchr(szPath, '/');
    if (!pSlash)
        return ".";
    *pSlash = 0;
    // For a program directly under the root, "/name" is cut to an empty string, which stands for
    // "/".
    return szPath[0] ? szPath : "/";
}

namespace {

// Writes all length bytes to the descriptor, again after an interruption; false
// when the descriptor takes no more.
bool WriteAll(int fd, const char* pText, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, pText, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pText += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void Process_WriteStderr(const char* szText)
{
    if (szText)
        (void)WriteAll(STDERR_FILENO, szText, std::strlen(szText));  // nowhere left to tell of a failure
}

bool Process_WriteFile(const char* szPath, bool bAppend, const char* pText, size_t length)
{
    if (!szPath || !szPath[0])
        return false;
    // The mode counts only when the file is created; an existing file keeps its permissions.
    const int fd = open(szPath, O_WRONLY | O_CREAT | (bAppend ? O_APPEND : O_TRUNC) | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool bWritten = WriteAll(fd, pText, length);
    const bool bClosed = close(fd) == 0;
    return bWritten && bClosed;
}

bool Process_WriteNewFile(const char* szPath, const char* pText, size_t length)
{
    return Process_WriteFile(szPath, false, pText, length);
}

bool Process_ReportFileMode()
{
    const char* szMode = std::getenv("ZENTHAR_REPORT_MODE");
    return szMode && std::strcmp(szMode, "file") == 0;
}

std::string Process_ReportFileOverride()
{
    const char* szFile = std::getenv("ZENTHAR_REPORT_FILE");
    return szFile ? szFile : "";
}

std::string Process_ServerOverride()
{
    const char* szServer = std::getenv("ZENTHAR_SERVER");
    return szServer ? szServer : "";
}

std::string Process_ScreenshotRequests()
{
    const char* szRequests = std::getenv("ZENTHAR_SCREENSHOTS");
    return szRequests ? szRequests : "";
}

std::string Process_StateTimesPath()
{
    const char* szPath = std::getenv("ZENTHAR_STATE_TIMES");
    return szPath ? szPath : "";
}
