// Player profiles, the names table and the game-file map.
#include "gamedata/Players.h"

#include "gamedata/Bytes.h"
#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "gamedata/SyncState.h"
#include "foundation/Buffer.h"
#include "foundation/Log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// Keeps the account's players in memory and turns them into the settings file's player section and
// back. LoadPlayers empties the lists and refills them from bytes that SavePlayers wrote, after
// which SelectLastPlayer picks the current profile from g_Options.nPlayer. A profile moves from
// the local to the remote list when removed and comes back when AddPlayer meets its name again.
// Player ids tie profiles to level records, so the functions that hand out or change ids first
// check which profile holds them. Names of other accounts' players live in a separate table,
// reached through a hash index that must stay in step with it.
uint32_t gameUID = 0;
uint32_t installUID = 0;
// Held by pointer, so g_pCurrentPlayer stays valid when the array changes; it must be cleared
// before its profile is freed.
TArray<PlayerProfile*> g_LocalPlayers(kMaxLocalPlayers);
TArray<PlayerProfile> g_RemotePlayers(2);
TArray<PlayerName> g_PlayerNames(2);
TArray<GameFilePair> g_GameFileMap(2);
uint32_t g_nNextGameFileIndex = 0;
uint32_t g_dwNextTemporaryUID = kFirstTemporaryPlayerUID;
PlayerProfile* g_pCurrentPlayer = nullptr;

namespace {

// The names table's index: entry position by id pair, so that a lookup does
// not walk a table of tens of thousands of names. Kept with g_PlayerNames; an
// index that does not match the table's size is rebuilt before use.
std::unordered_map<uint64_t, uint32_t> g_NameIndex;

uint64_t NameKey(uint32_t dwGameUID, uint32_t dwPlayerUID)
{
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. Game 2
    // and player 5 give 0x0000000200000005.
    return (static_cast<uint64_t>(dwGameUID) << 32) | dwPlayerUID;
}

// emplace keeps the first position of a repeated pair. A repeat would leave the index smaller than
// the table, and FindName would then rebuild it on every lookup, hence the rule of one entry per
// pair.
void RebuildNameIndex()
{
    g_NameIndex.clear();
    g_NameIndex.reserve(g_PlayerNames.GetCount());
    for (uint32_t i = 0; i < g_PlayerNames.GetCount(); ++i)
        g_NameIndex.emplace(NameKey(g_PlayerNames[i].dwGameUID, g_PlayerNames[i].dwPlayerUID), i);
}

void ClearNames()
{
    g_PlayerNames.Clear();
    g_NameIndex.clear();
}

PlayerName* FindName(uint32_t dwGameUID, uint32_t dwPlayerUID)
{
    // Only a difference in size is noticed: changing an entry's ids in place would leave the index
    // stale. The pointer returned leads into the table, so use it before the table next changes.
    if (g_NameIndex.size() != g_PlayerNames.GetCount())
        RebuildNameIndex();
    const auto found = g_NameIndex.find(NameKey(dwGameUID, dwPlayerUID));
    return found == g_NameIndex.end() ? nullptr : &g_PlayerNames[found->second];
}

// Appends a name of a pair that has none yet; false when the table is full.
bool AddName(const PlayerName& name)
{
    if (g_PlayerNames.GetCount() >= kMaxPlayerNames)
        return false;
    // Brought up to date before the append, since adding one entry to a stale index would not make
    // it match.
    if (g_NameIndex.size() != g_PlayerNames.GetCount())
        RebuildNameIndex();
    g_NameIndex.emplace(NameKey(name.dwGameUID, name.dwPlayerUID), g_PlayerNames.Add(name));
    return true;
}

PlayerProfile* NewProfile(const char* szName)
{
    // Zeroed memory gives id 0, no flags and zero counters, so the caller has to set the id. It
    // comes from the C heap because RemovePlayer releases it with free.
    auto* pProfile = static_cast<PlayerProfile*>(std::calloc(1, sizeof(PlayerProfile)));
    if (pProfile && szName)
        CopyField(pProfile->szName, sizeof(pProfile->szName), szName, std::strlen(szName));
    return pProfile;
}

int FindLocalByUID(uint32_t dwPlayerUID)
{
    for (uint32_t i = 0; i < g_LocalPlayers.GetCount(); ++i)
        if (g_LocalPlayers[i]->dwPlayerUID == dwPlayerUID)
            return static_cast<int>(i);
    return -1;
}

int FindRemoteByUID(uint32_t dwPlayerUID)
{
    for (uint32_t i = 0; i < g_RemotePlayers.GetCount(); ++i)
        if (g_RemotePlayers[i].dwPlayerUID == dwPlayerUID)
            return static_cast<int>(i);
    return -1;
}

bool IsUIDTaken(uint32_t dwPlayerUID)
{
    return FindLocalByUID(dwPlayerUID) >= 0 || FindRemoteByUID(dwPlayerUID) >= 0;
}

// A profile that still runs under a temporary id which the server has now given
// to another player moves to a fresh temporary id, with its records and
// replays, so that the two never share one id.
void MoveTemporaryHolderAway(uint32_t dwPlayerUID, const PlayerProfile* pExcept)
{
    // Registered profiles are never moved, and pExcept spares the profile that is about to receive
    // the id itself.
    PlayerProfile* pHolder = nullptr;
    for (PlayerProfile* pLocal : g_LocalPlayers)
        if (pLocal != pExcept && pLocal->dwPlayerUID == dwPlayerUID && !(pLocal->dwFlags & kPlayerRegistered))
            pHolder = pLocal;
    for (PlayerProfile& remote : g_RemotePlayers)
        if (&remote != pExcept && remote.dwPlayerUID == dwPlayerUID && !(remote.dwFlags & kPlayerRegistered))
            pHolder = &remote;
    if (!pHolder)
        return;
    // Drawn while the holder still has the old id, so the result must differ from it. With the
    // holder on 1000 and the counter at 1000, the loop steps to 1001, returns it and leaves 1002.
    const uint32_t freshUID = TakeTemporaryPlayerUID();
    LogPrintf("Players: temporary id %u of '%s' moves to %u\n", dwPlayerUID, pHolder->szName, freshUID);
    pHolder->dwPlayerUID = freshUID;
    ChangePlayerIDInLevels(gameUID, dwPlayerUID, freshUID);
}

void WriteU32(DataBuffer& buffer, uint32_t value, bool& bOk)
{
    uint8_t bytes[4];
    PutU32LE(bytes, value);
    // Append stands first so that it runs even after a failure; bOk can only go from true to
    // false, which lets callers test it once at the end.
    bOk = buffer.Append(bytes, 4) && bOk;
}

}  // namespace

