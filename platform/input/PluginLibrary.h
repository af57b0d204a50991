// Code libraries the user installs beside the game (controller plug-ins),
// loaded by absolute path only, so that no search path can substitute another file.
#pragma once

struct PluginLibrary;  // opaque

// Loads the library at an absolute path; null (with the reason in szError,
// when given, at most errorSize bytes) when the path is relative or loading failed.
PluginLibrary* Plugin_Load(const char* szAbsolutePath, char* szError = nullptr, int errorSize = 0);
// The address of an exported function, or null.
void* Plugin_GetSymbol(PluginLibrary* pLibrary, const char* szName);
void Plugin_Free(PluginLibrary* pLibrary);
// The current folder as an absolute path without a trailing '/'; false when unknown.
bool Plugin_GetCurrentFolder(char* pBuffer, int size);
