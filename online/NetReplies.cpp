// Reply processing: the plan pass acts on what must take effect at once and
// plans the later requests; the commit pass applies a successful exchange.
// Replies are untrusted: before anything is acted on, the whole reply is
// checked (whole chunks, every count within its chunk, the answer the request
// needs), so a damaged reply changes nothing; every name is cut to its 64-byte
// field; a level is handled once per reply and its charts written once.
#include "online/NetProtocol.h"

#include "foundation/ByteOrder.h"
#include "foundation/Chunk.h"
#include "foundation/Log.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Records.h"
#include "gamedata/Replay.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "online/ChunkTypes.h"
#include "online/DownloadFile.h"
#include "online/NetDialog.h"
#include "online/NetGuiLock.h"
#include "online/NetReply.h"
#include "platform/os/Clock.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace {

constexpr size_t kKeyBytes = 20;

// Set while UpdateLastSync applies the replies of a synchronisation: the
// settings are then saved once, after all of them, instead of after each chunk
// that changed them. Thread: task.
bool g_bDeferSave = false;
bool g_bSavePending = false;

void SaveSettings()
{
    if (g_bDeferSave)
        g_bSavePending = true;
    else
        SaveConfig();
}

RecordKey ReadKey(ChunkReader& payload)
{
    RecordKey key;
    key.dwLevelID = payload.ReadU32();
    key.dwGameUID = payload.ReadU32();
    key.dwPlayerUID = payload.ReadU32();
    key.dwDate = payload.ReadU32();
    key.dwTime = payload.ReadU32();
    return key;
}

RecordEntry MakeEntry(const RecordKey& key)
{
    RecordEntry entry{};
    entry.Set(key);
    return entry;
}

// Walks the fields of one payload without passing its end; a field that would
// cross it marks the payload short.
class CFieldCheck {
public:
    CFieldCheck(const uint8_t* pBytes, size_t size) : m_pBytes(pBytes), m_nLeft(size) {}

    bool Skip(uint64_t count)
    {
        if (count > m_nLeft) {
            m_bShort = true;
            m_nLeft = 0;
            return false;
        }
        m_pBytes += count;
        m_nLeft -= static_cast<size_t>(count);
        return true;
    }
    uint32_t U32()
    {
        const uint8_t* pAt = m_pBytes;
        return Skip(4) ? GetU32LE(pAt) : 0;
    }
    void String()
    {
        const uint8_t* pAt = m_pBytes;
        if (Skip(2))
            Skip(static_cast<uint32_t>(pAt[0]) | (static_cast<uint32_t>(pAt[1]) << 8));
    }
    void Blob() { Skip(U32() & kChunkMaxPayload); }
    // count entries of entryBytes each.
    void List(uint32_t count, uint64_t entryBytes) { Skip(uint64_t(count) * entryBytes); }
    bool IsShort() const { return m_bShort; }

private:
    const uint8_t* m_pBytes;
    size_t m_nLeft;
    bool m_bShort = false;
};

