// Reply processing without a server: the plan and commit passes on replies
// built here, including damaged and hostile ones.
#include "OnlineFixture.h"
#include "StreamBytes.h"

#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "foundation/Memory.h"
#include "online/DownloadFile.h"
#include "online/NetProtocol.h"
#include "online/NetReply.h"
#include "online/NetTasks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// Hands replies built in memory to ProcessReplyChunks and checks what each pass does with them.
// With commit 0 the reply is planned: requests are gathered in the dialog's lists, though the
// account's own records are already stored. With commit 1 names, world charts, update records,
// download ranges and replays take effect. Process adds the leading word and loads the bytes,
// while the small builders here make the contents of single chunks. Many tests run the same reply
// through both passes on one dialog, whose lists persist until they are reset or assigned.
std::string Update(uint32_t id, const std::string& folder, uint32_t size, uint32_t date)
{
    return U32(id) + U32(1) + Str("Name") + Str("") + Str("") + Str("") + Str("") + U32(0) + U32(size) + Str(folder) + U32(date);
}
// A world-list record: game, player, date, time, place.
std::string Global(uint32_t game, uint32_t player, uint32_t date, uint32_t time, uint32_t place)
{
    return U32(game) + U32(player) + U32(date) + U32(time) + U32(place);
}
// XORs one term per record: game minus time plus player plus date, in unsigned arithmetic that may
// wrap. The array order is game, player, date, time. {6000, 1, 10, 3000} gives 3011 and {5000,
// 70000, 11, 4000} gives 71011, which together make 73376. Since it is an XOR, the order of the
// records does not matter.
uint32_t Checksum(std::initializer_list<std::array<uint32_t, 4>> records)
{
    uint32_t crc = 0;
    for (const auto& r : records)
        crc ^= r[0] - r[3] + r[1] + r[2];
    return crc;
}

// Physics for the recorder: one ball lying still on a flat table.
class CStillWorld final : public IReplayWorld {
public:
    int GetBallCount() override { return 1; }
    void GetTiltSample(int8_t* pSample) override { pSample[0] = pSample[1] = 0; }
    void SetTiltSample(const int8_t*) override {}
    void GetTableTilt(float* pTilt) override { pTilt[0] = pTilt[1] = pTilt[2] = 0.0f; }
    void SetTableTilt(const float*) override {}
    void GetBall(int, float* pPos, float* pVel) override
    {
        for (int i = 0; i < 3; ++i)
            pPos[i] = pVel[i] = 0.0f;
    }
    void SetBall(int, const float*, const float*) override {}
};

class ReplyTest : public COnlineTest {
protected:
    void SetUp() override
    {
        // The base fixture resets the globals, so the levels, ids and profile below have to be set
        // after it.
        COnlineTest::SetUp();
        MakeLevels({{"Alpha", 0x101}, {"Beta", 0x102}});
        installUID = 1000;
        gameUID = 5000;
        AddPlayer("Alice", 70000);
    }

    // Results seen in these tests: 0 for a reply read through, -1 for one that fails, 1 for a
    // resend order, 2 for a wrong login, 3 for a rejected name and kNetResultCancelled after a
    // cancel. An exchange other than Other makes the reply owe a matching answer.
    int Process(CNetDialog& dialog, const std::string& chunks, int commit, ENetExchange exchange = ENetExchange::Other)
    {
        const std::string bytes = U32(0xABCD) + chunks;
        CNetReply reply;
        EXPECT_TRUE(reply.Load(bytes.data(), bytes.size()));
        return ProcessReplyChunks(dialog, reply, commit, exchange);
    }

    // A replay as the recorder packs it, of a run of the first profile on the level; its key.
    std::string RecordedReplay(uint32_t levelID, RecordKey* pKey)
    {
        // The world lives on this function's stack and the recorder keeps using it through a
        // global, so it must be taken out again before returning.
        CStillWorld world;
        Replay_SetWorld(&world);
        // The owner is set before recording starts, since the replay's key has to carry this level
        // and player.
        g_Replay.SetOwner(FindLevelByID(levelID), g_LocalPlayers[0]);
        g_Replay.StartRecording();
        for (int step = 0; step < 600; ++step)
            (void)g_Replay.RecordFrame();
        g_Replay.Finish();
        uint32_t size = 0;
        uint8_t* pBlob = g_Replay.Pack(&size);
        Replay_SetWorld(nullptr);
        *pKey = g_Replay.GetKey();
        // The packed block is copied into the string before it is freed; it belongs to the caller
        // and goes back through memFree.
        std::string blob(reinterpret_cast<const char*>(pBlob), size);
        memFree(pBlob);
        return blob;
    }

    uint32_t GlobalCount(uint32_t level) { return FindLevelByID(level)->GetRecords().GetRecordCount(kGlobalChart); }
    uint32_t LocalCount(uint32_t level) { return FindLevelByID(level)->GetRecords().GetRecordCount(kLocalChart); }

    CNetDialog m_Dialog;
};

}  // namespace

