// A level's replay database: the packed replays of its records in one file,
//   "ZTRD", data stamp, data start S, entry count N, N x {record key (5 words),
//   offset, size}, unused bytes up to S, then the replays (gaps may lie between);
// little-endian, through the record scrambler. The index lives in memory; every
// change rewrites the file by atomic replace, so a crash leaves the old database.
// A database with another data stamp is moved into the stale folder beside it
// (Storage_MoveAside), never deleted.
// Thread: main and the online task thread, which holds the GUI lock.
#pragma once

#include "gamedata/Records.h"
#include "foundation/Array.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct ReplayIndexEntry {
    RecordKey key;
    uint32_t dwOffset;
    uint32_t dwSize;
    bool operator==(const ReplayIndexEntry&) const = default;
};

constexpr uint32_t kReplayDBHeaderBytes = 16;
constexpr uint32_t kReplayDBEntryBytes = 28;
constexpr uint32_t kReplayDBFirstDataStart = 1024;
constexpr uint32_t kReplayDBMaxGapBytes = 102400;
constexpr uint32_t kReplayDBMaxGaps = 11;
constexpr size_t kReplayDBPathSize = 260;

class CReplayDB {
public:
    CReplayDB();

    // 1 when an existing file was read, 0 when the database starts empty.
    int Open(const char* szPath, int bAcceptAnyStamp);
    void Add(const RecordKey& key, const void* pReplay, uint32_t size, int bRetryOnce);
    int FindEntry(const RecordKey& key) const;
    int Has(const RecordKey& key) const;
    uint32_t GetSize(const RecordKey& key) const;
    int Read(const RecordKey& key, void* pBuffer, uint32_t bufferSize) const;
    const ReplayIndexEntry* GetEntry(uint32_t index) const;
    uint32_t GetCount() const { return m_Index.GetCount(); }
    // Drops the replays nothing needs any more: an entry stays while its key
    // is in the level's local or global chart, while it is the replay the
    // playing screen offers (ReplayDB_KeepKey), or while its game UID is that
    // of another account of this computer (whose local chart is another file,
    // not loaded here). So the replays of this account's runs that made no
    // chart go at once, and each account keeps at most its chart's worth.
    // Nothing is dropped while a chart file could not be read, nor while
    // g_Options.bAccountsLost is set (the game-file map may be incomplete).
    void Prune(const CLevelRecords& records);
    void Compact();
    void ChangeGameID(uint32_t oldUID, uint32_t newUID);
    void ChangePlayerID(uint32_t dwGameUID, uint32_t oldUID, uint32_t newUID);

    uint32_t GetDataStart() const { return m_dwDataStart; }
    uint32_t GetDataEnd() const { return m_dwDataEnd; }
    uint32_t GetDataStamp() const { return m_dwDataStamp; }
    const char* GetPath() const { return m_szPath; }
    // The file exists but could not be read: it is kept, and nothing is written to it.
    bool IsUnavailable() const { return m_bUnavailable; }

private:
    void StartEmpty(bool bDeleteFile);
    bool LoadImage(std::vector<uint8_t>& image) const;
    void WriteIndexInto(std::vector<uint8_t>& image, const TArray<ReplayIndexEntry>& index,
                        uint32_t dwDataStart) const;
    bool StoreImage(const std::vector<uint8_t>& image) const;
    template <typename Match, typename Apply>
    void ChangeIDs(Match match, Apply apply);

    TArray<ReplayIndexEntry> m_Index;
    uint32_t m_dwDataStamp;
    uint32_t m_dwDataStart = kReplayDBFirstDataStart;
    uint32_t m_dwDataEnd = kReplayDBFirstDataStart;
    char m_szPath[kReplayDBPathSize];
    bool m_bUnavailable = false;
};

// The one key Prune keeps whatever the charts say: the replay the playing
// screen shows or offers ("Replay" in its pop-ups). Null keeps none. Any thread.
void ReplayDB_KeepKey(const RecordKey* pKey);

struct ReplayDBImage {
    uint32_t dwStamp = 0;
    uint32_t dwDataStart = 0;               // within the file, or 1024 for a file without replays
    std::vector<ReplayIndexEntry> entries;  // only those that lie inside the file
    uint32_t nDropped = 0;                   // entries outside the file, left out
    bool bDataStartRepaired = false;         // the stored data start lay outside the file
};

// Decodes a database image (no scrambling); false for a short file or a wrong
// magic. Exposed for the fuzz target.
bool ParseReplayDBImage(const uint8_t* pBytes, size_t size, ReplayDBImage& out);
