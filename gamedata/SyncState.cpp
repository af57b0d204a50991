// The sync bookkeeping block.
#include "gamedata/SyncState.h"

#include "gamedata/Bytes.h"
#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "foundation/Buffer.h"
#include "foundation/Log.h"

#include <ctime>

// Keeps the record of what has been synchronised: a minute stamp and two small lists searched
// front to back by key. WriteSyncState and ReadSyncState turn all three into a tagged block of
// 32-bit words and back, so their field order must change together. A block with a bad header or
// impossible counts leaves empty lists and the current time as the stamp. The last functions touch
// none of this state; they pass a changed game or player id on to the levels' records and replays.
uint32_t g_dwLastSyncMinutes = 0;
TArray<SyncPair> g_SyncPairs(2);
TArray<SyncTriple> g_SyncTriples(2);

namespace {

constexpr size_t kSyncHeaderBytes = 16;
uint32_t g_nTestMinutes = 0;

}  // namespace

// Whole minutes, rounded down: 119 seconds give 1. A non-zero test clock takes precedence over the
// real one.
uint32_t CurrentMinutes()
{
    if (g_nTestMinutes)
        return g_nTestMinutes;
    return static_cast<uint32_t>(std::time(nullptr) / 60);
}

void SyncState_SetMinutesForTests(uint32_t minutes)
{
    g_nTestMinutes = minutes;
}

// Collects the block in a local vector and hands it over in a single Append. Two pairs and one
// triple take 16 + 2 * 8 + 12 = 44 bytes.
bool WriteSyncState(DataBuffer& buffer)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kSyncHeaderBytes + g_SyncPairs.GetCount() * 8 + g_SyncTriples.GetCount() * 12);
    AppendU32LE(bytes, FourCC("ZTSY"));
    AppendU32LE(bytes, g_dwLastSyncMinutes);
    AppendU32LE(bytes, g_SyncPairs.GetCount());
    AppendU32LE(bytes, g_SyncTriples.GetCount());
    for (const SyncPair& pair : g_SyncPairs) {
        AppendU32LE(bytes, pair.dwKey);
        AppendU32LE(bytes, pair.dwValue);
    }
    for (const SyncTriple& triple : g_SyncTriples) {
        AppendU32LE(bytes, triple.dwKey);
        AppendU32LE(bytes, triple.dwFirst);
        AppendU32LE(bytes, triple.dwSecond);
    }
    return buffer.Append(bytes.data(), bytes.size());
}

const uint8_t* ReadSyncState(const uint8_t* pData, size_t size)
{
    // Emptied before any check, so entries from an earlier load cannot survive a rejected block.
    g_SyncPairs.Clear();
    g_SyncTriples.Clear();
    CByteReader reader(pData, pData ? size : 0);
    uint32_t magic = 0, lastSync = 0, pairCount = 0, tripleCount = 0;
    const bool bHeader = reader.ReadU32(magic) && reader.ReadU32(lastSync) && reader.ReadU32(pairCount) &&
                         reader.ReadU32(tripleCount);
    // 64-bit arithmetic keeps a damaged count from wrapping: 0x20000000 pairs need 0x100000000
    // bytes, which would be 0 in 32 bits and pass the test below.
    const uint64_t needed = static_cast<uint64_t>(pairCount) * 8 + static_cast<uint64_t>(tripleCount) * 12;
    if (!bHeader || magic != FourCC("ZTSY") || needed > reader.Remaining()) {
        g_dwLastSyncMinutes = CurrentMinutes();
        return nullptr;
    }
    for (uint32_t i = 0; i < pairCount; ++i) {
        SyncPair pair = {};
        if (!reader.ReadU32(pair.dwKey) || !reader.ReadU32(pair.dwValue))
            return nullptr;
        g_SyncPairs.Add(pair);
    }
    for (uint32_t i = 0; i < tripleCount; ++i) {
        SyncTriple triple = {};
        if (!reader.ReadU32(triple.dwKey) || !reader.ReadU32(triple.dwFirst) || !reader.ReadU32(triple.dwSecond))
            return nullptr;
        g_SyncTriples.Add(triple);
    }
    g_dwLastSyncMinutes = lastSync;
    const uint32_t now = CurrentMinutes();
    // A stamp of 1000 read at minute 900 becomes 900 and the pairs go, while the triples stay.
    if (g_dwLastSyncMinutes > now) {
        // The clock was set back: what the pairs claim to cover cannot be trusted.
        g_dwLastSyncMinutes = now;
        g_SyncPairs.Clear();
    }
    return reader.Current();
}

