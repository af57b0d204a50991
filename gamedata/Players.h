// Player profiles: up to 8 local profiles of one game account, the removed ones
// kept as remote entries, the names of other accounts' players, and the map that
// gives every game account seen here the file index of its local record files.
// All of it is the player section of the settings file.
// Thread: main and the online task thread; the task thread holds the GUI lock.
#pragma once

#include "foundation/Array.h"

#include <cstddef>
#include <cstdint>

class DataBuffer;

constexpr uint32_t kPlayerRegistered = 0x0001;
constexpr uint32_t kPlayerRemoved = 0x8000;
constexpr uint32_t kMaxLocalPlayers = 8;
constexpr uint32_t kFirstTemporaryPlayerUID = 1000;
// The most entries the names table holds (72 bytes each, about 4.5 MiB): far
// more players than the global charts name, and far inside what the settings
// reader accepts, so that a settings file with a full table always loads. The
// synchronisation asks for and takes no more names than this.
constexpr uint32_t kMaxPlayerNames = 65536;

struct PlayerProfile {
    char szName[64];
    uint32_t dwPlayerUID;
    uint32_t dwFlags;
    uint32_t nWorldRecords;
    uint32_t nTop10;
    uint32_t nTop50;
    uint32_t nTop100;
    uint32_t dwReserved;
    uint32_t bFinishedAll;
};
static_assert(sizeof(PlayerProfile) == 96);

struct PlayerName {
    uint32_t dwGameUID;
    uint32_t dwPlayerUID;
    char szName[64];
};
static_assert(sizeof(PlayerName) == 72);

struct GameFilePair {
    uint32_t dwGameUID;
    uint32_t nFileIndex;
    bool operator==(const GameFilePair&) const = default;
};

extern uint32_t gameUID;
extern uint32_t installUID;
extern TArray<PlayerProfile*> g_LocalPlayers;  // each from the C heap
extern TArray<PlayerProfile> g_RemotePlayers;
// At most kMaxPlayerNames entries, one per id pair; changed only through the
// functions below, which keep its index.
extern TArray<PlayerName> g_PlayerNames;
extern TArray<GameFilePair> g_GameFileMap;
extern uint32_t g_nNextGameFileIndex;
extern uint32_t g_dwNextTemporaryUID;
extern PlayerProfile* g_pCurrentPlayer;

// Appends the player section; false when the heap failed.
[[nodiscard]] bool SavePlayers(DataBuffer& buffer);

// Reads the section; the position after it, or null when a count does not fit
// in the bytes given. At most 8 local profiles are kept; names are cut to their
// fields; of the names table the first entry of each id pair is kept, up to
// kMaxPlayerNames.
const uint8_t* LoadPlayers(const uint8_t* pData, size_t size);

void ResetPlayers();

// Renames the local profile that the server registered under playerUID, or adds
// a profile (made current, settings saved). At most 8 local profiles.
void AddPlayer(const char* szName, uint32_t playerUID);
void RemovePlayer(PlayerProfile* pProfile);
void SelectPlayer(PlayerProfile* pProfile);
void SelectLastPlayer();

// 1 and the name in szOut (64 bytes) when found, else 0 and an empty szOut.
int GetPlayerName(uint32_t dwGameUID, uint32_t dwPlayerUID, char* szOut);
int IsLocalPlayer(uint32_t dwGameUID, uint32_t dwPlayerUID);
// Renames the table's entry of that id pair, or adds one while the table holds
// fewer than kMaxPlayerNames; false when a new name found the table full.
bool SetPlayerName(uint32_t dwGameUID, uint32_t dwPlayerUID, const char* szName);

// The server's new id for the one profile that held oldUID (a local profile
// first, else a remote one); no other profile changes.
void ChangePlayerID(uint32_t oldUID, uint32_t newUID);
void ClearPlayerRegistration();

uint32_t GetGameFileIndex(uint32_t dwGameUID);
uint32_t AssignGameFileIndex(uint32_t dwGameUID);

// A temporary player id that no local or remote profile holds.
uint32_t TakeTemporaryPlayerUID();
