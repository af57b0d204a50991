// Reply processing without a server: the plan and commit passes on replies
// built here, including damaged and hostile ones.
#include "OnlineFixture.h"
#include "StreamBytes.h"

#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "online/DownloadFile.h"
#include "online/NetProtocol.h"
#include "online/NetReply.h"
#include "online/NetTasks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

std::string Update(uint32_t id, const std::string& folder, uint32_t size, uint32_t date)
{
    return U32(id) + U32(1) + Str("Name") + Str("") + Str("") + Str("") + Str("") + U32(0) + U32(size) + Str(folder) + U32(date);
}
// A world-list record: game, player, date, time, place.
std::string Global(uint32_t game, uint32_t player, uint32_t date, uint32_t time, uint32_t place)
{
    return U32(game) + U32(player) + U32(date) + U32(time) + U32(place);
}
uint32_t Checksum(std::initializer_list<std::array<uint32_t, 4>> records)
{
    uint32_t crc = 0;
    for (const auto& r : records)
        crc ^= r[0] - r[3] + r[1] + r[2];
    return crc;
}

class ReplyTest : public COnlineTest {
protected:
    void SetUp() override
    {
        COnlineTest::SetUp();
        MakeLevels({{"Alpha", 0x101}, {"Beta", 0x102}});
        installUID = 1000;
        gameUID = 5000;
        AddPlayer("Alice", 70000);
    }

    int Process(CNetDialog& dialog, const std::string& chunks, int commit, ENetExchange exchange = ENetExchange::Other)
    {
        const std::string bytes = U32(0xABCD) + chunks;
        CNetReply reply;
        EXPECT_TRUE(reply.Load(bytes.data(), bytes.size()));
        return ProcessReplyChunks(dialog, reply, commit, exchange);
    }

    uint32_t GlobalCount(uint32_t level) { return FindLevelByID(level)->GetRecords().GetRecordCount(kGlobalChart); }
    uint32_t LocalCount(uint32_t level) { return FindLevelByID(level)->GetRecords().GetRecordCount(kLocalChart); }

    CNetDialog m_Dialog;
};

}  // namespace

TEST_F(ReplyTest, EmptyRepliesAndStops)
{
    EXPECT_EQ(Process(m_Dialog, "", 0), 0);
    EXPECT_EQ(Process(m_Dialog, "", 1), 0);
    // A wrong login stops the walk: the login answer after it is not read.
    EXPECT_EQ(Process(m_Dialog, Chunk(5, "") + Chunk(4, U32(1) + U32(2)), 1, ENetExchange::Login), 2);
    EXPECT_EQ(installUID, 1000u);
    EXPECT_EQ(Process(m_Dialog, Chunk(2, "") + Chunk(10, ""), 0), -1);
    EXPECT_EQ(m_Dialog.bLocalListAcked, 0u);
    // A chunk whose length runs past the data ends the reply.
    EXPECT_EQ(Process(m_Dialog, U32((10u << 24) | 500) + "xx", 0), 0);
    // Unknown chunks are passed over.
    EXPECT_EQ(Process(m_Dialog, Chunk(77, "junk") + Chunk(10, ""), 0), 0);
    EXPECT_EQ(m_Dialog.bLocalListAcked, 1u);
}

TEST_F(ReplyTest, LoginAnswersCountOnlyInTheLoginExchange)
{
    EXPECT_EQ(Process(m_Dialog, Chunk(4, U32(4242) + U32(4343)), 0), 0);
    EXPECT_EQ(Process(m_Dialog, Chunk(4, U32(4242) + U32(4343)), 1), 0);
    EXPECT_EQ(installUID, 1000u);
    EXPECT_EQ(gameUID, 5000u);
    EXPECT_EQ(Process(m_Dialog, Chunk(4, U32(4242)), 1, ENetExchange::Login), 0) << "a short answer is no answer";
    EXPECT_EQ(installUID, 1000u);

    // A new account takes over the records played so far.
    gameUID = 0;
    installUID = 0;
    AddLocalRecord(0x101, 70000, 100, 5000, 0);
    EXPECT_EQ(Process(m_Dialog, Chunk(4, U32(1001) + U32(6001)), 1, ENetExchange::Login), 0);
    EXPECT_EQ(installUID, 1001u);
    EXPECT_EQ(gameUID, 6001u);
    EXPECT_EQ(FindLevelByID(0x101)->GetRecords().GetRecord(kLocalChart, 0)->dwGameUID, 6001u);
    EXPECT_FALSE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
}