// True when the payload holds every field the processing reads from a chunk of
// that type: its fixed fields, and as many entries as its count claims.
bool HoldsItsFields(uint32_t type, const uint8_t* pPayload, size_t size)
{
    CFieldCheck check(pPayload, size);
    switch (type) {
    case CHUNK_HELLO_ACK:
        check.U32();
        break;
    case CHUNK_LOGIN_ACK:
        check.List(2, 4);
        break;
    case CHUNK_REGISTERPLAYER_ACK:
        check.List(2, 4);
        check.String();
        break;
    case CHUNK_REGISTERPLAYER_REJ:
        check.U32();
        check.String();
        break;
    case CHUNK_LOCAL_BT_LIST:
    case CHUNK_REQUEST_REPLAY_LIST:
        check.List(check.U32(), kKeyBytes);
        break;
    case CHUNK_REQUEST_PLAYERNAMES_LIST:
        check.List(check.U32(), 8);
        break;
    case CHUNK_PLAYER_STATS:
        check.List(check.U32(), 20);
        break;
    case CHUNK_WORLD_BT_LIST: {
        const uint32_t levelCount = check.U32();
        check.U32();
        for (uint32_t n = 0; n < levelCount && !check.IsShort(); ++n) {
            check.U32();
            const uint32_t recCount = check.U32();
            check.U32();
            check.List(recCount, 20);  // game, player, date, time, place
            check.U32();
        }
        break;
    }
    case CHUNK_PLAYERNAMES_LIST: {
        const uint32_t count = check.U32();
        for (uint32_t i = 0; i < count && !check.IsShort(); ++i) {
            check.List(2, 4);
            check.String();
        }
        break;
    }
    case CHUNK_UPDATES_LIST: {
        // The count is signed: a negative one is no list, not an empty one.
        const uint32_t count = check.U32();
        if (count > 0x7FFFFFFFu)
            return false;
        check.List(count, 8);
        break;
    }
    case CHUNK_REPLAY:
        check.Skip(kKeyBytes);
        check.Blob();
        break;
    case CHUNK_DOWNLOAD:
        check.List(3, 4);
        check.Blob();
        break;
    case CHUNK_DELETE_RECORD:
        check.Skip(kKeyBytes);
        break;
    default:
        // No fields (acks, rejections, resend), an update record (checked by
        // its own decoder), or a type the client passes over.
        break;
    }
    return !check.IsShort();
}

// Checks the whole reply before anything in it is acted on. Returns 0 when it
// may be processed, else kNetResultFailed (with the reason in the log).
int CheckReply(const CNetReply& reply, ENetExchange exchange)
{
    if (!reply.IsWhole()) {
        LogPrintf(reply.GetSize() < 4 ? "reply refused: empty\n" : "reply refused: a chunk is cut off\n");
        return kNetResultFailed;
    }
    const uint8_t* pBytes = reply.GetBytes();
    const size_t size = reply.GetSize();
    bool bAnswered = exchange == ENetExchange::Other;
    bool bWalkEnds = false;  // the processing stops at a chunk before the end
    int loginAnswers = 0;
    for (size_t cursor = 4; cursor + 4 <= size;) {
        const uint32_t header = GetU32LE(pBytes + cursor);
        const uint32_t type = header >> 24;
        const size_t length = header & kChunkMaxPayload;
        if (type == CHUNK_END)
            break;
        if (!HoldsItsFields(type, pBytes + cursor + 4, length)) {
            LogPrintf("reply refused: chunk %i '%s' holds less than it claims\n", static_cast<int>(type), ChunkName(type));
            return kNetResultFailed;
        }
        cursor += 4 + length;
        if (bWalkEnds)
            continue;
        switch (type) {
        case CHUNK_HELLO_ACK:
            if (exchange == ENetExchange::Register || exchange == ENetExchange::Hello)
                bAnswered = true;
            break;
        case CHUNK_LOGIN_ACK:
            if (exchange == ENetExchange::Login) {
                ++loginAnswers;
                bAnswered = true;
            }
            break;
        case CHUNK_LOGIN_REJ:
            ++loginAnswers;
            bAnswered = true;
            bWalkEnds = true;
            break;
        case CHUNK_HELLO_REJ:
        case CHUNK_REQUEST_RESEND:
            bAnswered = true;
            bWalkEnds = true;
            break;
        default:
            break;
        }
    }
    // Two answers to one login cannot both hold: neither is taken.
    if (exchange == ENetExchange::Login && loginAnswers > 1) {
        LogPrintf("reply refused: %i answers to one login\n", loginAnswers);
        return kNetResultFailed;
    }
    if (!bAnswered) {
        LogPrintf("reply refused: the answer to the request is missing\n");
        return kNetResultFailed;
    }
    return 0;
}

// What one walk over a reply remembers from chunk to chunk.
struct SReplyWalk {
    std::set<uint32_t> handledLevels;    // levels of the chart lists already handled
    uint32_t nRepeatedLevels = 0;
    std::set<CLevel*> unsavedLevels;     // charts changed in memory, written once at the end
    std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>> storedReplays;
    size_t nNamesTaken = 0;              // player names set, at most kMaxSyncNames a reply
};

