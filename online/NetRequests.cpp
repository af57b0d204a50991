// The request builders of the online tasks.
#include "online/NetProtocol.h"

#include "foundation/Chunk.h"
#include "gamedata/Storage.h"
#include "foundation/Log.h"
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

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Longest pack file name accepted, counted with its four-character extension: 64 characters pass,
// 65 do not.
constexpr size_t kMaxPackFolder = 64;

// The count is written before it is raised, so a counted request carries the old value and the
// next request the raised one. Requests that pass false for bCount repeat the current value
// without using one up.
void WriteHello(ChunkWriter& writer, CNetDialog& dialog, bool bCount)
{
    Options& options = dialog.TaskOptions();
    writer.BeginChunk(CHUNK_HELLO);
    writer.WriteU32(kHelloVersion);
    writer.WriteU32(installUID);
    writer.WriteU32(gameUID);
    writer.WriteU32(options.syncCount);
    if (bCount)
        ++options.syncCount;
}

// EndChunk is called only here; the builders otherwise go straight from one BeginChunk to the
// next. A request therefore has to finish through FinishRequest.
void WriteEnd(ChunkWriter& writer)
{
    writer.BeginChunk(CHUNK_END);
    writer.EndChunk();
}

void WriteKey(ChunkWriter& writer, const RecordKey& key)
{
    writer.WriteU32(key.dwLevelID);
    writer.WriteU32(key.dwGameUID);
    writer.WriteU32(key.dwPlayerUID);
    writer.WriteU32(key.dwDate);
    writer.WriteU32(key.dwTime);
}

// Scales a setting and cuts it down to a whole number of four bits: 0.75 at scale 10 becomes 7,
// and 1.0 becomes 10. Zero, negative values and NaN fail the comparison and give 0, which also
// keeps them out of the unsigned cast. A scaled value of 16 would wrap to 0.
uint32_t Bits(float value, float scale)
{
    const float scaled = value * scale;
    return scaled > 0.0f ? static_cast<uint32_t>(scaled) & 0xF : 0;
}

void WriteInfo(ChunkWriter& writer, const Options& settings)
{
    writer.BeginChunk(CHUNK_INFO);
    writer.WriteU32(0x01000000);
    writer.WriteU32(1);
    // The system word and the locale are not reported from this platform.
    writer.WriteU32(0);
    writer.WriteU32(0);
    // Each scaled setting has four bits, from bit 20 down to bit 8; nAutoSync has bits 4 and 5,
    // and the flags bits 3 to 0. Sound 1.0, music 0.5, detail 1.0, sensitivity 0.5 and nAutoSync 1
    // with no flag set give 0xA52510.
    const uint32_t optionBits = (Bits(settings.fSoundVolume, 10.0f) << 20) | (Bits(settings.fMusicVolume, 10.0f) << 16) |
                                (Bits(settings.fDetail, 2.0f) << 12) | (Bits(settings.fSensitivity, 10.0f) << 8) |
                                ((settings.nAutoSync & 3) << 4) | ((settings.bFullscreenCursor & 1) << 3) |
                                ((settings.bInvertY & 1) << 2) | ((settings.bDrawMirror & 1) << 1) |
                                (settings.bFullscreen & 1);
    writer.WriteU32(optionBits);
    // The 16-bit counters keep only their low half: 70000 goes out as 4464.
    writer.WriteU16(static_cast<uint16_t>(settings.nStarts));
    writer.WriteU32(settings.nRunsStarted);
    writer.WriteU32(settings.nRunsFinished);
    writer.WriteU16(static_cast<uint16_t>(settings.nOwnReplaysWatched));
    writer.WriteU16(static_cast<uint16_t>(settings.nOtherReplaysWatched));
    for (uint32_t counter : settings.nSyncCounters)
        writer.WriteU16(static_cast<uint16_t>(counter));
    writer.WriteU16(static_cast<uint16_t>(settings.nPackDownloadsStarted));
    writer.WriteU16(static_cast<uint16_t>(settings.nPackDownloadsFinished));
    writer.WriteU16(static_cast<uint16_t>(settings.nReplayDBCompactions));
    writer.WriteU32(settings.nBytesSent);
    writer.WriteU32(settings.nBytesReceived);
    writer.WriteU32(0);
    writer.WriteU32(0);
}

