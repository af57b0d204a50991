// The level-pack update list.
#include "gamedata/Updates.h"

#include "gamedata/Bytes.h"
#include "gamedata/IconTextures.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Holds the list of level packs and moves it between memory and its file. Loading empties the
// list, checks the file header and feeds the records through ParseUpdateRecords and
// DecodeUpdateRecord to AddUpdate, which keeps ids unique. The list owns its heap records, and a
// record owns its icon image and the texture made from it. RefreshUpdateStates then compares the
// records with the mounted packs and rebuilds the textures. SaveUpdatesFile writes the fields in
// the order the decoder reads them, so the two must change together.
TArray<UpdateRecord*> g_Updates(16);

namespace {

constexpr char kUpdatesName[] = "updates.dat";

// Checks the stored length against the bytes left before touching the text. The reader then
// advances by the stored length, not by what fits in szOut, so the next field is found even after
// an overlong string.
bool ReadString16(CByteReader& reader, char* szOut, size_t capacity)
{
    uint16_t length = 0;
    if (!reader.ReadU16(length) || reader.Remaining() < length)
        return false;
    CopyField(szOut, capacity, reinterpret_cast<const char*>(reader.Current()), length);
    return reader.Skip(length);
}

// Low length byte first, no terminator: 300 characters give 0x2C, 0x01 and then the text. The
// record's largest text field is 512 bytes, well within 16 bits.
void AppendString16(std::vector<uint8_t>& out, const char* szText)
{
    const size_t length = std::strlen(szText);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.insert(out.end(), szText, szText + length);
}

// Stops at the first non-digit or after length characters, so "05-17" gives 5; text without a
// leading digit gives 0.
uint32_t ReadDateNumber(const char* pText, size_t length)
{
    uint32_t value = 0;
    for (size_t i = 0; i < length && pText[i] >= '0' && pText[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint32_t>(pText[i] - '0');
    return value;
}

}  // namespace

UpdateRecord::~UpdateRecord()
{
    if (pIcon && g_IconTextureCalls.pfnRelease)
        g_IconTextureCalls.pfnRelease(pIcon);
    memFree(pIconImage);
}

void GetUpdatesPath(char* szOut, size_t capacity)
{
    std::snprintf(szOut, capacity, "%s%s", Storage_CommonFolder(), kUpdatesName);
}

// Reads the fields in file order and stops at the first that does not fit. By then out may be
// partly filled, so on 0 the caller must discard it, as ParseUpdateRecords does.
size_t DecodeUpdateRecord(const uint8_t* pData, size_t size, UpdateRecord& out)
{
    CByteReader reader(pData, pData ? size : 0);
    uint32_t iconSize = 0;
    if (!reader.ReadU32(out.dwID) || !reader.ReadU32(out.dwType) ||
        !ReadString16(reader, out.szName, sizeof(out.szName)) ||
        !ReadString16(reader, out.szText2, sizeof(out.szText2)) ||
        !ReadString16(reader, out.szDescription, sizeof(out.szDescription)) ||
        !ReadString16(reader, out.szText3, sizeof(out.szText3)) ||
        !ReadString16(reader, out.szText4, sizeof(out.szText4)) || !reader.ReadU32(iconSize) ||
        reader.Remaining() < iconSize)
        return 0;
    const uint8_t* pIcon = reader.Current();
    if (!reader.Skip(iconSize) || !reader.ReadU32(out.dwSecondSize) ||
        !ReadString16(reader, out.szFolder, sizeof(out.szFolder)) || !reader.ReadU32(out.dwDate))
        return 0;
    // Frees the image of an earlier decode, so the same record can be filled again.
    memFree(out.pIconImage);
    out.pIconImage = nullptr;
    out.dwIconSize = 0;
    if (iconSize > 0) {
        out.pIconImage = static_cast<uint8_t*>(memAlloc(iconSize));
        // Without memory for the image the record is still accepted; dwIconSize stays 0, which
        // keeps size and pointer consistent for SaveUpdatesFile.
        if (out.pIconImage) {
            std::memcpy(out.pIconImage, pIcon, iconSize);
            out.dwIconSize = iconSize;
        }
    }
    return reader.GetPos();
}

size_t ParseUpdateRecords(uint32_t count, const uint8_t* pData, size_t size)
{
    size_t position = 0;
    for (uint32_t i = 0; i < count && position < size; ++i) {
        auto* pRecord = new UpdateRecord();
        const size_t used = DecodeUpdateRecord(pData + position, size - position, *pRecord);
        if (used == 0) {
            delete pRecord;
            break;
        }
        position += used;
        // Records with id 1 are consumed but not listed; position has already moved past them, so
        // the next record decodes from the right place.
        if (pRecord->dwID == 1) {
            delete pRecord;
            continue;
        }
        AddUpdate(pRecord);
    }
    return position;
}

// A record with the same id is deleted first and the new one goes to the end, so a replacement
// changes the list order. The record must come from new, because the list later deletes it.
void AddUpdate(UpdateRecord* pRecord)
{
    if (!pRecord)
        return;
    for (uint32_t i = 0; i < g_Updates.GetCount(); ++i)
        if (g_Updates[i]->dwID == pRecord->dwID) {
            RemoveLevelPack(i);
            break;
        }
    g_Updates.Add(pRecord);
}

// Ignores an index past the end. Indices obtained earlier from FindUpdateIndex may name other
// records afterwards.
void RemoveLevelPack(uint32_t index)
{
    if (index >= g_Updates.GetCount())
        return;
    delete g_Updates[index];
    g_Updates.RemoveAt(index);
}

void FreeUpdates()
{
    // Clears the texture pointers first, so the destructors below find nothing left to release.
    ReleaseUpdateIcons();
    for (UpdateRecord* pRecord : g_Updates)
        delete pRecord;
    g_Updates.Clear();
}

void LoadUpdatesFile()
{
    FreeUpdates();
    char szPath[600];
    GetUpdatesPath(szPath, sizeof(szPath));
    std::vector<uint8_t> image;
    // With gameUID 0 and no list in the common folder yet, the list found under the bare name,
    // loose or in a mounted pack, is copied there. The read below uses the common folder again, so
    // a failed copy leaves the list empty.
    if (gameUID == 0 && !Storage_Exists(szPath) &&
        Storage_ReadAll(kUpdatesName, EStorageFilter::None, image) == EStorageRead::Ok) {
        if (!Storage_WriteAtomic(szPath, EStorageFilter::None, image.data(), image.size()))
            LogPrintf("LoadUpdatesFile: %s not copied\n", szPath);
    }
    if (Storage_ReadAll(szPath, EStorageFilter::None, image) != EStorageRead::Ok)
        return;
    // The magic and the count take 8 bytes; a shorter image must be refused before either is read.
    if (image.size() < 8 || GetU32LE(image.data()) != FourCC("ZUPD"))
        return;
    ParseUpdateRecords(GetU32LE(image.data() + 4), image.data() + 8, image.size() - 8);
}

bool SaveUpdatesFile()
{
    std::vector<uint8_t> image;
    AppendU32LE(image, FourCC("ZUPD"));
    AppendU32LE(image, g_Updates.GetCount());
    for (const UpdateRecord* pRecord : g_Updates) {
        AppendU32LE(image, pRecord->dwID);
        AppendU32LE(image, pRecord->dwType);
        AppendString16(image, pRecord->szName);
        AppendString16(image, pRecord->szText2);
        AppendString16(image, pRecord->szDescription);
        AppendString16(image, pRecord->szText3);
        AppendString16(image, pRecord->szText4);
        AppendU32LE(image, pRecord->dwIconSize);
        // Relies on a non-zero dwIconSize meaning that pIconImage holds that many bytes.
        if (pRecord->dwIconSize)
            image.insert(image.end(), pRecord->pIconImage, pRecord->pIconImage + pRecord->dwIconSize);
        AppendU32LE(image, pRecord->dwSecondSize);
        AppendString16(image, pRecord->szFolder);
        AppendU32LE(image, pRecord->dwDate);
    }
    char szPath[600];
    GetUpdatesPath(szPath, sizeof(szPath));
    if (Storage_WriteAtomic(szPath, EStorageFilter::None, image.data(), image.size()))
        return true;
    LogPrintf("SaveUpdatesFile: %s not written\n", szPath);
    return false;
}

// The pointer leads into the record itself and is valid only until that record is removed or
// replaced. Null for an unknown id.
const char* GetUpdateFolder(uint32_t dwID)
{
    for (const UpdateRecord* pRecord : g_Updates)
        if (pRecord->dwID == dwID)
            return pRecord->szFolder;
    return nullptr;
}

int FindUpdateIndex(const char* szName)
{
    if (!szName)
        return -1;
    const size_t length = std::strlen(szName);
    for (uint32_t i = 0; i < g_Updates.GetCount(); ++i) {
        const UpdateRecord* pRecord = g_Updates[i];
        if (pRecord->dwType == kUpdateOffered) {
            // The prefix test passes only if the folder has at least length characters, so reading
            // on at that offset stays inside the string. "Forest" matches "Forest.dat" but not
            // "Forest2.dat".
            if (std::strncmp(pRecord->szFolder, szName, length) == 0 &&
                std::strcmp(pRecord->szFolder + length, ".dat") == 0)
                return static_cast<int>(i);
        } else if (pRecord->dwType == kUpdateInstalledPack) {
            if (std::strcmp(pRecord->szName, szName) == 0)
                return static_cast<int>(i);
        }
    }
    return -1;
}

void RefreshUpdateStates()
{
    for (UpdateRecord* pRecord : g_Updates) {
        pRecord->bInstalled = 0;
        pRecord->bUpToDate = 0;
        pRecord->bFlag3 = 0;
        // Packs of this type start as up to date, and nothing below takes that back, even when the
        // dates differ.
        if (pRecord->dwType == kUpdateInstalledPack)
            pRecord->bUpToDate = 1;
        char szPack[600];
        std::snprintf(szPack, sizeof(szPack), "%sLevels\\%s", Storage_CommonFolder(), pRecord->szFolder);
        if (!pRecord->szFolder[0] || !Storage_IsPackMounted(szPack))
            continue;
        pRecord->bInstalled = 1;
        char szFolder[260];
        std::snprintf(szFolder, sizeof(szFolder), "%s", pRecord->szFolder);
        // Cuts at the last dot only: "Forest.dat" leads to Levels\Forest\date.txt, while "a.b.dat"
        // keeps "a.b".
        if (char* pDot = std::strrchr(szFolder, '.'))
            *pDot = 0;
        char szDateFile[600];
        std::snprintf(szDateFile, sizeof(szDateFile), "Levels\\%s\\date.txt", szFolder);
        std::vector<uint8_t> text;
        // A mounted pack without a readable date file counts as up to date.
        if (Storage_ReadAll(szDateFile, EStorageFilter::None, text) != EStorageRead::Ok) {
            pRecord->bUpToDate = 1;
            continue;
        }
        if (text.size() < 10)
            continue;
        const char* pText = reinterpret_cast<const char*>(text.data());
        // Only the first 10 bytes count: year at 0, month at 5, day at 8.
        const uint32_t date = ReadDateNumber(pText, 10) * 10000 + ReadDateNumber(pText + 5, 5) * 100 +
                              ReadDateNumber(pText + 8, 2);
        // "2009-05-17" gives 2009 * 10000 + 5 * 100 + 17 = 20090517, the form dwDate is stored in;
        // the year and month reads end at the dashes.
        if (date == pRecord->dwDate)
            pRecord->bUpToDate = 1;
    }
    // Release has to come first, since LoadUpdateIcons skips records that still have a texture.
    ReleaseUpdateIcons();
    LoadUpdateIcons();
}

void LoadUpdateIcons()
{
    if (!g_IconTextureCalls.pfnLoadMemory)
        return;
    for (UpdateRecord* pRecord : g_Updates)
        if (pRecord->pIconImage && pRecord->dwIconSize && !pRecord->pIcon)
            pRecord->pIcon = g_IconTextureCalls.pfnLoadMemory(pRecord->szFolder, pRecord->pIconImage,
                                                              pRecord->dwIconSize);
}

void ReleaseUpdateIcons()
{
    for (UpdateRecord* pRecord : g_Updates) {
        if (pRecord->pIcon && g_IconTextureCalls.pfnRelease)
            g_IconTextureCalls.pfnRelease(pRecord->pIcon);
        // Cleared even when no release call is installed, so a later load creates the texture
        // again.
        pRecord->pIcon = nullptr;
    }
}
