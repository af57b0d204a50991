// Charts: insertion, trimming, capping, the checksum and the record files.
#include "GameDataTestUtil.h"

#include "gamedata/Bytes.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Records.h"
#include "gamedata/Storage.h"

#include <cstring>

// Checks the local and global chart of one level, both in memory and as files on disk. A
// CLevelRecords object gets its charts from LoadRecords and writes a changed chart back as part of
// the change, so tests often load a second object to see what reached the disk. The two charts
// have separate files and different trimming rules, and trouble with one must not touch the other.
// File names and trimming also depend on globals: the profiles, the game-file map, the data stamp
// and the cap in g_Options.
class RecordsTest : public CGameDataTest {
protected:
    void SetUp() override
    {
        CGameDataTest::SetUp();
        BuildRecordBaseName(m_szBase, sizeof(m_szBase), "Levels\\Pack\\", "Intro1", 0x1a2b);
    }
    // The 0 before ".lrec" is the game's file index, which gives accounts local charts of their
    // own. The global chart's name has no such number.
    std::string LocalFile() const { return User() + "Records/Pack_Intro1-[00001a2b].0.lrec"; }
    std::string GlobalFile() const { return User() + "Records/Pack_Intro1-[00001a2b].grec"; }
    void Load(CLevelRecords& records) { records.LoadRecords(m_szBase, nullptr); }

    // Base path without extension, with backslashes as the game code builds it. The functions
    // above name the same files with forward slashes for checks on disk.
    char m_szBase[256];
};

TEST_F(RecordsTest, BaseNameFollowsTheLevelsFolder)
{
    EXPECT_EQ(std::string(m_szBase), User() + "Records\\Pack_Intro1-[00001a2b]");
    char szBase[256];
    // "Levels\" is dropped, the remaining folders are joined with underscores, and the level id
    // follows as eight lower-case hex digits. Levels of the same name in different folders
    // therefore get different files.
    BuildRecordBaseName(szBase, sizeof(szBase), "Levels\\A\\B\\", "x", 0xDEADBEEF);
    EXPECT_EQ(std::string(szBase), User() + "Records\\A_B_x-[deadbeef]");
}

TEST_F(RecordsTest, FirstRecordWritesALocalFileWithGoldenBytes)
{
    // With the identity filter the file holds plain bytes, so they can be compared one by one.
    Storage_SetIdentityRecordFilterForTests(true);
    CLevelRecords records;
    Load(records);
    EXPECT_EQ(records.InsertRecord(kLocalChart, MakeRecord(0x1a2b, 0, 1000, 29000000, 12345)), 0);
    // A 12-byte header, then 20 bytes for a record: level, game, player, date and time as
    // little-endian 32-bit words. The time 12345 is 0x3039 and is stored as 39 30 00 00. A change
    // to this layout makes existing record files unreadable.
    const std::vector<uint8_t> expected = {
        'Z', 'T', 'R', 'C', 0x01, 0x00, 0xED, 0x5E,  // magic, stamp
        0x01, 0x00, 0x00, 0x00,                      // count
        0x2b, 0x1a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,
        0x40, 0x81, 0xBA, 0x01, 0x39, 0x30, 0x00, 0x00,
    };
    EXPECT_EQ(ReadFile(LocalFile()), expected);
    EXPECT_FALSE(Exists(GlobalFile())) << "an empty chart has no file";
}

TEST_F(RecordsTest, ScrambledFilesReadBack)
{
    CLevelRecords records;
    Load(records);
    records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 5, 300));
    records.InsertRecord(kGlobalChart, MakeRecord(1, 9, 8, 5, 200));
    EXPECT_NE(ReadFile(LocalFile())[0], 'Z') << "the record scrambler is applied";
    // A second object has nothing in memory, so what it finds was written by the inserts
    // themselves and went through the scrambler both ways.
    CLevelRecords again;
    Load(again);
    ASSERT_EQ(again.GetRecordCount(kLocalChart), 1u);
    ASSERT_EQ(again.GetRecordCount(kGlobalChart), 1u);
    EXPECT_EQ(again.GetRecord(kGlobalChart, 0)->dwTime, 200u);
}

