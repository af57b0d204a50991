// The options block, the option stack and the settings file with its backup.
#include "GameDataTestUtil.h"

#include "gamedata/Bytes.h"
#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/SyncState.h"
#include "foundation/Buffer.h"
#include "foundation/Lzhuf.h"

#include <algorithm>
#include <cstdio>

#include <cstring>
#include <string>

namespace {

// Checks how the options block, the option stack and the settings file behave when saved, loaded,
// damaged or missing. The helpers build file images by hand: words are joined into sections, the
// sections into a payload, and SettingsImage packs that behind the "ZCFG" tag. Tests then write
// the image as main or backup file, call LoadConfig, and compare the source it reports and the
// globals it filled. Since that state is global, a test that wants to prove a value came from the
// file first resets or overwrites it in memory.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    // Lowest byte first, whatever the host's byte order: 0x3E99999A becomes 9A 99 99 3E.
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Serialises g_Options as it stands at the call, so a test sets the fields it wants in the block
// beforehand.
std::vector<uint8_t> OptionsBytes()
{
    DataBuffer buffer;
    EXPECT_TRUE(WriteOptions(buffer));
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

std::vector<uint8_t> SettingsImage(const std::vector<uint8_t>& payload)
{
    // The extra 1024 bytes leave the encoder room when a short payload does not shrink. The image
    // is cut to its real length afterwards, because bytes left behind the block would be read as a
    // damaged check value.
    std::vector<uint8_t> image(4 + payload.size() + 1024);
    std::memcpy(image.data(), "ZCFG", 4);
    const size_t packed = LzhufEncode(payload.data(), payload.size(), image.data() + 4, image.size() - 4);
    EXPECT_GT(packed, 0u);
    // The image ends with the block and has no check value, unlike a file from SaveConfig, which
    // is 8 bytes longer.
    image.resize(4 + packed);
    return image;
}

// An empty player section: game 0, install 0, next index 0, no pairs, next
// temporary id 1000, no profiles, no names.
std::vector<uint8_t> EmptyPlayers()
{
    return Words({0, 0, 0, 0, 1000, 0, 0, 0});
}

// The magic is a parameter so that a test can also build a block the reader refuses:
// FourCC("ZTSY") is accepted, 0x12345678 is not.
std::vector<uint8_t> SyncBlock(uint32_t magic)
{
    return Words({magic, 100, 0, 0});
}

uint32_t g_nNextStamp = 0;
uint32_t CountingStamp()
{
    // Counts up before returning, so a test that sets g_nNextStamp to 41 gets 42 as the next
    // stamp.
    return ++g_nNextStamp;
}

}  // namespace

class ConfigTest : public CGameDataTest {
protected:
    std::string MainPath() const { return User() + "Zenthar.cfg"; }
    std::string BackupPath() const { return User() + "Zenthar.cfg.bak"; }
};

TEST_F(ConfigTest, DefaultOptionsBlockHasItsGoldenBytes)
{
    // Sixty words, 240 bytes. Floats appear as their bit patterns: 0x3E99999A is 0.3, 0x3F19999A
    // 0.6, 0x3F800000 1.0, 0x40000000 2.0 and 0x40A00000 5.0. Word 13 is the data stamp. A change
    // in field order or in a default shows up here, and would also change how existing files are
    // read.
    const std::vector<uint8_t> expected = Words({
        800, 600, 32, 0, 0x3E99999A, 0x3F19999A, 0, 0x3E99999A, 1, 0x3F800000,  // 0-9
        0, 1, 2, kTestStamp, 0, 2, 20, 0, 39, 100,                               // 10-19
        1, 0, 0, 0, 0, 0, 0x40000000, 0x40000000, 0x40A00000, 0x40A00000,       // 20-29
        0, 0, 0, 0, 0x1000000, 1, 0, 0, 0, 0,                                    // 30-39
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                            // 40-49
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                            // 50-59
    });
    ResetOptions();
    EXPECT_EQ(OptionsBytes(), expected);
}

TEST_F(ConfigTest, ReadOptionsNeeds240Bytes)
{
    std::vector<uint8_t> bytes = OptionsBytes();
    // One byte short gives null. A full block gives the position just behind it, which is where
    // the next section of the payload starts.
    EXPECT_EQ(ReadOptions(bytes.data(), 239), nullptr);
    EXPECT_EQ(ReadOptions(bytes.data(), 240), bytes.data() + 240);
}

TEST_F(ConfigTest, CommittedInnerLevelSurvivesCancelledOuterLevel)
{
    const float oldVolume = g_Options.fMusicVolume;
    PushOptions();
    g_Options.fMusicVolume = 0.9f;
    PushOptions();
    g_Options.fDetail = 0.5f;
    // The inner commit keeps both changes and saves them. The outer cancel that follows must not
    // bring back the values stored by the first PushOptions.
    PopOptions(1);
    PopOptions(0);
    EXPECT_FLOAT_EQ(g_Options.fMusicVolume, 0.9f);
    EXPECT_FLOAT_EQ(g_Options.fDetail, 0.5f);
    // Guards the test itself: if the volume had been 0.9 from the start, the check above would
    // prove nothing.
    EXPECT_NE(oldVolume, 0.9f);
    EXPECT_TRUE(Exists(MainPath())) << "the commit saves";
}

// A cancel puts back the pushed copy and must leave the disk alone, so the main file still does
// not exist afterwards.
TEST_F(ConfigTest, CancelRestoresAndSavesNothing)
{
    const float oldVolume = g_Options.fMusicVolume;
    PushOptions();
    g_Options.fMusicVolume = 0.9f;
    PopOptions(0);
    EXPECT_EQ(g_Options.fMusicVolume, oldVolume);
    EXPECT_FALSE(Exists(MainPath()));
    // The argument asks for a commit, so this shows that an unmatched pop neither saves nor takes
    // the depth below zero.
    PopOptions(1);  // empty stack: nothing
    EXPECT_EQ(GetOptionsDepth(), 0);
    EXPECT_FALSE(Exists(MainPath()));
}

TEST_F(ConfigTest, MissingFileGivesDefaultsAndWritesThemAtOnce)
{
    Options_SetStampSourceForTests(CountingStamp);
    // The next stamp drawn is 42. A second draw that replaced it would leave 43 in the options.
    g_nNextStamp = 41;
    EXPECT_EQ(LoadConfig(), EConfigSource::Defaults);
    EXPECT_EQ(g_Options.dwDataVersion, 42u);
    EXPECT_EQ(g_Options.dwWidth, 800u);
    EXPECT_TRUE(Exists(MainPath()));
    EXPECT_TRUE(Exists(BackupPath()));
}

TEST_F(ConfigTest, SettingsRoundTripWithPlayersAndSyncBlock)
{
    // The fixed clock is later than the last synchronisation set below (4999000). A last
    // synchronisation in the future would drop the pairs on loading.
    SyncState_SetMinutesForTests(5000000);
    g_Options.fSoundVolume = 0.25f;
    g_Options.nStarts = 7;
    std::strcpy(g_Options.szController, "Joystick");
    gameUID = 77;
    installUID = 88;
    AddPlayer("Ann", 0);
    AddPlayer("Bob", 0);
    AddPlayer("Cid", 0);
    // Temporary ids are handed out in order: Ann 1000, Bob 1001, Cid 1002, next 1003. Removing Bob
    // moves his profile to g_RemotePlayers with the removed flag; Cid slides to position 1 but
    // keeps id 1002.
    RemovePlayer(g_LocalPlayers[1]);
    SetPlayerName(5, 6, "Faraway");
    // The first request for a game gives it the next free index: 77 gets 0 and 99 gets 1, which
    // leaves 2 as the next index checked below.
    GetGameFileIndex(77);
    GetGameFileIndex(99);
    g_dwLastSyncMinutes = 4999000;
    SetSyncPair(10, 20);
    SetSyncPair(11, 21);
    SetSyncTriple(12, 30, 40);
    SaveConfig();

    const std::vector<uint8_t> saved = ReadFile(MainPath());
    ResetGameDataGlobals();
    // Set again after the reset, so that the load judges the last synchronisation against the same
    // time as before.
    SyncState_SetMinutesForTests(5000000);
    // Overwritten so that the 0.25 expected below can only come from the file.
    g_Options.fSoundVolume = 0.0f;
    ASSERT_EQ(LoadConfig(), EConfigSource::Main);
    EXPECT_EQ(g_Options.fSoundVolume, 0.25f);
    EXPECT_EQ(g_Options.nStarts, 7u);
    EXPECT_STREQ(g_Options.szController, "Joystick");
    EXPECT_EQ(g_Options.dwDataVersion, kTestStamp);
    EXPECT_EQ(gameUID, 77u);
    EXPECT_EQ(installUID, 88u);
    ASSERT_EQ(g_LocalPlayers.GetCount(), 2u);
    EXPECT_STREQ(g_LocalPlayers[0]->szName, "Ann");
    EXPECT_STREQ(g_LocalPlayers[1]->szName, "Cid");
    EXPECT_EQ(g_LocalPlayers[1]->dwPlayerUID, 1002u);
    ASSERT_EQ(g_RemotePlayers.GetCount(), 1u);
    EXPECT_STREQ(g_RemotePlayers[0].szName, "Bob");
    EXPECT_EQ(g_RemotePlayers[0].dwFlags, kPlayerRemoved);
    ASSERT_EQ(g_PlayerNames.GetCount(), 1u);
    EXPECT_STREQ(g_PlayerNames[0].szName, "Faraway");
    ASSERT_EQ(g_GameFileMap.GetCount(), 2u);
    EXPECT_EQ(g_GameFileMap[1].dwGameUID, 99u);
    EXPECT_EQ(g_GameFileMap[1].nFileIndex, 1u);
    EXPECT_EQ(g_nNextGameFileIndex, 2u);
    EXPECT_EQ(g_dwNextTemporaryUID, 1003u);
    EXPECT_EQ(g_dwLastSyncMinutes, 4999000u);
    EXPECT_EQ(GetSyncPair(11), 21u);
    uint32_t first = 0, second = 0;
    EXPECT_EQ(GetSyncTriple(12, &first, &second), 1);
    EXPECT_EQ(first, 30u);
    EXPECT_EQ(second, 40u);

    SaveConfig();
    // Comparing whole files also catches a field that none of the checks above looks at.
    EXPECT_EQ(ReadFile(MainPath()), saved) << "a reloaded file saves to the same bytes";
}

TEST_F(ConfigTest, PayloadOfOnlyTheOptionsKeepsTheOtherSections)
{
    // There is no reset before the load here: the player and the pair must still be in memory to
    // show that a payload ending after the options leaves them alone.
    AddPlayer("Kept", 0);
    SetSyncPair(1, 2);
    g_Options.nStarts = 3;
    WriteFile(MainPath(), SettingsImage(OptionsBytes()));
    // Changed after the image was built, so the 3 must be read back from the file.
    g_Options.nStarts = 0;
    EXPECT_EQ(LoadConfig(), EConfigSource::Main);
    EXPECT_EQ(g_Options.nStarts, 3u);
    EXPECT_EQ(g_LocalPlayers.GetCount(), 1u) << "sections the payload does not hold keep their state";
    EXPECT_EQ(g_SyncPairs.GetCount(), 1u);
}

TEST_F(ConfigTest, DamagedSettingsFilesFallBackToTheBackupOrDefaults)
{
    ResetOptions();
    // A stamp unlike kTestStamp, so that the checks can tell one kept from the file from a fresh
    // one.
    g_Options.dwDataVersion = 0xABCD0001;
    g_Options.nStarts = 5;
    const std::vector<uint8_t> options = OptionsBytes();
    const std::vector<uint8_t> good = SettingsImage(Concat(Concat(options, EmptyPlayers()), SyncBlock(FourCC("ZTSY"))));
    std::vector<uint8_t> wrongMagic = good;
    wrongMagic[0] = 'X';
    // Half a block still unpacks far enough to give the options, which come first in the payload;
    // hence its stamp is expected to survive.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // Counts chosen to wrap: 0xFFFFFFFF + 0xFFFFFFFF + 2 is 0 in 32 bits, so a reader that adds
    // them up without care would find no entries to check.
    const std::vector<uint8_t> overflowingPlayers = SettingsImage(
        Concat(Concat(options, Words({0, 0, 0, 0, 1000, 0xFFFFFFFF, 0xFFFFFFFF, 2})), SyncBlock(FourCC("ZTSY"))));
    // 0x20000000 pairs of 8 bytes make 2^32 bytes, which is 0 in 32-bit arithmetic. A bound check
    // on the wrapped product would let the count through.
    const std::vector<uint8_t> overflowingPairs =
        SettingsImage(Concat(options, Words({0, 0, 0, 0x20000000, 1000, 0, 0, 0})));
    const std::vector<uint8_t> badSync = SettingsImage(Concat(Concat(options, EmptyPlayers()), SyncBlock(0x12345678)));
    // The block opens with its unpacked size, here 0x7FFFFFFF with hardly any data behind it.
    // Nothing is unpacked, so no stamp can be kept.
    const std::vector<uint8_t> hugeClaim = Concat(std::vector<uint8_t>{'Z', 'C', 'F', 'G'}, Words({0x7FFFFFFF, 0}));
    // Three bytes are too few for the 8-byte check value, and leftover bytes are refused, not
    // ignored.
    const std::vector<uint8_t> trailingBytes = Concat(good, {1, 2, 3});
    const std::vector<uint8_t> cutByOneByte(good.begin(), good.end() - 1);
    // bStampKept: the options block itself was readable, so even without a
    // backup the defaults keep its data stamp (and the record files stay valid).
    const struct {
        const char* szWhat;
        std::vector<uint8_t> main;
        bool bStampKept;
    } cases[] = {
        {"wrong magic", wrongMagic, false},
        {"truncated", truncated, true},
        {"magic only", {'Z', 'C', 'F', 'G'}, false},
        {"overflowing player count", overflowingPlayers, true},
        {"overflowing pair count", overflowingPairs, true},
        {"bad sync magic", badSync, true},
        {"unpacked size beyond any block", hugeClaim, false},
        {"bytes behind the block that are no check value", trailingBytes, true},
        {"last byte of the block cut", cutByOneByte, true},
    };
    for (const auto& c : cases) {
        for (bool bBackup : {false, true}) {
            SCOPED_TRACE(std::string(c.szWhat) + (bBackup ? " with backup" : " without backup"));
            ResetGameDataGlobals();
            // LoadConfig writes files itself, so the previous round leaves a backup behind.
            // Without this removal the rounds without a backup would find one.
            std::filesystem::remove(BackupPath());
            WriteFile(MainPath(), c.main);
            if (bBackup)
                WriteFile(BackupPath(), good);
            const EConfigSource source = LoadConfig();
            if (bBackup) {
                EXPECT_EQ(source, EConfigSource::Backup);
                EXPECT_EQ(g_Options.dwDataVersion, 0xABCD0001u) << "the data stamp survives";
                EXPECT_EQ(g_Options.nStarts, 5u);
                // Written back from the backup, now with a check value behind the block.
                const std::vector<uint8_t> written = ReadFile(MainPath());
                // The extra 8 bytes are the check value, which the hand-made image lacks. The
                // block in front of it must be identical, as the same state packs to the same
                // bytes.
                ASSERT_EQ(written.size(), good.size() + 8);
                EXPECT_TRUE(std::equal(good.begin(), good.end(), written.begin()));
            } else {
                EXPECT_EQ(source, EConfigSource::Defaults);
                EXPECT_EQ(g_Options.dwDataVersion, c.bStampKept ? 0xABCD0001u : kTestStamp);
                // The flag is set when the options could be read but the accounts behind them
                // could not. With an unreadable options block there is no old stamp to keep, and
                // the flag stays 0.
                EXPECT_EQ(g_Options.bAccountsLost, c.bStampKept ? 1u : 0u) << "the replays of lost accounts stay";
                EXPECT_EQ(g_Options.nStarts, 0u) << "everything else is the defaults";
                EXPECT_EQ(g_LocalPlayers.GetCount(), 0u);
            }
        }
    }
}

TEST_F(ConfigTest, MissingMainFileDoesNotResurrectTheBackup)
{
    ResetOptions();
    g_Options.nStarts = 9;
    SaveConfig();
    // Only the main file goes; the backup from SaveConfig stays, holding nStarts 9. A missing main
    // file counts as a fresh start, whereas a damaged one, even an empty one, falls back to the
    // backup.
    std::filesystem::remove(MainPath());
    ResetGameDataGlobals();
    EXPECT_EQ(LoadConfig(), EConfigSource::Defaults);
    EXPECT_EQ(g_Options.nStarts, 0u);
}

// The most names the table holds, each as long as a name can be, with every
// profile and a level's record files: the file saves, loads back as the main
// file, and the record files are still there and read.
TEST_F(ConfigTest, SettingsRoundTripAtTheNamesTableBound)
{
    SyncState_SetMinutesForTests(5000000);
    gameUID = 42;
    GetGameFileIndex(42);
    for (int i = 0; i < 8; ++i)
        AddPlayer(("Player" + std::to_string(i)).c_str(), 0);
    auto longName = [](uint32_t i) {
        char szName[64];
        // 11 digits of the index and 52 zeros make 63 characters, which with the terminator fill
        // the 64-byte buffer. The index in front keeps the names distinct.
        std::snprintf(szName, sizeof(szName), "%011u%052d", i, 0);  // 63 characters
        return std::string(szName);
    };
    for (uint32_t i = 0; i < kMaxPlayerNames; ++i)
        ASSERT_TRUE(SetPlayerName(1 + i / 1000, i, longName(i).c_str()));
    ASSERT_EQ(longName(0).size(), 63u);
    char szBase[256];
    BuildRecordBaseName(szBase, sizeof(szBase), "Levels\\P\\", "lev", 1);
    {
        // The scope ends this object before the reset, so the records counted at the end of the
        // test have to come from the files on disk.
        CLevelRecords records;
        records.LoadRecords(szBase, nullptr);
        records.InsertRecord(kLocalChart, MakeRecord(1, 42, 1000, 10, 300));
        records.InsertRecord(kGlobalChart, MakeRecord(1, 7, 3, 10, 200));
    }
    ASSERT_TRUE(SaveConfig());
    const std::vector<uint8_t> saved = ReadFile(MainPath());
    EXPECT_EQ(ReadFile(BackupPath()), saved);
    // Taken before the reset empties the table, to compare the loaded one with it byte for byte.
    const TArray<PlayerName> names = g_PlayerNames;

    ResetGameDataGlobals();
    SyncState_SetMinutesForTests(5000000);
    ASSERT_EQ(LoadConfig(), EConfigSource::Main);
    // The record files are valid only under the data stamp they were written with, so a stamp lost
    // here would also lose the records read below.
    EXPECT_EQ(g_Options.dwDataVersion, kTestStamp);
    EXPECT_EQ(g_LocalPlayers.GetCount(), 8u);
    ASSERT_EQ(g_PlayerNames.GetCount(), kMaxPlayerNames);
    EXPECT_EQ(std::memcmp(g_PlayerNames.GetData(), names.GetData(), kMaxPlayerNames * sizeof(PlayerName)), 0);
    char szName[64];
    // 66 is 1 + (kMaxPlayerNames - 1) / 1000, written out by hand. It holds for a bound from 65001
    // to 66000; another bound needs another number here.
    ASSERT_EQ(GetPlayerName(66, kMaxPlayerNames - 1, szName), 1);
    EXPECT_EQ(szName, longName(kMaxPlayerNames - 1));
    CLevelRecords records;
    records.LoadRecords(szBase, nullptr);
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 1u);
    EXPECT_EQ(records.GetRecordCount(kGlobalChart), 1u);
    ASSERT_TRUE(SaveConfig());
    EXPECT_EQ(ReadFile(MainPath()), saved);
}

