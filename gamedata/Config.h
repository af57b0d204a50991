// The settings file "Zenthar.cfg" in the user data folder: "ZCFG" and one LZHUF
// block holding the options block, the player section and the sync block. A
// copy of the last good file is kept beside it ("Zenthar.cfg.bak") and read
// when the main file is damaged, so that one torn or damaged file does not reset
// the data stamp (which would discard every record file).
// Thread: main, the loader thread and the online task thread; one lock
// serialises building and writing the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

extern std::recursive_mutex g_ConfigLock;

// How the last LoadConfig ended.
enum class EConfigSource { Main, Backup, Defaults };

// Reads the settings; a missing file gives defaults, a damaged one the backup
// or, failing that, defaults. Defaults keep the data stamp of the main file, or
// else of the backup, when its options block could still be decoded (so the
// record files stay valid), and then mark the accounts as lost
// (g_Options.bAccountsLost), which keeps pruning from taking their replays. A
// damaged file is one cut short, one whose check value does not match, or one
// whose sections do not parse. Whatever was not read from the main file is
// written back.
EConfigSource LoadConfig();

// The largest settings payload the reader accepts; larger claims are damage.
constexpr uint32_t kMaxConfigPayload = 16u << 20;

// Writes the settings file and its backup, each by atomic replace: "ZCFG", the
// LZHUF block and a check value behind it. True when the main file was
// written. Nothing is written, and both old files stay, when the heap fails,
// the settings are larger than the reader accepts, or the write fails (each
// logged). Callers may ignore the result: what is on disk still loads.
bool SaveConfig();

// ResetPlayers, ResetSyncState, ResetOptions, in this order.
void ResetConfig();
// ResetPlayers and ResetSyncState: another account's data go, the options
// block is not touched (it may be read by another thread meanwhile).
void ResetAccountData();

// How many times SaveConfig wrote the main file in this run (any thread).
uint32_t GetConfigSaveCount();

// Paths of the two files (user data folder + name).
void GetConfigPath(char* szOut, size_t capacity);
void GetConfigBackupPath(char* szOut, size_t capacity);

// Decodes one settings file image into the globals; false when it is damaged,
// and a cut or changed image then changes no global. pStamp, when given,
// receives the data stamp whenever the options block itself could be decoded
// (also from a damaged file).
// Exposed for the fuzz target.
bool ParseConfigImage(const unsigned char* pBytes, size_t size, std::optional<uint32_t>* pStamp = nullptr);