TEST_F(ReplyTest, EmptyRepliesAndStops)
{
    // A reply of the leading word alone is read to its end where no answer is
    // needed (a PHASE 3 subphase); without an end chunk as with one.
    EXPECT_EQ(Process(m_Dialog, "", 0), 0);
    EXPECT_EQ(Process(m_Dialog, "", 1), 0);
    // The end chunk closes the walk. Without that, the text behind it would be taken for a chunk
    // header and the reply would fail.
    EXPECT_EQ(Process(m_Dialog, Chunk(10, "") + Chunk(255, "") + "junk after the end", 0), 0);
    // The acknowledgement takes effect in the plan pass already.
    EXPECT_EQ(m_Dialog.bLocalListAcked, 1u);
    // The flag is cleared so that the checks below see what their own reply did.
    m_Dialog.bLocalListAcked = 0;
    // A wrong login stops the walk: the login answer after it is not read.
    EXPECT_EQ(Process(m_Dialog, Chunk(5, "") + Chunk(4, U32(1) + U32(2)), 1, ENetExchange::Login), 2);
    // The login answer behind the rejection carried installation id 1; the old id shows that it
    // was not applied.
    EXPECT_EQ(installUID, 1000u);
    // Chunk 2 fails the reply, and the acknowledgement after it is not acted on.
    EXPECT_EQ(Process(m_Dialog, Chunk(2, "") + Chunk(10, ""), 0), -1);
    EXPECT_EQ(m_Dialog.bLocalListAcked, 0u);
    // Unknown chunks are passed over.
    EXPECT_EQ(Process(m_Dialog, Chunk(77, "junk") + Chunk(10, ""), 0), 0);
    EXPECT_EQ(m_Dialog.bLocalListAcked, 1u);
}

TEST_F(ReplyTest, ExchangeAnswersCountOnlyInTheirOwnExchange)
{
    const std::string helloAck = Chunk(1, U32(5000));
    // Satisfies a login without changing anything, so an effect seen in the login exchange comes
    // from the chunk under test.
    const std::string sameIdsLogin = Chunk(4, U32(1000) + U32(5000));
    enum EChunk { LoginAck, RegisterAck, RegisterRej };
    const struct {
        const char* szWhat;
        EChunk chunk;
        std::string sChunk;
    } chunks[] = {
        {"LOGIN_ACK", LoginAck, Chunk(4, U32(1001) + U32(5000))},
        {"REGISTERPLAYER_ACK", RegisterAck, Chunk(7, U32(70000) + U32(70001) + Str("Alice"))},
        {"REGISTERPLAYER_REJ", RegisterRej, Chunk(8, U32(70000) + Str("Alice"))},
    };
    const struct {
        const char* szWhat;
        ENetExchange exchange;
        std::string sAnswer;  // what the exchange needs besides the chunk under test
    } exchanges[] = {
        {"login", ENetExchange::Login, sameIdsLogin},
        {"registration", ENetExchange::Register, helloAck},
        {"PHASE 1", ENetExchange::Hello, helloAck},
        {"subphase", ENetExchange::Other, ""},
    };
    for (const auto& c : chunks)
        for (const auto& e : exchanges) {
            // An accepted chunk changes ids, the profile or the rejected name, so each of the
            // twelve combinations starts from the same state.
            ResetPlayers();
            AddPlayer("Alice", 70000);
            installUID = 1000;
            gameUID = 5000;
            m_Dialog.ResetSyncLists();
            // A login answer belongs to the login, and both registration answers belong to the
            // registration. In any other pairing the chunk is passed over and the result stays 0.
            const bool bOwn = (c.chunk == LoginAck && e.exchange == ENetExchange::Login) ||
                              (c.chunk != LoginAck && e.exchange == ENetExchange::Register);
            // The login's own answer is the chunk under test; any other goes with the exchange's answer.
            const std::string reply = c.chunk == LoginAck && e.exchange == ENetExchange::Login ? c.sChunk : e.sAnswer + c.sChunk;
            const int result = Process(m_Dialog, reply, 1, e.exchange);
            // A rejection ends the exchange with 3 in the registration; the same chunk elsewhere
            // is no error.
            EXPECT_EQ(result, bOwn && c.chunk == RegisterRej ? 3 : 0) << c.szWhat << " in the " << e.szWhat;
            EXPECT_EQ(installUID, bOwn && c.chunk == LoginAck ? 1001u : 1000u) << c.szWhat << " in the " << e.szWhat;
            EXPECT_EQ(gameUID, 5000u) << c.szWhat << " in the " << e.szWhat;
            ASSERT_EQ(g_LocalPlayers.GetCount(), 1u) << c.szWhat << " in the " << e.szWhat;
            // The acknowledgement renumbers the profile from 70000 to 70001 when it arrives in the
            // registration, and nowhere else.
            EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, bOwn && c.chunk == RegisterAck ? 70001u : 70000u)
                << c.szWhat << " in the " << e.szWhat;
            EXPECT_STREQ(m_Dialog.szRejectedName, bOwn && c.chunk == RegisterRej ? "Alice" : "")
                << c.szWhat << " in the " << e.szWhat;
        }
}