// Settings the reader would refuse are not written: both old files stay and
// still load, and the caller hears of it.
TEST_F(ConfigTest, SettingsTheReaderWouldRefuseAreNotWritten)
{
    g_Options.nStarts = 3;
    ASSERT_TRUE(SaveConfig());
    const std::vector<uint8_t> main = ReadFile(MainPath());
    const std::vector<uint8_t> backup = ReadFile(BackupPath());
    // Removed profiles are not bounded by the names table; enough of them
    // take the payload past the reader's limit.
    PlayerProfile profile = {};
    // The division rounds down, so one more profile takes the profiles alone past the limit,
    // whatever the other sections add. With a limit of 1000 and profiles of 64 bytes it would be
    // 15 + 1 = 16, or 1024 bytes.
    const uint32_t count = kMaxConfigPayload / sizeof(PlayerProfile) + 1;
    for (uint32_t i = 0; i < count; ++i) {
        profile.dwPlayerUID = 5000 + i;
        g_RemotePlayers.Add(profile);
    }
    // Differs from the saved 3, so a partly written save would show in the last check.
    g_Options.nStarts = 4;
    EXPECT_FALSE(SaveConfig());
    EXPECT_EQ(ReadFile(MainPath()), main);
    EXPECT_EQ(ReadFile(BackupPath()), backup);
    ResetGameDataGlobals();
    EXPECT_EQ(LoadConfig(), EConfigSource::Main);
    EXPECT_EQ(g_Options.nStarts, 3u);
}

