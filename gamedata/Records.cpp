// Local and global charts and their record files.
#include "gamedata/Records.h"

#include "gamedata/Bytes.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "foundation/Log.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps a level's two time-sorted charts in memory and writes each to a file of its own.
// LoadRecords sets the owner and the paths first, then LoadChart reads, parses and checks each
// file; a chart that is invalid or had a game UID filled in goes straight on to SaveChart.
// Inserting, deleting and renaming change the lists in memory, then save through that same
// function. The paths and the per-chart unreadable flags decide whether a save touches the disk,
// so nothing is stored before LoadRecords has run. ParseRecordFile and BuildRecordFile share one
// byte layout and must change together.
constexpr size_t kRecordHeaderBytes = 12;
// Five 32-bit fields per record. The replay flag is not among them: LoadChart works it out again
// from the replay database.
constexpr size_t kRecordBytes = 20;

}  // namespace

void RecordEntry::Set(const RecordKey& key)
{
    dwLevelID = key.dwLevelID;
    dwGameUID = key.dwGameUID;
    dwPlayerUID = key.dwPlayerUID;
    dwDate = key.dwDate;
    dwTime = key.dwTime;
    // The flag is not part of the key, so it starts cleared; InsertRecord and LoadChart look it up
    // for the rows they add.
    bHasReplay = 0;
}

uint32_t ChartChecksum(const RecordEntry* pRecords, uint32_t count)
{
    uint32_t checksum = 0;
    // Unsigned arithmetic wraps, so a time larger than the game UID is fine. A record with game
    // 10, time 4, player 2, date 1 gives 10 - 4 + 2 + 1 = 9. XOR makes the result independent of
    // row order, and the level ID does not enter it.
    for (uint32_t i = 0; i < count; ++i)
        checksum ^= pRecords[i].dwGameUID - pRecords[i].dwTime + pRecords[i].dwPlayerUID + pRecords[i].dwDate;
    return checksum;
}

void BuildRecordBaseName(char* szOut, size_t capacity, const char* szDirectory, const char* szName,
                         uint32_t dwLevelID)
{
    char szFolder[256];
    const char* pRest = szDirectory;
    // With directory "Levels\Pack\", name "A" and id 0x1f, the part after the user folder becomes
    // "Records\Pack_A-[0000001f]". LoadRecords appends the chart's extension.
    if (std::strncmp(pRest, "Levels\\", 7) == 0)
        pRest += 7;
    size_t n = 0;
    // A directory longer than the buffer is cut at 255 characters, leaving room for the
    // terminator.
    for (; pRest[n] && n + 1 < sizeof(szFolder); ++n)
        szFolder[n] = pRest[n] == '\\' ? '_' : pRest[n];
    szFolder[n] = 0;
    std::snprintf(szOut, capacity, "%sRecords\\%s%s-[%08x]", Storage_UserFolder(), szFolder, szName, dwLevelID);
}

bool ParseRecordFile(const uint8_t* pBytes, size_t size, uint32_t& dwStamp, std::vector<RecordEntry>& records)
{
    // Cleared before the checks, so a refused image leaves the caller with no rows from an earlier
    // call.
    records.clear();
    // A null pointer becomes an empty reader, which then fails on the magic like a file that is
    // too short.
    CByteReader reader(pBytes, pBytes ? size : 0);
    uint32_t magic = 0, count = 0;
    if (!reader.ReadU32(magic) || magic != FourCC("ZTRC") || !reader.ReadU32(dwStamp) || !reader.ReadU32(count))
        return false;
    const int32_t signedCount = static_cast<int32_t>(count);
    // The count is only an upper limit. A header that claims 5 records but is followed by 50 bytes
    // yields 2, and a negative count yields none; both still return true. Bytes after the last
    // record are ignored.
    for (int32_t i = 0; i < signedCount && reader.Remaining() >= kRecordBytes; ++i) {
        RecordEntry record = {};
        if (!reader.ReadU32(record.dwLevelID) || !reader.ReadU32(record.dwGameUID) ||
            !reader.ReadU32(record.dwPlayerUID) || !reader.ReadU32(record.dwDate) || !reader.ReadU32(record.dwTime))
            break;
        records.push_back(record);
    }
    return true;
}

