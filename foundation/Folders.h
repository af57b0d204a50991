// Where the game keeps its writable data: the user's folder (settings, records,
// replays) and the common folder (level packs, downloads, the update list).
// Both end in '\\'; when no writable application-data folder can be had they
// are ".\\", the current folder.
#pragma once

#include <cstddef>

constexpr size_t kFolderPathSize = 260;

// Fills szOut (260 bytes) with the shell folder nFolderId (or nFallbackId when
// that fails) plus "NERUX Interactive\\Zenthar\\", both created; ".\\" when
// neither is available or the folder cannot be written.
void GetSpecialFolder(int nFolderId, int nFallbackId, char* szOut);

// Computed on the first call and cached for the run. Safe on any thread. The
// first call also removes the temporary files that killed atomic saves left in
// the folder and the folders directly inside it (never a download's part file).
// Call them only once this copy holds the single-instance lock.
const char* GetCommonDataFolder();
const char* GetUserDataFolder();

// Test seam: forgets the cached folders.
void Folders_ResetForTests();