// A small settings file, cut at every length and with each byte flipped: a
// cut copy loads exactly as saved (cut just behind its block, where an older
// file ended) or gives way to the backup; a changed byte always does.
TEST_F(ConfigTest, EveryCutAndEveryFlippedByteLoadsAsSavedOrFallsBackToTheBackup)
{
    SyncState_SetMinutesForTests(5000000);
    g_Options.nStarts = 11;
    gameUID = 9;
    AddPlayer("Ann", 0);
    SetPlayerName(3, 4, "Far");
    // Earlier than the fixed clock, so the pair set next survives each load.
    g_dwLastSyncMinutes = 4000000;
    SetSyncPair(1, 2);
    ASSERT_TRUE(SaveConfig());
    const std::vector<uint8_t> good = ReadFile(MainPath());
    ASSERT_LT(good.size(), 400u) << "small, so that every cut is tried quickly";
    WriteFile(BackupPath(), good);

    // What a load gave: the source, and the file the loaded state saves to.
    auto loadCopy = [&](const std::vector<uint8_t>& mainBytes) {
        // Both files are written anew for each try, because the load and the save below replace
        // them. Saving the loaded state turns all of it into bytes, so one comparison with the
        // good file covers every section.
        ResetGameDataGlobals();
        SyncState_SetMinutesForTests(5000000);
        WriteFile(MainPath(), mainBytes);
        WriteFile(BackupPath(), good);
        const EConfigSource source = LoadConfig();
        EXPECT_TRUE(SaveConfig());
        return std::make_pair(source, ReadFile(MainPath()));
    };
    int loadedWhole = 0;
    // Starts with an empty file, which exists and so must fall back to the backup, and ends with
    // one byte missing.
    for (size_t keep = 0; keep < good.size(); ++keep) {
        SCOPED_TRACE("cut to " + std::to_string(keep) + " of " + std::to_string(good.size()));
        const auto [source, resaved] = loadCopy({good.begin(), good.begin() + static_cast<long>(keep)});
        EXPECT_NE(source, EConfigSource::Defaults);
        EXPECT_EQ(resaved, good) << "what was loaded is the saved state";
        loadedWhole += source == EConfigSource::Main;
    }
    // That cut is at good.size() - 8. One that leaves 1 to 7 bytes of the check value is refused
    // like any other damage.
    EXPECT_EQ(loadedWhole, 1) << "only the cut that takes off the check value alone reads as a whole file";
    for (size_t at = 0; at < good.size(); ++at) {
        // 0x01 changes the lowest bit alone and 0xFF all eight. The positions run through the tag,
        // the block and the check value, and no change in any of them may load as the main file.
        for (uint8_t flip : {0x01, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
            std::vector<uint8_t> bytes = good;
            bytes[at] ^= flip;
            const auto [source, resaved] = loadCopy(bytes);
            EXPECT_EQ(source, EConfigSource::Backup);
            EXPECT_EQ(resaved, good);
        }
    }
}
