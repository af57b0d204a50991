// Whatever happens to both copies of the settings file, a level's charts and
// replays are not destroyed: either the data stamp survives and they load as
// before (the replays of the account whose profiles were lost included), or
// they are moved aside under their own names and still read from there.
#include "GameDataTestUtil.h"

#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/ReplayDB.h"
#include "gamedata/Storage.h"

#include <cstring>
#include <random>
#include <set>
#include <string>

namespace {

constexpr uint32_t kOldStamp = 0xABCD0001;
constexpr uint32_t kLevelID = 0x101;

uint32_t g_nFreshStamps = 0;
uint32_t FreshStamp()
{
    return 0x77770000u + ++g_nFreshStamps;
}

std::vector<uint8_t> Blob(uint32_t seed)
{
    std::vector<uint8_t> blob(300);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<uint8_t>(seed * 29 + i * 11);
    return blob;
}

}  // namespace

class SettingsLossTest : public CGameDataTest {
protected:
    std::string LevelPath() const { return "Levels\\P\\lev.lev"; }
    const RecordEntry kLocal = MakeRecord(kLevelID, 42, 1000, 10, 300);
    const RecordEntry kGlobal = MakeRecord(kLevelID, 7, 3, 10, 200);
    // A replay of the account whose record has left both charts: only the
    // game-file map says that it is the account's own.
    const RecordKey kUnlisted = {kLevelID, 42, 1000, 11, 500};

    // One account with a profile, a level with both charts and three replays,
    // and both settings copies written under kOldStamp.
    void MakeAccount()
    {
        std::filesystem::remove_all(User());
        std::filesystem::create_directories(User());
        ResetGameDataGlobals();
        g_Options.dwDataVersion = kOldStamp;
        gameUID = 42;
        GetGameFileIndex(42);
        AddPlayer("Ann", 0);
        WriteText(Path("Levels/P/lev.lev"), "# level\nlevelID 0x00000101\nball 0 0 0.3\n");
        CLevel level;
        ASSERT_TRUE(level.LoadInfo(LevelPath().c_str()));
        level.GetRecords().InsertRecord(kLocalChart, kLocal);
        level.GetRecords().InsertRecord(kGlobalChart, kGlobal);
        for (const RecordKey& key : {kLocal.GetKey(), kGlobal.GetKey(), kUnlisted}) {
            const std::vector<uint8_t> blob = Blob(key.dwTime);
            level.GetReplayDB().Add(key, blob.data(), static_cast<uint32_t>(blob.size()), 1);
        }
        ASSERT_EQ(level.GetReplayDB().GetCount(), 3u);
        ASSERT_TRUE(SaveConfig());
    }

    // Where the level's files are now: the record folder or a stale folder.
    std::set<std::string> LevelFiles() const
    {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(User() + "Records"))
            if (entry.is_regular_file())
                found.insert(std::filesystem::relative(entry.path(), User() + "Records").string());
        return found;
    }

    // The chart files and the replay database in folder (read with the stamp
    // they were written under) hold what MakeAccount stored.
    void ExpectEverythingReads(const std::string& folder)
    {
        const struct {
            const char* szName;
            RecordEntry record;
        } charts[] = {{"P_lev-[00000101].0.lrec", kLocal}, {"P_lev-[00000101].grec", kGlobal}};
        for (const auto& chart : charts) {
            std::vector<uint8_t> image;
            ASSERT_EQ(Storage_ReadAll((folder + chart.szName).c_str(), EStorageFilter::Record, image), EStorageRead::Ok)
                << chart.szName;
            uint32_t stamp = 0;
            std::vector<RecordEntry> records;
            ASSERT_TRUE(ParseRecordFile(image.data(), image.size(), stamp, records)) << chart.szName;
            EXPECT_EQ(stamp, kOldStamp);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_TRUE(records[0].SameKey(chart.record.GetKey()));
        }
        const uint32_t stamp = g_Options.dwDataVersion;
        g_Options.dwDataVersion = kOldStamp;
        CReplayDB db;
        ASSERT_EQ(db.Open((folder + "P_lev-[00000101].replayDB").c_str(), 0), 1);
        g_Options.dwDataVersion = stamp;
        for (const RecordKey& key : {kLocal.GetKey(), kGlobal.GetKey(), kUnlisted}) {
            std::vector<uint8_t> read(db.GetSize(key));
            ASSERT_FALSE(read.empty()) << key.dwTime;
            ASSERT_EQ(db.Read(key, read.data(), static_cast<uint32_t>(read.size())), 1);
            EXPECT_EQ(read, Blob(key.dwTime));
        }
    }
};

