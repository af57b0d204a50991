// The replay database: appending, compaction, pruning, damaged files.
#include "GameDataTestUtil.h"

#include "gamedata/Bytes.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/ReplayDB.h"
#include "gamedata/Storage.h"

#include <cstring>

namespace {

// Checks the replay file of a level: a 16-byte header, an index of 28-byte entries and then the
// replay data. Keys and blobs are both derived from a small number i, so a replay read back can be
// compared with a freshly built one. Most tests change the file through one CReplayDB and open a
// second one on the same path, because only the second shows what is on disk. Prune also looks at
// the charts, gameUID, the game-file map and g_Options, so those globals decide which replays
// survive.
RecordKey Key(uint32_t i, uint32_t game = 42)
{
    return {7, game, 1000, 100 + i, 5000 + i};
}

// A replay-shaped blob: the header words that the database looks into, then bytes.
std::vector<uint8_t> Blob(uint32_t i, uint32_t size = 200, uint32_t game = 42)
{
    std::vector<uint8_t> blob(size);
    // 31 is odd, so i * 31 differs modulo 256 for any two numbers below 256. Two replays of the
    // same size thus differ at each patterned byte, and reading from a wrong offset shows.
    for (uint32_t j = 0; j < size; ++j)
        blob[j] = static_cast<uint8_t>(i * 31 + j * 7);
    // The words at 8 and 12 repeat the game and player id of the key. The database rewrites them
    // when ids change, so they must agree with the index from the start.
    if (size >= 32) {
        const RecordKey key = Key(i, game);
        PutU32LE(blob.data(), FourCC("ZTRY"));
        PutU32LE(blob.data() + 4, key.dwLevelID);
        PutU32LE(blob.data() + 8, key.dwGameUID);
        PutU32LE(blob.data() + 12, key.dwPlayerUID);
    }
    return blob;
}

std::vector<uint8_t> ReadReplay(const CReplayDB& db, const RecordKey& key)
{
    std::vector<uint8_t> bytes(db.GetSize(key));
    // A missing key and a failed read both give an empty vector, which never equals a blob of the
    // sizes used here.
    if (bytes.empty() || !db.Read(key, bytes.data(), static_cast<uint32_t>(bytes.size())))
        return {};
    return bytes;
}

}  // namespace

class ReplayDBTest : public CGameDataTest {
protected:
    // The database gets its path with backslashes, as the game builds it. DiskPath names the same
    // file for direct checks.
    std::string DBPath() const { return User() + "Records\\lev-[00000007].replayDB"; }
    std::string DiskPath() const { return User() + "Records/lev-[00000007].replayDB"; }
    void AddBlob(CReplayDB& db, uint32_t i, uint32_t size = 200)
    {
        const std::vector<uint8_t> blob = Blob(i, size);
        db.Add(Key(i), blob.data(), static_cast<uint32_t>(blob.size()), 1);
    }
};

TEST_F(ReplayDBTest, FirstReplayGoesToOffset1024)
{
    Storage_SetIdentityRecordFilterForTests(true);
    CReplayDB db;
    EXPECT_EQ(db.Open(DBPath().c_str(), 0), 0);
    AddBlob(db, 0);
    ASSERT_EQ(db.GetCount(), 1u);
    // The space before the data is the index: 16 + 36 * 28 = 1024, so 36 entries fit before the
    // data has to move.
    EXPECT_EQ(db.GetEntry(0)->dwOffset, 1024u);
    const std::vector<uint8_t> file = ReadFile(DiskPath());
    ASSERT_EQ(file.size(), 1024u + 200u);
    EXPECT_EQ(GetU32LE(file.data()), FourCC("ZTRD"));
    EXPECT_EQ(GetU32LE(file.data() + 4), kTestStamp);
    // Third header word: where the replay data starts. The word after it is the number of entries.
    EXPECT_EQ(GetU32LE(file.data() + 8), 1024u);
    EXPECT_EQ(GetU32LE(file.data() + 12), 1u);
    // Entries begin at offset 16. In each, the key takes 20 bytes, followed by the replay's offset
    // and its size.
    EXPECT_EQ(GetU32LE(file.data() + 16 + 20), 1024u);
    EXPECT_EQ(GetU32LE(file.data() + 16 + 24), 200u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1024, file.end()), Blob(0));

    AddBlob(db, 0, 50);  // the key exists: nothing changes
    EXPECT_EQ(db.GetCount(), 1u);
    EXPECT_EQ(ReadFile(DiskPath()), file);
}