std::vector<uint8_t> BuildRecordFile(uint32_t dwStamp, const RecordEntry* pRecords, uint32_t count)
{
    std::vector<uint8_t> image;
    // Two records make an image of 12 + 2 * 20 = 52 bytes.
    image.reserve(kRecordHeaderBytes + count * kRecordBytes);
    AppendU32LE(image, FourCC("ZTRC"));
    AppendU32LE(image, dwStamp);
    AppendU32LE(image, count);
    for (uint32_t i = 0; i < count; ++i) {
        AppendU32LE(image, pRecords[i].dwLevelID);
        AppendU32LE(image, pRecords[i].dwGameUID);
        AppendU32LE(image, pRecords[i].dwPlayerUID);
        AppendU32LE(image, pRecords[i].dwDate);
        AppendU32LE(image, pRecords[i].dwTime);
    }
    return image;
}

CLevelRecords::CLevelRecords() : m_dwDataStamp(g_Options.dwDataVersion), m_Local(16), m_Global(16)
{
    // An empty path makes SaveChart return at once, so an object that has not been loaded neither
    // writes nor deletes a file.
    m_szLocalPath[0] = 0;
    m_szGlobalPath[0] = 0;
}

// Without an owner there is no replay database to ask, and the answer is false.
bool CLevelRecords::HasReplay(const RecordKey& key) const
{
    return m_pOwner && m_pOwner->GetReplayDB().Has(key);
}

// Reads one chart and appends its rows to the list, which the caller has emptied. Missing also
// covers files that were moved aside or could not be read: LoadRecords saves on Invalid, and that
// save would delete a file whose chart is empty.
CLevelRecords::EChartLoad CLevelRecords::LoadChart(int chart, bool& bFilledGameUID)
{
    const char* szPath = chart == kLocalChart ? m_szLocalPath : m_szGlobalPath;
    std::vector<uint8_t> image;
    const EStorageRead result = Storage_ReadAll(szPath, EStorageFilter::Record, image);
    if (result == EStorageRead::Missing)
        return EChartLoad::Missing;
    if (result == EStorageRead::Failed) {
        // Left in place and not written: it may read again next time.
        LogPrintf("\t\tcannot read %s\n", szPath);
        // Blocks every later SaveChart for this chart until the next LoadRecords. The list is
        // empty now, so a save would otherwise delete the file.
        m_bUnreadable[chart] = true;
        return EChartLoad::Missing;
    }
    uint32_t stamp = 0;
    std::vector<RecordEntry> records;
    if (!ParseRecordFile(image.data(), image.size(), stamp, records))
        return EChartLoad::Invalid;
    if (stamp != g_Options.dwDataVersion) {
        // Written under another stamp: another installation's file, or ours
        // from before the settings were lost. Neither is read, and neither is
        // destroyed: it goes aside under its own name.
        if (Storage_MoveAside(szPath)) {
            LogPrintf("\t\t%s has another data stamp; moved aside\n", szPath);
        } else {
            LogPrintf("\t\t%s has another data stamp and cannot be moved aside; left in place\n", szPath);
            // The file still occupies the chart's path, so it gets the same protection from saving
            // as one that cannot be read.
            m_bUnreadable[chart] = true;
        }
        return EChartLoad::Missing;
    }

    const bool bLocal = chart == kLocalChart;
    LogPrintf(bLocal ? "\t\tnLocalRecords=%i\n" : "\t\tnGlobalRecords=%i\n", static_cast<int>(records.size()));
    TArray<RecordEntry>& list = Chart(chart);
    int index = 1;
    for (RecordEntry& record : records) {
        // Rows stored without a game UID are taken as this game's own. The flag makes LoadRecords
        // write the chart back, so the fill lasts.
        if (record.dwGameUID == 0 && gameUID != 0) {
            record.dwGameUID = gameUID;
            bFilledGameUID = true;
        }
        // Looked up after the game UID is filled in, because that UID is part of the key the
        // replay database is searched with.
        record.bHasReplay = HasReplay(record.GetKey()) ? 1 : 0;
        LogPrintf(bLocal ? "\t\t\tLOCAL %i - l=%i g=%i p=%i d=%i t=%i %s\n"
                         : "\t\t\tGLOBAL %i - l=%i g=%i p=%i d=%i t=%i %s\n",
                  index++, record.dwLevelID, record.dwGameUID, record.dwPlayerUID, record.dwDate, record.dwTime,
                  record.bHasReplay ? "$REPLAY$" : "");
        // Rows keep their file order and are not sorted here; InsertRecord relies on that order
        // being by time.
        list.Add(record);
    }
    return EChartLoad::Loaded;
}

