// The replay database of a level.
#include "gamedata/ReplayDB.h"

#include "gamedata/Bytes.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Keeps a level's packed replays in one file and their index in memory. Open comes first: it sets
// the path, reads the file through ParseReplayDBImage and settles whether later calls may write.
// Add, Compact, Prune and ChangeIDs then share one pattern: they load the whole file, edit a copy
// of the index, let WriteIndexInto put that copy into the image, and take it over as m_Index once
// StoreImage has succeeded. A failed write therefore leaves the index as it was before the call.
// Read uses the index to fetch a single replay's bytes without loading the rest.
constexpr uint32_t kIndexRoomSlack = 2439;  // room for at least 50 further entries after a compaction
// Both constants are byte offsets into a packed replay, not word numbers: the magic fills bytes 0
// to 3 and the level ID bytes 4 to 7, so the game UID starts at 8 and the player UID at 12.
constexpr size_t kReplayHeaderGameWord = 8;
constexpr size_t kReplayHeaderPlayerWord = 12;

// Needed because ReplayDB_KeepKey may be called from any thread while Prune reads the key and its
// flag as a pair.
std::mutex g_KeptKeyLock;
RecordKey g_KeptKey = {};  // Guarded by g_KeptKeyLock
bool g_bHaveKeptKey = false;

// The field order and offsets must stay identical to those in GetEntryAt; together they define the
// 28-byte entry on disk.
void PutEntry(uint8_t* p, const ReplayIndexEntry& entry)
{
    PutU32LE(p, entry.key.dwLevelID);
    PutU32LE(p + 4, entry.key.dwGameUID);
    PutU32LE(p + 8, entry.key.dwPlayerUID);
    PutU32LE(p + 12, entry.key.dwDate);
    PutU32LE(p + 16, entry.key.dwTime);
    PutU32LE(p + 20, entry.dwOffset);
    PutU32LE(p + 24, entry.dwSize);
}

ReplayIndexEntry GetEntryAt(const uint8_t* p)
{
    ReplayIndexEntry entry;
    entry.key = {GetU32LE(p), GetU32LE(p + 4), GetU32LE(p + 8), GetU32LE(p + 12), GetU32LE(p + 16)};
    entry.dwOffset = GetU32LE(p + 20);
    entry.dwSize = GetU32LE(p + 24);
    return entry;
}

}  // namespace

// Entries are checked one by one, so a damaged one is counted in nDropped and the others survive.
// False is returned just for a file of 16 bytes or less, or one without the magic.
bool ParseReplayDBImage(const uint8_t* pBytes, size_t size, ReplayDBImage& out)
{
    out = ReplayDBImage();
    if (!pBytes || size <= kReplayDBHeaderBytes || GetU32LE(pBytes) != FourCC("ZTRD"))
        return false;
    out.dwStamp = GetU32LE(pBytes + 4);
    out.dwDataStart = GetU32LE(pBytes + 8);
    const uint64_t count = GetU32LE(pBytes + 12);
    // Every file this database writes reaches at least to its data start. A data
    // start below the header or beyond the end is damage: the index then ends
    // where the first replay it names begins, and that replay's offset becomes
    // the data start.
    out.bDataStartRepaired = out.dwDataStart < kReplayDBHeaderBytes || out.dwDataStart > size;
    // The index lies below the data start and inside the file.
    const uint64_t indexArea = out.bDataStartRepaired ? size : out.dwDataStart;
    // The stored count is not relied on: it is capped by the slots that fit. With a data start of
    // 1024, (1024 - 16) / 28 gives 36 slots, so a count of 40 reads 36 entries and drops 4.
    const uint64_t fitting =
        std::min<uint64_t>(count, (indexArea - kReplayDBHeaderBytes) / kReplayDBEntryBytes);
    uint64_t firstReplay = UINT64_MAX;
    uint64_t read = 0;
    for (; read < fitting; ++read) {
        const uint64_t slotEnd = kReplayDBHeaderBytes + (read + 1) * kReplayDBEntryBytes;
        // Without a usable data start, the lowest replay offset found so far marks where the index
        // must end. If the first entry names offset 72, slot 2 (ending at 72) is still read, while
        // slot 3 (ending at 100) would be replay bytes and stops the loop.
        if (out.bDataStartRepaired && slotEnd > firstReplay)
            break;
        const uint64_t indexEnd =
            out.bDataStartRepaired ? slotEnd : kReplayDBHeaderBytes + fitting * kReplayDBEntryBytes;
        const ReplayIndexEntry entry = GetEntryAt(pBytes + kReplayDBHeaderBytes + read * kReplayDBEntryBytes);
        // Summed in 64 bits, since a damaged offset and size could wrap around in 32 bits and pass
        // the check against the file size.
        const uint64_t end = static_cast<uint64_t>(entry.dwOffset) + entry.dwSize;
        if (entry.dwOffset < indexEnd || end > size) {
            ++out.nDropped;
            continue;
        }
        out.entries.push_back(entry);
        firstReplay = std::min<uint64_t>(firstReplay, entry.dwOffset);
    }
    // Adds the entries the loop never reached, either beyond the slots that fit or behind the
    // break.
    out.nDropped += static_cast<uint32_t>(count - read);
    if (out.bDataStartRepaired) {
        // With no replay left, a new database's data start (the next add writes
        // the file up to it).
        out.dwDataStart = out.entries.empty() ? kReplayDBFirstDataStart : static_cast<uint32_t>(firstReplay);
    }
    return true;
}

