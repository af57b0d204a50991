// The end-to-end fixture of the online tests.
#include "OnlineFixture.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Pack.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "online/DownloadFile.h"
#include "online/NetServer.h"

#include <atomic>
#include <cstring>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// Gives each online test a private data folder, game globals at their start-up state and the
// address of its own server. SetUp enters the new folder and then resets the globals; TearDown
// stops the task thread before it takes any of this away. MakeLevels, MakeProfile and
// AddLocalRecord fill the game state, and MakePack builds content for a server to offer.
// RunTaskCancelling plays the main loop for a running task, and DumpLines and Status let a test
// look at the outcome.
std::atomic<int> g_nFolderCounter{0};

// Returns the same value on each call, so stamps taken during a test do not change from run to
// run.
uint32_t FixedStamp()
{
    return 0x0511E001;
}

}  // namespace

// Runs before and after each test, so it has to work on a clean state as well as on whatever a
// failed test left.
void ResetOnlineGlobals()
{
    ClearLevels();
    FreeUpdates();
    ResetPlayers();
    g_GameFileMap.Clear();
    // The counter restarts together with the cleared map, so a test gets the same file indexes
    // whichever tests ran before it.
    g_nNextGameFileIndex = 0;
    ClearSyncLists();
    g_dwLastSyncMinutes = 0;
    // Set before ResetOptions, so that a stamp taken during the reset is already the fixed one.
    Options_SetStampSourceForTests(FixedStamp);
    ResetOptions();
    ClearDownloads();
    SetDownloadVerifier(nullptr);
}

// The map is keyed by full path, so comparing two snapshots shows a file added, removed or
// altered. Folders themselves are not recorded, so a new empty one goes unnoticed.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().string()] =
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    return files;
}

void COnlineTest::SetUp()
{
    ASSERT_TRUE(m_Server.IsRunning());
    // The process id separates test programs running side by side, and the counter separates the
    // tests within one program.
    m_Root = std::filesystem::temp_directory_path() /
             ("zenthar_online_e2e_" + std::to_string(getpid()) + "_" + std::to_string(g_nFolderCounter++));
    // An earlier run that had the same process id may have left its folder behind.
    std::filesystem::remove_all(m_Root);
    std::filesystem::create_directories(m_Root / "user");
    std::filesystem::create_directories(m_Root / "common" / "Levels");
    std::filesystem::create_directories(m_Root / "Levels");
    // Remembered before the switch, because TearDown has to leave the test folder before deleting
    // it.
    m_OldCwd = std::filesystem::current_path();
    std::filesystem::current_path(m_Root);
    Storage_SetFoldersForTests(User().c_str(), Common().c_str());
    ResetOnlineGlobals();
    NetServer_SetAddress("127.0.0.1", m_Server.GetPort());
    NetDialog_SetSleepSliceMs(2);
}

void COnlineTest::TearDown()
{
    // This comes first: a task thread that still ran would use the globals and files that the next
    // lines take away.
    NetDialog_Shutdown();
    ResetOnlineGlobals();
    // The game pack was mounted from the test folder, so it is closed before the folder is
    // removed.
    g_FileSystem.CloseAll();
    NetServer_SetAddress(nullptr, 0);
    NetDialog_SetSleepSliceMs(0);
    std::filesystem::current_path(m_OldCwd);
    std::error_code error;
    // The overload with an error code does not throw, so a file that cannot be deleted does not
    // fail the test.
    std::filesystem::remove_all(m_Root, error);
}