// Unlike ClearSyncLists, this also moves the stamp to now.
void ResetSyncState()
{
    g_SyncPairs.Clear();
    g_SyncTriples.Clear();
    g_dwLastSyncMinutes = CurrentMinutes();
}

void ClearSyncLists()
{
    g_SyncPairs.Clear();
    g_SyncTriples.Clear();
}

// Keeps one entry per key by overwriting a match in place; an unknown key is appended.
void SetSyncPair(uint32_t dwKey, uint32_t dwValue)
{
    for (SyncPair& pair : g_SyncPairs)
        if (pair.dwKey == dwKey) {
            pair.dwValue = dwValue;
            return;
        }
    g_SyncPairs.Add({dwKey, dwValue});
}

void SetSyncTriple(uint32_t dwKey, uint32_t dwFirst, uint32_t dwSecond)
{
    for (SyncTriple& triple : g_SyncTriples)
        if (triple.dwKey == dwKey) {
            triple.dwFirst = dwFirst;
            triple.dwSecond = dwSecond;
            return;
        }
    g_SyncTriples.Add({dwKey, dwFirst, dwSecond});
}

// A result of 0 means either no entry or a stored 0.
uint32_t GetSyncPair(uint32_t dwKey)
{
    for (const SyncPair& pair : g_SyncPairs)
        if (pair.dwKey == dwKey)
            return pair.dwValue;
    return 0;
}

// Returns 1 when the key is found, otherwise 0 with the outputs zeroed, so they are set either
// way. Either pointer may be null.
int GetSyncTriple(uint32_t dwKey, uint32_t* pFirst, uint32_t* pSecond)
{
    for (const SyncTriple& triple : g_SyncTriples)
        if (triple.dwKey == dwKey) {
            if (pFirst)
                *pFirst = triple.dwFirst;
            if (pSecond)
                *pSecond = triple.dwSecond;
            return 1;
        }
    if (pFirst)
        *pFirst = 0;
    if (pSecond)
        *pSecond = 0;
    return 0;
}

// Removes at most one entry: the triples are searched only when no pair has the key.
void RemoveSyncEntry(uint32_t dwKey)
{
    for (uint32_t i = 0; i < g_SyncPairs.GetCount(); ++i)
        if (g_SyncPairs[i].dwKey == dwKey) {
            g_SyncPairs.RemoveAt(i);
            return;
        }
    for (uint32_t i = 0; i < g_SyncTriples.GetCount(); ++i)
        if (g_SyncTriples[i].dwKey == dwKey) {
            g_SyncTriples.RemoveAt(i);
            return;
        }
}

void ChangeGameIDInLevels(uint32_t oldUID, uint32_t newUID)
{
    for (CLevel* pLevel : g_Levels) {
        pLevel->GetRecords().ChangeGameID(oldUID, newUID);
        pLevel->GetReplayDB().ChangeGameID(oldUID, newUID);
    }
}

void ChangePlayerIDInLevels(uint32_t dwGameUID, uint32_t oldUID, uint32_t newUID)
{
    for (CLevel* pLevel : g_Levels) {
        pLevel->GetRecords().ChangePlayerID(dwGameUID, oldUID, newUID);
        pLevel->GetReplayDB().ChangePlayerID(dwGameUID, oldUID, newUID);
    }
}

void ApplyPlayerIDChange(uint32_t oldUID, uint32_t newUID)
{
    if (oldUID == newUID)
        return;
    // The profiles take the new id first, then the levels' records and replays kept under the
    // current gameUID.
    ChangePlayerID(oldUID, newUID);
    ChangePlayerIDInLevels(gameUID, oldUID, newUID);
}
