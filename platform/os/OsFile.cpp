// Loose files, folders and atomic replace over POSIX.
#include "platform/os/OsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives callers file and folder operations on paths that may use backslashes or the wrong letter
// case. Os_ResolvePath first turns such a path into the spelling found on disk, and the other
// operations act on the result. Replacing a file goes through Os_BeginReplace, which opens a
// temporary file beside the target, and then exactly one of Os_CommitReplace or Os_AbortReplace,
// both of which close the stream. Os_CopyFile and Os_WriteFileAtomic are built on that sequence,
// so the target keeps its old content until the final rename. Temporary files left by an
// interrupted run are removed by Os_RemoveReplaceLeftovers.
constexpr const char* kDataOverrideVariable = "ZENTHAR_DATA_DIR";
// What Os_BeginReplace puts behind the target's name; mkostemp fills the X's
// with letters and digits.
constexpr char kReplaceSuffix[] = "~XXXXXX";
// Must agree with the suffix above, as Os_IsReplaceLeftover recognises names by it. The array has
// eight bytes; without the tilde and the terminator, six remain.
constexpr size_t kReplaceRandomChars = 6;
static_assert(sizeof(kReplaceSuffix) - 2 == kReplaceRandomChars);

std::string ToSlashes(const char* szPath)
{
    std::string path(szPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool PathExists(const std::string& path)
{
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // is gone.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Finds the name in folder that equals name ignoring letter case; the first in
// byte order wins so the choice does not depend on the folder's listing order.
bool FindNameIgnoringCase(const std::string& folder, const std::string& name, std::string& found)
{
    // An empty folder means a relative path whose first component is being looked up, so the
    // current folder is searched.
    DIR* pDir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!pDir)
        return false;
    bool bFound = false;
    while (dirent* pEntry = ::readdir(pDir)) {
        if (::strcasecmp(pEntry->d_name, name.c_str()) != 0)
            continue;
        // With both "Data" and "data" on disk, a request for "DATA" gets "Data", because capitals
        // come first in byte order.
        if (!bFound || std::strcmp(pEntry->d_name, found.c_str()) < 0)
            found = pEntry->d_name;
        bFound = true;
    }
    ::closedir(pDir);
    return bFound;
}

struct OpenMode {
    int flags = 0;
    bool bTruncate = false;
    bool bValid = false;
};

// Returns bValid false for a null or empty mode or an unknown first letter. The plus sign may
// stand anywhere, so "rb+" and "r+b" are the same.
OpenMode ParseMode(const char* szMode)
{
    OpenMode mode;
    if (!szMode || !szMode[0])
        return mode;
    const bool bPlus = std::strchr(szMode, '+') != nullptr;
    switch (szMode[0]) {
    case 'r': mode.flags = bPlus ? O_RDWR : O_RDONLY; break;
    // Truncation is noted separately instead of adding O_TRUNC: Os_OpenFile first has to see that
    // it opened a regular file.
    case 'w': mode.flags = (bPlus ? O_RDWR : O_WRONLY) | O_CREAT; mode.bTruncate = true; break;
    case 'a': mode.flags = (bPlus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return mode;
    }
    mode.bValid = true;
    return mode;
}

// The C library mode for fdopen: the same letters without the ones fdopen
// does not know.
std::string StreamMode(const char* szMode)
{
    std::string mode;
    for (const char* p = szMode; *p; ++p)
        if (*p == 'r' || *p == 'w' || *p == 'a' || *p == '+' || *p == 'b')
            mode += *p;
    return mode;
}

void SyncFolderOf(const std::string& path)
{
    // A rename is recorded in the folder, so the folder needs its own fsync to make the new name
    // survive a power loss. "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);  // best effort: the rename itself has already happened
        ::close(fd);
    }
}

bool DeleteTree(const std::string& path)
{
    struct stat info;
    // A path that is already gone counts as deleted. Because lstat does not follow links, a link
    // inside the tree is unlinked and what it points to stays.
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.c_str()) == 0;
    if (DIR* pDir = ::opendir(path.c_str())) {
        // The names are collected and the folder closed before descending, so deep trees do not
        // hold a handle per level and nothing is deleted while the listing is read.
        std::vector<std::string> names;
        while (dirent* pEntry = ::readdir(pDir))
            if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0)
                names.emplace_back(pEntry->d_name);
        ::closedir(pDir);
        for (const std::string& name : names)
            DeleteTree(path + "/" + name);
    }
    // Results of the children are not checked above, since rmdir refuses a folder that still has
    // entries. One file that cannot be deleted thus makes the whole call return false.
    return ::rmdir(path.c_str()) == 0;
}

