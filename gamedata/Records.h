// The two charts of a level: the local chart (runs of this computer's account)
// and the global chart (the best runs of all players, as last received), each
// sorted by time and stored in a record file of its own:
//   "ZTRC", data stamp, record count N (signed), N x {levelID, game UID,
//   player UID, date, time}; little-endian, through the record scrambler.
// An empty chart has no file. Each chart's file stands on its own: a damaged or
// foreign file empties only its own chart. A file with another data stamp is
// moved into the stale folder beside it (Storage_MoveAside), never deleted.
// Thread: loader, main and online task threads; the task thread and the chart
// screens hold the GUI lock.
#pragma once

#include "foundation/Array.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CLevel;

struct RecordKey {
    uint32_t dwLevelID;
    uint32_t dwGameUID;
    uint32_t dwPlayerUID;
    uint32_t dwDate;  // minutes since 1970
    uint32_t dwTime;  // ms
    bool operator==(const RecordKey&) const = default;
};

struct RecordEntry {
    uint32_t dwLevelID;
    uint32_t dwGameUID;
    uint32_t dwPlayerUID;
    uint32_t dwDate;
    uint32_t dwTime;
    uint32_t bHasReplay;

    void Set(const RecordKey& key);
    RecordKey GetKey() const { return {dwLevelID, dwGameUID, dwPlayerUID, dwDate, dwTime}; }
    bool SameKey(const RecordKey& key) const { return GetKey() == key; }
    bool operator==(const RecordEntry&) const = default;
};

constexpr int kLocalChart = 0;
constexpr int kGlobalChart = 1;
constexpr uint32_t kMaxLocalRecords = 20;
constexpr size_t kRecordPathSize = 256;

class CLevelRecords {
public:
    CLevelRecords();

    // Reads both charts for the base name (see BuildRecordBaseName).
    void LoadRecords(const char* szBaseName, CLevel* pOwner);
    // Writes both files, or deletes a file whose chart is empty; an empty path is skipped.
    void SaveRecords();

    // The record's position in the chart, or -1 (beyond the chart's size).
    int InsertRecord(int chart, const RecordEntry& record);
    int DeleteRecord(const RecordKey& key);
    int TruncateGlobalRecords(uint32_t count, uint32_t checksum);
    void TrimLocal();

    uint32_t GetRecordCount(int chart) const;
    const RecordEntry* GetRecord(int chart, uint32_t index) const;
    void ClearList(int chart);
    // Empties both charts and frees their storage.
    void Clear();

    const RecordEntry* FindRecord(int chart, const RecordKey& key) const;
    int FindRecordIndex(int chart, const RecordKey& key) const;
    const RecordEntry* FindRecordByPlayer(int chart, uint32_t dwGameUID, uint32_t dwPlayerUID) const;

    void ChangeGameID(uint32_t oldUID, uint32_t newUID);
    void ChangePlayerID(uint32_t dwGameUID, uint32_t oldUID, uint32_t newUID);
    void CopyRecords(const CLevelRecords& other);

    uint32_t GetDataStamp() const { return m_dwDataStamp; }
    // The chart's file exists but could not be read (its records are not known).
    bool IsChartUnreadable(int chart) const { return m_bUnreadable[chart == kLocalChart ? 0 : 1]; }
    const char* GetLocalPath() const { return m_szLocalPath; }
    const char* GetGlobalPath() const { return m_szGlobalPath; }

private:
    enum class EChartLoad { Missing, Loaded, Invalid };

    EChartLoad LoadChart(int chart, bool& bFilledGameUID);
    void SaveChart(int chart);
    bool HasReplay(const RecordKey& key) const;
    void CutGlobal(uint32_t count);
    TArray<RecordEntry>& Chart(int chart) { return chart == kLocalChart ? m_Local : m_Global; }
    const TArray<RecordEntry>& Chart(int chart) const { return chart == kLocalChart ? m_Local : m_Global; }

    uint32_t m_dwDataStamp;
    char m_szLocalPath[kRecordPathSize];
    char m_szGlobalPath[kRecordPathSize];
    TArray<RecordEntry> m_Local;
    TArray<RecordEntry> m_Global;
    CLevel* m_pOwner = nullptr;
    // A chart whose file exists but could not be read is not written, so that
    // the records in it are still there once it reads again.
    bool m_bUnreadable[2] = {false, false};
};

// The chart checksum that the server computes too: XOR over the records of
// (game UID - time + player UID + date), wrapping; 0 for an empty chart.
uint32_t ChartChecksum(const RecordEntry* pRecords, uint32_t count);

// "%sRecords\\%s%s-[%08x]": user folder, the directory without its leading
// "Levels\\" and with '\\' turned into '_', the level name, the id.
void BuildRecordBaseName(char* szOut, size_t capacity, const char* szDirectory, const char* szName,
                         uint32_t dwLevelID);

// Decodes a record file image: stamp and records (at most what the bytes hold).
// False for a wrong magic or a short header. Exposed for the fuzz target.
bool ParseRecordFile(const uint8_t* pBytes, size_t size, uint32_t& dwStamp, std::vector<RecordEntry>& records);
// The image of a chart (no scrambling).
std::vector<uint8_t> BuildRecordFile(uint32_t dwStamp, const RecordEntry* pRecords, uint32_t count);