uint32_t TakeTemporaryPlayerUID()
{
    // Skips 0, which AddPlayer reads as "no id", also when the counter wraps past its maximum. The
    // counter is saved with the players, so numbering continues in the next session.
    while (g_dwNextTemporaryUID == 0 || IsUIDTaken(g_dwNextTemporaryUID))
        ++g_dwNextTemporaryUID;
    return g_dwNextTemporaryUID++;
}

// The order here is the format LoadPlayers reads: four words, the 8-byte pairs, four words, then
// the profiles and names as raw memory. One pair, two local and one remote profile and three names
// take 16 + 8 + 16 + 288 + 216 = 544 bytes. Changing a struct's layout changes the file.
bool SavePlayers(DataBuffer& buffer)
{
    bool bOk = true;
    WriteU32(buffer, gameUID, bOk);
    WriteU32(buffer, installUID, bOk);
    WriteU32(buffer, g_nNextGameFileIndex, bOk);
    WriteU32(buffer, g_GameFileMap.GetCount(), bOk);
    for (const GameFilePair& pair : g_GameFileMap) {
        WriteU32(buffer, pair.dwGameUID, bOk);
        WriteU32(buffer, pair.nFileIndex, bOk);
    }
    WriteU32(buffer, g_dwNextTemporaryUID, bOk);
    WriteU32(buffer, g_LocalPlayers.GetCount(), bOk);
    WriteU32(buffer, g_RemotePlayers.GetCount(), bOk);
    WriteU32(buffer, g_PlayerNames.GetCount(), bOk);
    for (const PlayerProfile* pProfile : g_LocalPlayers)
        bOk = buffer.Append(pProfile, sizeof(PlayerProfile)) && bOk;
    for (const PlayerProfile& profile : g_RemotePlayers)
        bOk = buffer.Append(&profile, sizeof(PlayerProfile)) && bOk;
    for (const PlayerName& name : g_PlayerNames)
        bOk = buffer.Append(&name, sizeof(PlayerName)) && bOk;
    return bOk;
}