bool CreateFoldersResolved(const std::string& path)
{
    std::string partial;
    size_t start = 0;
    // Creates one prefix after another: "a/b/c" makes "a", "a/b" and "a/b/c". The leading slash of
    // an absolute path gives an empty prefix, which is skipped.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        start = slash + 1;
    }
    // EEXIST was accepted above for files too, so the final check makes sure that the full path
    // really is a folder.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool Os_ResolvePath(const char* szPath, std::string& resolved)
{
    if (!szPath || !szPath[0])
        return false;
    const std::string path = ToSlashes(szPath);
    // A path that exists as written is taken directly, which spares the folder listings and lets
    // an exact match win over other spellings.
    if (PathExists(path)) {
        resolved = path;
        return true;
    }
    std::string result;
    size_t start = 0;
    if (path[0] == '/') {
        result = "/";
        start = 1;
    }
    // Once a component has no match, the remainder is copied as given, so a file yet to be created
    // still gets a usable path. With "data/maps" on disk, "Data\\Maps\\New.txt" becomes
    // "data/maps/New.txt". Success therefore does not mean that the path exists.
    bool bMatching = true;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        const bool bLast = slash == std::string::npos;
        if (bLast)
            slash = path.size();
        std::string component = path.substr(start, slash - start);
        if (bMatching && !component.empty() && component != "." && component != "..") {
            const std::string candidate = result + component;
            if (!PathExists(candidate)) {
                std::string found;
                if (FindNameIgnoringCase(result, component, found))
                    component = found;
                else
                    bMatching = false;  // nothing below a missing folder exists
            }
        }
        result += component;
        if (!bLast)
            result += '/';
        start = slash + 1;
    }
    resolved = result;
    return true;
}

