// The level bot: plays a level through the game's own physics and finish rule,
// with tilt input chosen by a beam search over short segments of constant tilt
// bytes, and records the run with the game's replay recorder. The search and
// the recorded run use the world's globals, so one level is played at a time in
// a process. Everything is deterministic: the same level text gives the same
// replay bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Every bot run is stored under the demonstration key {levelID, 1, 2, 3, time},
// the key form that the replay loader reads from the tutorials database.
constexpr uint32_t kBotGameUID = 1;
constexpr uint32_t kBotPlayerUID = 2;
constexpr uint32_t kBotDate = 3;

// The three tutorial levels, in tutorial order.
constexpr uint32_t kTutorialLevelIDs[3] = {0x80010001u, 0x80010005u, 0x80010006u};

// Ticks per search segment: five input samples of one tilt.
constexpr int kBotTicksPerSegment = 25;

// The smallest tilt whose quantised sample byte is b: set as the live tilt
// target, it gives exactly that byte, and a pair of them never crosses the tilt
// limit when the pair came from a tilt within it.
float Bot_TiltForSample(int8_t sample);

// The id of a level text from its "levelID 0x%08x" line (letter case of the
// word ignored, first such line); 0 when there is none.
uint32_t Bot_ReadLevelID(const std::string& text);

struct BotOptions {
    int nBeamWidth = 32;
    float fMaxSeconds = 90.0f;  // give up when the search has not finished by then
    bool bVerbose = false;
};

struct BotRun {
    bool bFinished = false;
    int nTicks = 0;                 // ticks up to and including the one that completed the finish
    std::vector<int8_t> samples;    // the recorded tilt bytes, x then y, one pair every 5 ticks
    std::vector<uint8_t> replay;    // the packed replay under the demonstration key
    std::string message;            // why it failed, or a summary
};

// Plays the level: parses the text into the world's lists, searches a run,
// then records it afresh from the start with the game's recorder and checks
// that the recorded run ends by the finish rule at the tick the search found.
BotRun Bot_PlayLevel(const std::string& levelText, uint32_t levelID, const BotOptions& options);

// Builds the tutorials replay database at outPath from the stored runs of the
// three tutorial levels ("<replays>/[<pack>/]<level>.replay" beside
// "<levels>/[<pack>/]<level>.lev"). Returns an empty string, or what went wrong.
std::string Bot_BuildTutorialDB(const std::string& levelsFolder, const std::string& replaysFolder,
                                const std::string& outPath);

// Reads a whole file; false when it cannot be read.
bool Bot_ReadFile(const std::string& path, std::string& out);
// Every level file (".lev") below the folder and its subfolders, sorted by
// path; false when the folder cannot be listed.
bool Bot_ListLevels(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);