TEST_F(RecordsTest, SameKeyTwiceChangesNothing)
{
    CLevelRecords records;
    Load(records);
    records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 5, 300));
    // The time is part of the key, so the run of 100 is a second record and goes in front.
    // Repeating the run of 300 matches in all fields: it returns the existing place, 1, and adds
    // nothing.
    EXPECT_EQ(records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 5, 100)), 0);
    EXPECT_EQ(records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 5, 300)), 1);
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 2u);
    // Equal times go behind the existing ones.
    EXPECT_EQ(records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 6, 100)), 1);
}

TEST_F(RecordsTest, LocalTrimKeepsTwentyAndEveryPlayersBest)
{
    AddPlayer("Ann", 0);  // 1000
    CLevelRecords records;
    Load(records);
    // Fills the chart to its limit of twenty with times 1000 to 1019. The run of 500 makes 21, so
    // 1019 drops out and 1018 is last.
    for (uint32_t i = 0; i < 20; ++i)
        records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, i, 1000 + i));
    EXPECT_EQ(records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 99, 500)), 0);
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 20u);
    EXPECT_EQ(records.GetRecord(kLocalChart, 19)->dwTime, 1018u) << "the slowest went";
    // A slow record of a single other player stays as that player's best.
    AddPlayer("Bob", 0);  // 1001
    // Bob's 9999 is the slowest, but it is his only record, so Ann's 1018 goes instead. The call
    // returns -1 although the record stays at place 19, so -1 here does not mean that it was
    // dropped.
    EXPECT_EQ(records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1001, 1, 9999)), -1);
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 20u);
    EXPECT_EQ(records.GetRecord(kLocalChart, 19)->dwPlayerUID, 1001u);
}

TEST_F(RecordsTest, LocalTrimRemovesRecordsOfRemovedProfiles)
{
    AddPlayer("Ann", 0);  // 1000
    AddPlayer("Gone", 0);  // 1001
    CLevelRecords records;
    Load(records);
    // A player's best is protected from trimming only while the profile exists. With 19 runs of
    // Ann the chart is exactly full, and the insert after RemovePlayer forces a trim that takes
    // the 5000 of player 1001.
    records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1001, 0, 5000));
    for (uint32_t i = 0; i < 19; ++i)
        records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, i, 1000 + i));
    RemovePlayer(g_LocalPlayers[1]);
    records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 50, 100));
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 20u);
    EXPECT_EQ(records.FindRecordByPlayer(kLocalChart, 0, 1001), nullptr);
}

TEST_F(RecordsTest, GlobalChartHoldsOneRecordPerPlayer)
{
    CLevelRecords records;
    Load(records);
    EXPECT_EQ(records.InsertRecord(kGlobalChart, MakeRecord(1, 5, 7, 0, 3000)), 0);
    EXPECT_EQ(records.InsertRecord(kGlobalChart, MakeRecord(1, 5, 8, 0, 4000)), 1);
    // A better time replaces the player's older record.
    EXPECT_EQ(records.InsertRecord(kGlobalChart, MakeRecord(1, 5, 8, 1, 2000)), 0);
    ASSERT_EQ(records.GetRecordCount(kGlobalChart), 2u);
    EXPECT_EQ(records.GetRecord(kGlobalChart, 1)->dwPlayerUID, 7u);
    // A worse time is not inserted, but its place is returned.
    EXPECT_EQ(records.InsertRecord(kGlobalChart, MakeRecord(1, 5, 7, 2, 3500)), 2);
    EXPECT_EQ(records.GetRecordCount(kGlobalChart), 2u);
    // A key that is not in the chart but would enter it gives the complement of its place: 2500
    // belongs between 2000 and 3000, so ~1, which is -2. The 3500 would not enter, as the player's
    // own 3000 is better, and gives -1.
    EXPECT_EQ(records.FindRecordIndex(kGlobalChart, {1, 5, 7, 2, 3500}), -1);
    EXPECT_EQ(records.FindRecordIndex(kGlobalChart, {1, 5, 7, 2, 2500}), ~1) << "the insertion point";
    EXPECT_EQ(records.FindRecordIndex(kGlobalChart, {1, 5, 7, 0, 3000}), 1);
    EXPECT_EQ(records.FindRecordIndex(kLocalChart, {1, 5, 7, 0, 3000}), -1);
}