TEST_F(ReplayDBTest, The37thReplayCompactsToDataStart3072)
{
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    // Exactly fills the index. The sizes differ from replay to replay, so a wrong offset or size
    // after the move cannot go unnoticed.
    for (uint32_t i = 0; i < 36; ++i)
        AddBlob(db, i, 100 + i);
    EXPECT_EQ(db.GetDataStart(), 1024u);
    EXPECT_EQ(g_Options.nReplayDBCompactions, 0u);
    // Entry 37 would end at 16 + 37 * 28 = 1052, inside the first replay. The data has to move
    // back first, and the file is rewritten once to make room.
    AddBlob(db, 36, 136);
    EXPECT_EQ(db.GetDataStart(), 3072u);
    EXPECT_EQ(db.GetCount(), 37u);
    EXPECT_EQ(g_Options.nReplayDBCompactions, 1u);

    CReplayDB again;
    EXPECT_EQ(again.Open(DBPath().c_str(), 0), 1);
    ASSERT_EQ(again.GetCount(), 37u);
    EXPECT_EQ(again.GetDataStart(), 3072u);
    // Reads back all 37 from disk, since moving the data changed the offsets of the 36 older
    // replays.
    for (uint32_t i = 0; i < 37; ++i)
        EXPECT_EQ(ReadReplay(again, Key(i)), Blob(i, 100 + i)) << i;
}

TEST_F(ReplayDBTest, ElevenGapsAreCompactedOnOpen)
{
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    for (uint32_t i = 0; i < 22; ++i)
        AddBlob(db, i);
    // The charts keep the odd replays; the even ones leave 11 gaps.
    CLevelRecords keep;
    // Game 42 is not put into the game-file map here, so the charts alone decide what stays.
    // Eleven records also remain under the twenty that the local chart keeps, so none is trimmed.
    for (uint32_t i = 1; i < 22; i += 2) {
        const RecordKey key = Key(i);
        keep.InsertRecord(kLocalChart, MakeRecord(key.dwLevelID, key.dwGameUID, key.dwPlayerUID, key.dwDate,
                                                  key.dwTime));
    }
    db.Prune(keep);
    ASSERT_EQ(db.GetCount(), 11u);
    // Taken after pruning, which drops index entries but leaves their bytes in the file. The
    // smaller size further down is thus the work of the compaction.
    const size_t sizeBefore = ReadFile(DiskPath()).size();

    CReplayDB again;
    again.Open(DBPath().c_str(), 0);
    EXPECT_EQ(g_Options.nReplayDBCompactions, 1u);
    ASSERT_EQ(again.GetCount(), 11u);
    uint32_t expectedOffset = again.GetDataStart();
    // After compaction each replay starts where the one before ends, the first at the data start,
    // so no gap is left.
    for (uint32_t n = 0; n < again.GetCount(); ++n) {
        EXPECT_EQ(again.GetEntry(n)->dwOffset, expectedOffset);
        expectedOffset += again.GetEntry(n)->dwSize;
    }
    EXPECT_LT(ReadFile(DiskPath()).size(), sizeBefore);
    for (uint32_t i = 1; i < 22; i += 2)
        EXPECT_EQ(ReadReplay(again, Key(i)), Blob(i));
}

TEST_F(ReplayDBTest, TenGapsAreLeftAlone)
{
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    for (uint32_t i = 0; i < 21; ++i)
        AddBlob(db, i);
    CLevelRecords keep;
    // Keeps 0, 2 and so on up to 20, which leaves ten gaps between eleven replays. Together with
    // the test above this pins the limit: ten are tolerated, eleven are compacted on Open.
    for (uint32_t i = 0; i < 21; i += 2) {
        const RecordKey key = Key(i);
        keep.InsertRecord(kLocalChart, MakeRecord(key.dwLevelID, key.dwGameUID, key.dwPlayerUID, key.dwDate,
                                                  key.dwTime));
    }
    db.Prune(keep);
    CReplayDB again;
    again.Open(DBPath().c_str(), 0);
    EXPECT_EQ(g_Options.nReplayDBCompactions, 0u);
    EXPECT_EQ(again.GetCount(), 11u);
}