// Writes the charts that the walk changed in memory; on every way out of it.
void SaveChangedCharts(SReplyWalk& walk)
{
    if (walk.unsavedLevels.empty())
        return;
    CNetGuiLockGuard guiLock;
    for (CLevel* pLevel : walk.unsavedLevels)
        pLevel->GetRecords().SaveRecords();
    walk.unsavedLevels.clear();
}

void RequestNameIfUnknown(CNetDialog& dialog, uint32_t dwGame, uint32_t dwPlayer)
{
    char szName[64];
    if (!GetPlayerName(dwGame, dwPlayer, szName))
        dialog.AddNameToRequest({dwGame, dwPlayer});
}

void ApplyLogin(CNetDialog& dialog, uint32_t dwInstall, uint32_t dwGame)
{
    CNetGuiLockGuard guiLock;
    installUID = dwInstall;
    if (dwGame == gameUID)
        return;
    if (gameUID == 0 && dialog.loginStr[0] == 0) {
        // A new account: what was played so far moves into it.
        gameUID = dwGame;
        AssignGameFileIndex(dwGame);
        ClearPlayerRegistration();
        ChangeGameIDInLevels(0, dwGame);
        ClearSyncLists();
        SaveSettings();
        return;
    }
    // Another account: only the options survive (they are not touched, as the
    // main thread may read them meanwhile).
    ResetAccountData();
    gameUID = dwGame;
    RescanLevelsKeep();
    installUID = dwInstall;
    SaveSettings();
}

void ApplyRegistration(uint32_t dwOld, uint32_t dwNew, const char* szName)
{
    LogPrintf("[%i->%i] %s\n", static_cast<int>(dwOld), static_cast<int>(dwNew), szName);
    CNetGuiLockGuard guiLock;
    if (dwOld == 0) {
        AddPlayer(szName, dwNew);
        SaveSettings();
        return;
    }
    LogPrintf("Global_ChangePlayerID(%i->%i)\n", static_cast<int>(dwOld), static_cast<int>(dwNew));
    ApplyPlayerIDChange(dwOld, dwNew);
    ClearSyncLists();
    for (PlayerProfile* pProfile : g_LocalPlayers)
        if (pProfile->dwPlayerUID == dwNew) {
            pProfile->dwFlags |= kPlayerRegistered;
            break;
        }
    for (PlayerProfile& remote : g_RemotePlayers)
        if (remote.dwPlayerUID == dwNew) {
            remote.dwFlags |= kPlayerRegistered;
            break;
        }
    SaveSettings();
}

