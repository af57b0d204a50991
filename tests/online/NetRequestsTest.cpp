// Golden bytes of every request builder from a fixture state, and the subphase split.
#include "OnlineFixture.h"
#include "StreamBytes.h"

#include "foundation/Chunk.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "online/DownloadFile.h"
#include "online/NetProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds requests from one known game state and compares them byte for byte with strings put
// together from the StreamBytes helpers. MakeState fills the globals with levels, profiles,
// records and synchronisation values. A test then sets lists or flags on m_Dialog, calls a builder
// and compares what m_Writer holds. The same writer serves several calls in a row, since a builder
// starts its output afresh. Builders also change state, such as the HELLO count, stored records
// and the uploaded levels, so the order of calls inside a test decides the expected numbers.
const std::string kEnd = Chunk(255, "");

// The length comes from the writer, because requests are full of zero bytes and a string made from
// the pointer alone would end at the first one.
std::string Bytes(const ChunkWriter& writer)
{
    return std::string(reinterpret_cast<const char*>(writer.GetData()), writer.GetLength());
}

class NetRequestsTest : public COnlineTest {
protected:
    // Known ids, one registered profile and one new one, two levels with records.
    void MakeState()
    {
        // The levels come first: AddLocalRecord looks a level up by its id and fails the test when
        // it is not in the catalogue.
        MakeLevels({{"Alpha", 0x101}, {"Beta", 0x102}});
        installUID = 1000;
        // AddLocalRecord copies this id into the record keys, so it has to be set before the
        // records are added.
        gameUID = 5000;
        g_Options.syncCount = 7;
        AddPlayer("Alice", 70000);
        // Alice alone carries the flag, which leaves Bruno as the one profile that a registration
        // request has to name.
        g_LocalPlayers[0]->dwFlags |= kPlayerRegistered;
        m_dwBruno = MakeProfile("Bruno");
        // Alice: two records on Alpha (only the first in chart order goes), one
        // old one on Beta (before the level's last synchronisation).
        AddLocalRecord(0x101, 70000, 29000000, 5000, 0);
        // At 6000 this is slower than Alice's 5000 on the same level, so it stays out of the PHASE
        // 1 upload.
        AddLocalRecord(0x101, 70000, 29000001, 6000, 0);
        AddLocalRecord(0x102, 70000, 28000000, 7000, 0);
        // The 64 stored bytes are the replay that the subphase test expects to find inside its
        // upload chunk.
        AddLocalRecord(0x101, m_dwBruno, 29000002, 9000, 64);
        // The pair's date, 28500000, is later than the Beta record's 28000000, which is why that
        // record counts as already sent.
        SetSyncPair(0x102, 28500000);
        // The two triples cross on purpose: Beta has the smaller date (200) and Alpha the smaller
        // top count (12), so a request that took both values from one level would show.
        SetSyncTriple(0x101, 300, 12);
        SetSyncTriple(0x102, 200, 15);
    }

    uint32_t m_dwBruno = 0;
    CNetDialog m_Dialog;
    ChunkWriter m_Writer{1024};
};

// The part of HELLO that stays the same within a test, with the two ids from MakeState. Each
// expectation appends the count itself, because that number grows with the requests.
const std::string kHello = U32(257) + U32(1000) + U32(5000);

}  // namespace

TEST_F(NetRequestsTest, LoginAndRegistration)
{
    MakeState();
    BuildLoginRequest(m_Writer, m_Dialog);
    EXPECT_EQ(m_Writer.GetLength(), 0u) << "known ids and no code: nothing to send";
    strcpy(m_Dialog.loginStr, "ABC123");
    BuildLoginRequest(m_Writer, m_Dialog);
    EXPECT_EQ(Bytes(m_Writer), Chunk(3, U32(1000) + Str("ABC123")) + kEnd);
    // The text "new" is treated apart from a code: a chunk is still written, but the word itself
    // does not travel.
    strcpy(m_Dialog.loginStr, "new");
    BuildLoginRequest(m_Writer, m_Dialog);
    EXPECT_EQ(Bytes(m_Writer), Chunk(3, U32(1000) + Str("")) + kEnd);

    BuildRegisterRequest(m_Writer, m_Dialog);
    EXPECT_EQ(Bytes(m_Writer), Chunk(0, kHello + U32(7)) + Chunk(6, U32(m_dwBruno) + U32(0) + Str("Bruno")) + kEnd);
    EXPECT_EQ(g_Options.syncCount, 7u) << "registration does not count its HELLO";
    // With both profiles flagged there is nobody left to register, and then not even a HELLO is
    // written.
    g_LocalPlayers[1]->dwFlags |= kPlayerRegistered;
    BuildRegisterRequest(m_Writer, m_Dialog);
    EXPECT_EQ(m_Writer.GetLength(), 0u);
}