// Returns the task's result, or 99 with a recorded failure when it does not start. Past limitMs it
// records a failure and shuts the task down, so a hanging task cannot block the whole run.
int COnlineTest::RunTaskCancelling(CNetDialog& dialog, int cancelAfterMs, int limitMs)
{
    if (!dialog.Start()) {
        ADD_FAILURE() << "the task did not start";
        return 99;
    }
    const auto start = std::chrono::steady_clock::now();
    bool bCancelled = false;
    while (!dialog.bFinished.load()) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // The flag makes this a single request, although the condition on the time stays true in
        // each later round.
        if (cancelAfterMs >= 0 && !bCancelled && elapsed > std::chrono::milliseconds(cancelAfterMs)) {
            dialog.RequestCancel();
            bCancelled = true;
        }
        if (elapsed > std::chrono::milliseconds(limitMs)) {
            ADD_FAILURE() << "the task did not end in time";
            NetDialog_Shutdown();
            break;
        }
        // A frame of 50 ms of dialog clock every millisecond keeps the fades short;
        // first, as the frame driver does, what the task posted to the main thread.
        NetDialog_ApplyFinished();
        TickCurrentNetDialog(0.05f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    NetDialog_Shutdown();  // joins the finished thread
    // Read after the shutdown has joined the thread, when the task can no longer change it.
    return dialog.nResult.load();
}

void COnlineTest::WriteText(const std::string& path, const std::string& text)
{
    // The stream does not create missing folders and would just fail to open.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string COnlineTest::ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The pack is built, written and mounted before the rescan, because the catalogue is filled from
// what can be read at that moment. Inside the pack the names use a backslash, while the loose
// copies use the slash of the host's paths.
void COnlineTest::MakeLevels(const std::vector<std::pair<std::string, uint32_t>>& levels)
{
    std::vector<PackSourceEntry> entries;
    for (const auto& [name, id] : levels) {
        char szText[128];
        snprintf(szText, sizeof szText, "# level\nlevelID 0x%08x\nball 0 0 0.3\n", id);
        PackSourceEntry entry;
        entry.name = "Levels\\" + name + ".lev";
        entry.data.assign(szText, szText + strlen(szText));
        entries.push_back(entry);
        // The catalogue may read loose level files as well as the game's pack.
        WriteText(Path("Levels/" + name + ".lev"), szText);
    }
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(Pack_Build(entries, {}, image, error)) << error;
    WriteText(Path("Zenthar.dat"), std::string(image.begin(), image.end()));
    ASSERT_NE(g_FileSystem.Mount(Path("Zenthar.dat").c_str(), nullptr, &g_PackScrambler), nullptr);
    RescanLevels();
}

uint32_t COnlineTest::MakeProfile(const char* szName)
{
    // The profile is added with id 0, and the id it really got is read back from the last entry of
    // the list.
    AddPlayer(szName, 0);
    return g_LocalPlayers.IsEmpty() ? 0 : g_LocalPlayers[g_LocalPlayers.GetCount() - 1]->dwPlayerUID;
}

void COnlineTest::AddLocalRecord(uint32_t levelID, uint32_t playerUID, uint32_t date, uint32_t time, uint32_t replaySize)
{
    CLevel* pLevel = FindLevelByID(levelID);
    ASSERT_NE(pLevel, nullptr);
    // The key takes gameUID as it is now, so a test that wants another account changes it before
    // the call.
    const RecordKey key{levelID, gameUID, playerUID, date, time};
    if (replaySize) {
        std::vector<uint8_t> replay(replaySize);
        // The pattern starts from the time, so replays of different times differ: for 9000 the
        // first bytes are 40 and 53.
        for (uint32_t i = 0; i < replaySize; ++i)
            replay[i] = static_cast<uint8_t>(i * 13 + time);
        pLevel->GetReplayDB().Add(key, replay.data(), replaySize, 1);
    }
    // The record goes into both charts, as a run played on this machine would be in its own chart
    // and in the world's.
    RecordEntry entry{};
    entry.Set(key);
    (void)pLevel->GetRecords().InsertRecord(kLocalChart, entry);
    (void)pLevel->GetRecords().InsertRecord(kGlobalChart, entry);
}

std::vector<uint8_t> COnlineTest::MakePack(const std::string& levelName, uint32_t levelID)
{
    char szText[128];
    snprintf(szText, sizeof szText, "# level\nlevelID 0x%08x\nball 0 0 0.3\n", levelID);
    std::vector<PackSourceEntry> entries(1);
    entries[0].name = levelName + ".lev";
    entries[0].data.assign(szText, szText + strlen(szText));
    // Enough bytes that the download comes in more than one range.
    entries.push_back({});
    entries[1].name = "padding.bin";
    entries[1].data.resize(40000);
    // The changing bytes let a comparison notice a range written at a wrong offset, which a block
    // of zeros would hide.
    for (size_t i = 0; i < entries[1].data.size(); ++i)
        entries[1].data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(Pack_Build(entries, {}, image, error)) << error;
    return image;
}

std::vector<std::string> COnlineTest::DumpLines(const std::string& prefix)
{
    std::istringstream lines(m_Server.Dump());
    std::vector<std::string> out;
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

std::string COnlineTest::Status(CNetDialog& dialog)
{
    char szStatus[256];
    dialog.GetStatus(szStatus, sizeof szStatus);
    return szStatus;
}
