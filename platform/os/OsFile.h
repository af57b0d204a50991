// Loose files and folders of the operating system, as the game's code expects
// them: paths may use '\\' or '/' as separator, names are looked up without
// regard to letter case (an exact match wins), only regular files open as files,
// and a save replaces its file atomically (temporary file in the same folder,
// flush, fsync, rename), so a crash or a full disk never leaves a half-written file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Turns a game path into the path of an existing file or folder where one
// matches: '\\' becomes '/', and each component that does not exist as written
// is matched against its folder's names ignoring letter case (the first in name
// order wins). Components from the first one that matches nothing on are kept
// as written, so the result also names files about to be created.
// False only for an empty path.
bool Os_ResolvePath(const char* szPath, std::string& resolved);

// Opens a regular file with a C library mode ("rb", "wb", "ab", "r+b", ...).
// Returns null when the file cannot be opened or is not a regular file
// (folders, devices and pipes are refused without blocking). "w" truncates
// only after the file was found to be regular.
FILE* Os_OpenFile(const char* szPath, const char* szMode);

// True when the path names an existing regular file / folder.
bool Os_IsRegularFile(const char* szPath);
bool Os_IsFolder(const char* szPath);

// Deletes a file (not a folder). True when it is gone afterwards.
bool Os_DeleteFile(const char* szPath);

// Renames a file, replacing an existing file of the new name atomically.
bool Os_RenameFile(const char* szFrom, const char* szTo);

// Moves a regular file to a name that is not taken yet; false, with the file
// left where it was, when the new name exists or the move fails. Never
// replaces an existing file.
bool Os_MoveFileNoReplace(const char* szFrom, const char* szTo);

// Copies a regular file; the destination is written by atomic replace.
bool Os_CopyFile(const char* szFrom, const char* szTo);

// Creates one folder; an existing folder is fine. The parent must exist.
bool Os_CreateFolder(const char* szPath);

// Creates a folder with every missing parent.
bool Os_CreateFolders(const char* szPath);

// Deletes a folder with everything in it (symbolic links are removed, never
// followed). True when it is gone afterwards.
bool Os_DeleteFolder(const char* szPath);

struct OsFolderItem {
    std::string name;      // the name inside the folder, without a path
    bool bFolder = false;  // a folder (a symbolic link counts as what it points to)
};

// Lists a folder's entries except "." and "..", sorted by name (byte order).
// False when the folder cannot be read.
bool Os_ListFolder(const char* szFolder, std::vector<OsFolderItem>& items);

// Atomic replace in steps, for writers that stream their output:
// Os_BeginReplace creates a new temporary file beside szPath and returns its
// stream (tempPath receives its name); Os_CommitReplace flushes, fsyncs and
// closes it and renames it over szPath, returning false (with the temporary
// file removed and the old file untouched) when any step failed;
// Os_AbortReplace closes and removes the temporary file.
FILE* Os_BeginReplace(const char* szPath, std::string& tempPath);
bool Os_CommitReplace(FILE* pStream, const std::string& tempPath, const char* szPath);
void Os_AbortReplace(FILE* pStream, const std::string& tempPath);

// True for a name that an atomic replace gives its temporary file: the
// target's name, '~' and six letters or digits ("Zenthar.cfg~a1B2c3"). Other
// names with a '~', such as a download's part file "name~d", are not.
bool Os_IsReplaceLeftover(const char* szName);

// Removes the temporary files of atomic replaces that were interrupted (a kill
// or a crash between creating and renaming them) from the folder and from the
// folders directly inside it: regular files whose name Os_IsReplaceLeftover
// accepts, nothing else; symbolic links are neither followed nor removed.
// Call it before anything of this run writes there, since a replace in
// progress looks the same. Returns how many files were removed.
int Os_RemoveReplaceLeftovers(const char* szFolder);

// Writes a whole file by atomic replace. True on success; on failure the old
// file stays as it was.
bool Os_WriteFileAtomic(const char* szPath, const void* pData, size_t size);

// A shell folder by its Windows folder id: 26 (the user's application data)
// and 35 (the common application data) are both the user's XDG data folder
// ($XDG_DATA_HOME, default ~/.local/share), created when missing. Tests point
// both at another folder with the environment variable ZENTHAR_DATA_DIR.
// Other ids, or a folder that cannot be had, give false.
bool Os_GetShellFolder(int nFolderId, std::string& folder);

constexpr int kOsFolderAppData = 26;
constexpr int kOsFolderCommonAppData = 35;