FILE* Os_OpenFile(const char* szPath, const char* szMode)
{
    const OpenMode mode = ParseMode(szMode);
    std::string path;
    if (!mode.bValid || !Os_ResolvePath(szPath, path))
        return nullptr;
    // O_NONBLOCK so that opening a pipe or device never waits; cleared below.
    const int fd = ::open(path.c_str(), mode.flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Set after the close, which could change errno. Pipes and devices get the same error as
        // folders.
        errno = EISDIR;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // regular files never block anyway
    // Happens after the type check, so something that is not a regular file is rejected before its
    // size is touched.
    if (mode.bTruncate && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    // From here the stream owns the descriptor and fclose closes both. If fdopen fails, ownership
    // stays here and the descriptor is closed by hand.
    FILE* pStream = ::fdopen(fd, StreamMode(szMode).c_str());
    if (!pStream)
        ::close(fd);
    return pStream;
}

bool Os_IsRegularFile(const char* szPath)
{
    std::string path;
    struct stat info;
    return Os_ResolvePath(szPath, path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Os_IsFolder(const char* szPath)
{
    std::string path;
    struct stat info;
    return Os_ResolvePath(szPath, path) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Os_DeleteFile(const char* szPath)
{
    std::string path;
    if (!Os_ResolvePath(szPath, path))
        return false;
    struct stat info;
    // A missing file is reported as success, since the wanted state is already there. For a link,
    // the link itself is removed.
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool Os_RenameFile(const char* szFrom, const char* szTo)
{
    std::string from;
    std::string to;
    // The source must be a regular file, so folders are refused. An existing target is found
    // regardless of letter case and replaced under the spelling it has on disk.
    if (!Os_ResolvePath(szFrom, from) || !Os_ResolvePath(szTo, to) || !Os_IsRegularFile(szFrom))
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    SyncFolderOf(to);
    return true;
}

bool Os_MoveFileNoReplace(const char* szFrom, const char* szTo)
{
    std::string from;
    std::string to;
    if (!Os_ResolvePath(szFrom, from) || !Os_ResolvePath(szTo, to) || !Os_IsRegularFile(szFrom))
        return false;
    // The kernel checks for an existing target and renames in one step, so a target that appears
    // at the last moment is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // File systems without the flag: nothing else writes into our folders,
        // so a check right before the rename is as good.
        if ((errno != EINVAL && errno != ENOSYS) || PathExists(to) || ::rename(from.c_str(), to.c_str()) != 0)
            return false;
    }
    // Both folders may have changed: one gained the name, the other lost it.
    SyncFolderOf(to);
    SyncFolderOf(from);
    return true;
}

bool Os_CopyFile(const char* szFrom, const char* szTo)
{
    FILE* pSource = Os_OpenFile(szFrom, "rb");
    if (!pSource)
        return false;
    std::string tempPath;
    FILE* pTarget = Os_BeginReplace(szTo, tempPath);
    if (!pTarget) {
        std::fclose(pSource);
        return false;
    }
    char buffer[65536];
    bool bOk = true;
    size_t got;
    // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them
    // apart after the loop. Either kind of failure drops the temporary file and leaves the target
    // as it was.
    while ((got = std::fread(buffer, 1, sizeof(buffer), pSource)) > 0)
        if (std::fwrite(buffer, 1, got, pTarget) != got) {
            bOk = false;
            break;
        }
    if (std::ferror(pSource))
        bOk = false;
    std::fclose(pSource);
    if (!bOk) {
        Os_AbortReplace(pTarget, tempPath);
        return false;
    }
    return Os_CommitReplace(pTarget, tempPath, szTo);
}

bool Os_CreateFolder(const char* szPath)
{
    std::string path;
    if (!Os_ResolvePath(szPath, path))
        return false;
    // Trailing slashes go, but a lone "/" stays, as it would otherwise become an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat info;
    // An existing folder is a success, an existing file is not. Missing parents are not created
    // here; that is what Os_CreateFolders does.
    return errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Os_CreateFolders(const char* szPath)
{
    std::string path;
    if (!Os_ResolvePath(szPath, path))
        return false;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return CreateFoldersResolved(path);
}

bool Os_DeleteFolder(const char* szPath)
{
    std::string path;
    if (!Os_ResolvePath(szPath, path))
        return false;
    // With a trailing slash, lstat would follow a link to its folder. Without it the link itself
    // is seen, and the folder check below refuses it.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return false;
    return DeleteTree(path);
}

bool Os_ListFolder(const char* szFolder, std::vector<OsFolderItem>& items)
{
    std::string folder;
    if (!Os_ResolvePath(szFolder, folder))
        return false;
    DIR* pDir = ::opendir(folder.c_str());
    if (!pDir)
        return false;
    if (folder.back() != '/')
        folder += '/';
    std::vector<OsFolderItem> found;
    while (dirent* pEntry = ::readdir(pDir)) {
        if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0)
            continue;
        OsFolderItem item;
        item.name = pEntry->d_name;
        struct stat info;
        // stat follows links, so a link to a folder is listed as a folder. An entry that cannot be
        // examined stays in the list as a non-folder.
        item.bFolder = ::stat((folder + item.name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        found.push_back(std::move(item));
    }
    ::closedir(pDir);
    std::sort(found.begin(), found.end(),
              [](const OsFolderItem& a, const OsFolderItem& b) { return a.name < b.name; });
    // Assigned at the end, so the caller's list is unchanged when the folder cannot be opened.
    items = std::move(found);
    return true;
}

FILE* Os_BeginReplace(const char* szPath, std::string& tempPath)
{
    std::string path;
    // A trailing slash names a folder, and the suffix would then form a file inside it instead of
    // beside it.
    if (!Os_ResolvePath(szPath, path) || path.back() == '/')
        return nullptr;
    struct stat info;
    mode_t permissions = 0644;
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return nullptr;  // never replace a folder or device by a file
        permissions = info.st_mode & 07777;
    }
    // A unique name beside the target: the rename stays within one file system,
    // and two writers of one file never share a temporary file.
    std::string temp = path + kReplaceSuffix;
    // Fills in the X's inside temp and creates the file in the same step, failing rather than
    // reusing an existing name.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    (void)::fchmod(fd, permissions);  // mkostemp makes 0600; keep the old file's rights
    FILE* pStream = ::fdopen(fd, "wb");
    if (!pStream) {
        ::close(fd);
        ::unlink(temp.c_str());
        return nullptr;
    }
    // Set on success alone. The caller must pass it on to the commit or abort, together with the
    // same target path.
    tempPath = temp;
    return pStream;
}

bool Os_CommitReplace(FILE* pStream, const std::string& tempPath, const char* szPath)
{
    if (!pStream)
        return false;
    // The order matters: fflush hands the buffered bytes to the kernel and fsync puts them on disk
    // before the rename. Otherwise a power loss could leave the target's name on incomplete
    // content.
    bool bOk = std::fflush(pStream) == 0 && !std::ferror(pStream);
    if (bOk)
        bOk = ::fsync(::fileno(pStream)) == 0;
    // Closes the stream even after an earlier failure, so the caller must not use it again
    // whatever the result. A close error also prevents the rename.
    if (std::fclose(pStream) != 0)
        bOk = false;
    std::string path;
    if (bOk)
        bOk = Os_ResolvePath(szPath, path) && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!bOk) {
        ::unlink(tempPath.c_str());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

void Os_AbortReplace(FILE* pStream, const std::string& tempPath)
{
    if (pStream)
        std::fclose(pStream);
    if (!tempPath.empty())
        ::unlink(tempPath.c_str());
}

bool Os_IsReplaceLeftover(const char* szName)
{
    if (!szName)
        return false;
    const size_t length = std::strlen(szName);
    // Needs at least one character before the tilde, hence the minimum of eight: "save.dat~a1B2c3"
    // qualifies, "~a1B2c3" does not.
    if (length < kReplaceRandomChars + 2 || szName[length - kReplaceRandomChars - 1] != '~')
        return false;
    for (size_t i = length - kReplaceRandomChars; i < length; ++i) {
        const char c = szName[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Must not run while a replace is under way in these folders: its temporary file would be deleted
// and the commit's rename would fail.
int Os_RemoveReplaceLeftovers(const char* szFolder)
{
    std::string top;
    if (!szFolder || !Os_ResolvePath(szFolder, top))
        return 0;
    while (top.size() > 1 && top.back() == '/')
        top.pop_back();
    std::vector<std::string> folders = {top};
    int removed = 0;
    // Counts by index because the list grows during the first pass, which would invalidate
    // iterators. Subfolders are added just while f is 0, so the search covers the folder and its
    // direct subfolders.
    for (size_t f = 0; f < folders.size(); ++f) {
        const std::string folder = folders[f] + (folders[f] == "/" ? "" : "/");
        DIR* pDir = ::opendir(folders[f].c_str());
        if (!pDir)
            continue;
        while (dirent* pEntry = ::readdir(pDir)) {
            if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0)
                continue;
            const std::string path = folder + pEntry->d_name;
            struct stat info;
            if (::lstat(path.c_str(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode) && f == 0)
                folders.push_back(path);
            else if (S_ISREG(info.st_mode) && Os_IsReplaceLeftover(pEntry->d_name) && ::unlink(path.c_str()) == 0)
                ++removed;
        }
        ::closedir(pDir);
    }
    return removed;
}

bool Os_WriteFileAtomic(const char* szPath, const void* pData, size_t size)
{
    std::string tempPath;
    FILE* pStream = Os_BeginReplace(szPath, tempPath);
    if (!pStream)
        return false;
    // With size 0 pData is not read and may be null; the target then becomes an empty file.
    if (size > 0 && std::fwrite(pData, 1, size, pStream) != size) {
        Os_AbortReplace(pStream, tempPath);
        return false;
    }
    return Os_CommitReplace(pStream, tempPath, szPath);
}

bool Os_GetShellFolder(int nFolderId, std::string& folder)
{
    // Both accepted ids lead to the same folder.
    if (nFolderId != kOsFolderAppData && nFolderId != kOsFolderCommonAppData)
        return false;
    std::string base;
    const char* szOverride = std::getenv(kDataOverrideVariable);
    const char* szDataHome = std::getenv("XDG_DATA_HOME");
    const char* szHome = std::getenv("HOME");
    // The override comes first, then XDG_DATA_HOME, then the default below HOME. A variable set to
    // an empty string counts as unset.
    if (szOverride && szOverride[0])
        base = szOverride;
    else if (szDataHome && szDataHome[0] == '/')  // relative values are to be ignored
        base = szDataHome;
    else if (szHome && szHome[0])
        base = std::string(szHome) + "/.local/share";
    else
        return false;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The folder is created if needed, so a caller that gets true can write there at once. On
    // failure the output string is left alone.
    if (!Os_CreateFolders(base.c_str()))
        return false;
    folder = base;
    return true;
}