TEST_F(RecordsTest, GlobalChartIsCutToTheCap)
{
    // The cap comes from the options and is lowered to 3 to reach it quickly. The chart fills with
    // 100, 200 and 300.
    g_Options.nMaxGlobalRecords = 3;
    CLevelRecords records;
    Load(records);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(records.InsertRecord(kGlobalChart, MakeRecord(1, 5, i, 0, 100 * (i + 1))), static_cast<int>(i));
    // A time of 1000 would be fourth and is turned away with -1. A time of 50 goes in front and
    // pushes out the 300, which leaves 200 last.
    EXPECT_EQ(records.InsertRecord(kGlobalChart, MakeRecord(1, 5, 10, 0, 1000)), -1);
    EXPECT_EQ(records.InsertRecord(kGlobalChart, MakeRecord(1, 5, 11, 0, 50)), 0);
    EXPECT_EQ(records.GetRecordCount(kGlobalChart), 3u);
    EXPECT_EQ(records.GetRecord(kGlobalChart, 2)->dwTime, 200u);
}

TEST_F(RecordsTest, ChartChecksumAndTruncation)
{
    const RecordEntry one = MakeRecord(1, 5, 7, 1000, 2000);
    EXPECT_EQ(ChartChecksum(&one, 1), 0xFFFFFC24u);
    EXPECT_EQ(ChartChecksum(nullptr, 0), 0u);
    CLevelRecords records;
    Load(records);
    records.InsertRecord(kGlobalChart, one);
    records.InsertRecord(kGlobalChart, MakeRecord(1, 5, 8, 1000, 3000));
    // Cuts the chart to its first record only because the checksum passed in matches that record.
    // The caller thus proves that it knows the same records before the rest is dropped.
    EXPECT_EQ(records.TruncateGlobalRecords(1, 0xFFFFFC24u), 1);
    EXPECT_EQ(records.GetRecordCount(kGlobalChart), 1u);
    // A wrong checksum returns 0 and the file stays.
    EXPECT_EQ(records.TruncateGlobalRecords(1, 1), 0);
    EXPECT_TRUE(Exists(GlobalFile()));
    // No records and checksum 0 match the empty chart, so this call clears the chart and its file
    // goes too.
    EXPECT_EQ(records.TruncateGlobalRecords(0, 0), 1);
    EXPECT_EQ(records.GetRecordCount(kGlobalChart), 0u);
    EXPECT_FALSE(Exists(GlobalFile()));
}