TEST_F(NetRequestsTest, Phase1)
{
    MakeState();
    m_Dialog.bRequestStats = 1;
    BuildPhase1Request(m_Writer, m_Dialog);
    // Two of the four records go: Alice's best on Alpha and Bruno's. A key lists level, game,
    // player, date and time in that order.
    const std::string local = U32(2) + Key(0x101, 5000, 70000, 29000000, 5000) + Key(0x101, 5000, m_dwBruno, 29000002, 9000);
    // Both levels are open; date and top count are the separate minimums.
    const std::string world = U32(2) + U32(20) + U32(200) + U32(12) + U32(0x101) + U32(0x102);
    const std::string stats = U32(2) + U32(70000) + U32(m_dwBruno);
    const std::string info = U32(0x01000000) + U32(1) + U32(0) + U32(0) + U32(0x632323) + U16(0) + U32(0) + U32(0) +
                             U16(0) + U16(0) + U16(0) + U16(0) + U16(0) + U16(0) + U16(0) + U16(0) + U16(0) +
                             U32(0) + U32(0) + U32(0) + U32(0);
    EXPECT_EQ(Bytes(m_Writer), Chunk(0, kHello + U32(7)) + Chunk(9, local) + Chunk(11, world) + Chunk(17, stats) +
                                   Chunk(20, "") + Chunk(31, info) + kEnd);
    // HELLO carries the count as it was before the request, so 7 is sent and 8 is left for the
    // next one.
    EXPECT_EQ(g_Options.syncCount, 8u);
    // Two records of Alpha were sent, yet the level is listed once.
    EXPECT_EQ(m_Dialog.aUploadedLevels, std::vector<uint32_t>{0x101});

    // One level: its own triple, no statistics asked.
    m_Dialog.dwSyncLevUID = 0x102;
    m_Dialog.bRequestStats = 0;
    BuildPhase1Request(m_Writer, m_Dialog);
    // Beta alone gives its own date 200 and top count 15, where the request for all levels
    // combined 200 with Alpha's 12.
    const std::string oneLevel = Chunk(0, kHello + U32(8)) + Chunk(9, U32(0)) +
                                 Chunk(11, U32(1) + U32(20) + U32(200) + U32(15) + U32(0x102)) + Chunk(20, "");
    // Comparing the beginning is enough here; the info chunk that follows was checked in full
    // above.
    EXPECT_EQ(Bytes(m_Writer).substr(0, oneLevel.size()), oneLevel);
    EXPECT_TRUE(m_Dialog.aUploadedLevels.empty()) << "the old record is not sent";

    // An unknown level falls back to all levels.
    m_Dialog.dwSyncLevUID = 0x999;
    // The builder writes the fallback into the dialog itself, so the unknown id is gone from it
    // after the call.
    BuildPhase1Request(m_Writer, m_Dialog);
    EXPECT_EQ(m_Dialog.dwSyncLevUID, 0u);
}