TEST_F(ReplayDBTest, PruningKeepsReplaysOfAccountsThatPlayedHere)
{
    // The map names the accounts that have played on this computer. Game 42 is in it and its
    // replay stays without any chart record, while game 43 is not and its replay goes.
    g_GameFileMap.Add({42, 0});
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    AddBlob(db, 0);
    const std::vector<uint8_t> other = Blob(1, 200, 43);
    db.Add(Key(1, 43), other.data(), 200, 1);
    CLevelRecords none;
    db.Prune(none);
    ASSERT_EQ(db.GetCount(), 1u);
    EXPECT_EQ(db.GetEntry(0)->key, Key(0));
    CReplayDB again;
    again.Open(DBPath().c_str(), 0);
    EXPECT_EQ(again.GetCount(), 1u);

    // With the map empty nothing speaks for the last replay. Pruning it removes the file as well,
    // rather than leaving a header without entries.
    g_GameFileMap.Clear();
    again.Prune(none);
    EXPECT_EQ(again.GetCount(), 0u);
    EXPECT_FALSE(Exists(DiskPath())) << "an empty database has no file";
}

TEST_F(ReplayDBTest, PruningBoundsThisAccountsReplaysByItsCharts)
{
    // This account is 42; 43 is another account of this computer; 44 is a
    // downloaded player. Replays 0..5 are this account's runs.
    gameUID = 42;
    g_GameFileMap.Add({42, 0});
    g_GameFileMap.Add({43, 1});
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    for (uint32_t i = 0; i < 6; ++i)
        AddBlob(db, i);
    const std::vector<uint8_t> other = Blob(6, 200, 43);
    db.Add(Key(6, 43), other.data(), 200, 1);
    const std::vector<uint8_t> downloaded = Blob(7, 200, 44);
    db.Add(Key(7, 44), downloaded.data(), 200, 1);
    ASSERT_EQ(db.GetCount(), 8u);

    CLevelRecords charts;
    auto entry = [](const RecordKey& key) {
        return MakeRecord(key.dwLevelID, key.dwGameUID, key.dwPlayerUID, key.dwDate, key.dwTime);
    };
    // Keys 0 and 1 show that either chart is enough. Key 7 belongs to game 44, which is not in the
    // map, so its global record is what holds it.
    charts.InsertRecord(kLocalChart, entry(Key(0)));
    charts.InsertRecord(kGlobalChart, entry(Key(1)));
    charts.InsertRecord(kGlobalChart, entry(Key(7, 44)));
    const RecordKey offered = Key(2);
    // Protects the run that the playing screen still offers, though it is in no chart. The offer
    // is withdrawn after the prune, so it cannot hold the replay for good.
    ReplayDB_KeepKey(&offered);
    db.Prune(charts);
    ReplayDB_KeepKey(nullptr);

    const struct {
        RecordKey key;
        bool bKept;
        const char* szWhy;
    } cases[] = {
        {Key(0), true, "in the local chart"},
        {Key(1), true, "in the global chart"},
        {Key(2), true, "offered by the playing screen"},
        {Key(3), false, "this account's run in no chart"},
        {Key(5), false, "this account's run in no chart"},
        {Key(6, 43), true, "another account of this computer"},
        {Key(7, 44), true, "a downloaded replay of a global record"},
    };
    CReplayDB again;
    again.Open(DBPath().c_str(), 0);
    for (const auto& c : cases) {
        // Checks the pruned object and a fresh one, since an entry removed in memory but left in
        // the file would come back on the next Open.
        EXPECT_EQ(db.Has(c.key) != 0, c.bKept) << c.szWhy;
        EXPECT_EQ(again.Has(c.key) != 0, c.bKept) << c.szWhy << " (on disk)";
    }
    EXPECT_EQ(ReadReplay(again, Key(2)), Blob(2));

    // The offered replay goes with the next prune once nothing offers it.
    again.Prune(charts);
    EXPECT_EQ(again.Has(Key(2)), 0);
    gameUID = 0;
}