TEST_F(SettingsLossTest, ChartsAndReplaysSurviveEveryLossOfBothSettingsCopies)
{
    MakeAccount();
    const std::vector<uint8_t> good = ReadFile(User() + "Zenthar.cfg");
    const size_t size = good.size();
    std::mt19937 random(5);
    std::vector<uint8_t> garbage(size);
    for (uint8_t& byte : garbage)
        byte = static_cast<uint8_t>(random());
    auto cut = [&](size_t keep) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(keep)); };
    auto flipped = [&](size_t at) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0x10;
        return bytes;
    };
    const struct {
        std::string what;
        bool bMain;  // false: the file is deleted
        std::vector<uint8_t> main;
        bool bBackup;
        std::vector<uint8_t> backup;
    } cases[] = {
        {"both missing", false, {}, false, {}},
        {"main missing, backup whole (the player reset the options)", false, {}, true, good},
        {"both garbage", true, garbage, true, garbage},
        {"both empty", true, {}, true, {}},
        {"both cut to 6 bytes", true, cut(6), true, cut(6)},
        {"both cut to 24 bytes", true, cut(24), true, cut(24)},
        {"both cut in half", true, cut(size / 2), true, cut(size / 2)},
        {"both cut at the block's last byte", true, cut(size - 9), true, cut(size - 9)},
        {"both cut inside the check value", true, cut(size - 3), true, cut(size - 3)},
        {"a byte flipped early in each", true, flipped(9), true, flipped(9)},
        {"a byte flipped in the middle of each", true, flipped(size / 2), true, flipped(size / 2)},
        {"the last byte flipped in each", true, flipped(size - 1), true, flipped(size - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeAccount();
        const std::set<std::string> before = LevelFiles();
        ASSERT_EQ(before.size(), 3u);
        std::filesystem::remove(User() + "Zenthar.cfg");
        std::filesystem::remove(User() + "Zenthar.cfg.bak");
        if (c.bMain)
            WriteFile(User() + "Zenthar.cfg", c.main);
        if (c.bBackup)
            WriteFile(User() + "Zenthar.cfg.bak", c.backup);

        // The next start: settings first, then the catalogue's level.
        ResetGameDataGlobals();
        Options_SetStampSourceForTests(FreshStamp);
        EXPECT_EQ(LoadConfig(), EConfigSource::Defaults);
        CLevel level;
        ASSERT_TRUE(level.LoadInfo(LevelPath().c_str()));
        const std::set<std::string> after = LevelFiles();
        EXPECT_EQ(after.size(), 3u) << "no file of the level was deleted";

        if (g_Options.dwDataVersion == kOldStamp) {
            EXPECT_EQ(after, before) << "nothing moved";
            EXPECT_EQ(g_Options.bAccountsLost, 1u);
            EXPECT_EQ(level.GetRecords().GetRecordCount(kGlobalChart), 1u);
            EXPECT_EQ(level.GetReplayDB().GetCount(), 3u) << "the lost account's replays are not pruned";
            ExpectEverythingReads(User() + "Records\\");
        } else {
            EXPECT_EQ(level.GetRecords().GetRecordCount(kLocalChart), 0u);
            EXPECT_EQ(level.GetRecords().GetRecordCount(kGlobalChart), 0u);
            EXPECT_EQ(level.GetReplayDB().GetCount(), 0u) << "another stamp's files are not adopted";
            for (const std::string& name : before)
                EXPECT_EQ(after.count("Stale/" + name), 1u) << name;
            ExpectEverythingReads(User() + "Records\\Stale\\");
        }
    }
}