CReplayDB::CReplayDB() : m_Index(16), m_dwDataStamp(g_Options.dwDataVersion)
{
    m_szPath[0] = 0;
}

// Resets the index and the layout to those of a new database but leaves m_bUnavailable alone; Open
// sets that flag itself after calling this.
void CReplayDB::StartEmpty(bool bDeleteFile)
{
    m_Index.Clear();
    m_dwDataStart = kReplayDBFirstDataStart;
    m_dwDataEnd = kReplayDBFirstDataStart;
    m_dwDataStamp = g_Options.dwDataVersion;
    if (bDeleteFile && m_szPath[0])
        Storage_Delete(m_szPath);
}

// Returns false for a missing file as well as an unreadable one; callers that must tell them apart
// use Storage_ReadAll directly.
bool CReplayDB::LoadImage(std::vector<uint8_t>& image) const
{
    return Storage_ReadAll(m_szPath, EStorageFilter::Record, image) == EStorageRead::Ok;
}

bool CReplayDB::StoreImage(const std::vector<uint8_t>& image) const
{
    if (Storage_WriteAtomic(m_szPath, EStorageFilter::Record, image.data(), image.size()))
        return true;
    LogPrintf("CReplayDB: %s not written\n", m_szPath);
    return false;
}

// Writes the header and the given index, which is passed in so that callers can try a changed copy
// before committing to it. The replays must already lie at the offsets the index names, clear of
// the index itself.
void CReplayDB::WriteIndexInto(std::vector<uint8_t>& image, const TArray<ReplayIndexEntry>& index,
                               uint32_t dwDataStart) const
{
    const size_t indexEnd = kReplayDBHeaderBytes + static_cast<size_t>(index.GetCount()) * kReplayDBEntryBytes;
    // The unused index area is zeroed up to the data start, but never over a
    // replay that a damaged file placed below it.
    size_t zeroEnd = std::max<size_t>(dwDataStart, indexEnd);
    // Each replay below the data start pulls the end of the zeroed range down to its own offset.
    // With 2 entries the index ends at 72, so bytes 72 to 1023 are cleared, but a replay at 500
    // limits that to 72 to 499.
    for (const ReplayIndexEntry& entry : index)
        zeroEnd = std::min<size_t>(zeroEnd, std::max<size_t>(entry.dwOffset, indexEnd));
    // The image can be shorter than the data start, for instance when a damaged file kept no
    // replay and its data start was set to 1024.
    if (image.size() < std::max(indexEnd, zeroEnd))
        image.resize(std::max(indexEnd, zeroEnd), 0);
    PutU32LE(image.data(), FourCC("ZTRD"));
    PutU32LE(image.data() + 4, m_dwDataStamp);
    PutU32LE(image.data() + 8, dwDataStart);
    PutU32LE(image.data() + 12, index.GetCount());
    for (uint32_t i = 0; i < index.GetCount(); ++i)
        PutEntry(image.data() + kReplayDBHeaderBytes + i * kReplayDBEntryBytes, index[i]);
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(indexEnd), image.begin() + static_cast<std::ptrdiff_t>(zeroEnd), 0);
}

