#include "GameDataTestUtil.h"

#include "gamedata/Config.h"
#include "gamedata/IconTextures.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"

#include "foundation/FileSystem.h"
#include "foundation/Pack.h"
#include "tests/support/TestScratch.h"

#include <set>
#include <fstream>
#include <iterator>

namespace {

uint32_t FixedStamp()
{
    return kTestStamp;
}

}  // namespace

void ResetGameDataGlobals()
{
    ClearLevels();
    g_FileSystem.CloseAll();
    FreeUpdates();
    ResetPlayers();
    g_GameFileMap.Clear();
    g_nNextGameFileIndex = 0;
    ClearSyncLists();
    g_dwLastSyncMinutes = 0;
    Options_SetStampSourceForTests(FixedStamp);
    ResetOptions();
    while (GetOptionsDepth() > 0)
        PopOptions(0);
    SyncState_SetMinutesForTests(0);
    Replay_SetWorld(nullptr);
    g_Replay.Stop();
    g_Replay.SetOwner(nullptr, nullptr);
    Storage_SetIdentityRecordFilterForTests(false);
    Storage_SetFailReadsForTests(nullptr);
    g_IconTextureCalls = IconTextureCalls();
}

void CGameDataTest::SetUp()
{
    m_OldCwd = std::filesystem::current_path();
    m_Root = TestScratch_Make("zenthar_gamedata_");
    ASSERT_FALSE(m_Root.empty());
    std::filesystem::create_directories(m_Root / "user");
    std::filesystem::create_directories(m_Root / "common");
    std::filesystem::current_path(m_Root);
    Storage_SetFoldersForTests(User().c_str(), Common().c_str());
    ResetGameDataGlobals();
}

void CGameDataTest::TearDown()
{
    ResetGameDataGlobals();
    std::filesystem::current_path(m_OldCwd);
    TestScratch_Remove(m_Root);
}

void CGameDataTest::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) const
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void CGameDataTest::WriteText(const std::string& path, const std::string& text) const
{
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> CGameDataTest::ReadFile(const std::string& path) const
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool CGameDataTest::Exists(const std::string& path) const
{
    return std::filesystem::exists(path);
}

RecordEntry MakeRecord(uint32_t levelID, uint32_t gameUID, uint32_t playerUID, uint32_t date, uint32_t time)
{
    RecordEntry record = {};
    record.Set({levelID, gameUID, playerUID, date, time});
    return record;
}

std::vector<uint8_t> BuildPackImage(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<PackSourceEntry> entries;
    std::set<std::string> folders;
    for (const auto& [name, text] : files) {
        for (size_t cut = name.find('\\'); cut != std::string::npos; cut = name.find('\\', cut + 1))
            folders.insert(name.substr(0, cut));
        PackSourceEntry entry;
        entry.name = name;
        entry.data.assign(text.begin(), text.end());
        entries.push_back(entry);
    }
    for (const std::string& folder : folders) {
        PackSourceEntry entry;
        entry.name = folder;
        entry.bFolder = true;
        entries.push_back(entry);
    }
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(Pack_Build(entries, {}, image, error)) << error;
    return image;
}