TEST_F(ReplyTest, ALoginTakesExactlyOneAnswer)
{
    (void)AssignGameFileIndex(gameUID);
    // This record belongs to game 5000. It is here to show that a refused login neither moves nor
    // drops records.
    AddLocalRecord(0x101, 70000, 100, 5000, 0);
    // The damaged replies hold complete and plausible answers too. All but the last must fail as a
    // whole, because applying the first answer and then failing on the second would leave the
    // account half changed.
    const struct {
        const char* szWhat;
        std::string sReply;
        int result;
    } cases[] = {
        {"two answers", Chunk(4, U32(1001) + U32(5000)) + Chunk(4, U32(1002) + U32(6001)), -1},
        {"the same answer twice", Chunk(4, U32(1001) + U32(6001)) + Chunk(4, U32(1001) + U32(6001)), -1},
        {"an answer, then a rejection", Chunk(4, U32(1001) + U32(6001)) + Chunk(5, ""), -1},
        {"a short answer", Chunk(4, U32(1001)), -1},
        {"no answer", Chunk(10, ""), -1},
        {"a rejection ends the walk", Chunk(5, "") + Chunk(4, U32(1001) + U32(6001)), 2},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so a changed file is blamed on the reply that changed it.
        const auto before = Snapshot(m_Root.string());
        EXPECT_EQ(Process(m_Dialog, c.sReply, 1, ENetExchange::Login), c.result) << c.szWhat;
        // The first answer was valid by itself, yet its ids are not taken: the answers are counted
        // before one of them is applied, even in the commit pass.
        EXPECT_EQ(installUID, 1000u) << c.szWhat;
        EXPECT_EQ(gameUID, 5000u) << c.szWhat;
        ASSERT_EQ(g_LocalPlayers.GetCount(), 1u) << c.szWhat;
        EXPECT_EQ(g_LocalPlayers[0]->dwPlayerUID, 70000u) << c.szWhat;
        EXPECT_EQ(LocalCount(0x101), 1u) << c.szWhat;
        EXPECT_TRUE(Snapshot(m_Root.string()) == before) << c.szWhat << ": a file changed";
    }

    // One answer: a new account takes over the records played so far.
    gameUID = 0;
    installUID = 0;
    AddLocalRecord(0x101, 70000, 100, 4000, 0);
    EXPECT_EQ(Process(m_Dialog, Chunk(4, U32(1001) + U32(6001)), 1, ENetExchange::Login), 0);
    EXPECT_EQ(installUID, 1001u);
    EXPECT_EQ(gameUID, 6001u);
    // The fastest record comes first, so index 0 is the one with time 4000 that was stored under
    // game 0. It now carries the new account's id.
    EXPECT_EQ(FindLevelByID(0x101)->GetRecords().GetRecord(kLocalChart, 0)->dwGameUID, 6001u);
    EXPECT_FALSE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
}

TEST_F(ReplyTest, GlobalChartsPlanAndCommit)
{
    // Covers the two placed records; the third one in the chart has place 0 and does not enter the
    // checksum.
    const uint32_t crc = Checksum({{6000, 1, 10, 3000}, {5000, 70000, 11, 4000}});
    // One level: the reply's date 900, the level id, three records and, appended later, the
    // checksum. The second record is the account's own, and the third has no place.
    const std::string chart = U32(1) + U32(900) + U32(0x101) + U32(3) + U32(1) + Global(6000, 1, 10, 3000, 1) +
                              Global(5000, 70000, 11, 4000, 2) + Global(6000, 2, 12, 3500, 0);
    // Plan pass: a wrong checksum puts the level on the re-request list, once
    // however often the reply lists it, and stores nothing.
    const std::string wrong = Chunk(12, chart + U32(crc ^ 1));
    // The same damaged chart comes twice in one reply, to show that the re-request list does not
    // collect duplicates.
    EXPECT_EQ(Process(m_Dialog, wrong + wrong, 0), 0);
    EXPECT_EQ(m_Dialog.aCrcFailedLevels, (std::vector<uint32_t>{0x101}));
    EXPECT_EQ(GlobalCount(0x101), 0u);
    // The unknown names are planned; the record with place 0 is neither stored nor named.
    EXPECT_EQ(m_Dialog.aNamesToRequest, (std::vector<NetPair>{{6000, 1}})) << "Alice's name is known here";

    // Commit pass with a wrong checksum: records stored, no triple.
    EXPECT_EQ(Process(m_Dialog, wrong, 1), 0);
    // The bad checksum does not hold the records back in the commit; it withholds the triple, so
    // the level still counts as not synchronised.
    EXPECT_EQ(GlobalCount(0x101), 2u);
    EXPECT_EQ(LocalCount(0x101), 1u) << "the account's own record goes into the local chart";
    // The result 0 means that there is no triple. Both outputs may be null when the values are not
    // wanted.
    EXPECT_EQ(GetSyncTriple(0x101, nullptr, nullptr), 0);
    // With the right one, the triple.
    EXPECT_EQ(Process(m_Dialog, Chunk(12, chart + U32(crc)), 1), 0);
    uint32_t date = 0, top = 0;
    EXPECT_EQ(GetSyncTriple(0x101, &date, &top), 1);
    // The date is the 900 from the head of the chart chunk, not the date of a record.
    EXPECT_EQ(date, 900u);
    EXPECT_EQ(top, 2u);
}

TEST_F(ReplyTest, TheAccountsRecordsGoIntoBothChartsAndOntoDisk)
{
    // The account's record files are named by its file index.
    (void)AssignGameFileIndex(gameUID);
    // The rescan reads the charts again now that the account has its file index, so later writes
    // go to files that the next rescan will find.
    RescanLevels();
    // Keys of two levels interleaved, one of an unknown level, one twice.
    const std::string list = U32(5) + Key(0x101, 5000, 70000, 20, 3000) + Key(0x102, 5000, 70000, 21, 4000) +
                             Key(0x999, 5000, 70000, 22, 1000) + Key(0x101, 5000, 70000, 23, 2500) +
                             Key(0x101, 5000, 70000, 20, 3000);
    // The plan pass is enough: the account's own records are stored right away, unlike world
    // charts.
    EXPECT_EQ(Process(m_Dialog, Chunk(9, list), 0), 0);
    // Three keys name this level, but the one with time 3000 comes twice, so the times 2500 and
    // 3000 remain.
    EXPECT_EQ(LocalCount(0x101), 2u);
    ASSERT_EQ(GlobalCount(0x101), 1u) << "a player keeps one place in the global chart, the best";
    ASSERT_EQ(GlobalCount(0x101), 1u);
    // The faster run arrived after the slower one and replaced it, so the order within the reply
    // does not decide.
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
    // The remainder brings each player back after 3000 records: i = 0 and i = 3000 both give
    // player 100, and the last player is 3099.
    for (uint32_t i = 0; i < 6000; ++i)
        records += Global(6000, 100 + i % 3000, 10, 3000 + i, 1);
    const std::string chart = U32(1) + U32(900) + U32(0x101) + U32(6000) + U32(1) + records + U32(0);
    // Three pairs: player 7 of this account twice, and player 8 of another account.
    const std::string names = U32(3) + U32(5000) + U32(7) + U32(5000) + U32(7) + U32(6000) + U32(8);
    EXPECT_EQ(Process(m_Dialog, Chunk(12, chart) + Chunk(15, names), 0), 0);
    // The 3000 players of the chart plus one pair from the names request.
    ASSERT_EQ(m_Dialog.aNamesToRequest.size(), 3001u);
    // The list keeps the order in which the players first appeared, so finding repeats must not
    // sort or shuffle it.
    for (uint32_t i = 0; i < 3000; ++i)
        EXPECT_EQ(m_Dialog.aNamesToRequest[i], (NetPair{6000, 100 + i})) << i;
    EXPECT_EQ(m_Dialog.aNamesToRequest[3000], (NetPair{5000, 7})) << "the other account's pair is not this account's";

    // A list set from outside is followed as well.
    m_Dialog.aNamesToRequest = {{1, 2}};
    m_Dialog.AddNameToRequest({1, 2});
    m_Dialog.AddNameToRequest({1, 3});
    EXPECT_EQ(m_Dialog.aNamesToRequest, (std::vector<NetPair>{{1, 2}, {1, 3}}));
}