// The chart lists of a reply. A level that the reply lists again is passed
// over: each level is handled once per reply, and its charts written once.
// False when the task was told to stop (the level being read is left as it was).
bool ProcessWorldList(CNetDialog& dialog, ChunkReader& payload, int commit, SReplyWalk& walk)
{
    const uint32_t levelCount = payload.ReadU32();
    const uint32_t serverDate = payload.ReadU32();
    // Each level entry needs at least its id, count, clear flag and checksum.
    for (uint32_t n = 0; n < levelCount && PayloadLeft(payload) >= 16; ++n) {
        if (dialog.ShouldStop())
            return false;
        const uint32_t levelID = payload.ReadU32();
        const uint32_t recCount = payload.ReadU32();
        const uint32_t bClearClient = payload.ReadU32();
        if (!walk.handledLevels.insert(levelID).second) {
            ++walk.nRepeatedLevels;
            for (uint32_t r = 0; r < recCount && PayloadLeft(payload) >= 4 + kKeyBytes; ++r)
                for (int word = 0; word < 5; ++word)
                    (void)payload.ReadU32();
            (void)payload.ReadU32();  // its checksum
            continue;
        }
        CLevel* pLevel = FindLevelByID(levelID);
        CNetGuiLockGuard guiLock;
        // The records go into a copy of the level's charts (a copy has no files,
        // so an insertion writes nothing). The plan pass drops it; the commit
        // pass puts it back into the level, which writes the charts once.
        CLevelRecords temporary;
        if (pLevel)
            temporary.CopyRecords(pLevel->GetRecords());
        CLevelRecords* pTarget = (commit && !pLevel) ? nullptr : &temporary;
        if (bClearClient && pTarget)
            pTarget->ClearList(kGlobalChart);
        for (uint32_t r = 0; r < recCount && PayloadLeft(payload) >= 4 + kKeyBytes; ++r) {
            if (dialog.ShouldStop())
                return false;
            const uint32_t dwGame = payload.ReadU32();
            const uint32_t dwPlayer = payload.ReadU32();
            const uint32_t dwDate = payload.ReadU32();
            const uint32_t dwTime = payload.ReadU32();
            const uint32_t place = payload.ReadU32();
            if (place == 0 || !pLevel)
                continue;
            const RecordEntry entry = MakeEntry({levelID, dwGame, dwPlayer, dwDate, dwTime});
            if (dwGame == gameUID)
                (void)pTarget->InsertRecord(kLocalChart, entry);  // its place is not needed here
            (void)pTarget->InsertRecord(kGlobalChart, entry);
            RequestNameIfUnknown(dialog, dwGame, dwPlayer);
        }
        const uint32_t crc = payload.ReadU32();
        if (commit && pLevel) {
            pLevel->GetRecords().CopyRecords(temporary);
            pTarget = &pLevel->GetRecords();
            walk.unsavedLevels.erase(pLevel);  // the check below writes both charts
        }
        if (pLevel) {
            const int bMatch = pTarget->TruncateGlobalRecords(dialog.TaskOptions().nMaxGlobalRecords, crc);
            if (!bMatch && !commit) {
                LogPrintf("\t\tCRC failed!!! re-request WORLD_BT_LIST for this level\n");
                dialog.aCrcFailedLevels.push_back(levelID);
            }
            if (bMatch && commit)
                SetSyncTriple(levelID, serverDate, pTarget->GetRecordCount(kGlobalChart));
        }
        auto& downloads = dialog.aReplayDownloads;
        downloads.erase(std::remove_if(downloads.begin(), downloads.end(),
                                       [&](const RecordKey& key) { return key.dwLevelID == levelID; }),
                        downloads.end());
        if (pTarget && pLevel) {
            const uint32_t count = std::min(pTarget->GetRecordCount(kGlobalChart), dialog.TaskOptions().nMaxReplayRequests);
            for (uint32_t i = 0; i < count; ++i) {
                const RecordEntry* pRecord = pTarget->GetRecord(kGlobalChart, i);
                if (!pRecord->bHasReplay)
                    downloads.push_back(pRecord->GetKey());
            }
        }
        temporary.Clear();
    }
    return true;
}

// The account's records as the server holds them, into both charts of their
// levels. Each level's charts are changed on a copy, put back once the chunk
// is read, and written once at the end of the reply. False when the task was
// told to stop (nothing of this chunk is put back).
bool ProcessLocalList(CNetDialog& dialog, ChunkReader& payload, SReplyWalk& walk)
{
    const uint32_t count = payload.ReadU32();
    CNetGuiLockGuard guiLock;
    std::map<CLevel*, std::unique_ptr<CLevelRecords>> working;
    for (uint32_t i = 0; i < count && PayloadLeft(payload) >= kKeyBytes; ++i) {
        if (dialog.ShouldStop())
            return false;
        const RecordKey key = ReadKey(payload);
        CLevel* pLevel = FindLevelByID(key.dwLevelID);
        if (!pLevel)
            continue;
        std::unique_ptr<CLevelRecords>& pCopy = working[pLevel];
        if (!pCopy) {
            pCopy = std::make_unique<CLevelRecords>();
            pCopy->CopyRecords(pLevel->GetRecords());
        }
        (void)pCopy->InsertRecord(kLocalChart, MakeEntry(key));
        (void)pCopy->InsertRecord(kGlobalChart, MakeEntry(key));
    }
    for (auto& [pLevel, pCopy] : working) {
        pLevel->GetRecords().CopyRecords(*pCopy);
        walk.unsavedLevels.insert(pLevel);
    }
    return true;
}