// Write errors are not checked one by one in the builders; this single test at the end covers the
// whole stream. After a failure the writer is empty, just as when a builder finds nothing to ask
// for.
void FinishRequest(ChunkWriter& writer)
{
    WriteEnd(writer);
    if (writer.HasFailed()) {
        // An incomplete stream must not go out.
        LogPrintf("request could not be built\n");
        writer.Reset();
    }
}

}  // namespace

// Accepts a bare file name only: letters, digits, spaces, underscores and hyphens, then .dat or
// .DAT. "My Pack.dat" passes; "..\a.dat" fails on its first dot, and "a.b.dat" on the inner one.
// Without dots, slashes or colons in the stem, the name cannot lead out of the folder that
// BuildPackPath puts in front of it.
bool IsSafePackFolder(const char* szFolder)
{
    if (!szFolder)
        return false;
    const size_t length = strlen(szFolder);
    // Has to come before the extension test, which steps back four characters from the end. A name
    // that is nothing but the extension is refused too.
    if (length <= 4 || length > kMaxPackFolder)
        return false;
    if (strcmp(szFolder + length - 4, ".dat") != 0 && strcmp(szFolder + length - 4, ".DAT") != 0)
        return false;
    for (size_t i = 0; i + 4 < length; ++i) {
        // isalnum is undefined for negative values, which a plain char above 127 may have, hence
        // the unsigned type.
        const unsigned char c = static_cast<unsigned char>(szFolder[i]);
        if (!isalnum(c) && c != ' ' && c != '_' && c != '-')
            return false;
    }
    return szFolder[0] != ' ';
}

bool BuildPackPath(const char* szFolder, char* szOut, size_t capacity)
{
    // Emptied at once, so that a refused name does not leave an old path in the buffer.
    if (capacity)
        szOut[0] = 0;
    if (!IsSafePackFolder(szFolder)) {
        LogPrintf("refused pack file name from the server\n");
        return false;
    }
    const int written = snprintf(szOut, capacity, "%sLevels\\%s", Storage_CommonFolder(), szFolder);
    // snprintf returns the length the full path needs without its terminator, so 260 characters
    // are already too many for a buffer of 260. A cut path would name another file and is emptied
    // instead.
    if (written < 0 || static_cast<size_t>(written) >= capacity) {
        szOut[0] = 0;
        return false;
    }
    return true;
}

// Leaves the writer empty when both IDs are known and no login text was given. If either ID is
// still 0, the request is built even with an empty text. The text "new" is sent as an empty
// string.
void BuildLoginRequest(ChunkWriter& writer, CNetDialog& dialog)
{
    writer.Reset();
    if (installUID != 0 && gameUID != 0 && dialog.loginStr[0] == 0)
        return;
    writer.BeginChunk(CHUNK_LOGIN);
    writer.WriteU32(installUID);
    writer.WriteString(strcmp(dialog.loginStr, "new") == 0 ? "" : dialog.loginStr);
    FinishRequest(writer);
}

void BuildRegisterRequest(ChunkWriter& writer, CNetDialog& dialog)
{
    writer.Reset();
    // Starts as true, so an empty profile list counts as registered. With gameUID still 0 the
    // request is built all the same, and may then hold only the hello and the end chunk.
    bool bAllRegistered = true;
    for (const PlayerProfile* pProfile : g_LocalPlayers)
        if (!(pProfile->dwFlags & kPlayerRegistered))
            bAllRegistered = false;
    if (gameUID != 0 && bAllRegistered)
        return;
    WriteHello(writer, dialog, false);
    for (const PlayerProfile* pProfile : g_LocalPlayers) {
        if (pProfile->dwFlags & kPlayerRegistered)
            continue;
        writer.BeginChunk(CHUNK_REGISTERPLAYER);
        writer.WriteU32(pProfile->dwPlayerUID);
        writer.WriteU32(pProfile->dwFlags);
        writer.WriteString(pProfile->szName);
    }
    FinishRequest(writer);
}

