// The sync bookkeeping block.
#include "GameDataTestUtil.h"

#include "gamedata/SyncState.h"
#include "foundation/Buffer.h"

class SyncStateTest : public CGameDataTest {};

TEST_F(SyncStateTest, FutureTimeIsReplacedAndThePairsDropped)
{
    // The block is written with a time one day, 1440 minutes, ahead of the clock's 100000, so the
    // read has to take the clock's time instead.
    SyncState_SetMinutesForTests(100000);
    g_dwLastSyncMinutes = 100000 + 24 * 60;
    SetSyncPair(1, 5);
    SetSyncTriple(2, 6, 7);
    DataBuffer buffer;
    ASSERT_TRUE(WriteSyncState(buffer));
    EXPECT_EQ(ReadSyncState(buffer.GetData(), buffer.GetLength()), buffer.GetData() + buffer.GetLength());
    EXPECT_EQ(g_dwLastSyncMinutes, 100000u);
    EXPECT_EQ(g_SyncPairs.GetCount(), 0u);
    EXPECT_EQ(g_SyncTriples.GetCount(), 1u);
}

TEST_F(SyncStateTest, SetReplacesRemoveTakesThePairFirst)
{
    SetSyncPair(3, 1);
    SetSyncPair(3, 2);
    EXPECT_EQ(g_SyncPairs.GetCount(), 1u);
    EXPECT_EQ(GetSyncPair(3), 2u);
    SetSyncTriple(3, 8, 9);
    RemoveSyncEntry(3);
    EXPECT_EQ(GetSyncPair(3), 0u);
    // Null outputs ask only whether the triple exists. A lookup that finds nothing sets both
    // outputs to 0, which is why they start at 1 below.
    EXPECT_EQ(GetSyncTriple(3, nullptr, nullptr), 1);
    RemoveSyncEntry(3);
    uint32_t first = 1, second = 1;
    EXPECT_EQ(GetSyncTriple(3, &first, &second), 0);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
}

TEST_F(SyncStateTest, DamagedBlocksFail)
{
    SyncState_SetMinutesForTests(777);
    // 0x20000000 entries of 8 bytes make exactly 2^32 bytes, which wraps to 0 in 32 bits, so a
    // size check on such a product would let the third case pass.
    const uint32_t cases[][4] = {
        {0x59535458, 0, 0, 0},            // "XTSY"
        {0x5953545A, 0, 1, 0},            // one pair missing
        {0x5953545A, 0, 0x20000000, 0x20000000},
        {0x5953545A, 0, 0, 0xFFFFFFFF},
    };
    for (const auto& words : cases) {
        // A pair is put back in each round, so the empty list below shows that this failed read
        // cleared it.
        SetSyncPair(1, 1);
        EXPECT_EQ(ReadSyncState(reinterpret_cast<const uint8_t*>(words), sizeof(words)), nullptr);
        EXPECT_EQ(g_dwLastSyncMinutes, 777u);
        EXPECT_EQ(g_SyncPairs.GetCount(), 0u);
    }
    EXPECT_EQ(ReadSyncState(reinterpret_cast<const uint8_t*>(cases[0]), 8), nullptr);
}