TEST_F(ReplyTest, ADamagedReplyFailsAndChangesNothing)
{
    // A pack list that was acted on in spite of its damage would drop this record, which the
    // folder check below would reveal.
    auto* pPack = new UpdateRecord();
    pPack->dwID = 7;
    pPack->dwDate = 20200101;
    strcpy(pPack->szFolder, "Seven.dat");
    AddUpdate(pPack);
    // Each reply holds one damaged chunk, then chunks that would change
    // something: none of it may be acted on, in either pass.
    const std::string after = Chunk(10, "") + Chunk(9, U32(1) + Key(0x101, 5000, 70000, 1, 100)) + Chunk(19, "");
    // A record of another account, whose player has no known name here.
    const std::string key = Key(0x101, 6000, 9, 1, 100);
    // Several counts are chosen to overflow. A key is five 32-bit fields, 20 bytes, so 2^31 keys
    // make a size that wraps to 0 in 32 bits, as 0x40000000 keys do. A size check with a 32-bit
    // product would let both pass; the counts have to be held against the bytes that the chunk
    // really has.
    const struct {
        const char* szWhat;
        std::string sReply;  // after the leading word
    } cases[] = {
        {"a record count of 2^31", Chunk(9, U32(0x80000000u) + key)},
        {"more records than the chunk holds", Chunk(9, U32(2) + key)},
        {"a huge replay list", Chunk(13, U32(0x40000000))},
        {"a huge chart list", Chunk(12, U32(0xFFFFFFFF) + U32(1) + U32(0x102) + U32(0) + U32(1) + U32(0))},
        {"more chart records than follow", Chunk(12, U32(1) + U32(1) + U32(0x102) + U32(0xFFFFFFFF) + U32(1) + U32(1))},
        {"a negative pack count", Chunk(21, U32(0xFFFFFFFF) + U32(7) + U32(1))},
        {"a huge pack count", Chunk(21, U32(0x7FFFFFFF) + U32(7) + U32(1))},
        {"a name count of 2^31", Chunk(16, U32(0x80000000u) + U32(6000) + U32(9) + Str("N"))},
        {"a name cut off", Chunk(16, U32(1) + U32(6000) + U32(9) + U16(5) + "N")},
        {"a huge statistics list", Chunk(18, U32(0xFFFFFFFF) + U32(70000))},
        {"a cut key", Chunk(33, U32(1))},
        {"a replay blob past its chunk", Chunk(14, key + U32(500) + "xx")},
        {"a range header cut off", Chunk(25, U32(7) + U32(0))},
        {"a chunk past the end of the data", U32((10u << 24) | 500) + "xx"},
        {"the data ending inside a chunk header", Chunk(10, "") + "\x01\x02"},
    };
    for (const auto& c : cases)
        for (int commit : {0, 1}) {
            // Both the files and the dialog's lists are fresh for each pass, so nothing found
            // afterwards can stem from the case before.
            const auto before = Snapshot(m_Root.string());
            m_Dialog.ResetSyncLists();
            EXPECT_EQ(Process(m_Dialog, c.sReply + after, commit), -1) << c.szWhat << ", pass " << commit;
            // In the last case an acknowledgement stands before the damage and must still have no
            // effect. The reply is therefore checked to its end before its first chunk is acted
            // on.
            EXPECT_EQ(m_Dialog.bLocalListAcked, 0u) << c.szWhat;
            EXPECT_EQ(LocalCount(0x101), 0u) << c.szWhat;
            EXPECT_EQ(GlobalCount(0x101), 0u) << c.szWhat;
            EXPECT_TRUE(m_Dialog.aReplayUploads.empty()) << c.szWhat;
            EXPECT_TRUE(m_Dialog.aDeleteRecords.empty()) << c.szWhat;
            EXPECT_TRUE(m_Dialog.aPacksToRequest.empty()) << c.szWhat;
            // The pack is still listed, so no damaged pack list was taken for an offer without it.
            EXPECT_STREQ(GetUpdateFolder(7), "Seven.dat") << c.szWhat;
            char szName[64];
            EXPECT_EQ(GetPlayerName(6000, 9, szName), 0) << c.szWhat;
            EXPECT_EQ(g_LocalPlayers[0]->nWorldRecords, 0u) << c.szWhat;
            // Comparing the whole tree also catches writes that the checks above do not ask about,
            // such as a chart file or a new download.
            EXPECT_TRUE(Snapshot(m_Root.string()) == before) << c.szWhat << ": a file changed";
        }
    // An empty body has not even the leading word.
    CNetReply empty;
    // This differs from a reply made of the leading word alone, which is accepted where no answer
    // is owed.
    EXPECT_EQ(ProcessReplyChunks(m_Dialog, empty, 0), -1);
    // A request that opens with HELLO needs HELLO_ACK.
    EXPECT_EQ(Process(m_Dialog, after, 0, ENetExchange::Hello), -1);
    EXPECT_EQ(m_Dialog.bLocalListAcked, 0u);
    // With the acknowledgement in front the same chunks do take effect, so the failures above were
    // not due to chunks that do nothing.
    EXPECT_EQ(Process(m_Dialog, Chunk(1, U32(5000)) + after, 0, ENetExchange::Hello), 0);
    EXPECT_EQ(m_Dialog.bLocalListAcked, 1u);
    EXPECT_EQ(LocalCount(0x101), 1u);
}