// A missing file starts an empty database, an unreadable one is left alone and blocks writing, one
// without a valid header is deleted, and one with a foreign stamp is moved aside unless
// bAcceptAnyStamp is set. A file that passes is repaired where needed and compacted when too
// fragmented.
int CReplayDB::Open(const char* szPath, int bAcceptAnyStamp)
{
    std::snprintf(m_szPath, sizeof(m_szPath), "%s", szPath ? szPath : "");
    m_bUnavailable = false;
    std::vector<uint8_t> image;
    const EStorageRead result = Storage_ReadAll(m_szPath, EStorageFilter::Record, image);
    if (result == EStorageRead::Missing) {
        StartEmpty(false);
        return 0;
    }
    if (result == EStorageRead::Failed) {
        // Kept as it is: its replays may read again once the fault is gone.
        LogPrintf("CReplayDB::Open: %s exists but cannot be read; left in place\n", m_szPath);
        StartEmpty(false);
        m_bUnavailable = true;
        return 0;
    }
    ReplayDBImage parsed;
    if (!ParseReplayDBImage(image.data(), image.size(), parsed)) {
        StartEmpty(true);
        return 0;
    }
    if (!bAcceptAnyStamp && parsed.dwStamp != g_Options.dwDataVersion) {
        // Another installation's database, or ours from before the settings
        // were lost: not read, not destroyed, but moved aside under its name.
        StartEmpty(false);
        if (Storage_MoveAside(m_szPath)) {
            LogPrintf("CReplayDB::Open: %s has another data stamp; moved aside\n", m_szPath);
        } else {
            LogPrintf("CReplayDB::Open: %s has another data stamp and cannot be moved aside; left in place\n",
                      m_szPath);
            // The foreign file still occupies the path, so writing has to be blocked or the next
            // Add would replace it.
            m_bUnavailable = true;
        }
        return 0;
    }
    if (parsed.nDropped)
        LogPrintf("CReplayDB::Open: %s: %u entries lie outside the file\n", m_szPath, parsed.nDropped);
    if (parsed.bDataStartRepaired)
        LogPrintf("CReplayDB::Open: %s: damaged data start, %u taken\n", m_szPath, parsed.dwDataStart);

    m_Index.Clear();
    // Under bAcceptAnyStamp this may differ from the installation's own stamp; later rewrites then
    // preserve the file's stamp.
    m_dwDataStamp = parsed.dwStamp;
    m_dwDataStart = parsed.dwDataStart;
    m_dwDataEnd = m_dwDataStart;
    bool bFilled = false;
    for (ReplayIndexEntry& entry : parsed.entries) {
        // The maximum is taken because a file's entries need not be sorted by offset. Add appends
        // at this position, so it must lie behind every replay.
        m_dwDataEnd = std::max(m_dwDataEnd, entry.dwOffset + entry.dwSize);
        // Entries without a game UID are assigned to the current one. The replay's own header is
        // filled in too, because loading checks the packed replay against its key.
        if (entry.key.dwGameUID == 0 && gameUID != 0) {
            entry.key.dwGameUID = gameUID;
            bFilled = true;
            if (entry.dwSize >= kReplayHeaderGameWord + 4 &&
                GetU32LE(image.data() + entry.dwOffset + kReplayHeaderGameWord) == 0)
                PutU32LE(image.data() + entry.dwOffset + kReplayHeaderGameWord, gameUID);
        }
        m_Index.Add(entry);
    }
    if (bFilled || parsed.nDropped || parsed.bDataStartRepaired) {
        WriteIndexInto(image, m_Index, m_dwDataStart);
        // A failed write is tolerated here: the corrected index stays in use in memory, and the
        // next successful rewrite stores it.
        if (!StoreImage(image))
            LogPrintf("CReplayDB::Open: %s keeps its old index\n", m_szPath);
    }

    uint64_t gapBytes = 0;
    uint32_t gaps = 0;
    // Gaps are measured in index order, which follows the offsets because Add appends and Compact
    // lays replays out in that order. Replays at 1024 (500 bytes) and 2000 leave one gap of 476
    // bytes. Free bytes behind the last replay are not counted, as the next Add writes over them.
    uint64_t previousEnd = m_dwDataStart;
    for (const ReplayIndexEntry& entry : m_Index) {
        if (entry.dwOffset > previousEnd) {
            gapBytes += entry.dwOffset - previousEnd;
            ++gaps;
        }
        previousEnd = static_cast<uint64_t>(entry.dwOffset) + entry.dwSize;
    }
    if (gapBytes > kReplayDBMaxGapBytes || gaps >= kReplayDBMaxGaps)
        Compact();
    return 1;
}