TEST_F(NetRequestsTest, Phase1B)
{
    MakeState();
    BuildPhase1BRequest(m_Writer, m_Dialog);
    EXPECT_EQ(m_Writer.GetLength(), 0u);
    // A level whose checksum failed is asked for with date 0 and top count 0 in place of its
    // stored triple.
    m_Dialog.aCrcFailedLevels = {0x101};
    // Each pack gets a chunk of its own holding just the id; the date in the pair is not sent.
    m_Dialog.aPacksToRequest = {{7, 20240101}, {9, 1}};
    // The second key names a level that is not in the catalogue, so no delete chunk is written for
    // it.
    m_Dialog.aDeleteRecords = {{0x101, 5000, 70000, 29000001, 6000}, {0x999, 1, 2, 3, 4}};
    BuildPhase1BRequest(m_Writer, m_Dialog);
    EXPECT_EQ(Bytes(m_Writer), Chunk(0, kHello + U32(7)) +
                                   Chunk(11, U32(1) + U32(20) + U32(0x101) + U32(0) + U32(0)) + Chunk(22, U32(7)) +
                                   Chunk(22, U32(9)) + Chunk(34, Key(0x101, 5000, 70000, 29000001, 6000)) + kEnd);
    // Both start at 1, so the zeros checked below must have been written by the call.
    uint32_t date = 1, top = 1;
    (void)GetSyncTriple(0x101, &date, &top);  // reset, or gone with the deleted record
    EXPECT_EQ(date, 0u);
    EXPECT_EQ(top, 0u);
    // Building the request also removes the record locally, before any answer has come.
    EXPECT_EQ(FindLevelByID(0x101)->GetRecords().FindRecord(kLocalChart, {0x101, 5000, 70000, 29000001, 6000}), nullptr);
}

TEST_F(NetRequestsTest, SubphasesSplitUploadsAndDownloads)
{
    MakeState();
    // 12 uploads and none to download: two subphases of six.
    for (uint32_t i = 0; i < 12; ++i)
        m_Dialog.aReplayUploads.push_back({0x101, 5000, m_dwBruno, 29000002, 9000 + i});
    // The other keys differ from this one in their time, so the database holds no replay for them.
    m_Dialog.aReplayUploads[0] = {0x101, 5000, m_dwBruno, 29000002, 9000};  // the one with a replay
    m_Dialog.aReplayUploads[11] = {0x999, 5000, m_dwBruno, 1, 1};           // unknown level: skipped
    EXPECT_EQ(PlanPhase3(m_Dialog), 2);
    m_Dialog.aNamesToRequest = {{6000, 1}};
    std::vector<uint8_t> replay(64);
    // The expected bytes are read back from the database, so the test does not depend on how the
    // fixture fills a replay.
    ASSERT_TRUE(FindLevelByID(0x101)->GetReplayDB().Read({0x101, 5000, m_dwBruno, 29000002, 9000}, replay.data(), 64));
    BuildSubphaseRequest(m_Writer, m_Dialog, 0, 2);
    // The expected order puts the names chunk ahead of the uploads.
    std::string expected = Chunk(15, U32(1) + U32(6000) + U32(1)) +
                           Chunk(14, Key(0x101, 5000, m_dwBruno, 29000002, 9000) + U32(64) + std::string(replay.begin(), replay.end()));
    for (uint32_t i = 1; i < 6; ++i)
        expected += Chunk(14, Key(0x101, 5000, m_dwBruno, 29000002, 9000 + i) + U32(0));  // no replay: empty blob
    EXPECT_EQ(Bytes(m_Writer), expected + kEnd);
    BuildSubphaseRequest(m_Writer, m_Dialog, 1, 2);
    std::string second;
    // The second half covers indices 6 to 11, but 11 has the unknown level, so five chunks remain.
    // A skipped upload is not replaced by one from the other subphase.
    for (uint32_t i = 6; i < 11; ++i)
        second += Chunk(14, Key(0x101, 5000, m_dwBruno, 29000002, 9000 + i) + U32(0));
    EXPECT_EQ(Bytes(m_Writer), second + kEnd) << "names only in subphase 0";

    m_Dialog.aReplayUploads.clear();
    m_Dialog.aNamesToRequest.clear();
    m_Dialog.aReplayDownloads = {{0x101, 1, 2, 3, 4}};
    EXPECT_EQ(PlanPhase3(m_Dialog), 1);
    BuildSubphaseRequest(m_Writer, m_Dialog, 0, 1);
    EXPECT_EQ(Bytes(m_Writer), Chunk(13, U32(1) + Key(0x101, 1, 2, 3, 4)) + kEnd);
    m_Dialog.aReplayDownloads.clear();
    BuildSubphaseRequest(m_Writer, m_Dialog, 0, 1);
    EXPECT_EQ(m_Writer.GetLength(), 0u) << "nothing to send, nothing written";
}