TEST_F(ReplayDBTest, PruningDropsNothingWhileAChartCannotBeRead)
{
    gameUID = 42;
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    AddBlob(db, 0);
    AddBlob(db, 1);
    // A local chart file that exists but does not read: its records are unknown.
    const std::string base = User() + "Records\\lev-[00000007]";
    CLevelRecords charts;
    charts.LoadRecords(base.c_str(), nullptr);
    // This record has the key of replay 0. Replay 1 is in no chart and would be dropped if the
    // charts were known.
    charts.InsertRecord(kLocalChart, MakeRecord(7, 42, 1000, 100, 5000));  // writes the local file
    Storage_SetFailReadsForTests(".lrec");
    CLevelRecords unread;
    unread.LoadRecords(base.c_str(), nullptr);
    // Reads work again before the prune, so it is the flag kept in the charts object, not a new
    // failure, that stops the dropping.
    Storage_SetFailReadsForTests(nullptr);
    ASSERT_TRUE(unread.IsChartUnreadable(kLocalChart));
    db.Prune(unread);
    // An unreadable chart may list any of these replays, so both stay.
    EXPECT_EQ(db.GetCount(), 2u);
    gameUID = 0;
}

TEST_F(ReplayDBTest, ReplayLargerThanTheBufferIsNotRead)
{
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    AddBlob(db, 0, 300);
    // One byte short of the replay. Read refuses with 0 instead of copying a part, so a caller
    // should ask GetSize first.
    std::vector<uint8_t> buffer(299);
    EXPECT_EQ(db.Read(Key(0), buffer.data(), 299), 0);
    EXPECT_EQ(db.Read(Key(1), buffer.data(), 299), 0);
    EXPECT_EQ(db.GetSize(Key(0)), 300u);
    EXPECT_EQ(db.Has({0, 0, 0, 0, 0}), 0);
}

TEST_F(ReplayDBTest, UnreadableDatabaseIsKeptAndNotWritten)
{
    {
        CReplayDB db;
        db.Open(DBPath().c_str(), 0);
        AddBlob(db, 0);
    }
    const std::vector<uint8_t> before = ReadFile(DiskPath());
    Storage_SetFailReadsForTests(".replayDB");
    CReplayDB db;
    EXPECT_EQ(db.Open(DBPath().c_str(), 0), 0);
    // A file that exists but cannot be read is marked unavailable, which differs from a new and
    // empty database. The three calls below would each write to the file and must do nothing.
    EXPECT_TRUE(db.IsUnavailable());
    AddBlob(db, 1);
    db.Compact();
    db.ChangeGameID(42, 43);
    Storage_SetFailReadsForTests(nullptr);
    EXPECT_EQ(ReadFile(DiskPath()), before);
}

TEST_F(ReplayDBTest, ForeignStampIsMovedAsideUnlessAnyStampIsAccepted)
{
    {
        CReplayDB db;
        db.Open(DBPath().c_str(), 0);
        AddBlob(db, 0);
    }
    g_Options.dwDataVersion = 99;
    CReplayDB tutorial;
    // The second argument 1 accepts a database of any stamp. This must run before the plain Open
    // below, which moves the file away.
    EXPECT_EQ(tutorial.Open(DBPath().c_str(), 1), 1);
    EXPECT_EQ(tutorial.GetCount(), 1u);
    CReplayDB db;
    EXPECT_EQ(db.Open(DBPath().c_str(), 0), 0);
    EXPECT_EQ(db.GetCount(), 0u);
    EXPECT_FALSE(Exists(DiskPath()));
    AddBlob(db, 1);  // a new database under the new stamp

    // Moved aside, not lost: the first file under its own name in the stale
    // folder, where it still unscrambles and reads.
    g_Options.dwDataVersion = kTestStamp;
    CReplayDB moved;
    ASSERT_EQ(moved.Open((User() + "Records\\Stale\\lev-[00000007].replayDB").c_str(), 0), 1);
    EXPECT_EQ(ReadReplay(moved, Key(0)), Blob(0));
    // The second database of that name does not overwrite it.
    EXPECT_EQ(db.Open(DBPath().c_str(), 0), 0);
    g_Options.dwDataVersion = 99;
    ASSERT_EQ(moved.Open((User() + "Records\\Stale 2\\lev-[00000007].replayDB").c_str(), 0), 1);
    EXPECT_EQ(ReadReplay(moved, Key(1)), Blob(1));
    EXPECT_TRUE(Exists(User() + "Records/Stale/lev-[00000007].replayDB"));
}