void BuildPhase1Request(ChunkWriter& writer, CNetDialog& dialog)
{
    writer.Reset();
    // An ID whose level is gone falls back to 0, which means all levels below. This also
    // guarantees that the later FindLevelByID does not put a null pointer into the list.
    if (dialog.dwSyncLevUID != 0 && !FindLevelByID(dialog.dwSyncLevUID)) {
        CNetGuiLockGuard guiLock;  // an input the screens may read
        dialog.dwSyncLevUID = 0;
    }
    WriteHello(writer, dialog, true);

    // The records to send: per level and profile, the first of the local chart
    // that is not older than the level's last synchronisation.
    std::vector<CLevel*> levels;
    if (dialog.dwSyncLevUID != 0)
        levels.push_back(FindLevelByID(dialog.dwSyncLevUID));
    else
        for (uint32_t i = 0; i < g_Levels.GetCount(); ++i)
            levels.push_back(g_Levels[i]);
    dialog.aUploadedLevels.clear();
    // Collected first because the chunk states the number of keys ahead of the keys themselves.
    std::vector<RecordKey> selected;
    for (CLevel* pLevel : levels) {
        const CLevelRecords& records = pLevel->GetRecords();
        const uint32_t since = GetSyncPair(pLevel->GetID());
        bool bAny = false;
        for (const PlayerProfile* pProfile : g_LocalPlayers) {
            for (uint32_t i = 0; i < records.GetRecordCount(kLocalChart); ++i) {
                const RecordEntry* pRecord = records.GetRecord(kLocalChart, i);
                // The date test includes equality, so a record made at the very moment of the last
                // synchronisation is sent again rather than missed. With since at 100 and a
                // profile's records dated 80, 120 and 150 in chart order, the one dated 120 is
                // chosen and the search stops there.
                if (pRecord->dwPlayerUID == pProfile->dwPlayerUID && pRecord->dwDate >= since) {
                    selected.push_back({pLevel->GetID(), gameUID, pRecord->dwPlayerUID, pRecord->dwDate, pRecord->dwTime});
                    bAny = true;
                    break;
                }
            }
        }
        if (bAny)
            dialog.aUploadedLevels.push_back(pLevel->GetID());
    }
    writer.BeginChunk(CHUNK_LOCAL_BT_LIST);
    writer.WriteU32(static_cast<uint32_t>(selected.size()));
    for (const RecordKey& key : selected)
        WriteKey(writer, key);

    // World records are asked for the one chosen level or for the unlocked levels, whereas the
    // local records above were gathered from all of g_Levels.
    std::vector<uint32_t> ids;
    if (dialog.dwSyncLevUID != 0) {
        ids.push_back(dialog.dwSyncLevUID);
    } else {
        TArray<uint32_t> unlocked;
        CollectUnlockedLevels(unlocked);
        ids.assign(unlocked.begin(), unlocked.end());
    }
    uint32_t date = 0;
    uint32_t topnum = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        uint32_t levelDate = 0;
        uint32_t levelTop = 0;
        (void)GetSyncTriple(ids[i], &levelDate, &levelTop);  // 0 and 0 for a level never received
        // One date and one topnum stand for the whole list, so the lowest of each is taken and no
        // level misses anything. Levels with 500/10 and 300/20 give 300 and 10, which may come
        // from different levels. A single level never received brings both to 0. The first pass
        // seeds the minimum, as starting from 0 would keep it there.
        date = i == 0 ? levelDate : std::min(date, levelDate);
        topnum = i == 0 ? levelTop : std::min(topnum, levelTop);
    }
    writer.BeginChunk(CHUNK_REQUEST_WORLD_BT_LIST);
    writer.WriteU32(static_cast<uint32_t>(ids.size()));
    writer.WriteU32(dialog.TaskOptions().nMaxGlobalRecords);
    writer.WriteU32(date);
    writer.WriteU32(topnum);
    for (uint32_t id : ids)
        writer.WriteU32(id);

    if (dialog.bRequestStats) {
        writer.BeginChunk(CHUNK_REQUEST_PLAYER_STATS);
        writer.WriteU32(g_LocalPlayers.GetCount());
        for (const PlayerProfile* pProfile : g_LocalPlayers)
            writer.WriteU32(pProfile->dwPlayerUID);
    }
    // This chunk has no payload: WriteInfo begins its own chunk right away.
    writer.BeginChunk(CHUNK_REQUEST_UPDATES_LIST);
    WriteInfo(writer, dialog.TaskOptions());
    FinishRequest(writer);
}