void CLevelRecords::LoadRecords(const char* szBaseName, CLevel* pOwner)
{
    // The owner has to be set before LoadChart runs, because HasReplay reaches the replay database
    // through it.
    m_pOwner = pOwner;
    m_Local.Clear();
    m_Global.Clear();
    // The local file name carries the game file index, so different indexes use different local
    // files; the global file has no such part.
    std::snprintf(m_szLocalPath, sizeof(m_szLocalPath), "%s.%i.lrec", szBaseName,
                  static_cast<int>(GetGameFileIndex(gameUID)));
    std::snprintf(m_szGlobalPath, sizeof(m_szGlobalPath), "%s.grec", szBaseName);
    m_dwDataStamp = g_Options.dwDataVersion;
    // Flags from a previous level must be dropped before loading, since LoadChart sets them but
    // does not clear them.
    m_bUnreadable[kLocalChart] = m_bUnreadable[kGlobalChart] = false;

    bool bFilledLocal = false;
    bool bFilledGlobal = false;
    const EChartLoad local = LoadChart(kLocalChart, bFilledLocal);
    const EChartLoad global = LoadChart(kGlobalChart, bFilledGlobal);
    // A stale or damaged file is replaced (deleted, its chart being empty) on its
    // own; the other chart's file is never touched because of it.
    if (local == EChartLoad::Invalid || bFilledLocal)
        SaveChart(kLocalChart);
    if (global == EChartLoad::Invalid || bFilledGlobal)
        SaveChart(kGlobalChart);
}

void CLevelRecords::SaveChart(int chart)
{
    const char* szPath = chart == kLocalChart ? m_szLocalPath : m_szGlobalPath;
    if (!szPath[0])
        return;
    // This test comes before the empty-chart branch on purpose: an unreadable chart is usually
    // empty in memory, and that branch would delete its file.
    if (m_bUnreadable[chart]) {
        LogPrintf("SaveRecords: %s could not be read; not written\n", szPath);
        return;
    }
    m_dwDataStamp = g_Options.dwDataVersion;
    const TArray<RecordEntry>& list = Chart(chart);
    if (list.IsEmpty()) {
        Storage_Delete(szPath);
        return;
    }
    const std::vector<uint8_t> image = BuildRecordFile(m_dwDataStamp, list.GetData(), list.GetCount());
    if (!Storage_WriteAtomic(szPath, EStorageFilter::Record, image.data(), image.size()))
        LogPrintf("SaveRecords: %s not written\n", szPath);
}

void CLevelRecords::SaveRecords()
{
    SaveChart(kLocalChart);
    SaveChart(kGlobalChart);
}

void CLevelRecords::CutGlobal(uint32_t count)
{
    while (m_Global.GetCount() > count)
        m_Global.RemoveAt(m_Global.GetCount() - 1);
}