// Stores a replay under a new key; a key already present keeps its old replay. Failures are not
// reported to the caller, who can ask Has afterwards.
void CReplayDB::Add(const RecordKey& key, const void* pReplay, uint32_t size, int bRetryOnce)
{
    if (FindEntry(key) >= 0 || !pReplay)
        return;
    if (m_bUnavailable) {
        LogPrintf("CReplayDB::Add: %s could not be read; replay not added\n", m_szPath);
        return;
    }
    std::vector<uint8_t> image;
    const EStorageRead result = Storage_ReadAll(m_szPath, EStorageFilter::Record, image);
    if (result == EStorageRead::Failed) {
        LogPrintf("CReplayDB::Add: %s cannot be read; replay not added\n", m_szPath);
        return;
    }
    // The index has to be emptied along with the file, or its old entries would point at replays
    // that the new file does not contain.
    if (result == EStorageRead::Missing || image.size() <= kReplayDBHeaderBytes ||
        GetU32LE(image.data()) != FourCC("ZTRD")) {
        // No usable file: whatever the index said is gone with it.
        StartEmpty(false);
        image.assign(kReplayDBHeaderBytes, 0);
    }

    // The index must still fit below the data start with one more entry. At a data start of 1024,
    // the 37th entry needs 16 + 37 * 28 = 1052 bytes, so Compact first moves the replays up to
    // 3072.
    const uint64_t needed = (static_cast<uint64_t>(m_Index.GetCount()) + 1) * kReplayDBEntryBytes + kReplayDBHeaderBytes;
    if (needed > m_dwDataStart) {
        Compact();
        // The second attempt passes 0, so the recursion ends after one round even if Compact could
        // not make room.
        if (bRetryOnce)
            Add(key, pReplay, size, 0);
        return;
    }
    // Offsets are stored in 32 bits, so a file that would outgrow them takes no further replay.
    if (static_cast<uint64_t>(m_dwDataEnd) + size > UINT32_MAX)
        return;

    TArray<ReplayIndexEntry> index = m_Index;
    ReplayIndexEntry entry = {key, m_dwDataEnd, size};
    index.Add(entry);
    if (image.size() < static_cast<size_t>(m_dwDataEnd) + size)
        image.resize(static_cast<size_t>(m_dwDataEnd) + size, 0);
    std::memcpy(image.data() + m_dwDataEnd, pReplay, size);
    WriteIndexInto(image, index, m_dwDataStart);
    if (!StoreImage(image))
        return;
    m_Index = std::move(index);
    m_dwDataEnd += size;
}

// A linear search that returns the first match, or -1. Callers must test the sign before
// converting the result to an unsigned index.
int CReplayDB::FindEntry(const RecordKey& key) const
{
    for (uint32_t i = 0; i < m_Index.GetCount(); ++i)
        if (m_Index[i].key == key)
            return static_cast<int>(i);
    return -1;
}

int CReplayDB::Has(const RecordKey& key) const
{
    return FindEntry(key) >= 0 ? 1 : 0;
}