void BuildPhase1BRequest(ChunkWriter& writer, CNetDialog& dialog)
{
    writer.Reset();
    // With none of the three lists filled, the writer stays empty and not even a hello is written.
    if (dialog.aCrcFailedLevels.empty() && dialog.aPacksToRequest.empty() && dialog.aDeleteRecords.empty())
        return;
    WriteHello(writer, dialog, false);
    if (!dialog.aCrcFailedLevels.empty()) {
        writer.BeginChunk(CHUNK_REQUEST_WORLD_BT_LIST);
        writer.WriteU32(static_cast<uint32_t>(dialog.aCrcFailedLevels.size()));
        writer.WriteU32(dialog.TaskOptions().nMaxGlobalRecords);
        for (uint32_t id : dialog.aCrcFailedLevels) {
            // Forgets what was received for this level, so that a later BuildPhase1Request treats
            // it as never received.
            SetSyncTriple(id, 0, 0);
            writer.WriteU32(id);
            writer.WriteU32(0);
            writer.WriteU32(0);
        }
    }
    for (const NetPair& pack : dialog.aPacksToRequest) {
        writer.BeginChunk(CHUNK_REQUEST_UPDATE);
        writer.WriteU32(pack.first);
    }
    for (const RecordKey& key : dialog.aDeleteRecords) {
        CLevel* pLevel = FindLevelByID(key.dwLevelID);
        // A key for an unknown level is passed over without an acknowledgement.
        if (!pLevel)
            continue;
        {
            // The lock covers only the change to the chart and is released before the chunk is
            // written.
            CNetGuiLockGuard guiLock;
            (void)pLevel->GetRecords().DeleteRecord(key);  // a record already gone is acknowledged all the same
        }
        writer.BeginChunk(CHUNK_DELETE_RECORD_ACK);
        WriteKey(writer, key);
    }
    FinishRequest(writer);
}

// Builds part index of count. Names go into the first part only, while uploads and downloads are
// spread over all parts. No hello is written here.
void BuildSubphaseRequest(ChunkWriter& writer, CNetDialog& dialog, int index, int count)
{
    writer.Reset();
    if (count < 1 || index < 0 || index >= count)
        return;
    bool bAny = false;
    if (index == 0 && !dialog.aNamesToRequest.empty()) {
        writer.BeginChunk(CHUNK_REQUEST_PLAYERNAMES_LIST);
        writer.WriteU32(static_cast<uint32_t>(dialog.aNamesToRequest.size()));
        for (const NetPair& pair : dialog.aNamesToRequest) {
            writer.WriteU32(pair.first);
            writer.WriteU32(pair.second);
        }
        bAny = true;
    }
    const size_t uploads = dialog.aReplayUploads.size();
    // Each part ends where the next one starts, so no entry is lost or sent twice. Seven uploads
    // in three parts give the ranges 0 to 2, 2 to 4 and 4 to 7, with the upper end excluded.
    // Multiplying before dividing is what spreads the remainder.
    const size_t uploadFrom = uploads * static_cast<size_t>(index) / static_cast<size_t>(count);
    const size_t uploadTo = uploads * static_cast<size_t>(index + 1) / static_cast<size_t>(count);
    std::vector<uint8_t> replay;
    for (size_t i = uploadFrom; i < uploadTo; ++i) {
        const RecordKey& key = dialog.aReplayUploads[i];
        CLevel* pLevel = FindLevelByID(key.dwLevelID);
        if (!pLevel)
            continue;
        replay.clear();
        const RecordEntry* pRecord = pLevel->GetRecords().FindRecord(kLocalChart, key);
        // A record that is missing, has no replay or cannot be read still gets its chunk, with an
        // empty blob. Only an unknown level or a lack of memory drops the entry altogether.
        if (pRecord && pRecord->bHasReplay) {
            const uint32_t size = pLevel->GetReplayDB().GetSize(key);
            try {
                replay.resize(size);
            } catch (const std::bad_alloc&) {
                continue;  // no memory for it: the entry is skipped
            }
            if (size && !pLevel->GetReplayDB().Read(key, replay.data(), size))
                replay.clear();
        }
        writer.BeginChunk(CHUNK_REPLAY);
        WriteKey(writer, key);
        writer.WriteBlob(replay.data(), replay.size());
        bAny = true;
    }
    const size_t downloads = dialog.aReplayDownloads.size();
    const size_t downloadFrom = downloads * static_cast<size_t>(index) / static_cast<size_t>(count);
    const size_t downloadTo = downloads * static_cast<size_t>(index + 1) / static_cast<size_t>(count);
    if (downloadTo > downloadFrom) {
        writer.BeginChunk(CHUNK_REQUEST_REPLAY_LIST);
        writer.WriteU32(static_cast<uint32_t>(downloadTo - downloadFrom));
        for (size_t i = downloadFrom; i < downloadTo; ++i) {
            WriteKey(writer, dialog.aReplayDownloads[i]);
            // Noted in the order of asking; the list is only added to here, so it grows over the
            // subphases.
            dialog.aRequestedReplays.push_back(dialog.aReplayDownloads[i]);
        }
        bAny = true;
    }
    // A part can be empty, for example when one replay is split over two parts. Finishing it would
    // leave a lone end chunk in the writer.
    if (bAny)
        FinishRequest(writer);
    else
        writer.Reset();
}

