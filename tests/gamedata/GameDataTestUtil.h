// A fresh data folder per test, and the game-data globals put back to a known state.
#pragma once

#include "gamedata/Records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

constexpr uint32_t kTestStamp = 0x5EED0001;

class CGameDataTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The user data folder, with a trailing '/'.
    std::string User() const { return m_Root.string() + "/user/"; }
    std::string Common() const { return m_Root.string() + "/common/"; }
    std::string Path(const std::string& relative) const { return (m_Root / relative).string(); }
    void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) const;
    void WriteText(const std::string& path, const std::string& text) const;
    std::vector<uint8_t> ReadFile(const std::string& path) const;
    bool Exists(const std::string& path) const;

    std::filesystem::path m_Root;
    std::filesystem::path m_OldCwd;
};

// Puts every game-data global back to its start-up state, with default options
// and the fixed data stamp.
void ResetGameDataGlobals();

// The stored bytes of a pack holding the given files ('\\' between folders; every
// folder gets its folder entry).
std::vector<uint8_t> BuildPackImage(const std::vector<std::pair<std::string, std::string>>& files);

RecordEntry MakeRecord(uint32_t levelID, uint32_t gameUID, uint32_t playerUID, uint32_t date, uint32_t time);