const uint8_t* LoadPlayers(const uint8_t* pData, size_t size)
{
    // Cleared before DeleteAll, as it points at one of the profiles deleted. The lists are emptied
    // even when the data then proves unreadable.
    g_pCurrentPlayer = nullptr;
    g_LocalPlayers.DeleteAll();
    g_RemotePlayers.Clear();
    ClearNames();
    if (!pData)
        return nullptr;

    CByteReader reader(pData, size);
    uint32_t readGameUID, readInstallUID, nextFileIndex, pairCount;
    if (!reader.ReadU32(readGameUID) || !reader.ReadU32(readInstallUID) || !reader.ReadU32(nextFileIndex) ||
        !reader.ReadU32(pairCount) || !reader.Fits(pairCount, 8))
        return nullptr;
    // Filled locally, so a section rejected before the size check below leaves the account ids and
    // the global map as they were.
    TArray<GameFilePair> map(2);
    for (uint32_t i = 0; i < pairCount; ++i) {
        GameFilePair pair;
        if (!reader.ReadU32(pair.dwGameUID) || !reader.ReadU32(pair.nFileIndex))
            return nullptr;
        map.Add(pair);
    }
    uint32_t nextTemporaryUID, localCount, remoteCount, nameCount;
    if (!reader.ReadU32(nextTemporaryUID) || !reader.ReadU32(localCount) || !reader.ReadU32(remoteCount) ||
        !reader.ReadU32(nameCount))
        return nullptr;
    // Summed in 64 bits because the counts come from the file: in 32 bits, 44739243 profiles of 96
    // bytes would wrap to 32 and pass the check.
    const uint64_t needed = (static_cast<uint64_t>(localCount) + remoteCount) * sizeof(PlayerProfile) +
                            static_cast<uint64_t>(nameCount) * sizeof(PlayerName);
    if (needed > reader.Remaining())
        return nullptr;

    gameUID = readGameUID;
    installUID = readInstallUID;
    // A damaged next index at or below one the map already gives would hand two
    // accounts the same local chart file: it starts past every index in use.
    for (const GameFilePair& pair : map)
        if (pair.nFileIndex >= nextFileIndex && pair.nFileIndex != UINT32_MAX)
            nextFileIndex = pair.nFileIndex + 1;
    // With a stored next index of 2 and map indices 0 and 5, this becomes 6. An index of
    // UINT32_MAX is passed over because adding one would wrap to 0.
    g_nNextGameFileIndex = nextFileIndex;
    g_GameFileMap = std::move(map);
    g_dwNextTemporaryUID = nextTemporaryUID;

    // Every stored profile is read, even one not kept, so that the reader stands at the first
    // remote profile afterwards.
    for (uint32_t i = 0; i < localCount; ++i) {
        PlayerProfile profile;
        if (!reader.ReadBytes(&profile, sizeof(profile)))
            return nullptr;
        profile.szName[sizeof(profile.szName) - 1] = 0;
        if (g_LocalPlayers.GetCount() >= kMaxLocalPlayers)
            continue;  // a damaged or foreign file: the ninth and later are not kept
        PlayerProfile* pProfile = NewProfile(nullptr);
        if (!pProfile)
            continue;
        *pProfile = profile;
        g_LocalPlayers.Add(pProfile);
    }
    for (uint32_t i = 0; i < remoteCount; ++i) {
        PlayerProfile profile;
        if (!reader.ReadBytes(&profile, sizeof(profile)))
            return nullptr;
        profile.szName[sizeof(profile.szName) - 1] = 0;
        // Local profiles are loaded first so that this test can drop a remote entry whose id one
        // of them holds.
        if (FindLocalByUID(profile.dwPlayerUID) >= 0)
            continue;
        g_RemotePlayers.Add(profile);
    }
    // Counts only names that AddName refused; a repeated pair is skipped without being counted.
    uint32_t nDropped = 0;
    for (uint32_t i = 0; i < nameCount; ++i) {
        PlayerName name;
        if (!reader.ReadBytes(&name, sizeof(name)))
            return nullptr;
        name.szName[sizeof(name.szName) - 1] = 0;
        // A repeated pair (a damaged or foreign file) keeps its first name, as
        // a lookup would; names beyond the bound are asked for again when needed.
        if (!FindName(name.dwGameUID, name.dwPlayerUID) && !AddName(name))
            ++nDropped;
    }
    if (nDropped)
        LogPrintf("LoadPlayers: %u names beyond the table's %u left out\n", nDropped, kMaxPlayerNames);
    return reader.Current();
}

// The game-file map and its next index are left alone, so accounts already seen keep their file
// indices.
void ResetPlayers()
{
    g_pCurrentPlayer = nullptr;
    g_LocalPlayers.DeleteAll();
    g_RemotePlayers.Clear();
    ClearNames();
    gameUID = 0;
    installUID = 0;
    g_dwNextTemporaryUID = kFirstTemporaryPlayerUID;
}