// Uses the same list chunk as the subphases, with a count of 1, but opens with a counted hello.
void BuildReplayRequest(ChunkWriter& writer, CNetDialog& dialog)
{
    writer.Reset();
    WriteHello(writer, dialog, true);
    writer.BeginChunk(CHUNK_REQUEST_REPLAY_LIST);
    writer.WriteU32(1);
    WriteKey(writer, dialog.replayKey);
    dialog.aRequestedReplays.push_back(dialog.replayKey);
    FinishRequest(writer);
}

void BuildDownloadRequest(ChunkWriter& writer, CNetDialog& dialog)
{
    writer.Reset();
    WriteHello(writer, dialog, true);
    const UpdateRecord* pRecord = nullptr;
    // An entry with a second size of 0 is passed over even if its ID matches, and the search goes
    // on.
    for (const UpdateRecord* pUpdate : g_Updates)
        if (pUpdate->dwID == dialog.dwPackID && pUpdate->dwSecondSize != 0) {
            pRecord = pUpdate;
            break;
        }
    char szPath[260];
    // If no entry was found or its name was refused, the request still goes out, with just the
    // hello and the end chunk.
    if (pRecord && BuildPackPath(pRecord->szFolder, szPath, sizeof szPath)) {
        (void)OpenDownload(szPath, pRecord->dwSecondSize);  // a missing part file fails the writes, and so the task
        // A size beyond any pack's is not asked for (the download refused it).
        if (pRecord->dwSecondSize <= kDownloadMaxTotal) {
            writer.BeginChunk(CHUNK_REQUEST_DOWNLOAD);
            writer.WriteU32(pRecord->dwID);
            writer.WriteU32(0);
            writer.WriteU32(pRecord->dwSecondSize);
        }
    }
    FinishRequest(writer);
}

// Has to run before the subphase requests are built, since it fills the name list that the first
// of them sends and works out the number of parts.
int PlanPhase3(CNetDialog& dialog)
{
    LogPrintf("//=========================  PHASE 3  =============================\n");
    char szName[64];
    for (uint32_t i = 0; i < g_Levels.GetCount(); ++i) {
        const CLevelRecords& records = g_Levels[i]->GetRecords();
        for (uint32_t r = 0; r < records.GetRecordCount(kGlobalChart); ++r) {
            const RecordEntry* pRecord = records.GetRecord(kGlobalChart, r);
            // Only the result of the lookup matters; the name itself is not used.
            if (!GetPlayerName(pRecord->dwGameUID, pRecord->dwPlayerUID, szName))
                dialog.AddNameToRequest({pRecord->dwGameUID, pRecord->dwPlayerUID});
        }
    }
    const size_t uploads = dialog.aReplayUploads.size();
    const size_t downloads = dialog.aReplayDownloads.size();
    // One part for every five full replays, between 1 and 5: 3 replays give 0, raised to 1; 21
    // give 4; 40 give 8, cut to 5. Names do not count towards it.
    int count = static_cast<int>(std::min<size_t>((uploads + downloads) / 5, 5));
    count = std::max(count, 1);
    LogPrintf("SUBPHASES = %i\n", count);
    LogPrintf("    nRequestedNames = %i\n", static_cast<int>(dialog.aNamesToRequest.size()));
    LogPrintf("    nReplayUpload = %i\n", static_cast<int>(uploads));
    LogPrintf("    nReplayDownload = %i\n", static_cast<int>(downloads));
    // A single part keeps the progress steps as they are. Otherwise they are replaced by one step
    // per part that shares the expected time: 12 over 4 parts gives 3 each, and no step goes below
    // 1.
    if (count >= 2) {
        dialog.GetProgress().ClearSteps();
        for (int i = 0; i < count; ++i)
            dialog.AddStep(std::max(1.0f, dialog.TaskOptions().fTaskTimes[3] / static_cast<float>(count)));
    }
    return count;
}
