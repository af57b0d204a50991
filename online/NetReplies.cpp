// Reply processing: the plan pass acts on what must take effect at once and
// plans the later requests; the commit pass applies a successful exchange.
// Every count is bounded by the bytes left in its chunk, and every name is cut
// to its 64-byte field: replies are untrusted.
#include "online/NetProtocol.h"

#include "foundation/ByteOrder.h"
#include "foundation/Chunk.h"
#include "foundation/Log.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Records.h"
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
#include <memory>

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

void ProcessWorldList(CNetDialog& dialog, ChunkReader& payload, int commit)
{
    const uint32_t levelCount = payload.ReadU32();
    const uint32_t serverDate = payload.ReadU32();
    // Each level entry needs at least its id, count, clear flag and checksum.
    for (uint32_t n = 0; n < levelCount && PayloadLeft(payload) >= 16; ++n) {
        const uint32_t levelID = payload.ReadU32();
        const uint32_t recCount = payload.ReadU32();
        const uint32_t bClearClient = payload.ReadU32();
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
}

// The account's records as the server holds them, into both charts of their
// levels. A level's charts are changed on a copy and written once for each run
// of keys of that level, not once for every record.
void ProcessLocalList(ChunkReader& payload)
{
    const uint32_t count = payload.ReadU32();
    CNetGuiLockGuard guiLock;
    CLevel* pCurrent = nullptr;
    CLevelRecords working;
    auto flush = [&] {
        if (!pCurrent)
            return;
        pCurrent->GetRecords().CopyRecords(working);
        pCurrent->GetRecords().SaveRecords();
        working.Clear();
        pCurrent = nullptr;
    };
    for (uint32_t i = 0; i < count && PayloadLeft(payload) >= kKeyBytes; ++i) {
        const RecordKey key = ReadKey(payload);
        CLevel* pLevel = FindLevelByID(key.dwLevelID);
        if (!pLevel)
            continue;
        if (pLevel != pCurrent) {
            flush();
            pCurrent = pLevel;
            working.CopyRecords(pLevel->GetRecords());
        }
        (void)working.InsertRecord(kLocalChart, MakeEntry(key));
        (void)working.InsertRecord(kGlobalChart, MakeEntry(key));
    }
    flush();
}

void ProcessUpdatesList(CNetDialog& dialog, ChunkReader& payload)
{
    dialog.aPacksToRequest.clear();
    const int32_t count = static_cast<int32_t>(payload.ReadU32());
    for (int32_t i = 0; i < count && PayloadLeft(payload) >= 8; ++i) {
        const uint32_t id = payload.ReadU32();
        const uint32_t date = payload.ReadU32();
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

void ProcessReplay(CNetDialog& dialog, ChunkReader& payload)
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
    CNetGuiLockGuard guiLock;
    pLevel->GetReplayDB().Add(key, pBytes, length, 1);
    pLevel->RefreshRecords();
}

}  // namespace

int ProcessReplyChunks(CNetDialog& dialog, CNetReply& reply, int commit, ENetExchange exchange)
{
    ChunkReader payload;
    (void)reply.ReadLeadingWord();
    for (;;) {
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
            if (exchange != ENetExchange::Login || payload.GetSize() < 8) {
                LogPrintf("login answer outside the login, ignored\n");
                break;
            }
            ApplyLogin(dialog, dwInstall, dwGame);
            break;
        }
        case CHUNK_LOGIN_REJ:
            return 2;
        case CHUNK_REGISTERPLAYER_ACK: {
            if (!commit)
                break;
            const uint32_t dwOld = payload.ReadU32();
            const uint32_t dwNew = payload.ReadU32();
            char szName[64];
            payload.ReadString(szName, sizeof szName);
            if (dwNew != 0 && szName[0])
                ApplyRegistration(dwOld, dwNew, szName);
            break;
        }
        case CHUNK_REGISTERPLAYER_REJ: {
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
            ProcessLocalList(payload);
            break;
        case CHUNK_LOCAL_BT_LIST_ACK:
            dialog.bLocalListAcked = 1;
            break;
        case CHUNK_WORLD_BT_LIST:
            ProcessWorldList(dialog, payload, commit);
            break;
        case CHUNK_REQUEST_REPLAY_LIST: {
            const uint32_t count = payload.ReadU32();
            for (uint32_t i = 0; i < count && PayloadLeft(payload) >= kKeyBytes; ++i)
                dialog.aReplayUploads.push_back(ReadKey(payload));
            break;
        }
        case CHUNK_REPLAY:
            if (commit)
                ProcessReplay(dialog, payload);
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
            CNetGuiLockGuard guiLock;
            for (uint32_t i = 0; i < count && PayloadLeft(payload) >= 10; ++i) {
                const uint32_t dwGame = payload.ReadU32();
                const uint32_t dwPlayer = payload.ReadU32();
                char szName[64];
                payload.ReadString(szName, sizeof szName);
                if (dwGame != 0)
                    SetPlayerName(dwGame, dwPlayer, szName);
            }
            SaveSettings();
            break;
        }
        case CHUNK_PLAYER_STATS: {
            if (!commit)
                break;
            const uint32_t count = payload.ReadU32();
            CNetGuiLockGuard guiLock;
            for (uint32_t i = 0; i < count && PayloadLeft(payload) >= 20; ++i) {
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
            if (!commit && PayloadLeft(payload) >= kKeyBytes)
                dialog.aDeleteRecords.push_back(ReadKey(payload));
            break;
        default:
            LogPrintf("UNKNOWN CHUNK!!! %i\n", static_cast<int>(type));
            break;
        }
    }
}

void UpdateLastSync(CNetDialog& dialog)
{
    dialog.netread1.Rewind();
    dialog.netread1b.Rewind();
    for (CNetReply& reply : dialog.netread2)
        reply.Rewind();
    g_bDeferSave = true;
    g_bSavePending = false;
    LogPrintf("===== UpdateLastSync ===== netread1 %ibytes =====\n", static_cast<int>(dialog.netread1.GetSize()));
    (void)ProcessReplyChunks(dialog, dialog.netread1, 1);  // every reply already passed the plan pass with 0
    LogPrintf("===== UpdateLastSync ===== netread1b %ibytes =====\n", static_cast<int>(dialog.netread1b.GetSize()));
    (void)ProcessReplyChunks(dialog, dialog.netread1b, 1);
    for (int i = 0; i < kNetSubphaseReaders; ++i) {
        LogPrintf("===== UpdateLastSync ===== netread2[%i] %ibytes =====\n", i,
                  static_cast<int>(dialog.netread2[i].GetSize()));
        (void)ProcessReplyChunks(dialog, dialog.netread2[i], 1);
    }
    LogPrintf("===== UpdateLastSync ===== DONE. =====\n");
    g_bDeferSave = false;

    CNetGuiLockGuard guiLock;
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