TEST_F(ReplyTest, GlobalChartsPlanAndCommit)
{
    const uint32_t crc = Checksum({{6000, 1, 10, 3000}, {5000, 70000, 11, 4000}});
    const std::string chart = U32(1) + U32(900) + U32(0x101) + U32(3) + U32(1) + Global(6000, 1, 10, 3000, 1) +
                              Global(5000, 70000, 11, 4000, 2) + Global(6000, 2, 12, 3500, 0);
    // Plan pass: a wrong checksum puts the level on the re-request list, once
    // per occurrence, and stores nothing.
    const std::string wrong = Chunk(12, chart + U32(crc ^ 1));
    EXPECT_EQ(Process(m_Dialog, wrong + wrong, 0), 0);
    EXPECT_EQ(m_Dialog.aCrcFailedLevels, (std::vector<uint32_t>{0x101, 0x101}));
    EXPECT_EQ(GlobalCount(0x101), 0u);
    // The unknown names are planned; the record with place 0 is neither stored nor named.
    EXPECT_EQ(m_Dialog.aNamesToRequest, (std::vector<NetPair>{{6000, 1}})) << "Alice's name is known here";

    // Commit pass with a wrong checksum: records stored, no triple.
    EXPECT_EQ(Process(m_Dialog, wrong, 1), 0);
    EXPECT_EQ(GlobalCount(0x101), 2u);
    EXPECT_EQ(LocalCount(0x101), 1u) << "the account's own record goes into the local chart";
    EXPECT_EQ(GetSyncTriple(0x101, nullptr, nullptr), 0);
    // With the right one, the triple.
    EXPECT_EQ(Process(m_Dialog, Chunk(12, chart + U32(crc)), 1), 0);
    uint32_t date = 0, top = 0;
    EXPECT_EQ(GetSyncTriple(0x101, &date, &top), 1);
    EXPECT_EQ(date, 900u);
    EXPECT_EQ(top, 2u);
}

TEST_F(ReplyTest, TheAccountsRecordsGoIntoBothChartsAndOntoDisk)
{
    // The account's record files are named by its file index.
    (void)AssignGameFileIndex(gameUID);
    RescanLevels();
    // Keys of two levels interleaved, one of an unknown level, one twice.
    const std::string list = U32(5) + Key(0x101, 5000, 70000, 20, 3000) + Key(0x102, 5000, 70000, 21, 4000) +
                             Key(0x999, 5000, 70000, 22, 1000) + Key(0x101, 5000, 70000, 23, 2500) +
                             Key(0x101, 5000, 70000, 20, 3000);
    EXPECT_EQ(Process(m_Dialog, Chunk(9, list), 0), 0);
    EXPECT_EQ(LocalCount(0x101), 2u);
    ASSERT_EQ(GlobalCount(0x101), 1u) << "a player keeps one place in the global chart, the best";
    ASSERT_EQ(GlobalCount(0x101), 1u);
    EXPECT_EQ(FindLevelByID(0x101)->GetRecords().GetRecord(kGlobalChart, 0)->dwTime, 2500u);
    EXPECT_EQ(LocalCount(0x102), 1u);
    EXPECT_EQ(GlobalCount(0x102), 1u);

    // The chart files hold the same.
    RescanLevels();
    ASSERT_EQ(LocalCount(0x101), 2u);
    EXPECT_EQ(GlobalCount(0x101), 1u);
    EXPECT_EQ(FindLevelByID(0x101)->GetRecords().GetRecord(kLocalChart, 0)->dwTime, 2500u);
    EXPECT_EQ(LocalCount(0x102), 1u);
    EXPECT_EQ(GlobalCount(0x102), 1u);
}

TEST_F(ReplyTest, EveryUnknownPlayerIsAskedForOnce)
{
    // A chart naming 3000 players of another account, each twice, then the
    // server asking for names of this account (one of them twice).
    std::string records;
    for (uint32_t i = 0; i < 6000; ++i)
        records += Global(6000, 100 + i % 3000, 10, 3000 + i, 1);
    const std::string chart = U32(1) + U32(900) + U32(0x101) + U32(6000) + U32(1) + records + U32(0);
    const std::string names = U32(3) + U32(5000) + U32(7) + U32(5000) + U32(7) + U32(6000) + U32(8);
    EXPECT_EQ(Process(m_Dialog, Chunk(12, chart) + Chunk(15, names), 0), 0);
    ASSERT_EQ(m_Dialog.aNamesToRequest.size(), 3001u);
    for (uint32_t i = 0; i < 3000; ++i)
        EXPECT_EQ(m_Dialog.aNamesToRequest[i], (NetPair{6000, 100 + i})) << i;
    EXPECT_EQ(m_Dialog.aNamesToRequest[3000], (NetPair{5000, 7})) << "the other account's pair is not this account's";

    // A list set from outside is followed as well.
    m_Dialog.aNamesToRequest = {{1, 2}};
    m_Dialog.AddNameToRequest({1, 2});
    m_Dialog.AddNameToRequest({1, 3});
    EXPECT_EQ(m_Dialog.aNamesToRequest, (std::vector<NetPair>{{1, 2}, {1, 3}}));
}

