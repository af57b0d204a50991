// The level-pack update list.
#include "GameDataTestUtil.h"

#include "gamedata/Bytes.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/Updates.h"

#include <cstring>

namespace {

// Strings are stored as a 16-bit little-endian length and then the characters, without a
// terminator. "Easy" takes 6 bytes: 4, 0 and the four letters.
void AppendString(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(static_cast<uint8_t>(text.size()));
    out.push_back(static_cast<uint8_t>(text.size() >> 8));
    out.insert(out.end(), text.begin(), text.end());
}

// Builds one record in the order the parser reads it. The tests pass only the fields they look at;
// the other strings have fixed text, and the fixed 1234 comes back as dwSecondSize.
std::vector<uint8_t> EncodeRecord(uint32_t id, uint32_t type, const std::string& name, const std::string& folder,
                                  uint32_t date, const std::vector<uint8_t>& icon = {})
{
    std::vector<uint8_t> out;
    AppendU32LE(out, id);
    AppendU32LE(out, type);
    AppendString(out, name);
    AppendString(out, "second");
    AppendString(out, "description");
    AppendString(out, "third");
    AppendString(out, "fourth");
    AppendU32LE(out, static_cast<uint32_t>(icon.size()));
    out.insert(out.end(), icon.begin(), icon.end());
    AppendU32LE(out, 1234);
    AppendString(out, folder);
    AppendU32LE(out, date);
    return out;
}

// The count is passed apart from the records so that a test can claim more records than the file
// holds.
std::vector<uint8_t> UpdatesImage(const std::vector<std::vector<uint8_t>>& records, uint32_t count)
{
    std::vector<uint8_t> out = {'Z', 'U', 'P', 'D'};
    AppendU32LE(out, count);
    for (const auto& record : records)
        out.insert(out.end(), record.begin(), record.end());
    return out;
}

// The record goes on the heap because AddUpdate stores the pointer. Names are copied without a
// length check, so callers must pass ones that fit the record's fixed arrays.
UpdateRecord* Offer(uint32_t id, uint32_t type, const char* szName, const char* szFolder, uint32_t date = 0)
{
    auto* pRecord = new UpdateRecord();
    pRecord->dwID = id;
    pRecord->dwType = type;
    std::strcpy(pRecord->szName, szName);
    std::strcpy(pRecord->szFolder, szFolder);
    pRecord->dwDate = date;
    return pRecord;
}

}  // namespace

class UpdatesTest : public CGameDataTest {
protected:
    std::string UpdatesPath() const { return Common() + "updates.dat"; }
};

TEST_F(UpdatesTest, ParseSkipsId1AndKeepsOneRecordPerId)
{
    const std::vector<uint8_t> data = UpdatesImage(
        {EncodeRecord(1, 1, "Server", "x.dat", 1), EncodeRecord(7, 1, "Easy", "Easy.dat", 20070514, {1, 2, 3}),
         EncodeRecord(8, 3, "Base", "", 0), EncodeRecord(7, 1, "Easy v2", "Easy.dat", 20080101)},
        4);
    // Parsing starts after the 8 bytes of magic and count. The result is the number of bytes
    // consumed, and the skipped and replaced records count too.
    EXPECT_EQ(ParseUpdateRecords(4, data.data() + 8, data.size() - 8), data.size() - 8);
    ASSERT_EQ(g_Updates.GetCount(), 2u);
    // Id 7 was read before id 8 but ends up behind it: the later record with the same id removes
    // the earlier one and goes to the end of the list.
    EXPECT_EQ(g_Updates[0]->dwID, 8u);
    EXPECT_EQ(g_Updates[1]->dwID, 7u);
    EXPECT_STREQ(g_Updates[1]->szName, "Easy v2");
    EXPECT_EQ(g_Updates[1]->dwDate, 20080101u);
    EXPECT_EQ(g_Updates[1]->dwSecondSize, 1234u);
    EXPECT_STREQ(g_Updates[1]->szDescription, "description");
    EXPECT_STREQ(GetUpdateFolder(7), "Easy.dat");
    EXPECT_EQ(GetUpdateFolder(9), nullptr);
}

TEST_F(UpdatesTest, LongStringsAreCutAndTruncatedRecordsStopTheParse)
{
    const std::vector<uint8_t> longName = EncodeRecord(3, 1, std::string(300, 'n'), "Long.dat", 5, {9, 9});
    std::vector<uint8_t> data = longName;
    const std::vector<uint8_t> second = EncodeRecord(4, 1, "Cut", "Cut.dat", 6, std::vector<uint8_t>(100, 1));
    // The second record loses its last 10 bytes: the 4-byte date and part of the folder string.
    // The parse must therefore stop after the first record, although five were asked for.
    data.insert(data.end(), second.begin(), second.end() - 10);
    EXPECT_EQ(ParseUpdateRecords(5, data.data(), data.size()), longName.size());
    ASSERT_EQ(g_Updates.GetCount(), 1u);
    // 300 characters are cut to 127 and a terminator. The parser must still step over all 300 in
    // the data, or the folder checked next would be read from the middle of the name.
    EXPECT_EQ(std::strlen(g_Updates[0]->szName), 127u);
    EXPECT_STREQ(g_Updates[0]->szFolder, "Long.dat");
    EXPECT_EQ(g_Updates[0]->dwIconSize, 2u);

    std::vector<uint8_t> hugeIcon = EncodeRecord(5, 1, "Huge", "Huge.dat", 7);
    // The offset adds up the fields before the icon size: 8 for id and type, then 2 length bytes
    // plus text for "Huge", "second", "description", "third" and "fourth", 50 bytes in all. A size
    // this large would wrap a 32-bit end position.
    PutU32LE(hugeIcon.data() + 8 + 6 + 8 + 13 + 7 + 8, 0xFFFFFFFF);  // the icon size
    EXPECT_EQ(ParseUpdateRecords(1, hugeIcon.data(), hugeIcon.size()), 0u);
}

