// Code libraries the user installs beside the game (controller plug-ins),
// loaded by absolute path only, so that no search path can substitute another file.
#pragma once

struct PluginLibrary;  // opaque

// Loads the library at an absolute path; null (with the reason in szError,
// when given, at most errorSize bytes) when the path is relative, names a
// symbolic link or anything but a plain file, the file could be changed by
// another user (it belongs to someone other than this user or the system, or
// its group or everyone may write it), or loading failed.
PluginLibrary* Plugin_Load(const char* szAbsolutePath, char* szError = nullptr, int errorSize = 0);
// The address of an exported function, or null.
void* Plugin_GetSymbol(PluginLibrary* pLibrary, const char* szName);
void Plugin_Free(PluginLibrary* pLibrary);
// The folder of the running program's executable, as an absolute path without
// a trailing '/'; false when it cannot be told or does not fit.
bool Plugin_GetProgramFolder(char* pBuffer, int size);
