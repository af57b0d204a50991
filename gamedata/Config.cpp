// The settings file.
#include "gamedata/Config.h"

#include "gamedata/Bytes.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "foundation/Buffer.h"
#include "foundation/ByteOrder.h"
#include "foundation/Log.h"
#include "foundation/Lzhuf.h"
#include "foundation/Pack.h"

#include <atomic>
#include <cstdio>
#include <vector>

std::recursive_mutex g_ConfigLock;

namespace {

constexpr char kConfigName[] = "Zenthar.cfg";
constexpr char kBackupName[] = "Zenthar.cfg.bak";
constexpr size_t kMagicBytes = 4;
constexpr size_t kPackSlack = 1024;
// LZHUF gives at most 60 bytes for a match of at least 10 bits, so no honest
// block unpacks to more than 64 times its size; a larger claim is damage.
constexpr uint64_t kMaxExpansion = 64;
// Behind the block: "ZCHK" and the CRC-32 of every byte before it (the magic
// and the block). A reader that knows only the magic and the block never looks
// past the block's bit stream, so the file stays readable as it always was;
// files without it (older ones) are read as before.
constexpr size_t kCheckBytes = 8;
constexpr size_t kOptionsStampOffset = 13 * 4;

static_assert(kMaxPlayerNames * sizeof(PlayerName) < kMaxConfigPayload / 2,
              "a full names table leaves the settings payload far inside what the reader accepts");

// The limits the reader puts on a block; SaveConfig writes no block beyond them.
bool IsAcceptableBlock(uint64_t payloadSize, uint64_t blockSize)
{
    return payloadSize <= kMaxConfigPayload && payloadSize <= blockSize * kMaxExpansion;
}

std::atomic<uint32_t> g_nConfigSaves{0};

enum class ELoad { Loaded, Missing, Damaged };

// The state of the sections before any file was read: what a section that the
// payload does not hold keeps.
void ClearToStartState()
{
    ResetPlayers();
    g_GameFileMap.Clear();
    g_nNextGameFileIndex = 0;
    ClearSyncLists();
    g_dwLastSyncMinutes = 0;
}

ELoad LoadFile(const char* szPath, bool bFromStartState, std::optional<uint32_t>* pStamp)
{
    std::vector<uint8_t> image;
    const EStorageRead result = Storage_ReadAll(szPath, EStorageFilter::None, image);
    if (result == EStorageRead::Missing)
        return ELoad::Missing;
    if (result == EStorageRead::Failed) {
        LogPrintf("LoadConfig: %s cannot be read\n", szPath);
        return ELoad::Damaged;
    }
    if (bFromStartState)
        ClearToStartState();
    if (!ParseConfigImage(image.data(), image.size(), pStamp)) {
        LogPrintf("LoadConfig: %s is damaged\n", szPath);
        return ELoad::Damaged;
    }
    return ELoad::Loaded;
}

}  // namespace

void GetConfigPath(char* szOut, size_t capacity)
{
    std::snprintf(szOut, capacity, "%s%s", Storage_UserFolder(), kConfigName);
}

void GetConfigBackupPath(char* szOut, size_t capacity)
{
    std::snprintf(szOut, capacity, "%s%s", Storage_UserFolder(), kBackupName);
}

bool ParseConfigImage(const unsigned char* pBytes, size_t size, std::optional<uint32_t>* pStamp)
{
    if (!pBytes || size < kMagicBytes || GetU32LE(pBytes) != FourCC("ZCFG"))
        return false;
    // A file that ends in the check tag has a check value; whatever it covers
    // must match, else the file is damaged (a flipped byte anywhere).
    size_t blockEnd = size;
    bool bIntact = true;
    if (size >= kMagicBytes + kLzhufHeaderSize + kCheckBytes &&
        GetU32LE(pBytes + size - kCheckBytes) == FourCC("ZCHK")) {
        blockEnd = size - kCheckBytes;
        bIntact = Pack_Crc32(0, pBytes, blockEnd) == GetU32LE(pBytes + size - 4);
    }
    const uint8_t* pBlock = pBytes + kMagicBytes;
    const size_t blockSize = blockEnd - kMagicBytes;
    if (blockSize < kLzhufHeaderSize)
        return false;
    const uint32_t payloadSize = LzhufDecodedSize(pBlock, blockSize);
    if (!IsAcceptableBlock(payloadSize, blockSize))
        return false;
    DataBuffer payload;
    if (!payload.Reserve(payloadSize + 1))
        return false;
    size_t consumed = kLzhufHeaderSize;
    if (payloadSize > 0 && LzhufDecode(pBlock, blockSize, payload.GetData(), payloadSize, &consumed) != payloadSize)
        return false;
    // The bit stream ends where the block does: one that needs more bytes was
    // cut short (its end decoded from zeros), bytes left over are no part of a
    // file this program writes.
    if (consumed != blockSize)
        bIntact = false;

    const uint8_t* pStart = payload.GetData();
    const uint8_t* pEnd = pStart + payloadSize;
    if (!bIntact) {
        // Nothing of a damaged file is applied; its data stamp may still serve
        // the defaults (LoadConfig), since a wrong stamp only moves files aside.
        if (pStamp && payloadSize >= kOptionsBytes)
            *pStamp = GetU32LE(pStart + kOptionsStampOffset);
        return false;
    }
    const uint8_t* pPos = ReadOptions(pStart, payloadSize);
    if (!pPos)
        return false;
    if (pStamp)
        *pStamp = g_Options.dwDataVersion;
    if (pPos < pEnd) {
        pPos = LoadPlayers(pPos, static_cast<size_t>(pEnd - pPos));
        if (!pPos)
            return false;
    }
    if (pPos < pEnd) {
        pPos = ReadSyncState(pPos, static_cast<size_t>(pEnd - pPos));
        if (!pPos)
            return false;
    }
    return true;
}

