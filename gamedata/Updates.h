// The level packs that the server offers: "updates.dat" in the common data
// folder, "ZUPD", the record count (u32), then the records:
//   id u32, type u32, name, second text, description, third and fourth text
//   (each u16 length + bytes), icon image (u32 size + bytes), second buffer
//   size u32, folder (u16 length + bytes), date u32 (year*10000+month*100+day).
// The same record encoding travels in the protocol's UPDATE chunk.
// Thread: replaced by the online task thread under the GUI lock.
#pragma once

#include "foundation/Array.h"

#include <cstddef>
#include <cstdint>

class Texture;

constexpr uint32_t kUpdateOffered = 1;
constexpr uint32_t kUpdateInstalledPack = 3;

struct UpdateRecord {
    uint32_t dwID = 0;
    uint32_t dwType = 0;
    char szName[128] = {};
    char szText2[128] = {};
    char szDescription[512] = {};
    char szText3[256] = {};
    char szText4[256] = {};
    uint32_t dwDate = 0;
    uint32_t dwIconSize = 0;
    uint8_t* pIconImage = nullptr;  // tracked (memAlloc)
    uint32_t dwSecondSize = 0;
    char szFolder[260] = {};
    Texture* pIcon = nullptr;
    int bInstalled = 0;
    int bUpToDate = 0;
    int bFlag3 = 0;

    UpdateRecord() = default;
    ~UpdateRecord();
    UpdateRecord(const UpdateRecord&) = delete;
    UpdateRecord& operator=(const UpdateRecord&) = delete;
};

extern TArray<UpdateRecord*> g_Updates;

void LoadUpdatesFile();
// Writes the whole list by atomic replace; false when it could not be written.
bool SaveUpdatesFile();
// Decodes up to count records; every record whose id is not 1 is added. Stops
// at a record that reaches beyond the data. Returns the bytes consumed.
size_t ParseUpdateRecords(uint32_t count, const uint8_t* pData, size_t size);
// Decodes one record; the bytes it took, or 0 when it reaches beyond the data.
size_t DecodeUpdateRecord(const uint8_t* pData, size_t size, UpdateRecord& out);
// Takes over the record (replacing one of the same id).
void AddUpdate(UpdateRecord* pRecord);
const char* GetUpdateFolder(uint32_t dwID);
// A type-1 record matches when its folder is the name followed by ".dat"; a
// type-3 record when its name equals the name.
int FindUpdateIndex(const char* szName);
void RefreshUpdateStates();
void LoadUpdateIcons();
void ReleaseUpdateIcons();
void FreeUpdates();
// Removes and frees the record at the index.
void RemoveLevelPack(uint32_t index);

// "updates.dat" in the common data folder.
void GetUpdatesPath(char* szOut, size_t capacity);