TEST_F(ReplyTest, CountsNeverReachPastTheirChunk)
{
    // Each list claims far more entries than its chunk holds; the chunk after
    // it must still be read as a chunk of its own.
    const std::string hostile =
        Chunk(9, U32(0x10000000) + Key(0x101, 6000, 9, 1, 100)) + Chunk(10, "") +
        Chunk(13, U32(0x40000000)) + Chunk(12, U32(0xFFFFFFFF) + U32(1) + U32(0x102) + U32(0xFFFFFFFF) + U32(1)) +
        Chunk(21, U32(0x7FFFFFFF) + U32(7) + U32(1)) + Chunk(16, U32(0x7FFFFFFF) + U32(6000) + U32(9) + Str(std::string(300, 'N'))) +
        Chunk(18, U32(0xFFFFFFFF) + U32(70000)) + Chunk(33, U32(1));
    EXPECT_EQ(Process(m_Dialog, hostile, 0), 0);
    EXPECT_EQ(m_Dialog.bLocalListAcked, 1u);
    EXPECT_EQ(GlobalCount(0x101), 1u);
    EXPECT_TRUE(m_Dialog.aReplayUploads.empty());
    EXPECT_EQ(m_Dialog.aPacksToRequest, (std::vector<NetPair>{{7, 1}}));
    EXPECT_TRUE(m_Dialog.aDeleteRecords.empty()) << "a cut key is no key";
    EXPECT_EQ(Process(m_Dialog, hostile, 1), 0);
    char szName[64];
    ASSERT_EQ(GetPlayerName(6000, 9, szName), 1);
    EXPECT_EQ(strlen(szName), 63u) << "names are cut to their field";
    EXPECT_EQ(g_LocalPlayers[0]->nWorldRecords, 0u);
}

TEST_F(ReplyTest, PackListAndUpdates)
{
    for (uint32_t id : {1u, 7u, 8u}) {
        auto* pRecord = new UpdateRecord();
        pRecord->dwID = id;
        pRecord->dwDate = 20200101;
        snprintf(pRecord->szFolder, sizeof pRecord->szFolder, "P%u.dat", id);
        AddUpdate(pRecord);
    }
    // Pack 7 is current, pack 9 new, pack 8 no longer offered.
    EXPECT_EQ(Process(m_Dialog, Chunk(21, U32(2) + U32(7) + U32(20200101) + U32(9) + U32(20210101)), 0), 0);
    EXPECT_EQ(m_Dialog.aPacksToRequest, (std::vector<NetPair>{{9, 20210101}}));
    EXPECT_EQ(m_Dialog.nPackUpdate.load(), 2u);
    EXPECT_EQ(GetUpdateFolder(8), nullptr);
    ASSERT_NE(GetUpdateFolder(1), nullptr);
    EXPECT_TRUE(Exists(Common() + "updates.dat"));
    EXPECT_EQ(Process(m_Dialog, Chunk(21, U32(0)), 0), 0);
    EXPECT_EQ(g_Updates.GetCount(), 1u) << "only the pack with id 1 stays";

    // Update records: plain names only.
    const std::string updates = Chunk(23, Update(9, "Nine.dat", 100, 5)) + Chunk(23, Update(10, "..\\..\\x.dat", 100, 5)) +
                                Chunk(23, Update(11, "/etc/x.dat", 100, 5)) + Chunk(23, Update(12, "x.exe", 100, 5)) +
                                Chunk(23, U32(13));
    EXPECT_EQ(Process(m_Dialog, updates, 0), 0);
    EXPECT_EQ(GetUpdateFolder(9), nullptr) << "records come in with the commit";
    EXPECT_EQ(Process(m_Dialog, updates, 1), 0);
    EXPECT_STREQ(GetUpdateFolder(9), "Nine.dat");
    for (uint32_t id : {10u, 11u, 12u, 13u})
        EXPECT_EQ(GetUpdateFolder(id), nullptr) << id;
    EXPECT_EQ(m_Dialog.nPackUpdate.load(), 1u);
}