void AddPlayer(const char* szName, uint32_t playerUID)
{
    if (!szName)
        return;
    if (playerUID != 0) {
        const int index = FindLocalByUID(playerUID);
        if (index >= 0 && (g_LocalPlayers[index]->dwFlags & kPlayerRegistered)) {
            PlayerProfile* pProfile = g_LocalPlayers[index];
            CopyField(pProfile->szName, sizeof(pProfile->szName), szName, std::strlen(szName));
            return;
        }
    }
    if (g_LocalPlayers.GetCount() >= kMaxLocalPlayers)
        return;

    // Created before the search so that the name compared is already cut to the field, as the
    // stored names are.
    PlayerProfile* pProfile = NewProfile(szName);
    if (!pProfile)
        return;
    int remoteIndex = -1;
    for (uint32_t i = 0; i < g_RemotePlayers.GetCount(); ++i)
        if (std::strcmp(g_RemotePlayers[i].szName, pProfile->szName) == 0) {
            remoteIndex = static_cast<int>(i);
            break;
        }
    // A name found among the remote entries gets its old id back, which keeps its records
    // attached, and its entry leaves the remote list so that the id has one holder.
    if (remoteIndex >= 0) {
        const uint32_t remoteUID = g_RemotePlayers[remoteIndex].dwPlayerUID;
        const uint32_t remoteFlags = g_RemotePlayers[remoteIndex].dwFlags;
        g_RemotePlayers.RemoveAt(static_cast<uint32_t>(remoteIndex));
        if (remoteUID != 0) {
            // Registered only when it was: a temporary id comes back still to be
            // registered, so the server never takes it for a real one.
            pProfile->dwPlayerUID = remoteUID;
            pProfile->dwFlags = remoteFlags & kPlayerRegistered;
        } else {
            pProfile->dwPlayerUID = TakeTemporaryPlayerUID();
        }
    } else if (playerUID != 0) {
        // Must run before the profile joins the list with this id, otherwise two profiles would
        // share it.
        MoveTemporaryHolderAway(playerUID, nullptr);
        pProfile->dwPlayerUID = playerUID;
        pProfile->dwFlags = kPlayerRegistered;
    } else {
        pProfile->dwPlayerUID = TakeTemporaryPlayerUID();
    }
    const uint32_t index = g_LocalPlayers.Add(pProfile);
    g_pCurrentPlayer = pProfile;
    g_Options.nPlayer = static_cast<int32_t>(index);
    SaveConfig();
}

void RemovePlayer(PlayerProfile* pProfile)
{
    const int32_t index = g_LocalPlayers.Find(pProfile);
    if (index < 0)
        return;
    if (g_pCurrentPlayer == pProfile)
        g_pCurrentPlayer = nullptr;
    // Set before the copy below, so that the remote entry carries the flag. No second entry is
    // added for an id already in the remote list.
    pProfile->dwFlags |= kPlayerRemoved;
    if (FindRemoteByUID(pProfile->dwPlayerUID) < 0)
        g_RemotePlayers.Add(*pProfile);
    g_LocalPlayers.RemoveAt(static_cast<uint32_t>(index));
    std::free(pProfile);
    // The current profile's position may have changed with the removal, so its index is looked up
    // again. The caller's pProfile is dangling from here on.
    if (g_pCurrentPlayer)
        g_Options.nPlayer = g_LocalPlayers.Find(g_pCurrentPlayer);
}

void SelectPlayer(PlayerProfile* pProfile)
{
    g_pCurrentPlayer = pProfile;
    const int32_t index = g_LocalPlayers.Find(pProfile);
    // A pointer not in the local list, null included, is stored as index 0. The settings are not
    // saved here.
    g_Options.nPlayer = index < 0 ? 0 : index;
}

void SelectLastPlayer()
{
    if (g_LocalPlayers.IsEmpty()) {
        g_pCurrentPlayer = nullptr;
        return;
    }
    uint32_t index = static_cast<uint32_t>(g_Options.nPlayer);
    // The stored index may be out of date or come from a damaged file; anything out of range
    // selects the first profile.
    if (g_Options.nPlayer < 0 || index >= g_LocalPlayers.GetCount())
        index = 0;
    SelectPlayer(g_LocalPlayers[index]);
}

