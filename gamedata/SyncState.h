// The sync bookkeeping block: the time of the last synchronisation, per-level
// pairs {levelID, minutes} and triples {levelID, chart date stamp, top count},
// stored as the last section of the settings payload; and the fan-out that
// applies a new game or player id to every level's records and replays.
// Thread: the online task thread changes it; saving is serialised by the settings lock.
#pragma once

#include "foundation/Array.h"

#include <cstddef>
#include <cstdint>

class DataBuffer;

struct SyncPair {
    uint32_t dwKey;
    uint32_t dwValue;
};

struct SyncTriple {
    uint32_t dwKey;
    uint32_t dwFirst;
    uint32_t dwSecond;
};

extern uint32_t g_dwLastSyncMinutes;
extern TArray<SyncPair> g_SyncPairs;
extern TArray<SyncTriple> g_SyncTriples;

// Appends the block; false when the heap failed.
[[nodiscard]] bool WriteSyncState(DataBuffer& buffer);
// The position after the block, or null (wrong magic, counts beyond the size).
const uint8_t* ReadSyncState(const uint8_t* pData, size_t size);
void ResetSyncState();
void ClearSyncLists();

void SetSyncPair(uint32_t dwKey, uint32_t dwValue);
void SetSyncTriple(uint32_t dwKey, uint32_t dwFirst, uint32_t dwSecond);
uint32_t GetSyncPair(uint32_t dwKey);
int GetSyncTriple(uint32_t dwKey, uint32_t* pFirst, uint32_t* pSecond);
void RemoveSyncEntry(uint32_t dwKey);

void ChangeGameIDInLevels(uint32_t oldUID, uint32_t newUID);
void ChangePlayerIDInLevels(uint32_t dwGameUID, uint32_t oldUID, uint32_t newUID);

// The registration answer as one step: the one profile that held the temporary
// id oldUID takes newUID, and so do its records and replays in every level. A
// profile that still ran under newUID as its own temporary id moves away first.
void ApplyPlayerIDChange(uint32_t oldUID, uint32_t newUID);

// Minutes since 1 January 1970 (the C library's time / 60).
uint32_t CurrentMinutes();
// Test seam: a fixed clock in minutes (0 restores the real one).
void SyncState_SetMinutesForTests(uint32_t minutes);