// A database whose file exists under another stamp but cannot be moved stays
// where it is, and nothing is written over it.
TEST_F(ReplayDBTest, ForeignDatabaseThatCannotBeMovedIsLeftAlone)
{
    {
        CReplayDB db;
        db.Open(DBPath().c_str(), 0);
        AddBlob(db, 0);
    }
    const std::vector<uint8_t> before = ReadFile(DiskPath());
    // A plain file named "Stale" keeps the folder from being created, so the move must fail.
    WriteText(User() + "Records/Stale", "a file where the folder would go");
    g_Options.dwDataVersion = 99;
    CReplayDB db;
    EXPECT_EQ(db.Open(DBPath().c_str(), 0), 0);
    // The old replays are still at the path, so the database refuses writes. The blob added next
    // must not start a new file over them.
    EXPECT_TRUE(db.IsUnavailable());
    AddBlob(db, 1);
    EXPECT_EQ(ReadFile(DiskPath()), before);
}

// After the player section was lost with the data stamp kept, the game-file
// map no longer knows the account: its replays look foreign, yet stay.
TEST_F(ReplayDBTest, PruningKeepsEverythingWhileAccountsAreLost)
{
    g_GameFileMap.Add({42, 0});
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    AddBlob(db, 0);
    // Clearing the map alone lets the prune drop this replay, as an earlier test shows. The
    // bAccountsLost flag makes the difference: with the accounts unknown, nothing can be called
    // foreign.
    g_GameFileMap.Clear();
    g_Options.bAccountsLost = 1;
    CLevelRecords none;
    db.Prune(none);
    EXPECT_EQ(db.GetCount(), 1u);
    CReplayDB again;
    ASSERT_EQ(again.Open(DBPath().c_str(), 0), 1);
    EXPECT_EQ(ReadReplay(again, Key(0)), Blob(0));
}

TEST_F(ReplayDBTest, EntriesOutsideTheFileAreLeftOut)
{
    Storage_SetIdentityRecordFilterForTests(true);
    {
        CReplayDB db;
        db.Open(DBPath().c_str(), 0);
        AddBlob(db, 0);
        AddBlob(db, 1);
    }
    std::vector<uint8_t> file = ReadFile(DiskPath());
    // The second replay starts at 1224. Added to 0xFFFFFFF0 in 32 bits this wraps to 1208, which
    // lies inside the 1424-byte file, so the check must not rely on such a sum.
    PutU32LE(file.data() + 16 + 28 + 24, 0xFFFFFFF0);  // second entry's size
    PutU32LE(file.data() + 12, 0x7FFFFFFF);            // and a count far beyond the index
    WriteFile(DiskPath(), file);
    CReplayDB db;
    EXPECT_EQ(db.Open(DBPath().c_str(), 0), 1);
    ASSERT_EQ(db.GetCount(), 1u);
    EXPECT_EQ(ReadReplay(db, Key(0)), Blob(0));
    // Adding after the damaged entry was left out must not overwrite replay 0, so both are read
    // back.
    AddBlob(db, 2);
    EXPECT_EQ(ReadReplay(db, Key(2)), Blob(2));
    EXPECT_EQ(ReadReplay(db, Key(0)), Blob(0));
}