int GetPlayerName(uint32_t dwGameUID, uint32_t dwPlayerUID, char* szOut)
{
    szOut[0] = 0;
    // Profiles carry no game id, so they are searched only for this account, for which 0 also
    // counts. Local profiles win over remote ones, and the names table comes last.
    if (dwGameUID == gameUID || dwGameUID == 0) {
        const int local = FindLocalByUID(dwPlayerUID);
        if (local >= 0) {
            CopyField(szOut, 64, g_LocalPlayers[local]->szName, sizeof(PlayerProfile::szName));
            return 1;
        }
        const int remote = FindRemoteByUID(dwPlayerUID);
        if (remote >= 0) {
            // The name in braces, cut so that both braces fit.
            char szCut[62];
            // At most 61 characters survive the cut; with two braces and the terminator that fills
            // the 64 bytes of szOut.
            CopyField(szCut, sizeof(szCut), g_RemotePlayers[remote].szName, sizeof(PlayerProfile::szName));
            const size_t length = std::strlen(szCut);
            szOut[0] = '{';
            std::memcpy(szOut + 1, szCut, length);
            szOut[length + 1] = '}';
            szOut[length + 2] = 0;
            return 1;
        }
    }
    if (const PlayerName* pName = FindName(dwGameUID, dwPlayerUID)) {
        CopyField(szOut, 64, pName->szName, sizeof(pName->szName));
        return 1;
    }
    return 0;
}

int IsLocalPlayer(uint32_t dwGameUID, uint32_t dwPlayerUID)
{
    // Unlike in GetPlayerName, a game id of 0 does not stand for this account unless gameUID is
    // itself 0.
    return dwGameUID == gameUID && FindLocalByUID(dwPlayerUID) >= 0 ? 1 : 0;
}

bool SetPlayerName(uint32_t dwGameUID, uint32_t dwPlayerUID, const char* szName)
{
    if (!szName)
        return false;
    if (PlayerName* pName = FindName(dwGameUID, dwPlayerUID)) {
        CopyField(pName->szName, sizeof(pName->szName), szName, std::strlen(szName));
        return true;
    }
    // Zeroed first because SavePlayers writes all 72 bytes of the entry.
    PlayerName name = {};
    name.dwGameUID = dwGameUID;
    name.dwPlayerUID = dwPlayerUID;
    CopyField(name.szName, sizeof(name.szName), szName, std::strlen(szName));
    return AddName(name);
}

void ChangePlayerID(uint32_t oldUID, uint32_t newUID)
{
    if (oldUID == newUID)
        return;
    PlayerProfile* pTarget = nullptr;
    const int local = FindLocalByUID(oldUID);
    if (local >= 0) {
        pTarget = g_LocalPlayers[local];
    } else {
        const int remote = FindRemoteByUID(oldUID);
        if (remote >= 0)
            pTarget = &g_RemotePlayers[remote];
    }
    if (!pTarget)
        return;
    // Done while the target still holds oldUID, so the fresh id cannot be oldUID. If the target
    // goes from 1000 to 1001 and an unregistered profile holds 1001, that one moves on, with its
    // level records, before the target takes 1001. The target's own records are not changed here.
    MoveTemporaryHolderAway(newUID, pTarget);
    pTarget->dwPlayerUID = newUID;
}

// Other flags, such as kPlayerRemoved, stay. Afterwards AddPlayer no longer renames these profiles
// by id, and MoveTemporaryHolderAway may move them.
void ClearPlayerRegistration()
{
    for (PlayerProfile* pProfile : g_LocalPlayers)
        pProfile->dwFlags &= ~kPlayerRegistered;
    for (PlayerProfile& profile : g_RemotePlayers)
        profile.dwFlags &= ~kPlayerRegistered;
}

uint32_t GetGameFileIndex(uint32_t dwGameUID)
{
    for (const GameFilePair& pair : g_GameFileMap)
        if (pair.dwGameUID == dwGameUID)
            return pair.nFileIndex;
    // An account not seen before takes the next index, and the settings are saved at once so that
    // the pairing outlasts this session.
    const GameFilePair pair = {dwGameUID, g_nNextGameFileIndex++};
    g_GameFileMap.Add(pair);
    SaveConfig();
    return pair.nFileIndex;
}

uint32_t AssignGameFileIndex(uint32_t dwGameUID)
{
    for (GameFilePair& pair : g_GameFileMap)
        if (pair.dwGameUID == 0 || pair.dwGameUID == dwGameUID) {
            pair.dwGameUID = dwGameUID;
            SaveConfig();
            return pair.nFileIndex;
        }
    const GameFilePair pair = {dwGameUID, g_nNextGameFileIndex++};
    g_GameFileMap.Add(pair);
    SaveConfig();
    return pair.nFileIndex;
}