EConfigSource LoadConfig()
{
    std::scoped_lock lock(g_ConfigLock);
    char szPath[1024];
    GetConfigPath(szPath, sizeof(szPath));
    std::optional<uint32_t> stamp;
    const ELoad main = LoadFile(szPath, false, &stamp);
    if (main == ELoad::Loaded)
        return EConfigSource::Main;
    char szBackup[1024];
    GetConfigBackupPath(szBackup, sizeof(szBackup));
    // The damaged file may have changed some sections before it failed. A
    // missing main file is a reset the player asked for: the backup then gives
    // no more than its data stamp.
    std::optional<uint32_t> backupStamp;
    const ELoad backup = LoadFile(szBackup, true, &backupStamp);
    if (main == ELoad::Damaged && backup == ELoad::Loaded) {
        LogPrintf("LoadConfig: the backup %s was loaded\n", szBackup);
        (void)SaveConfig();  // a failed write keeps both files, and they still load
        return EConfigSource::Backup;
    }
    ResetConfig();
    if (!stamp)
        stamp = backupStamp;
    if (stamp) {
        // The record files and replay databases were written under this stamp:
        // keep them. The profiles are gone, and with them the knowledge of which
        // accounts played here, so pruning must not take those accounts' replays.
        LogPrintf("LoadConfig: defaults keep the data stamp %08x\n", *stamp);
        g_Options.dwDataVersion = *stamp;
        g_Options.bAccountsLost = 1;
    }
    (void)SaveConfig();  // logged; the next save tries again
    return EConfigSource::Defaults;
}

bool SaveConfig()
{
    std::scoped_lock lock(g_ConfigLock);
    DataBuffer payload;
    bool bOk = WriteOptions(payload);
    bOk = SavePlayers(payload) && bOk;
    bOk = WriteSyncState(payload) && bOk;
    if (!bOk) {
        LogPrintf("SaveConfig: out of memory, not written\n");
        return false;
    }
    // A file the reader would refuse is never written: at the next start both
    // copies would fail and the defaults would take a new data stamp.
    if (payload.GetLength() > kMaxConfigPayload) {
        LogPrintf("SaveConfig: %u bytes of settings exceed the %u the reader takes; not written\n",
                  static_cast<unsigned>(payload.GetLength()), static_cast<unsigned>(kMaxConfigPayload));
        return false;
    }
    std::vector<uint8_t> image(kMagicBytes + payload.GetLength() + kPackSlack);
    PutU32LE(image.data(), FourCC("ZCFG"));
    const size_t packed =
        LzhufEncode(payload.GetData(), payload.GetLength(), image.data() + kMagicBytes, image.size() - kMagicBytes);
    if (packed == 0 || !IsAcceptableBlock(payload.GetLength(), packed)) {
        LogPrintf("SaveConfig: packing failed, not written\n");
        return false;
    }
    image.resize(kMagicBytes + packed);
    const uint32_t check = Pack_Crc32(0, image.data(), image.size());
    AppendU32LE(image, FourCC("ZCHK"));
    AppendU32LE(image, check);
    char szPath[1024];
    GetConfigPath(szPath, sizeof(szPath));
    if (!Storage_WriteAtomic(szPath, EStorageFilter::None, image.data(), image.size())) {
        LogPrintf("SaveConfig: %s not written\n", szPath);
        return false;
    }
    g_nConfigSaves.fetch_add(1);
    // The backup is written only after the main file is safely in place, so at
    // any moment at least one of the two holds a complete, current-or-previous file.
    GetConfigBackupPath(szPath, sizeof(szPath));
    if (!Storage_WriteAtomic(szPath, EStorageFilter::None, image.data(), image.size()))
        LogPrintf("SaveConfig: %s not written\n", szPath);
    return true;
}

void ResetConfig()
{
    std::scoped_lock lock(g_ConfigLock);
    ResetPlayers();
    ResetSyncState();
    ResetOptions();
}

void ResetAccountData()
{
    std::scoped_lock lock(g_ConfigLock);
    ResetPlayers();
    ResetSyncState();
}

uint32_t GetConfigSaveCount()
{
    return g_nConfigSaves.load();
}