// Gives the buffer size that Read needs; 0 for an unknown key.
uint32_t CReplayDB::GetSize(const RecordKey& key) const
{
    const int index = FindEntry(key);
    return index < 0 ? 0 : m_Index[static_cast<uint32_t>(index)].dwSize;
}

int CReplayDB::Read(const RecordKey& key, void* pBuffer, uint32_t bufferSize) const
{
    const int index = FindEntry(key);
    if (index < 0 || !pBuffer)
        return 0;
    const ReplayIndexEntry& entry = m_Index[static_cast<uint32_t>(index)];
    // A buffer that is too small gets nothing rather than the beginning of the replay.
    if (entry.dwSize > bufferSize)
        return 0;
    return Storage_ReadRange(m_szPath, EStorageFilter::Record, entry.dwOffset, pBuffer, entry.dwSize) ? 1 : 0;
}

// The pointer leads into m_Index, so it must not be kept across a call that changes the database.
const ReplayIndexEntry* CReplayDB::GetEntry(uint32_t index) const
{
    return index < m_Index.GetCount() ? &m_Index[index] : nullptr;
}

// Rewrites the file with the replays back to back in index order and with fresh room for the
// index. On any failure the old file and the old offsets stay in force.
void CReplayDB::Compact()
{
    if (m_bUnavailable)
        return;
    CountReplayDBCompaction();
    // The layout fields need no reset here: the next Add finds the file missing and calls
    // StartEmpty.
    if (m_Index.IsEmpty()) {
        Storage_Delete(m_szPath);
        return;
    }
    std::vector<uint8_t> oldImage;
    if (!LoadImage(oldImage)) {
        LogPrintf("CReplayDB::Compact: %s cannot be read; left as it is\n", m_szPath);
        return;
    }
    // Rounding down to a multiple of 1024 loses at most 1023 bytes, which leaves 1416 beyond the
    // entries: the 16-byte header and 50 more entries. With 242 entries, 6776 + 2439 = 9215
    // becomes 8192, which holds exactly 292.
    const uint32_t newStart = (m_Index.GetCount() * kReplayDBEntryBytes + kIndexRoomSlack) / 1024 * 1024;
    TArray<ReplayIndexEntry> index = m_Index;
    uint64_t end = newStart;
    for (ReplayIndexEntry& entry : index) {
        if (static_cast<uint64_t>(entry.dwOffset) + entry.dwSize > oldImage.size()) {
            LogPrintf("CReplayDB::Compact: %s changed on disk; left as it is\n", m_szPath);
            return;
        }
        entry.dwOffset = static_cast<uint32_t>(end);
        end += entry.dwSize;
    }
    // Offsets cut to 32 bits in the loop above do no harm, as the copy is discarded here before
    // anything uses them.
    if (end > UINT32_MAX)
        return;
    std::vector<uint8_t> image(static_cast<size_t>(end), 0);
    // m_Index still holds the old offsets and the copy the new ones, so both must keep the same
    // order until the copying is done.
    for (uint32_t i = 0; i < index.GetCount(); ++i)
        std::memcpy(image.data() + index[i].dwOffset, oldImage.data() + m_Index[i].dwOffset, index[i].dwSize);
    WriteIndexInto(image, index, newStart);
    if (!StoreImage(image))
        return;
    m_Index = std::move(index);
    m_dwDataStart = newStart;
    m_dwDataEnd = static_cast<uint32_t>(end);
}

void ReplayDB_KeepKey(const RecordKey* pKey)
{
    std::scoped_lock lock(g_KeptKeyLock);
    g_bHaveKeptKey = pKey != nullptr;
    g_KeptKey = pKey ? *pKey : RecordKey{};
}