// Places a record by time and saves both charts. A key that is already present is not added again;
// its index is returned.
int CLevelRecords::InsertRecord(int chart, const RecordEntry& record)
{
    const RecordKey key = record.GetKey();
    if (chart == kLocalChart) {
        uint32_t position = m_Local.GetCount();
        for (uint32_t i = 0; i < m_Local.GetCount(); ++i) {
            if (m_Local[i].SameKey(key))
                return static_cast<int>(i);
            // The scan can stop at the first slower row without missing a duplicate, because an
            // equal key has an equal time and so stands before it. A tie goes after the rows
            // already there: into times 100, 200, 200, 300 a new 200 enters at index 3.
            if (m_Local[i].dwTime > record.dwTime) {
                position = i;
                break;
            }
        }
        RecordEntry entry = record;
        entry.bHasReplay = HasReplay(key) ? 1 : 0;
        m_Local.InsertAt(position, entry);
        TrimLocal();
        SaveRecords();
        // This is the slot picked before trimming; 20 or higher gives -1.
        return position < kMaxLocalRecords ? static_cast<int>(position) : -1;
    }

    const uint32_t cap = g_Options.nMaxGlobalRecords;
    uint32_t position = m_Global.GetCount();
    bool bPlayerAbove = false;
    for (uint32_t i = 0; i < m_Global.GetCount(); ++i) {
        if (m_Global[i].SameKey(key)) {
            CutGlobal(cap);
            SaveRecords();
            return static_cast<int>(i);
        }
        if (m_Global[i].dwTime > record.dwTime) {
            position = i;
            break;
        }
        // The global chart holds one row per player, so an equal or faster run by the same player
        // keeps the new one out. The return value is then still the rank of its time.
        if (m_Global[i].dwGameUID == record.dwGameUID && m_Global[i].dwPlayerUID == record.dwPlayerUID)
            bPlayerAbove = true;
    }
    if (!bPlayerAbove) {
        RecordEntry entry = record;
        entry.bHasReplay = HasReplay(key) ? 1 : 0;
        m_Global.InsertAt(position, entry);
        // Removes the player's slower rows below the new one. Going backwards keeps the remaining
        // indexes valid: with 5 rows and position 2, it checks 4 and then 3.
        for (uint32_t i = m_Global.GetCount(); i-- > position + 1;)
            if (m_Global[i].dwGameUID == record.dwGameUID && m_Global[i].dwPlayerUID == record.dwPlayerUID)
                m_Global.RemoveAt(i);
    }
    CutGlobal(cap);
    SaveRecords();
    return position < cap ? static_cast<int>(position) : -1;
}

// Works up from the slowest row while the chart is over its limit. A row goes if it belongs to no
// local player or if a faster row has the same player UID. Each local player's best therefore
// stays, and the chart can remain above 20 rows.
void CLevelRecords::TrimLocal()
{
    for (uint32_t i = m_Local.GetCount(); i-- > 0 && m_Local.GetCount() > kMaxLocalRecords;) {
        const RecordEntry& record = m_Local[i];
        bool bRemove = !IsLocalPlayer(record.dwGameUID, record.dwPlayerUID);
        for (uint32_t j = 0; j < i && !bRemove; ++j)
            if (m_Local[j].dwPlayerUID == record.dwPlayerUID)
                bRemove = true;
        if (bRemove)
            m_Local.RemoveAt(i);
    }
}

int CLevelRecords::DeleteRecord(const RecordKey& key)
{
    bool bRemoved = false;
    for (int chart = kLocalChart; chart <= kGlobalChart; ++chart) {
        TArray<RecordEntry>& list = Chart(chart);
        for (uint32_t i = list.GetCount(); i-- > 0;)
            if (list[i].SameKey(key)) {
                list.RemoveAt(i);
                bRemoved = true;
            }
    }
    // Runs even when neither chart held the key, while the two saves below depend on a row having
    // been removed.
    RemoveSyncEntry(key.dwLevelID);
    if (!bRemoved)
        return 0;
    SaveRecords();
    SaveConfig();
    return 1;
}