void ProcessUpdatesList(CNetDialog& dialog, ChunkReader& payload)
{
    dialog.aPacksToRequest.clear();
    // The checked reply holds a count from 0 to 2^31 - 1 and that many pairs.
    const uint32_t count = payload.ReadU32();
    std::set<uint32_t> listed;
    for (uint32_t i = 0; i < count && PayloadLeft(payload) >= 8; ++i) {
        const uint32_t id = payload.ReadU32();
        const uint32_t date = payload.ReadU32();
        // A pack listed again is asked for once, by its first date.
        if (listed.insert(id).second)
            dialog.aPacksToRequest.push_back({id, date});
    }
    CNetGuiLockGuard guiLock;
    bool bRemoved = false;
    for (uint32_t i = 0; i < g_Updates.GetCount();) {
        const UpdateRecord* pRecord = g_Updates[i];
        if (pRecord->dwID == 1) {
            ++i;
            continue;
        }
        auto pair = std::find_if(dialog.aPacksToRequest.begin(), dialog.aPacksToRequest.end(),
                                 [&](const NetPair& entry) { return entry.first == pRecord->dwID; });
        if (pair == dialog.aPacksToRequest.end()) {
            RemoveLevelPack(i);
            bRemoved = true;
            continue;
        }
        if (pair->second == pRecord->dwDate)
            dialog.aPacksToRequest.erase(pair);
        ++i;
    }
    if (bRemoved) {
        (void)SaveUpdatesFile();  // a failed save leaves the old list on disk; the next sync removes again
        dialog.nPackUpdate = 2;
    }
}

void ProcessUpdate(CNetDialog& dialog, const CNetReply& reply)
{
    auto pRecord = std::make_unique<UpdateRecord>();
    if (!DecodeUpdateRecord(reply.GetPayloadBytes(), reply.GetPayloadLength(), *pRecord))
        return;
    // The folder becomes a file name in the levels folder: only a plain pack name may.
    if (pRecord->dwID == 1 || !IsSafePackFolder(pRecord->szFolder)) {
        LogPrintf("refused pack record %u from the server\n", pRecord->dwID);
        return;
    }
    // The size becomes the part file's size: no more than a level pack can be.
    if (pRecord->dwSecondSize > kDownloadMaxTotal) {
        LogPrintf("refused pack record %u from the server: %u bytes\n", pRecord->dwID, pRecord->dwSecondSize);
        return;
    }
    dialog.nPackUpdate = 1;
    CNetGuiLockGuard guiLock;
    AddUpdate(pRecord.release());
    (void)SaveUpdatesFile();  // the list in memory stays; a later save writes it
}

// Read in place from the reply: a range may be megabytes, and need not be copied
// on its way to the part file.
void ProcessDownload(const CNetReply& reply)
{
    const uint8_t* pPayload = reply.GetPayloadBytes();
    const size_t size = reply.GetPayloadLength();
    if (size < 16)
        return;
    const uint32_t id = GetU32LE(pPayload);
    const uint32_t offset = GetU32LE(pPayload + 4);
    const uint32_t length = GetU32LE(pPayload + 8);
    const uint32_t blobLength = GetU32LE(pPayload + 12) & kChunkMaxPayload;
    const uint8_t* pBytes = pPayload + 16;
    // The blob must be whole inside its chunk and as long as the range says.
    if (blobLength != length || blobLength > size - 16)
        return;
    char szPath[260];
    const char* szFolder = GetUpdateFolder(id);
    if (!szFolder || !BuildPackPath(szFolder, szPath, sizeof szPath))
        return;
    if (!WriteDownloadRange(szPath, offset, length, pBytes))
        LogPrintf("download range %u+%u of pack %u not taken\n", offset, length, id);
}

