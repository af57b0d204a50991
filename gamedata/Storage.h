// How the game data reaches its files: whole-file reads through the file system,
// ranged reads, deletion, and writes that replace a file atomically (a crash, a
// full disk or a failed close leaves the previous file as it was). Record files
// and replay databases pass the record scrambler keyed by the final file's bare
// name, so the bytes written under a temporary name are valid once renamed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class EStorageFilter { None, Record };

enum class EStorageRead { Ok, Missing, Failed };

// Reads the whole file (a loose file first, then the mounted packs) into out.
// Missing: no such file; Failed: it exists but could not be read.
EStorageRead Storage_ReadAll(const char* szPath, EStorageFilter filter, std::vector<uint8_t>& out);

// Reads exactly count bytes from offset; false when the file holds fewer.
[[nodiscard]] bool Storage_ReadRange(const char* szPath, EStorageFilter filter, uint64_t offset, void* pOut,
                                     size_t count);

// Replaces the file with size bytes (the folder is created when missing); false
// when anything failed, and the old file is then untouched.
[[nodiscard]] bool Storage_WriteAtomic(const char* szPath, EStorageFilter filter, const uint8_t* pData, size_t size);

// The folder, beside a file, that files written under another data stamp are
// moved into; nothing reads from it. When a file of the same name is there
// already, the move goes to "Stale 2", "Stale 3" and so on.
constexpr char kStaleFolderName[] = "Stale";

// Moves a loose file into the stale folder beside it, keeping its bare name
// (record files and replay databases are scrambled by it, so the moved file
// still reads). Never replaces a file; false, with the file left in place,
// when the move failed.
[[nodiscard]] bool Storage_MoveAside(const char* szPath);

// Deletes a loose file; true when no file of that name is left.
bool Storage_Delete(const char* szPath);

// True when the name opens as a loose file or names a pack entry.
bool Storage_Exists(const char* szPath);

// The writable folders, each ending in a separator.
const char* Storage_UserFolder();
const char* Storage_CommonFolder();

// Test seams: record files written and read without scrambling (so their bytes
// can be compared with a fixed image), and the data folders.
void Storage_SetIdentityRecordFilterForTests(bool bIdentity);
void Storage_SetFoldersForTests(const char* szUserFolder, const char* szCommonFolder);
// Test seam: reads of existing files whose path contains the text fail as an
// I/O error would (null: none fail).
void Storage_SetFailReadsForTests(const char* szPathPart);

// The file search that the level catalogue makes: the pattern's folder part and
// a ';'-separated pattern list. Pack search lists the entries directly inside the
// folder (names with the folder in front); disk search lists a disk folder.
struct StorageFound {
    char szName[256];
    bool bFolder;
};
void Storage_FindInPacks(const char* szPattern, std::vector<StorageFound>& found);
void Storage_FindOnDisk(const char* szPattern, std::vector<StorageFound>& found);

// Mounts a level pack under a folder with the data scrambler, closing the pack
// that an earlier mount of the same file left open; false when it is missing.
bool Storage_MountLevelPack(const char* szFile, const char* szFolder);
// True when a pack of that file name is mounted.
bool Storage_IsPackMounted(const char* szFile);