int CLevelRecords::TruncateGlobalRecords(uint32_t count, uint32_t checksum)
{
    CutGlobal(count);
    // Taken after the cut, so it covers just the rows that remain. The charts are saved whether or
    // not it matches; the result tells the caller if the global chart agrees with the expected
    // one.
    const uint32_t computed = ChartChecksum(m_Global.GetData(), m_Global.GetCount());
    TrimLocal();
    SaveRecords();
    return computed == checksum ? 1 : 0;
}

uint32_t CLevelRecords::GetRecordCount(int chart) const
{
    return Chart(chart).GetCount();
}

const RecordEntry* CLevelRecords::GetRecord(int chart, uint32_t index) const
{
    const TArray<RecordEntry>& list = Chart(chart);
    // The pointer refers into the chart itself, so it should not be kept across inserts, removals
    // or a reload.
    return index < list.GetCount() ? &list[index] : nullptr;
}

void CLevelRecords::ClearList(int chart)
{
    // Changes memory only. The file remains until the next save, which deletes it if the chart is
    // still empty.
    Chart(chart).Clear();
}

void CLevelRecords::Clear()
{
    m_Local.Free();
    m_Global.Free();
}

const RecordEntry* CLevelRecords::FindRecord(int chart, const RecordKey& key) const
{
    for (const RecordEntry& record : Chart(chart))
        if (record.SameKey(key))
            return &record;
    return nullptr;
}

int CLevelRecords::FindRecordIndex(int chart, const RecordKey& key) const
{
    const TArray<RecordEntry>& list = Chart(chart);
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i].SameKey(key))
            return static_cast<int>(i);
        // A global miss reports where the first slower row stands, as its complement: index 2
        // gives -3, and applying ~ again gives 2. Local misses, and global ones with no slower
        // row, give -1.
        if (chart == kGlobalChart && list[i].dwTime > key.dwTime)
            return ~static_cast<int>(i);
    }
    return -1;
}

const RecordEntry* CLevelRecords::FindRecordByPlayer(int chart, uint32_t dwGameUID, uint32_t dwPlayerUID) const
{
    // Charts are sorted by time, so the first match is the player's fastest run.
    for (const RecordEntry& record : Chart(chart))
        if (record.dwGameUID == dwGameUID && record.dwPlayerUID == dwPlayerUID)
            return &record;
    return nullptr;
}

// Both write only the charts that changed: the others' files already hold
// exactly what a save would write.
void CLevelRecords::ChangeGameID(uint32_t oldUID, uint32_t newUID)
{
    for (int chart = kLocalChart; chart <= kGlobalChart; ++chart) {
        bool bChanged = false;
        for (RecordEntry& record : Chart(chart))
            if (record.dwGameUID == oldUID) {
                record.dwGameUID = newUID;
                bChanged = true;
            }
        if (bChanged)
            SaveChart(chart);
    }
}

void CLevelRecords::ChangePlayerID(uint32_t dwGameUID, uint32_t oldUID, uint32_t newUID)
{
    for (int chart = kLocalChart; chart <= kGlobalChart; ++chart) {
        bool bChanged = false;
        // Player UIDs are matched together with the game UID, so a player of another game with the
        // same number keeps its rows.
        for (RecordEntry& record : Chart(chart))
            if (record.dwGameUID == dwGameUID && record.dwPlayerUID == oldUID) {
                record.dwPlayerUID = newUID;
                bChanged = true;
            }
        if (bChanged)
            SaveChart(chart);
    }
}

void CLevelRecords::CopyRecords(const CLevelRecords& other)
{
    // Paths, data stamp and unreadable flags are not copied, so a save on the copy still goes to
    // its own files, or nowhere if it has no paths.
    m_Local = other.m_Local;
    m_Global = other.m_Global;
    m_pOwner = other.m_pOwner;
}