void CReplayDB::Prune(const CLevelRecords& records)
{
    // After the player section was lost the game-file map no longer names
    // every account that played here; a replay that looks foreign may be one of
    // theirs, so nothing is pruned.
    if (g_Options.bAccountsLost)
        return;
    // With a chart missing from memory, its replays would all look unneeded.
    if (records.IsChartUnreadable(kLocalChart) || records.IsChartUnreadable(kGlobalChart))
        return;
    RecordKey kept{};
    bool bHaveKept = false;
    {
        // The key is copied out so that the lock is not held during the file work below.
        std::scoped_lock lock(g_KeptKeyLock);
        kept = g_KeptKey;
        bHaveKept = g_bHaveKeptKey;
    }
    TArray<ReplayIndexEntry> index(m_Index.GetCapacity());
    for (const ReplayIndexEntry& entry : m_Index) {
        bool bKeep = records.FindRecord(kLocalChart, entry.key) || records.FindRecord(kGlobalChart, entry.key) ||
                     (bHaveKept && entry.key == kept);
        // A foreign replay is kept whatever the charts say, provided that g_GameFileMap still
        // names its game UID.
        if (entry.key.dwGameUID != gameUID)
            for (const GameFilePair& pair : g_GameFileMap)
                if (pair.dwGameUID == entry.key.dwGameUID)
                    bKeep = true;
        if (bKeep)
            index.Add(entry);
    }
    // The copy can only lose entries, so equal counts mean that nothing was pruned.
    if (index.GetCount() == m_Index.GetCount() || m_bUnavailable)
        return;
    if (index.IsEmpty()) {
        if (Storage_Delete(m_szPath))
            StartEmpty(false);
        return;
    }
    std::vector<uint8_t> image;
    if (!LoadImage(image))
        return;
    // Just the index shrinks; the dropped replays' bytes remain as gaps until a compaction removes
    // them.
    WriteIndexInto(image, index, m_dwDataStart);
    if (StoreImage(image))
        m_Index = std::move(index);
}

// Rewrites the IDs of each entry that match accepts, both in the index and in the replay's own
// header. Match and apply take the game UID first, then the player UID.
template <typename Match, typename Apply>
void CReplayDB::ChangeIDs(Match match, Apply apply)
{
    if (m_bUnavailable)
        return;
    if (m_Index.IsEmpty()) {
        Storage_Delete(m_szPath);
        return;
    }
    // Looking for a match first spares loading and rewriting the file when no entry is concerned.
    bool bAny = false;
    for (const ReplayIndexEntry& entry : m_Index)
        bAny = bAny || match(entry.key.dwGameUID, entry.key.dwPlayerUID);
    if (!bAny)
        return;
    std::vector<uint8_t> image;
    if (!LoadImage(image))
        return;
    TArray<ReplayIndexEntry> index = m_Index;
    for (ReplayIndexEntry& entry : index) {
        if (!match(entry.key.dwGameUID, entry.key.dwPlayerUID))
            continue;
        apply(entry.key.dwGameUID, entry.key.dwPlayerUID);
        if (entry.dwSize >= 32 && static_cast<uint64_t>(entry.dwOffset) + entry.dwSize <= image.size()) {
            uint8_t* pHeader = image.data() + entry.dwOffset;
            uint32_t headerGame = GetU32LE(pHeader + kReplayHeaderGameWord);
            uint32_t headerPlayer = GetU32LE(pHeader + kReplayHeaderPlayerWord);
            // The header is tested on its own, so one that names other IDs than its index entry is
            // left unchanged.
            if (match(headerGame, headerPlayer)) {
                apply(headerGame, headerPlayer);
                PutU32LE(pHeader + kReplayHeaderGameWord, headerGame);
                PutU32LE(pHeader + kReplayHeaderPlayerWord, headerPlayer);
            }
        }
    }
    WriteIndexInto(image, index, m_dwDataStart);
    if (StoreImage(image))
        m_Index = std::move(index);
}

void CReplayDB::ChangeGameID(uint32_t oldUID, uint32_t newUID)
{
    ChangeIDs([oldUID](uint32_t game, uint32_t) { return game == oldUID; },
              [newUID](uint32_t& game, uint32_t&) { game = newUID; });
}

void CReplayDB::ChangePlayerID(uint32_t dwGameUID, uint32_t oldUID, uint32_t newUID)
{
    // The game UID is compared as well, so an equal player UID under another game stays as it is.
    ChangeIDs([dwGameUID, oldUID](uint32_t game, uint32_t player) { return game == dwGameUID && player == oldUID; },
              [newUID](uint32_t&, uint32_t& player) { player = newUID; });
}
