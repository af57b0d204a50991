// The settings file.
#include "gamedata/Config.h"

#include "gamedata/Bytes.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/Lzhuf.h"

#include <atomic>
#include <cstdio>
#include <vector>

std::recursive_mutex g_ConfigLock;

namespace {

constexpr char kConfigName[] = "Zenthar.cfg";
constexpr char kBackupName[] = "Zenthar.cfg.bak";
constexpr size_t kPackSlack = 1024;
// LZHUF gives at most 60 bytes for a match of at least 10 bits, so no honest
// block unpacks to more than 64 times its size; a larger claim is damage.
constexpr uint64_t kMaxExpansion = 64;
constexpr uint32_t kMaxPayload = 16u << 20;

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
    if (!pBytes || size < 4 || GetU32LE(pBytes) != FourCC("ZCFG"))
        return false;
    const uint8_t* pBlock = pBytes + 4;
    const size_t blockSize = size - 4;
    if (blockSize < kLzhufHeaderSize)
        return false;
    const uint32_t payloadSize = LzhufDecodedSize(pBlock, blockSize);
    if (payloadSize > kMaxPayload || payloadSize > blockSize * kMaxExpansion)
        return false;
    DataBuffer payload;
    if (!payload.Reserve(payloadSize + 1))
        return false;
    if (payloadSize > 0 && LzhufDecode(pBlock, blockSize, payload.GetData(), payloadSize) != payloadSize)
        return false;

    const uint8_t* pStart = payload.GetData();
    const uint8_t* pEnd = pStart + payloadSize;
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
    if (main == ELoad::Damaged) {
        char szBackup[1024];
        GetConfigBackupPath(szBackup, sizeof(szBackup));
        // The damaged file may have changed some sections before it failed.
        if (LoadFile(szBackup, true, nullptr) == ELoad::Loaded) {
            LogPrintf("LoadConfig: the backup %s was loaded\n", szBackup);
            SaveConfig();
            return EConfigSource::Backup;
        }
    }
    ResetConfig();
    if (main == ELoad::Damaged && stamp) {
        // The record files were written under this stamp: keep them.
        LogPrintf("LoadConfig: defaults keep the data stamp %08x\n", *stamp);
        g_Options.dwDataVersion = *stamp;
    }
    SaveConfig();
    return EConfigSource::Defaults;
}

void SaveConfig()
{
    std::scoped_lock lock(g_ConfigLock);
    DataBuffer payload;
    bool bOk = WriteOptions(payload);
    bOk = SavePlayers(payload) && bOk;
    bOk = WriteSyncState(payload) && bOk;
    if (!bOk) {
        LogPrintf("SaveConfig: out of memory, not written\n");
        return;
    }
    std::vector<uint8_t> image(4 + payload.GetLength() + kPackSlack);
    PutU32LE(image.data(), FourCC("ZCFG"));
    const size_t packed = LzhufEncode(payload.GetData(), payload.GetLength(), image.data() + 4, image.size() - 4);
    if (packed == 0) {
        LogPrintf("SaveConfig: packing failed, not written\n");
        return;
    }
    image.resize(4 + packed);
    char szPath[1024];
    GetConfigPath(szPath, sizeof(szPath));
    if (!Storage_WriteAtomic(szPath, EStorageFilter::None, image.data(), image.size())) {
        LogPrintf("SaveConfig: %s not written\n", szPath);
        return;
    }
    g_nConfigSaves.fetch_add(1);
    // The backup is written only after the main file is safely in place, so at
    // any moment at least one of the two holds a complete, current-or-previous file.
    GetConfigBackupPath(szPath, sizeof(szPath));
    if (!Storage_WriteAtomic(szPath, EStorageFilter::None, image.data(), image.size()))
        LogPrintf("SaveConfig: %s not written\n", szPath);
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