TEST_F(ReplyTest, ListsThatFillTheirChunkExactlyAreRead)
{
    // Counts exactly as large as their chunks, the last entry ending the chunk.
    const std::string reply = Chunk(9, U32(1) + Key(0x101, 5000, 70999, 1, 100)) + Chunk(13, U32(1) + Key(0x101, 5000, 70999, 1, 100)) +
                              Chunk(16, U32(1) + U32(6000) + U32(9) + Str(std::string(300, 'N'))) + Chunk(18, U32(1) + U32(70000) + U32(3) + U32(2) + U32(1) + U32(0)) +
                              Chunk(33, Key(0x101, 6000, 9, 1, 100));
    EXPECT_EQ(Process(m_Dialog, reply, 0), 0);
    EXPECT_EQ(LocalCount(0x101), 1u);
    // The plan pass puts the replay and delete requests on the dialog's lists.
    EXPECT_EQ(m_Dialog.aReplayUploads.size(), 1u);
    EXPECT_EQ(m_Dialog.aDeleteRecords.size(), 1u);
    // The second pass brings in what the plan left alone: the name and the statistics.
    EXPECT_EQ(Process(m_Dialog, reply, 1), 0);
    char szName[64];
    ASSERT_EQ(GetPlayerName(6000, 9, szName), 1);
    // The server sent 300 letters. The field is 64 bytes, so 63 stay and the last one holds the
    // terminator.
    EXPECT_EQ(strlen(szName), 63u) << "names are cut to their field";
    // World records are the first of the numbers that follow the player's id in the statistics
    // entry.
    EXPECT_EQ(g_LocalPlayers[0]->nWorldRecords, 3u);
}

TEST_F(ReplyTest, RepeatsInAReplyCostOnce)
{
    (void)AssignGameFileIndex(gameUID);
    RescanLevels();
    // One level listed 100,000 times, each time with another record: only the
    // first entry counts, and the level's charts are written once.
    std::string entries;
    // The players run from 1 to 100000, so later entries could not be dismissed as repeated
    // records; it is the level that repeats.
    for (uint32_t i = 0; i < 100000; ++i)
        entries += U32(0x101) + U32(1) + U32(1) + Global(6000, 1 + i, 10, 3000 + i, 1) + U32(0);
    const std::string chart = Chunk(12, U32(100000) + U32(900) + entries);
    EXPECT_EQ(Process(m_Dialog, chart, 0), 0);
    // The checksum sent is 0, while the first record gives 6000 - 3000 + 1 + 10 = 3011, so the
    // level fails, and it is listed a single time.
    EXPECT_EQ(m_Dialog.aCrcFailedLevels, (std::vector<uint32_t>{0x101}));
    // Player 1 comes from the first entry; the names in the other 99,999 entries are not asked
    // for.
    EXPECT_EQ(m_Dialog.aNamesToRequest, (std::vector<NetPair>{{6000, 1}}));
    EXPECT_EQ(Process(m_Dialog, chart, 1), 0);
    ASSERT_EQ(GlobalCount(0x101), 1u);
    // The later entries were slower runs by other players and would have had places of their own,
    // so a count of 1 shows that they were ignored.
    EXPECT_EQ(FindLevelByID(0x101)->GetRecords().GetRecord(kGlobalChart, 0)->dwPlayerUID, 1u);

    // The account's records, the same key in 1000 chunks of one reply and
    // interleaved with another level's: stored once, and on disk.
    std::string local;
    for (int i = 0; i < 1000; ++i)
        local += Chunk(9, U32(2) + Key(0x102, 5000, 70000, 20, 4000) + Key(0x101, 5000, 70000, 21, 2500));
    EXPECT_EQ(Process(m_Dialog, local, 0), 0);
    EXPECT_EQ(LocalCount(0x101), 1u);
    EXPECT_EQ(LocalCount(0x102), 1u);
    // Reading the charts again shows that the account's records were saved as well as kept in
    // memory.
    RescanLevels();
    EXPECT_EQ(LocalCount(0x101), 1u) << "on disk";
    EXPECT_EQ(LocalCount(0x102), 1u) << "on disk";

    // Requests repeated within a reply, and across replies, are kept once.
    std::string uploads = U32(100000);
    for (int i = 0; i < 100000; ++i)
        uploads += Key(0x101, 5000, 70000, 21, 2500);
    std::string deletes;
    for (int i = 0; i < 1000; ++i)
        deletes += Chunk(33, Key(0x101, 6000, 1, 10, 3000));
    // Pack 9 comes three times, with the dates 1, 2 and 1. The first mention wins, so the request
    // keeps date 1.
    const std::string packs = Chunk(21, U32(3) + U32(9) + U32(1) + U32(9) + U32(2) + U32(9) + U32(1));
    EXPECT_EQ(Process(m_Dialog, Chunk(13, uploads) + deletes + packs, 0), 0);
    // The dialog was not reset in between, so this second reply meets the upload already on the
    // list.
    EXPECT_EQ(Process(m_Dialog, Chunk(13, U32(1) + Key(0x101, 5000, 70000, 21, 2500)), 0), 0);
    EXPECT_EQ(m_Dialog.aReplayUploads, (std::vector<RecordKey>{{0x101, 5000, 70000, 21, 2500}}));
    EXPECT_EQ(m_Dialog.aDeleteRecords, (std::vector<RecordKey>{{0x101, 6000, 1, 10, 3000}}));
    EXPECT_EQ(m_Dialog.aPacksToRequest, (std::vector<NetPair>{{9, 1}}));
}