TEST_F(ReplayDBTest, DataStartOutsideTheFileIsRepaired)
{
    Storage_SetIdentityRecordFilterForTests(true);
    const struct {
        const char* szWhat;
        uint32_t dwDataStart;
        uint32_t dwCount;  // 0: keep the stored count
        // How many replays must survive. It is 2 throughout, because a wrong data start says
        // nothing against the entries themselves.
        uint32_t nKept;
    } cases[] = {
        {"beyond the end", 0x7FFFFFF0, 0, 2},
        {"below the header", 3, 0, 2},
        {"zero", 0, 0, 2},
        {"beyond the end, count beyond the file", 0xFFFFFF00, 0x7FFFFFFF, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        std::filesystem::remove_all(User() + "Records");
        {
            CReplayDB db;
            db.Open(DBPath().c_str(), 0);
            AddBlob(db, 0);
            AddBlob(db, 1);
        }
        std::vector<uint8_t> file = ReadFile(DiskPath());
        // Offset 8 holds the data start. The entries keep their own offsets, and the smallest of
        // them, 1024, is what the repair goes by.
        PutU32LE(file.data() + 8, c.dwDataStart);
        if (c.dwCount)
            PutU32LE(file.data() + 12, c.dwCount);
        WriteFile(DiskPath(), file);

        CReplayDB db;
        EXPECT_EQ(db.Open(DBPath().c_str(), 0), 1);
        ASSERT_EQ(db.GetCount(), c.nKept);
        EXPECT_EQ(db.GetDataStart(), 1024u) << "the first replay's offset";
        AddBlob(db, 2);
        // Three replays need 1024 + 3 * 200 = 1624 bytes. A write at 0x7FFFFFF0 would stretch the
        // file to about 2 GB.
        EXPECT_LT(ReadFile(DiskPath()).size(), 4096u) << "nothing is written at the damaged offset";
        CReplayDB again;
        EXPECT_EQ(again.Open(DBPath().c_str(), 0), 1);
        // The corrected data start must reach the file too, or the next Open would have to repair
        // it again.
        EXPECT_EQ(GetU32LE(ReadFile(DiskPath()).data() + 8), 1024u);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(ReadReplay(again, Key(i)), Blob(i)) << i;
    }
}

TEST_F(ReplayDBTest, IdChangesReachTheIndexAndTheReplayHeader)
{
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    AddBlob(db, 0);
    db.ChangeGameID(42, 50);
    // Names game 50, since the entry no longer belongs to 42 after the line above.
    db.ChangePlayerID(50, 1000, 2000);
    RecordKey key = Key(0);
    key.dwGameUID = 50;
    key.dwPlayerUID = 2000;
    CReplayDB again;
    again.Open(DBPath().c_str(), 0);
    // Finding the replay under the new key proves the index change. The two words checked below
    // prove that the replay's own header was rewritten as well.
    const std::vector<uint8_t> replay = ReadReplay(again, key);
    ASSERT_EQ(replay.size(), 200u);
    EXPECT_EQ(GetU32LE(replay.data() + 8), 50u);
    EXPECT_EQ(GetU32LE(replay.data() + 12), 2000u);
}

TEST_F(ReplayDBTest, OpenFillsAMissingGameId)
{
    {
        CReplayDB db;
        db.Open(DBPath().c_str(), 0);
        const std::vector<uint8_t> blob = Blob(0, 200, 0);
        // Stored with game 0 in both the key and the blob, as a run played before the account had
        // an id.
        db.Add(Key(0, 0), blob.data(), 200, 1);
    }
    // Set once the first database is written and closed, so it is the Open below that replaces the
    // 0 with 61.
    gameUID = 61;
    CReplayDB db;
    db.Open(DBPath().c_str(), 0);
    ASSERT_EQ(db.GetCount(), 1u);
    EXPECT_EQ(db.GetEntry(0)->key.dwGameUID, 61u);
    // A fresh object shows that the filled id was saved, in the index and at offset 8 of the
    // replay, and not just set in memory.
    CReplayDB again;
    again.Open(DBPath().c_str(), 0);
    const std::vector<uint8_t> replay = ReadReplay(again, Key(0, 61));
    ASSERT_EQ(replay.size(), 200u);
    EXPECT_EQ(GetU32LE(replay.data() + 8), 61u);
}