TEST_F(RecordsTest, ADamagedChartFileNeverDeletesTheOtherChart)
{
    const struct {
        const char* szWhat;
        bool bDamageGlobal;
        // Empty means that the real file is used with its stamp altered. Otherwise these bytes
        // replace the whole file.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"global of another installation", true, {}},
        {"global with a wrong magic", true, {'J', 'U', 'N', 'K', 0, 0, 0, 0, 0, 0, 0, 0}},
        {"global cut in its header", true, {'Z', 'T'}},
        {"local of another installation", false, {}},
        {"local with a wrong magic", false, {'J', 'U', 'N', 'K', 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Without scrambling, the bytes written by the test are exactly what the loader gets to see,
    // so the magic and the stamp can be damaged one at a time.
    Storage_SetIdentityRecordFilterForTests(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        // Starts each case from an empty folder, so files left by the case before cannot stand in
        // for missing ones.
        std::filesystem::remove_all(User() + "Records");
        {
            CLevelRecords records;
            Load(records);
            records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 5, 300));
            records.InsertRecord(kGlobalChart, MakeRecord(1, 4, 4, 5, 200));
        }
        const std::string damaged = c.bDamageGlobal ? GlobalFile() : LocalFile();
        const std::string intact = c.bDamageGlobal ? LocalFile() : GlobalFile();
        std::vector<uint8_t> bytes = c.bytes;
        if (bytes.empty()) {
            bytes = ReadFile(damaged);
            // Byte 4 is the first byte of the stamp, right after the four magic bytes.
            bytes[4] ^= 0xFF;  // another data stamp
        }
        WriteFile(damaged, bytes);
        const std::vector<uint8_t> intactBytes = ReadFile(intact);

        CLevelRecords records;
        Load(records);
        EXPECT_EQ(records.GetRecordCount(c.bDamageGlobal ? kGlobalChart : kLocalChart), 0u);
        EXPECT_EQ(records.GetRecordCount(c.bDamageGlobal ? kLocalChart : kGlobalChart), 1u);
        // Compares bytes and not just the record count, since a load that rewrote or removed the
        // intact chart is what this test guards against.
        EXPECT_EQ(ReadFile(intact), intactBytes);
        EXPECT_FALSE(Exists(damaged)) << "the unusable file is cleared away";
    }
}

TEST_F(RecordsTest, AChartFileThatCannotBeReadIsNeverOverwritten)
{
    {
        CLevelRecords records;
        Load(records);
        records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 5, 300));
        records.InsertRecord(kGlobalChart, MakeRecord(1, 4, 4, 5, 200));
    }
    const std::vector<uint8_t> localBefore = ReadFile(LocalFile());
    const std::vector<uint8_t> globalBefore = ReadFile(GlobalFile());
    // The file exists but reading it fails, which must not be taken for an empty chart. Otherwise
    // the next save would replace all its records with the few in memory.
    Storage_SetFailReadsForTests(".lrec");
    {
        CLevelRecords records;
        Load(records);
        EXPECT_EQ(records.GetRecordCount(kLocalChart), 0u);
        EXPECT_EQ(records.GetRecordCount(kGlobalChart), 1u);
        // Goes into memory only. The global chart next to it is still saved, and ChangePlayerID,
        // which also saves, has to leave the local file alone as well.
        records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 6, 100));
        records.InsertRecord(kGlobalChart, MakeRecord(1, 4, 5, 6, 100));
        records.ChangePlayerID(0, 1000, 1001);
        EXPECT_EQ(ReadFile(LocalFile()), localBefore) << "the unread records are kept";
        EXPECT_NE(ReadFile(GlobalFile()), globalBefore) << "the readable chart is saved as always";
    }
    Storage_SetFailReadsForTests(nullptr);
    // With reads working again, the old 300 is back and the 100 is not, since it was never
    // written. The global chart has its two players.
    CLevelRecords records;
    Load(records);
    ASSERT_EQ(records.GetRecordCount(kLocalChart), 1u);
    EXPECT_EQ(records.GetRecord(kLocalChart, 0)->dwTime, 300u);
    EXPECT_EQ(records.GetRecordCount(kGlobalChart), 2u);
}

// Files of another data stamp are not read, and not destroyed either: they go
// into the stale folder under their own names (so they still unscramble), and
// a second time into "Stale 2", never over the first ones.
TEST_F(RecordsTest, NewDataStampMovesTheRecordFilesAside)
{
    // Its own object writes both charts, so the records object below knows them only from disk.
    // The global time is 100 less, which shows later that the two files were not mixed up.
    const auto writeCharts = [&](uint32_t time) {
        CLevelRecords records;
        Load(records);
        records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 5, time));
        records.InsertRecord(kGlobalChart, MakeRecord(1, 4, 4, 5, time - 100));
    };
    writeCharts(300);
    // The stamp in the options no longer matches the one in the files. The load below answers with
    // empty charts and moves both files away.
    g_Options.dwDataVersion = 0x1234;
    CLevelRecords records;
    Load(records);
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 0u);
    EXPECT_EQ(records.GetRecordCount(kGlobalChart), 0u);
    EXPECT_FALSE(Exists(LocalFile()));
    EXPECT_FALSE(Exists(GlobalFile()));
    writeCharts(400);  // the new stamp's charts
    g_Options.dwDataVersion = 0x5678;
    Load(records);
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 0u);

    const std::string stale = User() + "Records/Stale/";
    const std::string stale2 = User() + "Records/Stale 2/";
    // Where a pair of files ended up, the stamp it was written under and its local time.
    const struct {
        std::string base;
        uint32_t stamp;
        uint32_t time;
    } moved[] = {{stale, kTestStamp, 300}, {stale2, 0x1234, 400}};
    for (const auto& m : moved) {
        SCOPED_TRACE(m.base);
        // The stamp must match again before loading, or this load would move the files aside as
        // well.
        g_Options.dwDataVersion = m.stamp;
        CLevelRecords back;
        back.LoadRecords((m.base + "Pack_Intro1-[00001a2b]").c_str(), nullptr);
        ASSERT_EQ(back.GetRecordCount(kLocalChart), 1u);
        EXPECT_EQ(back.GetRecord(kLocalChart, 0)->dwTime, m.time);
        ASSERT_EQ(back.GetRecordCount(kGlobalChart), 1u);
        EXPECT_EQ(back.GetRecord(kGlobalChart, 0)->dwTime, m.time - 100);
    }
}