TEST_F(ReplyTest, NamesAskedForAndTakenAreBounded)
{
    // Ten names more than the bound are offered, all different, so it is the bound and not the
    // check for repeats that stops the list.
    for (uint32_t i = 0; i < kMaxSyncNames + 10; ++i)
        m_Dialog.AddNameToRequest({6000, i});
    EXPECT_EQ(m_Dialog.aNamesToRequest.size(), kMaxSyncNames);
    // Names lists longer than the bound, together, set the first kMaxSyncNames names.
    const uint32_t half = static_cast<uint32_t>(kMaxSyncNames / 2);
    // Makes one names chunk for a run of player ids, so that the bound can be crossed between two
    // chunks of a reply.
    auto list = [](uint32_t from, uint32_t count) {
        std::string names = U32(count);
        for (uint32_t i = from; i < from + count; ++i)
            names += U32(6000) + U32(i) + Str("P");
        return Chunk(16, names);
    };
    // Each chunk alone stays within the bound, but together they go past it. The limit therefore
    // has to count over the whole reply, not afresh for each chunk.
    EXPECT_EQ(Process(m_Dialog, list(0, half + 1) + list(half + 1, half + 1), 1), 0);
    char szName[64];
    // The ids start at 0, so kMaxSyncNames - 1 is the last name that fits and kMaxSyncNames is the
    // first one dropped. The excess does not fail the reply.
    EXPECT_EQ(GetPlayerName(6000, static_cast<uint32_t>(kMaxSyncNames - 1), szName), 1);
    EXPECT_EQ(GetPlayerName(6000, static_cast<uint32_t>(kMaxSyncNames), szName), 0);
}

TEST_F(ReplyTest, ACancelStopsTheLongLoopsOfTheCommit)
{
    std::string names = U32(1000);
    for (uint32_t i = 0; i < 1000; ++i)
        names += U32(6000) + U32(i) + Str("P");
    // The checksum is right, so nothing but the cancel can keep this chart from being stored.
    const std::string chart =
        U32(1) + U32(900) + U32(0x101) + U32(1) + U32(1) + Global(6000, 1, 10, 3000, 1) + U32(Checksum({{6000, 1, 10, 3000}}));
    // The cancel is set before the calls, so a loop has to look at it before it handles its first
    // entry.
    m_Dialog.bCancel = 1;
    EXPECT_EQ(Process(m_Dialog, Chunk(16, names), 1), kNetResultCancelled);
    EXPECT_EQ(Process(m_Dialog, Chunk(12, chart), 1), kNetResultCancelled);
    // The account's own records are stored in the plan pass, so that pass has to obey the cancel
    // too.
    EXPECT_EQ(Process(m_Dialog, Chunk(9, U32(1) + Key(0x101, 5000, 70000, 1, 100)), 0), kNetResultCancelled);
    char szName[64];
    EXPECT_EQ(GetPlayerName(6000, 0, szName), 0);
    EXPECT_EQ(GlobalCount(0x101), 0u);
    EXPECT_EQ(LocalCount(0x101), 0u);
    // The commit of a synchronisation stops as well, before its bookkeeping.
    const std::string bytes = U32(1) + Chunk(12, chart) + Chunk(10, "");
    // UpdateLastSync takes the reply from the dialog and not as an argument, so it is loaded there
    // first.
    ASSERT_TRUE(m_Dialog.netread1.Load(bytes.data(), bytes.size()));
    // A finished commit would do bookkeeping for an uploaded level. Listing one gives the test
    // something that must not happen.
    m_Dialog.aUploadedLevels = {0x101};
    UpdateLastSync(m_Dialog);
    EXPECT_EQ(GlobalCount(0x101), 0u);
    EXPECT_EQ(GetSyncTriple(0x101, nullptr, nullptr), 0);
    // The time of the last synchronisation stays 0. If it moved on after a cancel, work that was
    // never stored would count as done.
    EXPECT_EQ(g_Options.ftLastSync, 0u);
    m_Dialog.bCancel = 0;
}

