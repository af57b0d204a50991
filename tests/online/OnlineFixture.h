// The end-to-end fixture: a fresh data folder as the current folder, the game
// data globals at their start-up state, and the test server as a child process
// that the tasks talk to over loopback. The test thread plays the main thread:
// it drives the dialog clock while a task runs.
#pragma once

#include "TestServerProcess.h"

#include "gamedata/Records.h"
#include "online/NetDialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class COnlineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the task to its end as the main loop would; its result.
    int RunTask(CNetDialog& dialog) { return RunTaskCancelling(dialog, -1); }
    // Same, cancelling the task after cancelAfterMs (never when negative).
    int RunTaskCancelling(CNetDialog& dialog, int cancelAfterMs, int limitMs = 20000);

    std::string User() const { return m_Root.string() + "/user/"; }
    std::string Common() const { return m_Root.string() + "/common/"; }
    std::string Path(const std::string& relative) const { return (m_Root / relative).string(); }
    static void WriteText(const std::string& path, const std::string& text);
    static std::string ReadAll(const std::string& path);
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // The game's own pack "Zenthar.dat" with the levels "Levels\\<name>.lev" of
    // those ids, mounted; then the catalogue is built.
    void MakeLevels(const std::vector<std::pair<std::string, uint32_t>>& levels);
    // A local profile that the server has not seen yet; its temporary id.
    uint32_t MakeProfile(const char* szName);
    // A local record (with a stored replay of replaySize bytes when not 0).
    void AddLocalRecord(uint32_t levelID, uint32_t playerUID, uint32_t date, uint32_t time, uint32_t replaySize);
    // The pack image holding one level file of that id.
    static std::vector<uint8_t> MakePack(const std::string& levelName, uint32_t levelID);

    // Lines of the server's dump that start with the prefix.
    std::vector<std::string> DumpLines(const std::string& prefix);
    std::string Status(CNetDialog& dialog);

    CTestServerProcess m_Server;
    std::filesystem::path m_Root;
    std::filesystem::path m_OldCwd;
};

void ResetOnlineGlobals();

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder);