// A replay the task asked for, stored once per reply; the level's charts are
// read anew afterwards (to show its replay flag), so changes of this reply
// that are still in memory are written first.
void ProcessReplay(CNetDialog& dialog, ChunkReader& payload, SReplyWalk& walk)
{
    const RecordKey key = ReadKey(payload);
    const uint8_t* pBytes = nullptr;
    uint32_t length = 0;
    payload.ReadBlob(&pBytes, &length, nullptr);
    if (length == 0)
        return;
    if (std::find(dialog.aRequestedReplays.begin(), dialog.aRequestedReplays.end(), key) ==
        dialog.aRequestedReplays.end()) {
        LogPrintf("replay not asked for, dropped\n");
        return;
    }
    CLevel* pLevel = FindLevelByID(key.dwLevelID);
    if (!pLevel)
        return;
    if (!walk.storedReplays.emplace(key.dwLevelID, key.dwGameUID, key.dwPlayerUID, key.dwDate, key.dwTime).second)
        return;
    // Only a replay that unpacks whole under its own key is stored.
    if (!CheckPackedReplay(pBytes, length, key)) {
        LogPrintf("damaged replay from the server (%u bytes), dropped\n", length);
        return;
    }
    CNetGuiLockGuard guiLock;
    if (walk.unsavedLevels.erase(pLevel))
        pLevel->GetRecords().SaveRecords();
    pLevel->GetReplayDB().Add(key, pBytes, length, 1);
    pLevel->RefreshRecords();
}