TEST_F(ReplyTest, PackListAndUpdates)
{
    // All three packs get the same date, which the server's list below repeats for pack 7.
    for (uint32_t id : {1u, 7u, 8u}) {
        auto* pRecord = new UpdateRecord();
        pRecord->dwID = id;
        pRecord->dwDate = 20200101;
        snprintf(pRecord->szFolder, sizeof pRecord->szFolder, "P%u.dat", id);
        AddUpdate(pRecord);
    }
    // Pack 7 is current, pack 9 new, pack 8 no longer offered.
    EXPECT_EQ(Process(m_Dialog, Chunk(21, U32(2) + U32(7) + U32(20200101) + U32(9) + U32(20210101)), 0), 0);
    // Pack 7 has the same date on both sides and is not asked for; pack 9 is unknown here and is.
    EXPECT_EQ(m_Dialog.aPacksToRequest, (std::vector<NetPair>{{9, 20210101}}));
    EXPECT_EQ(m_Dialog.nPackUpdate.load(), 2u);
    // Pack 8 is missing from the offer and is removed in the plan pass already.
    EXPECT_EQ(GetUpdateFolder(8), nullptr);
    // Pack 1 is missing from the offer as well but is kept.
    ASSERT_NE(GetUpdateFolder(1), nullptr);
    EXPECT_TRUE(Exists(Common() + "updates.dat"));
    // An empty offer is a valid one and not a damaged chunk: it removes pack 7, and pack 9 was
    // never added because no record for it had come.
    EXPECT_EQ(Process(m_Dialog, Chunk(21, U32(0)), 0), 0);
    EXPECT_EQ(g_Updates.GetCount(), 1u) << "only the pack with id 1 stays";

    // Update records: plain names only.
    const std::string updates = Chunk(23, Update(9, "Nine.dat", 100, 5)) + Chunk(23, Update(10, "..\\..\\x.dat", 100, 5)) +
                                Chunk(23, Update(11, "/etc/x.dat", 100, 5)) + Chunk(23, Update(12, "x.exe", 100, 5)) +
                                Chunk(23, U32(13)) + Chunk(23, Update(14, "Huge.dat", 0xFFFFFFFF, 5)) +
                                Chunk(23, Update(15, "Big.dat", kDownloadMaxTotal + 1, 5));
    EXPECT_EQ(Process(m_Dialog, updates, 0), 0);
    EXPECT_EQ(GetUpdateFolder(9), nullptr) << "records come in with the commit";
    // The result is 0: a refused update record is left out by itself and does not fail the reply,
    // not even the one cut off after its id.
    EXPECT_EQ(Process(m_Dialog, updates, 1), 0);
    EXPECT_STREQ(GetUpdateFolder(9), "Nine.dat");
    for (uint32_t id : {10u, 11u, 12u, 13u, 14u, 15u})
        EXPECT_EQ(GetUpdateFolder(id), nullptr) << id;
    EXPECT_EQ(m_Dialog.nPackUpdate.load(), 1u);
}

TEST_F(ReplyTest, DownloadRangesMustMatchTheirLengthAndThePack)
{
    // The content below is plain letters and not a pack, so the check of the finished file is
    // replaced by one that accepts it.
    SetDownloadVerifier([](const char*) { return true; });
    auto* pRecord = new UpdateRecord();
    pRecord->dwID = 9;
    pRecord->dwSecondSize = 8;
    strcpy(pRecord->szFolder, "Nine.dat");
    AddUpdate(pRecord);
    char szPath[260];
    ASSERT_TRUE(BuildPackPath("Nine.dat", szPath, sizeof szPath));
    // The download is opened with its full size of 8 before ranges arrive, since each range is
    // written into an open download.
    ASSERT_EQ(OpenDownload(szPath, 8), 1);
    // A range holds the pack id, the offset, the length, the blob's own length and the bytes. The
    // second one ends at 6 + 4 = 10, beyond the 8 bytes of the pack. The last two fill bytes 4 to
    // 7 and then 0 to 3, so the order of arrival must not matter.
    const std::string ranges = Chunk(25, U32(9) + U32(0) + U32(4) + U32(3) + "abc") +   // blob shorter than its length
                               Chunk(25, U32(9) + U32(6) + U32(4) + U32(4) + "wxyz") +  // beyond the pack
                               Chunk(25, U32(8) + U32(0) + U32(4) + U32(4) + "zzzz") +  // unknown pack
                               Chunk(25, U32(9) + U32(4) + U32(4) + U32(4) + "efgh") +
                               Chunk(25, U32(9) + U32(0) + U32(4) + U32(4) + "abcd");
    EXPECT_EQ(Process(m_Dialog, ranges, 0), 0);
    EXPECT_EQ(FinishDownload(szPath), 0) << "ranges are written in the commit";
    // The three unusable ranges are passed over without failing the reply, and the two good ones
    // still complete the file.
    EXPECT_EQ(Process(m_Dialog, ranges, 1), 0);
    EXPECT_EQ(FinishDownload(szPath), 1);
    // The exact text shows that no byte of a refused range got in and that the two halves stand in
    // their places.
    EXPECT_EQ(ReadAll(Common() + "Levels/Nine.dat"), "abcdefgh");
}

TEST_F(ReplyTest, RejectedNames)
{
    const std::string helloAck = Chunk(1, U32(5000));
    EXPECT_EQ(Process(m_Dialog, helloAck + Chunk(8, U32(1000) + Str(std::string(100, 'B'))) + Chunk(10, ""), 1,
                      ENetExchange::Register),
              3);
    EXPECT_EQ(m_Dialog.dwRejectedUID, 1000u);
    // The name sent has 100 letters; it is cut to 63 and the terminator.
    EXPECT_EQ(strlen(m_Dialog.szRejectedName), 63u);
    // The rejection stops the walk, so the acknowledgement behind it is not reached.
    EXPECT_EQ(m_Dialog.bLocalListAcked, 0u);
    CNetDownloadDialog download;
    // The same kind of reply gives 0 for a download dialog, and the walk continues to the
    // acknowledgement.
    EXPECT_EQ(Process(download, helloAck + Chunk(8, U32(1000) + Str("Bob")) + Chunk(10, ""), 1, ENetExchange::Register), 0)
        << "a download goes on";
    EXPECT_EQ(download.bLocalListAcked, 1u);
}