TEST_F(RecordsTest, CountBeyondTheFileEndsAtItsEnd)
{
    Storage_SetIdentityRecordFilterForTests(true);
    const RecordEntry entries[2] = {MakeRecord(1, 0, 1000, 1, 10), MakeRecord(1, 0, 1000, 2, 20)};
    std::vector<uint8_t> image = BuildRecordFile(kTestStamp, entries, 2);
    // Offset 8 is the record count. The image is 12 + 2 * 20 = 52 bytes, cut to 49, so one whole
    // record fits and the 17 bytes after it are ignored whatever the count says.
    PutU32LE(image.data() + 8, 0x7FFFFFFF);
    image.resize(image.size() - 3);  // the second record is cut
    WriteFile(LocalFile(), image);
    CLevelRecords records;
    Load(records);
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 1u);
}

TEST_F(RecordsTest, RecordsWithoutGameIdTakeTheAccountsAndAreSaved)
{
    Storage_SetIdentityRecordFilterForTests(true);
    {
        CLevelRecords records;
        Load(records);
        records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 5, 300));
    }
    gameUID = 66;
    // The map entry that held game 0 now names game 66, so file index 0 and the same ".0.lrec"
    // file are used. Without this, game 66 would get a new index and find no chart.
    g_GameFileMap[0].dwGameUID = 66;  // the account took over the charts of game 0
    CLevelRecords records;
    Load(records);
    ASSERT_EQ(records.GetRecordCount(kLocalChart), 1u);
    EXPECT_EQ(records.GetRecord(kLocalChart, 0)->dwGameUID, 66u);
    // Offset 16 is the game id of the first record: 12 bytes of header, then 4 bytes of level id.
    EXPECT_EQ(GetU32LE(ReadFile(LocalFile()).data() + 16), 66u) << "written back";
}

TEST_F(RecordsTest, IdChangesAndDeletion)
{
    CLevelRecords records;
    Load(records);
    records.InsertRecord(kLocalChart, MakeRecord(1, 0, 1000, 5, 300));
    records.InsertRecord(kGlobalChart, MakeRecord(1, 0, 1000, 5, 300));
    records.ChangeGameID(0, 44);
    // Uses the new game id 44, because the line before has already changed the records. With game
    // 0 it would match nothing.
    records.ChangePlayerID(44, 1000, 555);
    EXPECT_NE(records.FindRecord(kGlobalChart, {1, 44, 555, 5, 300}), nullptr);
    // One call removes the key from both charts, and the emptied local chart loses its file. The
    // second call finds nothing and returns 0.
    EXPECT_EQ(records.DeleteRecord({1, 44, 555, 5, 300}), 1);
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 0u);
    EXPECT_EQ(records.GetRecordCount(kGlobalChart), 0u);
    EXPECT_FALSE(Exists(LocalFile()));
    EXPECT_EQ(records.DeleteRecord({1, 44, 555, 5, 300}), 0);
}