TEST_F(ReplyTest, DownloadRangesMustMatchTheirLengthAndThePack)
{
    SetDownloadVerifier([](const char*) { return true; });
    auto* pRecord = new UpdateRecord();
    pRecord->dwID = 9;
    pRecord->dwSecondSize = 8;
    strcpy(pRecord->szFolder, "Nine.dat");
    AddUpdate(pRecord);
    char szPath[260];
    ASSERT_TRUE(BuildPackPath("Nine.dat", szPath, sizeof szPath));
    ASSERT_EQ(OpenDownload(szPath, 8), 1);
    const std::string ranges = Chunk(25, U32(9) + U32(0) + U32(4) + U32(3) + "abc") +   // blob shorter than its length
                               Chunk(25, U32(9) + U32(6) + U32(4) + U32(4) + "wxyz") +  // beyond the pack
                               Chunk(25, U32(8) + U32(0) + U32(4) + U32(4) + "zzzz") +  // unknown pack
                               Chunk(25, U32(9) + U32(4) + U32(4) + U32(4) + "efgh") +
                               Chunk(25, U32(9) + U32(0) + U32(4) + U32(4) + "abcd");
    EXPECT_EQ(Process(m_Dialog, ranges, 0), 0);
    EXPECT_EQ(FinishDownload(szPath), 0) << "ranges are written in the commit";
    EXPECT_EQ(Process(m_Dialog, ranges, 1), 0);
    EXPECT_EQ(FinishDownload(szPath), 1);
    EXPECT_EQ(ReadAll(Common() + "Levels/Nine.dat"), "abcdefgh");
}

TEST_F(ReplyTest, RejectedNamesAndReplays)
{
    EXPECT_EQ(Process(m_Dialog, Chunk(8, U32(1000) + Str(std::string(100, 'B'))) + Chunk(10, ""), 0), 3);
    EXPECT_EQ(m_Dialog.dwRejectedUID, 1000u);
    EXPECT_EQ(strlen(m_Dialog.szRejectedName), 63u);
    EXPECT_EQ(m_Dialog.bLocalListAcked, 0u);
    CNetDownloadDialog download;
    EXPECT_EQ(Process(download, Chunk(8, U32(1000) + Str("Bob")) + Chunk(10, ""), 0), 0) << "a download goes on";
    EXPECT_EQ(download.bLocalListAcked, 1u);

    // Replays: only what was asked for, and never an empty one.
    const std::string asked = Chunk(14, Key(0x101, 6000, 1, 10, 3000) + U32(5) + "12345");
    const std::string unasked = Chunk(14, Key(0x101, 6000, 2, 10, 3000) + U32(5) + "12345");
    const std::string empty = Chunk(14, Key(0x101, 6000, 3, 10, 3000) + U32(0));
    m_Dialog.aRequestedReplays = {{0x101, 6000, 1, 10, 3000}, {0x101, 6000, 3, 10, 3000}};
    for (uint32_t player : {1u, 2u, 3u}) {
        RecordEntry entry{};
        entry.Set({0x101, 6000, player, 10, 3000});
        (void)FindLevelByID(0x101)->GetRecords().InsertRecord(kGlobalChart, entry);
    }
    EXPECT_EQ(Process(m_Dialog, asked + unasked + empty, 1), 0);
    CReplayDB& db = FindLevelByID(0x101)->GetReplayDB();
    EXPECT_EQ(db.GetSize({0x101, 6000, 1, 10, 3000}), 5u);
    EXPECT_EQ(db.GetSize({0x101, 6000, 2, 10, 3000}), 0u);
    EXPECT_EQ(db.GetSize({0x101, 6000, 3, 10, 3000}), 0u);
}

TEST_F(ReplyTest, ResendClearsRegistrationAndStops)
{
    g_LocalPlayers[0]->dwFlags |= kPlayerRegistered;
    SetSyncPair(0x101, 5);
    EXPECT_EQ(Process(m_Dialog, Chunk(30, "") + Chunk(10, ""), 0), 1);
    EXPECT_FALSE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
    EXPECT_EQ(GetSyncPair(0x101), 0u);
    EXPECT_EQ(m_Dialog.bLocalListAcked, 0u);
}