TEST_F(UpdatesTest, PackNameMatchesTheFolderNotAPrefixOfIt)
{
    AddUpdate(Offer(10, kUpdateOffered, "Plus", "EasyPlus.dat"));
    EXPECT_EQ(FindUpdateIndex("Easy"), -1) << "Easy must not match EasyPlus.dat";
    AddUpdate(Offer(11, kUpdateOffered, "Easy", "Easy.dat"));
    AddUpdate(Offer(12, kUpdateInstalledPack, "Core", ""));
    EXPECT_EQ(FindUpdateIndex("Easy"), 1);
    EXPECT_EQ(FindUpdateIndex("EasyPlus"), 0);
    // This pack has an empty folder, so only its name can match. The comparison is case-sensitive,
    // as the next line shows.
    EXPECT_EQ(FindUpdateIndex("Core"), 2);
    EXPECT_EQ(FindUpdateIndex("core"), -1);
    EXPECT_EQ(FindUpdateIndex("Eas"), -1);
}

TEST_F(UpdatesTest, SaveAndLoadRoundTrip)
{
    AddUpdate(Offer(10, kUpdateOffered, "Easy", "Easy.dat", 20070514));
    UpdateRecord* pIcon = Offer(11, kUpdateInstalledPack, "Core", "Core.dat");
    AddUpdate(pIcon);
    ASSERT_TRUE(SaveUpdatesFile());
    const std::vector<uint8_t> saved = ReadFile(UpdatesPath());
    FreeUpdates();
    // With a nonzero game id no shipped list is copied in, so the records can only come from the
    // file saved above.
    gameUID = 3;
    LoadUpdatesFile();
    ASSERT_EQ(g_Updates.GetCount(), 2u);
    EXPECT_STREQ(g_Updates[0]->szFolder, "Easy.dat");
    EXPECT_EQ(g_Updates[0]->dwDate, 20070514u);
    // Saving the loaded list again must give the same bytes, which also covers the fields that are
    // not compared one by one.
    ASSERT_TRUE(SaveUpdatesFile());
    EXPECT_EQ(ReadFile(UpdatesPath()), saved);
}

TEST_F(UpdatesTest, FreshInstallationCopiesTheShippedList)
{
    const std::vector<uint8_t> shipped = UpdatesImage({EncodeRecord(7, 1, "Easy", "Easy.dat", 1)}, 1);
    WriteFile(Path("updates.dat"), shipped);
    // The nonzero id has to be tried first: the load with id 0 creates the file, and after that
    // there would be nothing left to tell the two cases apart.
    gameUID = 9;
    LoadUpdatesFile();
    EXPECT_EQ(g_Updates.GetCount(), 0u) << "an installation with a game id copies nothing";
    EXPECT_FALSE(Exists(UpdatesPath()));
    gameUID = 0;
    LoadUpdatesFile();
    EXPECT_EQ(g_Updates.GetCount(), 1u);
    EXPECT_EQ(ReadFile(UpdatesPath()), shipped);
}

TEST_F(UpdatesTest, WrongMagicOrCutFileGivesAnEmptyList)
{
    // The images are a wrong fourth letter, a file shorter than the magic, and a correct header
    // that claims 0xFFFFFFFF records but holds none.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{'Z', 'U', 'P', 'X', 1, 0, 0, 0}, std::vector<uint8_t>{'Z', 'U', 'P'},
          UpdatesImage({}, 0xFFFFFFFF)}) {
        WriteFile(UpdatesPath(), bytes);
        gameUID = 1;
        LoadUpdatesFile();
        EXPECT_EQ(g_Updates.GetCount(), 0u);
    }
}

TEST_F(UpdatesTest, DateFileDecidesWhetherAnInstalledPackIsUpToDate)
{
    // The offer below is dated 20070514, so the date text matches when its first ten characters
    // are 2007-05-14; text after them is ignored. A date one digit short does not match, and a
    // pack without the file counts as up to date.
    const struct {
        const char* szDateFile;  // null: the pack has none
        bool bUpToDate;
    } cases[] = {
        {"2007-05-14", true},
        {"2007-05-14\r\nmore", true},
        {"2007-05-15", false},
        {"2007-05-1", false},
        {nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szDateFile ? c.szDateFile : "no date file");
        FreeUpdates();
        std::vector<std::pair<std::string, std::string>> files = {{"e1.lev", "levelID 0x00000001\n"}};
        if (c.szDateFile)
            files.push_back({"date.txt", c.szDateFile});
        WriteFile(Common() + "Levels/Easy.dat", BuildPackImage(files));
        const std::string packPath = Common() + "Levels\\Easy.dat";
        ASSERT_TRUE(Storage_MountLevelPack(packPath.c_str(), "Levels\\Easy"));
        AddUpdate(Offer(10, kUpdateOffered, "Easy", "Easy.dat", 20070514));
        // No pack is mounted for this offer, so both of its flags must stay 0 even though its date
        // is the same.
        AddUpdate(Offer(11, kUpdateOffered, "Other", "Other.dat", 20070514));
        RefreshUpdateStates();
        EXPECT_EQ(g_Updates[0]->bInstalled, 1);
        EXPECT_EQ(g_Updates[0]->bUpToDate, c.bUpToDate ? 1 : 0);
        EXPECT_EQ(g_Updates[1]->bInstalled, 0);
        EXPECT_EQ(g_Updates[1]->bUpToDate, 0);
    }
}