// The chunks of one checked reply, in order; the result of ProcessReplyChunks.
int WalkReply(CNetDialog& dialog, CNetReply& reply, int commit, ENetExchange exchange, SReplyWalk& walk)
{
    ChunkReader payload;
    (void)reply.ReadLeadingWord();
    for (;;) {
        if (dialog.ShouldStop())
            return kNetResultCancelled;
        const uint32_t type = reply.NextChunk();
        if (type == CHUNK_END)
            return 0;
        // Pack ranges and update records are read from the reply in place.
        if (type != CHUNK_DOWNLOAD && type != CHUNK_UPDATE)
            (void)reply.LoadPayload(payload);  // without memory the payload reads as empty
        else
            payload.Clear();
        LogPrintf("CHUNK: %i '%s'\n", static_cast<int>(type), ChunkName(type));
        switch (type) {
        case CHUNK_HELLO_ACK:
            LogPrintf("\tdwGameUID=%i\n", static_cast<int>(payload.ReadU32()));
            break;
        case CHUNK_HELLO_REJ:
            return -1;
        case CHUNK_LOGIN_ACK: {
            const uint32_t dwInstall = payload.ReadU32();
            const uint32_t dwGame = payload.ReadU32();
            // Ids change only in answer to a login; anywhere else the chunk is a forgery.
            if (exchange != ENetExchange::Login) {
                LogPrintf("login answer outside the login, ignored\n");
                break;
            }
            SaveChangedCharts(walk);  // another account reads every level's charts anew
            ApplyLogin(dialog, dwInstall, dwGame);
            break;
        }
        case CHUNK_LOGIN_REJ:
            return 2;
        case CHUNK_REGISTERPLAYER_ACK: {
            // Profiles change only in answer to the registration request.
            if (exchange != ENetExchange::Register) {
                LogPrintf("registration answer outside the registration, ignored\n");
                break;
            }
            if (!commit)
                break;
            const uint32_t dwOld = payload.ReadU32();
            const uint32_t dwNew = payload.ReadU32();
            char szName[64];
            payload.ReadString(szName, sizeof szName);
            if (dwNew != 0 && szName[0]) {
                SaveChangedCharts(walk);  // a new player id is written into every level's charts
                ApplyRegistration(dwOld, dwNew, szName);
            }
            break;
        }
        case CHUNK_REGISTERPLAYER_REJ: {
            if (exchange != ENetExchange::Register) {
                LogPrintf("registration answer outside the registration, ignored\n");
                break;
            }
            const uint32_t dwRejected = payload.ReadU32();
            char szRejected[sizeof dialog.szRejectedName];
            payload.ReadString(szRejected, sizeof szRejected);
            {
                // The screens read the rejected name on the main thread.
                CNetGuiLockGuard guiLock;
                dialog.dwRejectedUID = dwRejected;
                std::memcpy(dialog.szRejectedName, szRejected, sizeof szRejected);
            }
            LogPrintf("%i:%s\n", static_cast<int>(dwRejected), szRejected);
            if (dialog.IsPackDownload()) {
                LogPrintf("SKIP because of download...\n");
                break;
            }
            return 3;
        }
        case CHUNK_LOCAL_BT_LIST:
            if (!ProcessLocalList(dialog, payload, walk))
                return kNetResultCancelled;
            break;
        case CHUNK_LOCAL_BT_LIST_ACK:
            dialog.bLocalListAcked = 1;
            break;
        case CHUNK_WORLD_BT_LIST:
            if (!ProcessWorldList(dialog, payload, commit, walk))
                return kNetResultCancelled;
            break;
        case CHUNK_REQUEST_REPLAY_LIST: {
            const uint32_t count = payload.ReadU32();
            for (uint32_t i = 0; i < count && PayloadLeft(payload) >= kKeyBytes; ++i) {
                if (dialog.ShouldStop())
                    return kNetResultCancelled;
                dialog.AddReplayUpload(ReadKey(payload));
            }
            break;
        }
        case CHUNK_REPLAY:
            if (commit)
                ProcessReplay(dialog, payload, walk);
            break;
        case CHUNK_REQUEST_PLAYERNAMES_LIST: {
            if (commit)
                break;
            const uint32_t count = payload.ReadU32();
            for (uint32_t i = 0; i < count && PayloadLeft(payload) >= 8; ++i) {
                const uint32_t dwGame = payload.ReadU32();
                const uint32_t dwPlayer = payload.ReadU32();
                if (dwGame == gameUID)
                    dialog.AddNameToRequest({dwGame, dwPlayer});
            }
            break;
        }
        case CHUNK_PLAYERNAMES_LIST: {
            if (!commit)
                break;
            const uint32_t count = payload.ReadU32();
            // No more names a reply than a task asks for; the rest are passed over.
            const uint32_t taken = static_cast<uint32_t>(std::min<size_t>(count, kMaxSyncNames - walk.nNamesTaken));
            if (taken < count)
                LogPrintf("%u player names, %u taken\n", count, taken);
            walk.nNamesTaken += taken;
            CNetGuiLockGuard guiLock;
            bool bStopped = false;
            for (uint32_t i = 0; i < taken && PayloadLeft(payload) >= 10; ++i) {
                if (dialog.ShouldStop()) {
                    bStopped = true;
                    break;
                }
                const uint32_t dwGame = payload.ReadU32();
                const uint32_t dwPlayer = payload.ReadU32();
                char szName[64];
                payload.ReadString(szName, sizeof szName);
                if (dwGame != 0)
                    SetPlayerName(dwGame, dwPlayer, szName);
            }
            SaveSettings();  // what was set so far stays, on disk as in memory
            if (bStopped)
                return kNetResultCancelled;
            break;
        }
        case CHUNK_PLAYER_STATS: {
            if (!commit)
                break;
            const uint32_t count = payload.ReadU32();
            CNetGuiLockGuard guiLock;
            bool bStopped = false;
            for (uint32_t i = 0; i < count && PayloadLeft(payload) >= 20; ++i) {
                if (dialog.ShouldStop()) {
                    bStopped = true;
                    break;
                }
                const uint32_t dwPlayer = payload.ReadU32();
                uint32_t stats[4];
                for (uint32_t& value : stats)
                    value = payload.ReadU32();
                for (PlayerProfile* pProfile : g_LocalPlayers)
                    if (pProfile->dwPlayerUID == dwPlayer) {
                        pProfile->nWorldRecords = stats[0];
                        pProfile->nTop10 = stats[1];
                        pProfile->nTop50 = stats[2];
                        pProfile->nTop100 = stats[3];
                        break;
                    }
            }
            SaveSettings();
            if (bStopped)
                return kNetResultCancelled;
            break;
        }
        case CHUNK_RESET_SYNC: {
            CNetGuiLockGuard guiLock;
            ClearSyncLists();
            SaveSettings();
            break;
        }
        case CHUNK_UPDATES_LIST:
            if (!commit)
                ProcessUpdatesList(dialog, payload);
            break;
        case CHUNK_UPDATE:
            if (commit)
                ProcessUpdate(dialog, reply);
            break;
        case CHUNK_DOWNLOAD:
            if (commit)
                ProcessDownload(reply);
            break;
        case CHUNK_REQUEST_DUPLICATE:
            break;
        case CHUNK_REQUEST_RESEND: {
            CNetGuiLockGuard guiLock;
            ClearPlayerRegistration();
            ClearSyncLists();
            SaveSettings();
            return 1;
        }
        case CHUNK_DELETE_RECORD:
            if (!commit)
                dialog.AddDeleteRecord(ReadKey(payload));
            break;
        default:
            LogPrintf("UNKNOWN CHUNK!!! %i\n", static_cast<int>(type));
            break;
        }
    }
}

}  // namespace

