// A writer killed in the middle of a save never leaves a file that cannot be read:
// a child process runs one save while the test kills it after a growing delay,
// and the file must then hold exactly the old or exactly the new contents (or,
// between the steps of a save made of several replaces, all of the old data).
#include "GameDataTestUtil.h"

#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "gamedata/ReplayDB.h"
#include "gamedata/Updates.h"
#include "foundation/Memory.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

class CrashTest : public CGameDataTest {
protected:
    // prepare() lays down the old state (on disk and in memory); save() writes
    // the new one. Both images are taken from an undisturbed run first, which
    // also times the save, so that the kills fall all over it and past its end.
    // A save made of several replaces may leave a state between the two, which
    // midwayOk() must accept.
    void KillDuringSave(const std::string& path, const std::function<void()>& prepare,
                        const std::function<void()>& save, const std::function<bool()>& midwayOk = {})
    {
        prepare();
        const std::vector<uint8_t> before = ReadFile(path);
        const auto start = std::chrono::steady_clock::now();
        save();
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        const std::vector<uint8_t> after = ReadFile(path);
        ASSERT_NE(before, after);
        constexpr int kAttempts = 24;
        int sawOld = 0, sawNew = 0;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            prepare();
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                save();
                _exit(0);
            }
            usleep(static_cast<useconds_t>(took.count() * 3 / 2 * attempt / (kAttempts - 1)));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            const std::vector<uint8_t> now = ReadFile(path);
            sawOld += now == before;
            sawNew += now == after;
            if (now != before && now != after) {
                ASSERT_TRUE(midwayOk && midwayOk()) << "attempt " << attempt << ": a torn file";
            }
        }
        EXPECT_GT(sawOld + sawNew, 0);
    }
};

TEST_F(CrashTest, SettingsSave)
{
    KillDuringSave(
        User() + "Zenthar.cfg",
        [] {
            g_Options.nStarts = 1;
            SaveConfig();
        },
        [] {
            g_Options.nStarts = 2;
            SaveConfig();
        });
    EXPECT_EQ(LoadConfig(), EConfigSource::Main);
}

TEST_F(CrashTest, RecordFileSave)
{
    char szBase[256];
    BuildRecordBaseName(szBase, sizeof(szBase), "Levels\\P\\", "lev", 1);
    CLevelRecords source;  // no paths: builds the chart without saving
    g_Options.nMaxGlobalRecords = 1000;
    for (uint32_t i = 0; i < 500; ++i)
        source.InsertRecord(kGlobalChart, MakeRecord(1, 1, i, 1, 100 + i));
    CLevelRecords records;
    records.LoadRecords(szBase, nullptr);
    KillDuringSave(
        User() + "Records/P_lev-[00000001].grec",
        [&] {
            records.CopyRecords(source);
            records.SaveRecords();
        },
        [&] { records.InsertRecord(kGlobalChart, MakeRecord(1, 1, 999, 1, 50)); });
}

TEST_F(CrashTest, ReplayDatabaseAddAndCompaction)
{
    const std::string dbPath = User() + "Records\\lev.replayDB";
    std::vector<uint8_t> blob(30000);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<uint8_t>(i * 13);
    CReplayDB db;
    db.Open(dbPath.c_str(), 0);
    for (uint32_t i = 0; i < 36; ++i)
        db.Add({1, 1, 1, i, i}, blob.data(), static_cast<uint32_t>(blob.size()), 1);
    const std::vector<uint8_t> full = ReadFile(User() + "Records/lev.replayDB");
    // The add compacts first and then appends: killed in between, the file is
    // the compacted database, which still holds every replay.
    const auto everyOldReplayReads = [&] {
        CReplayDB midway;
        if (midway.Open(dbPath.c_str(), 0) != 1 || midway.GetCount() != 36)
            return false;
        std::vector<uint8_t> read(blob.size());
        for (uint32_t i = 0; i < 36; ++i)
            if (!midway.Read({1, 1, 1, i, i}, read.data(), static_cast<uint32_t>(read.size())) || read != blob)
                return false;
        return true;
    };
    KillDuringSave(
        User() + "Records/lev.replayDB",
        [&] {
            WriteFile(User() + "Records/lev.replayDB", full);
            db.Open(dbPath.c_str(), 0);
        },
        [&] { db.Add({1, 1, 1, 99, 99}, blob.data(), static_cast<uint32_t>(blob.size()), 1); },
        everyOldReplayReads);
    CReplayDB again;
    EXPECT_EQ(again.Open(dbPath.c_str(), 0), 1);
}

TEST_F(CrashTest, UpdateListSave)
{
    KillDuringSave(
        Common() + "updates.dat",
        [] {
            FreeUpdates();
            auto* pRecord = new UpdateRecord();
            pRecord->dwID = 5;
            pRecord->dwType = kUpdateOffered;
            AddUpdate(pRecord);
            ASSERT_TRUE(SaveUpdatesFile());
        },
        [] {
            auto* pRecord = new UpdateRecord();
            pRecord->dwID = 6;
            pRecord->dwType = kUpdateOffered;
            pRecord->dwIconSize = 1u << 20;
            pRecord->pIconImage = static_cast<uint8_t*>(memAlloc(pRecord->dwIconSize));
            std::memset(pRecord->pIconImage, 7, pRecord->dwIconSize);
            AddUpdate(pRecord);
            ASSERT_TRUE(SaveUpdatesFile());
        });
}

TEST_F(CrashTest, LeftoverTemporaryFilesDoNotDisturbLoading)
{
    g_Options.nStarts = 4;
    SaveConfig();
    for (const char* szName : {"Zenthar.cfg.tmp", ".Zenthar.cfg.tmp", "Zenthar.cfg.XXXXXX"})
        WriteText(User() + szName, "ZCFG half");
    ResetGameDataGlobals();
    EXPECT_EQ(LoadConfig(), EConfigSource::Main);
    EXPECT_EQ(g_Options.nStarts, 4u);
}