TEST_F(ReplyTest, OnlyWholeReplaysThatWereAskedForAreStored)
{
    RecordKey good{};
    const std::string blob = RecordedReplay(0x101, &good);
    ASSERT_FALSE(blob.empty());
    ASSERT_EQ(good.dwLevelID, 0x101u);
    std::string otherFrames = blob;
    // One altered byte leaves the length and the key as they were, so checking those two alone
    // would not catch it.
    otherFrames[28] = static_cast<char>(otherFrames[28] + 1);  // frame count word: the stream no longer fits it
    // These keys belong to another account and differ by player, so each case has a record of its
    // own.
    auto key = [&](uint32_t player) { return RecordKey{0x101, 6000, player, 10, 3000}; };
    auto replay = [](const RecordKey& k, const std::string& bytes) {
        return Chunk(14, Key(k.dwLevelID, k.dwGameUID, k.dwPlayerUID, k.dwDate, k.dwTime) +
                             U32(static_cast<uint32_t>(bytes.size())) + bytes);
    };
    // One case passes and the others each miss one condition. The blob filed under player 5 is a
    // sound replay, but it was recorded for a different key, so its contents have to be compared
    // with the record it is sent for.
    const struct {
        const char* szWhat;
        RecordKey key;
        std::string sBlob;
        bool bAsked;
        bool bStored;
    } cases[] = {
        {"a recorded replay", good, blob, true, true},
        {"not asked for", key(1), blob, false, false},
        {"empty", key(2), "", true, false},
        {"500 bytes of 0xFF", key(3), std::string(500, '\xFF'), true, false},
        {"larger than a replay can be", key(4), std::string(kReplayMaxPackedBytes + 1, 'A'), true, false},
        {"another record's replay", key(5), blob, true, false},
        {"frames that its stream does not hold", key(6), otherFrames, true, false},
        {"cut short", key(7), blob.substr(0, blob.size() - 10), true, false},
    };
    for (const auto& c : cases) {
        // The list of requests is rebuilt for each case, so that a key asked for earlier cannot
        // let a later replay in.
        m_Dialog.aRequestedReplays.clear();
        if (c.bAsked)
            m_Dialog.aRequestedReplays.push_back(c.key);
        RecordEntry entry{};
        // The record is put into the world chart first, so that a refusal cannot be put down to a
        // missing record.
        entry.Set(c.key);
        (void)FindLevelByID(0x101)->GetRecords().InsertRecord(kGlobalChart, entry);
        // Read after the record went in and before the reply, so a difference later comes from the
        // reply alone.
        const std::string replayDB = ReadAll(FindLevelByID(0x101)->GetReplayDB().GetPath());
        EXPECT_EQ(Process(m_Dialog, replay(c.key, c.sBlob), 1), 0) << c.szWhat;
        CReplayDB& db = FindLevelByID(0x101)->GetReplayDB();
        // A size of 0 means that the database holds no replay for the key. A refused replay does
        // not fail the reply.
        EXPECT_EQ(db.GetSize(c.key), c.bStored ? c.sBlob.size() : 0u) << c.szWhat;
        if (!c.bStored) {
            EXPECT_EQ(ReadAll(db.GetPath()), replayDB) << c.szWhat << ": the database changed";
        }
    }

    // A stored replay reads the level's charts anew: the account's records that
    // came earlier in the same reply are on disk by then, and stay.
    (void)AssignGameFileIndex(gameUID);
    // The account has a file index from here on, so its charts can be written and then read back.
    RescanLevels();
    RecordKey mine{};
    const std::string recorded = RecordedReplay(0x101, &mine);
    m_Dialog.aRequestedReplays = {mine};
    // One reply brings an own record and then the same replay twice. If the record were still in
    // memory alone when the replay is stored, rereading the charts would lose it.
    const std::string reply = Chunk(9, U32(1) + Key(0x101, 5000, 70000, 20, 9000)) +
                              replay(mine, recorded) + replay(mine, recorded);
    EXPECT_EQ(Process(m_Dialog, reply, 1), 0);
    EXPECT_EQ(FindLevelByID(0x101)->GetReplayDB().GetSize(mine), recorded.size());
    // Found before the rescan of the test, so the record survived the rereading that storing the
    // replay causes.
    ASSERT_NE(FindLevelByID(0x101)->GetRecords().FindRecord(kLocalChart, {0x101, 5000, 70000, 20, 9000}), nullptr);
    RescanLevels();
    EXPECT_NE(FindLevelByID(0x101)->GetRecords().FindRecord(kLocalChart, {0x101, 5000, 70000, 20, 9000}), nullptr)
        << "on disk";
}

TEST_F(ReplyTest, ResendClearsRegistrationAndStops)
{
    // A registered profile and a stored date are set up so that both resets have something to
    // clear.
    g_LocalPlayers[0]->dwFlags |= kPlayerRegistered;
    SetSyncPair(0x101, 5);
    // The result 1 asks for a resend, and the walk ends there in the plan pass.
    EXPECT_EQ(Process(m_Dialog, Chunk(30, "") + Chunk(10, ""), 0), 1);
    // Without the flag the profile is named again in the next registration request.
    EXPECT_FALSE(g_LocalPlayers[0]->dwFlags & kPlayerRegistered);
    // With the date gone, records older than the last synchronisation are no longer held back from
    // an upload.
    EXPECT_EQ(GetSyncPair(0x101), 0u);
    // The acknowledgement behind the resend order is not read; accepting it would mark a list as
    // received that has to be sent again.
    EXPECT_EQ(m_Dialog.bLocalListAcked, 0u);
}