int ProcessReplyChunks(CNetDialog& dialog, CNetReply& reply, int commit, ENetExchange exchange)
{
    const int checked = CheckReply(reply, exchange);
    if (checked != 0)
        return checked;
    SReplyWalk walk;
    const int result = WalkReply(dialog, reply, commit, exchange, walk);
    SaveChangedCharts(walk);
    if (walk.nRepeatedLevels)
        LogPrintf("%u chart entries of levels listed before in the reply, passed over\n", walk.nRepeatedLevels);
    return result;
}

void UpdateLastSync(CNetDialog& dialog)
{
    dialog.netread1.Rewind();
    dialog.netread1b.Rewind();
    for (CNetReply& reply : dialog.netread2)
        reply.Rewind();
    g_bDeferSave = true;
    g_bSavePending = false;
    // Every reply already passed the plan pass with 0; a stop (cancel or
    // shutdown) leaves the replies not yet applied, and the bookkeeping below.
    bool bStopped = false;
    auto apply = [&](CNetReply& reply) {
        // A reader without a reply (an exchange that was not needed) yields nothing.
        if (!bStopped && reply.GetSize() != 0)
            bStopped = ProcessReplyChunks(dialog, reply, 1) == kNetResultCancelled;
    };
    LogPrintf("===== UpdateLastSync ===== netread1 %ibytes =====\n", static_cast<int>(dialog.netread1.GetSize()));
    apply(dialog.netread1);
    LogPrintf("===== UpdateLastSync ===== netread1b %ibytes =====\n", static_cast<int>(dialog.netread1b.GetSize()));
    apply(dialog.netread1b);
    for (int i = 0; i < kNetSubphaseReaders; ++i) {
        LogPrintf("===== UpdateLastSync ===== netread2[%i] %ibytes =====\n", i,
                  static_cast<int>(dialog.netread2[i].GetSize()));
        apply(dialog.netread2[i]);
    }
    LogPrintf(bStopped ? "===== UpdateLastSync ===== STOPPED. =====\n" : "===== UpdateLastSync ===== DONE. =====\n");
    g_bDeferSave = false;

    CNetGuiLockGuard guiLock;
    if (bStopped) {
        if (g_bSavePending)
            SaveConfig();
        g_bSavePending = false;
        return;
    }
    if (dialog.bLocalListAcked && !dialog.aUploadedLevels.empty()) {
        const uint32_t now = CurrentMinutes();
        for (uint32_t id : dialog.aUploadedLevels)
            SetSyncPair(id, now);
    }
    if (dialog.dwSyncLevUID == 0)
        dialog.TaskOptions().ftLastSync = Os_FileTimeNow();
    if (dialog.dwSyncLevUID == 0 || g_bSavePending)
        SaveConfig();
    g_bSavePending = false;
    if (dialog.nPackUpdate == 2) {
        RescanLevels();
        RefreshUpdateStates();
    } else if (dialog.nPackUpdate == 1) {
        RescanLevelsKeep();
        RefreshUpdateStates();
    }
}
