// The settings payload as it comes out of its LZHUF block, without that layer
// (which only a valid block gets through): the first byte picks what the rest
// is, the whole payload (options block, player section, sync block), the player
// section and the sync block, or the sync block alone. What was read is saved
// and read again: the second save must give the very bytes of the first, so
// that a settings file once loaded always loads as it was.
#include "tests/fuzz/FuzzTarget.h"

#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/SyncState.h"
#include "foundation/Buffer.h"

#include <cstring>

namespace {

enum class EPart { Payload, PlayersAndSync, Sync };

// Reads what follows the options block, as the settings reader does; false
// when a section is refused.
bool ReadSections(const uint8_t* pStart, const uint8_t* pEnd, EPart part)
{
    const uint8_t* pPos = pStart;
    if (part != EPart::Sync && pPos < pEnd) {
        pPos = LoadPlayers(pPos, static_cast<size_t>(pEnd - pPos));
        if (!pPos)
            return false;
        if (pPos < pStart || pPos > pEnd)
            __builtin_trap();
    }
    if (pPos < pEnd) {
        pPos = ReadSyncState(pPos, static_cast<size_t>(pEnd - pPos));
        if (!pPos)
            return false;
        if (pPos < pStart || pPos > pEnd)
            __builtin_trap();
    }
    return true;
}

bool SaveSections(DataBuffer& out, EPart part)
{
    bool bOk = true;
    if (part != EPart::Sync)
        bOk = SavePlayers(out);
    return WriteSyncState(out) && bOk;
}

void ResetSections()
{
    ResetPlayers();
    ClearSyncLists();
    g_dwLastSyncMinutes = 0;
    ResetOptions();
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A fixed clock: a last synchronisation "in the future" drops the pairs.
    SyncState_SetMinutesForTests(30000000);
    const EPart part = static_cast<EPart>(data[0] % 3);
    const uint8_t* pStart = data + 1;
    const uint8_t* pEnd = data + size;
    if (part == EPart::Payload) {
        pStart = ReadOptions(pStart, size - 1);
        if (!pStart) {
            ResetSections();
            return 0;
        }
        if (pStart < data + 1 || pStart > pEnd)
            __builtin_trap();
    }
    if (ReadSections(pStart, pEnd, part)) {
        if (g_LocalPlayers.GetCount() > kMaxLocalPlayers || g_PlayerNames.GetCount() > kMaxPlayerNames)
            __builtin_trap();
        DataBuffer first;
        if (SaveSections(first, part)) {
            ResetPlayers();
            ClearSyncLists();
            if (!ReadSections(first.GetData(), first.GetData() + first.GetLength(), part))
                __builtin_trap();  // a saved file that does not load
            DataBuffer second;
            if (SaveSections(second, part) &&
                (second.GetLength() != first.GetLength() ||
                 std::memcmp(second.GetData(), first.GetData(), first.GetLength()) != 0))
                __builtin_trap();
        }
    }
    ResetSections();
    return 0;
}