TEST_F(NetRequestsTest, SubphaseCountTable)
{
    // The expected counts fit the total of both lists divided by 5, rounded down and kept between
    // 1 and 5: 9 gives 1, 10 gives 2, 15 gives 3 and 37 gives 5.
    const struct {
        size_t uploads, downloads;
        int subphases;
    } cases[] = {{0, 0, 1}, {9, 0, 1}, {10, 0, 2}, {12, 0, 2}, {30, 7, 5}, {100, 100, 5}, {0, 15, 3}};
    for (const auto& c : cases) {
        CNetDialog dialog;
        dialog.aReplayUploads.resize(c.uploads);
        dialog.aReplayDownloads.resize(c.downloads);
        EXPECT_EQ(PlanPhase3(dialog), c.subphases) << c.uploads << "+" << c.downloads;
    }
}

TEST_F(NetRequestsTest, ReplayAndDownload)
{
    MakeState();
    m_Dialog.replayKey = {0x101, 6000, 5, 6, 7};
    BuildReplayRequest(m_Writer, m_Dialog);
    EXPECT_EQ(Bytes(m_Writer), Chunk(0, kHello + U32(7)) + Chunk(13, U32(1) + Key(0x101, 6000, 5, 6, 7)) + kEnd);

    m_Dialog.dwPackID = 7;
    BuildDownloadRequest(m_Writer, m_Dialog);
    EXPECT_EQ(Bytes(m_Writer), Chunk(0, kHello + U32(8)) + kEnd) << "an unknown pack: HELLO and END only";
    auto* pRecord = new UpdateRecord();
    pRecord->dwID = 7;
    pRecord->dwType = kUpdateOffered;
    // This size becomes the length in the request: pack 7, from offset 0, 4096 bytes.
    pRecord->dwSecondSize = 4096;
    strcpy(pRecord->szFolder, "Seven.dat");
    AddUpdate(pRecord);
    BuildDownloadRequest(m_Writer, m_Dialog);
    EXPECT_EQ(Bytes(m_Writer), Chunk(0, kHello + U32(9)) + Chunk(24, U32(7) + U32(0) + U32(4096)) + kEnd);
    // Building the request also opens the download, so its entry and its partial file exist before
    // any data arrives.
    EXPECT_NE(FindDownload((Common() + "Levels\\Seven.dat").c_str()), nullptr);
    EXPECT_TRUE(Exists(Common() + "Levels/Seven.dat~d"));

    // A size beyond any pack's is not asked for, and what an earlier attempt left is removed.
    g_Updates[0]->dwSecondSize = 0xFFFFFFFF;
    ClearDownloads();
    BuildDownloadRequest(m_Writer, m_Dialog);
    EXPECT_EQ(Bytes(m_Writer), Chunk(0, kHello + U32(10)) + kEnd);
    EXPECT_FALSE(Exists(Common() + "Levels/Seven.dat~d"));
    // The good size is put back so that the folder name is the sole reason for the refusal below.
    g_Updates[0]->dwSecondSize = 4096;

    // A pack whose folder is not a plain name is never requested nor opened.
    strcpy(g_Updates[0]->szFolder, "..\\..\\Seven.dat");
    ClearDownloads();
    BuildDownloadRequest(m_Writer, m_Dialog);
    // The HELLO is still written and counted when the pack is refused, hence 11.
    EXPECT_EQ(Bytes(m_Writer), Chunk(0, kHello + U32(11)) + kEnd);
}

TEST(NetPackNames, OnlyPlainPackFileNamesPass)
{
    // Accepted names have a plain stem and then .dat in either case. The rejected ones bring in a
    // path separator, a drive colon, a second dot, a leading space, an empty stem or another
    // ending. The last name has harmless characters throughout and fails by its length of 68.
    const struct {
        const char* szName;
        bool bSafe;
    } cases[] = {
        {"Easy.dat", true},          {"My Pack_2-x.dat", true}, {"Easy.DAT", true},
        {"", false},                 {".dat", false},           {"Easy", false},
        {"Easy.dat.exe", false},     {"../Easy.dat", false},    {"..\\Easy.dat", false},
        {"a/b.dat", false},          {"C:Easy.dat", false},     {"..dat", false},
        {" lead.dat", false},        {"a.b.dat", false},
        {"ThisNameIsFarTooLongToBeAPackNameThatTheServerShouldEverSendUs_x.dat", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafePackFolder(c.szName), c.bSafe) << c.szName;
}
