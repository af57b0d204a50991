// The whole game from outside: the test build of the program, started from an
// empty data folder under SDL's offscreen video, plays itself through the test
// seams (welcome, the profile "Tester", the first level with its tutorial
// window, the level bot's stored run as live tilt, the level-complete window,
// Records, the replay to its end, Back, Exit, Yes) and ends with 0; the data
// folder then holds the record, the replay and the counters, the screenshots
// of the level, the level-complete window and the timeline are real pictures,
// and a second start shows the record in the level's chart.
#include "foundation/Folders.h"
#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "gamedata/ReplayDB.h"

#include "tests/support/PpmPicture.h"
#include "tests/support/TestScratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFirstTutorialID = 0x80010001u;

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Distinct colours of a rectangle (clipped to the picture).
size_t Colours(const PpmPicture& picture, int x1, int y1, int x2, int y2)
{
    std::set<uint32_t> seen;
    for (int y = std::max(0, y1); y < std::min(picture.nHeight, y2); ++y)
        for (int x = std::max(0, x1); x < std::min(picture.nWidth, x2); ++x)
            seen.insert(picture.At(x, y));
    return seen.size();
}

struct Mean {
    double r = 0, g = 0, b = 0;
    double Distance(const Mean& o) const { return std::sqrt((r - o.r) * (r - o.r) + (g - o.g) * (g - o.g) + (b - o.b) * (b - o.b)); }
};

// The mean colour of the pixels within radius of (cx, cy), or of the ring
// between inner and outer.
Mean MeanColour(const PpmPicture& picture, int cx, int cy, int inner, int outer)
{
    Mean mean;
    int count = 0;
    for (int y = cy - outer; y <= cy + outer; ++y)
        for (int x = cx - outer; x <= cx + outer; ++x) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (!picture.Inside(x, y) || d2 > outer * outer || d2 < inner * inner)
                continue;
            const uint32_t c = picture.At(x, y);
            mean.r += (c >> 16) & 0xFF;
            mean.g += (c >> 8) & 0xFF;
            mean.b += c & 0xFF;
            ++count;
        }
    if (count) {
        mean.r /= count;
        mean.g /= count;
        mean.b /= count;
    }
    return mean;
}

// The "key a b c" lines of a notes or results file.
std::map<std::string, std::vector<std::string>> ReadNotes(const std::string& path)
{
    std::map<std::string, std::vector<std::string>> notes;
    std::istringstream text(ReadText(path));
    std::string line;
    while (std::getline(text, line)) {
        std::istringstream words(line);
        std::string key;
        std::string word;
        if (!(words >> key))
            continue;
        std::string full = key;
        std::vector<std::string> values;
        while (words >> word)
            values.push_back(word);
        if (key == "corner" && !values.empty()) {
            full += " " + values[0];
            values.erase(values.begin());
        }
        notes[full] = values;
    }
    return notes;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sRoot = TestScratch_Make("zenthar-e2e-").string();
        fs::create_directories(m_sRoot + "/data");
        m_sDataDir = m_sRoot + "/data";
        const char* szSource = std::getenv("ZENTHAR_SOURCE_DIR");
        m_sStoredRun = std::string(szSource ? szSource : ".") + "/data/replays/01 First Roll.replay";
    }

    void TearDown() override { TestScratch_Remove(m_sRoot); }

    // Runs a scenario; its results file as text. Pictures go into out/.
    int Run(const std::string& scenario, const std::string& out)
    {
        fs::create_directories(out);
        const std::string log = out + "/output.txt";
        const std::string command = std::string("cd '") + ZENTHAR_GAME_DIR + "' && SDL_AUDIODRIVER=dummy " +
                                    "SDL_VIDEODRIVER=offscreen ZENTHAR_REPORT_MODE=file ZENTHAR_DATA_DIR='" +
                                    m_sDataDir + "' ZENTHAR_TEST_SCENARIO=" + scenario + " ZENTHAR_TEST_OUT='" + out +
                                    "' ZENTHAR_TEST_RUN='" + m_sStoredRun + "' timeout 600 '" +
                                    ZENTHAR_SCRIPTED_PROGRAM + "' /w >'" + log + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_sRoot;
    std::string m_sDataDir;
    std::string m_sStoredRun;
};

// The value words after a results line's leading words, or empty.
std::vector<std::string> Words(const std::string& results, const std::string& lead)
{
    std::istringstream text(results);
    std::string line;
    while (std::getline(text, line))
        if (line.rfind(lead + " ", 0) == 0) {
            std::istringstream words(line.substr(lead.size()));
            std::vector<std::string> out;
            std::string word;
            while (words >> word)
                out.push_back(word);
            return out;
        }
    return {};
}

double Brightness(const Mean& m)
{
    return m.r + m.g + m.b;
}

// A picture of the playing screen: many colours, the ball brighter than the
// table around it, the table brighter than the background beside it.
void ExpectTableAndBall(const std::string& picturePath, const std::string& notesPath)
{
    const PpmPicture picture = ReadPpm(picturePath);
    ASSERT_EQ(picture.nWidth, 800) << picturePath;
    ASSERT_EQ(picture.nHeight, 600);
    EXPECT_GT(Colours(picture, 0, 0, 800, 600), 2000u) << picturePath << ": not one flat colour";
    auto notes = ReadNotes(notesPath);
    ASSERT_EQ(notes["ball"].size(), 3u) << notesPath;
    const int bx = std::stoi(notes["ball"][0]);
    const int by = std::stoi(notes["ball"][1]);
    const int br = std::max(4, std::stoi(notes["ball"][2]));
    ASSERT_TRUE(picture.Inside(bx, by)) << "the ball lies on the screen";
    const Mean ball = MeanColour(picture, bx, by, 0, br * 6 / 10);
    const Mean around = MeanColour(picture, bx, by, br * 18 / 10, br * 26 / 10);
    EXPECT_GT(Brightness(ball), Brightness(around) + 150.0) << picturePath << ": the ball where the physics has it";
    int cx = 0;
    int cy = 0;
    int left = 800;
    for (int i = 0; i < 4; ++i) {
        const auto& corner = notes["corner " + std::to_string(i)];
        ASSERT_EQ(corner.size(), 2u) << notesPath;
        cx += std::stoi(corner[0]);
        cy += std::stoi(corner[1]);
        left = std::min(left, std::stoi(corner[0]));
    }
    ASSERT_GT(left, 40) << "the table leaves the left edge of the screen free";
    const Mean table = MeanColour(picture, cx / 4, cy / 4, 0, 20);
    const Mean background = MeanColour(picture, 10, 300, 0, 8);
    EXPECT_GT(Brightness(table), Brightness(background) + 90.0) << picturePath << ": the table where it is drawn";
}

// The settings file's counters and the level's record and replay files, read
// as the game reads them.
struct DataFolder {
    uint32_t nRunsStarted = 0;
    uint32_t nRunsFinished = 0;
    uint32_t nOwnReplays = 0;
    uint32_t nOtherReplays = 0;
    std::vector<std::string> records;  // the file names in Records/
    std::vector<RecordKey> replays;      // the keys in the first level's replay database
};

DataFolder ReadDataFolder(const std::string& dataDir)
{
    DataFolder out;
    setenv("ZENTHAR_DATA_DIR", dataDir.c_str(), 1);
    Folders_ResetForTests();
    std::string folder = GetUserDataFolder();
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    ResetConfig();
    (void)LoadConfig();  // the source only tells defaults from a file
    out.nRunsStarted = g_Options.nRunsStarted;
    out.nRunsFinished = g_Options.nRunsFinished;
    out.nOwnReplays = g_Options.nOwnReplaysWatched;
    out.nOtherReplays = g_Options.nOtherReplaysWatched;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder + "Records", ec))
        out.records.push_back(entry.path().filename().string());
    std::sort(out.records.begin(), out.records.end());
    char szDatabase[64];
    std::snprintf(szDatabase, sizeof szDatabase, "Records/01 First Roll-[%08x].replayDB", kFirstTutorialID);
    CReplayDB database;
    // Any stamp: a check must never move the file aside.
    if (database.Open((folder + szDatabase).c_str(), 1))
        for (uint32_t i = 0; i < database.GetCount(); ++i)
            if (database.Has(database.GetEntry(i)->key))
                out.replays.push_back(database.GetEntry(i)->key);
    ResetConfig();
    unsetenv("ZENTHAR_DATA_DIR");
    Folders_ResetForTests();
    return out;
}

TEST_F(EndToEnd, PlaysTheFirstLevelFilesItsRecordAndShowsItOnTheNextStart)
{
    const std::string first = m_sRoot + "/first";
    ASSERT_EQ(Run("play", first), 0) << ReadText(first + "/results.txt") << ReadText(first + "/output.txt");
    const std::string results = ReadText(first + "/results.txt");
    EXPECT_EQ(results.find("error"), std::string::npos) << results;
    ASSERT_NE(results.find("\ndone\n"), std::string::npos) << results;

    EXPECT_EQ(Words(results, "profile"), std::vector<std::string>{"Tester"});
    EXPECT_EQ(Words(results, "tutorial window"), std::vector<std::string>{"0"}) << "the first level is tutorial 0";
    // The stored run, fed as the player's tilt, finishes the level in its own time.
    const std::vector<std::string> run = Words(results, "run over");
    ASSERT_EQ(run.size(), 7u) << results;
    EXPECT_EQ(run[0], "1");
    EXPECT_EQ(run[2], "0") << "no timeout";
    EXPECT_EQ(run[4], run[6]) << "the live run took the stored run's time";
    EXPECT_EQ(Words(results, "complete"), (std::vector<std::string>{"local", "1st", "global", "1st"}));
    const std::vector<std::string> chart = Words(results, "chart rows");
    ASSERT_EQ(chart.size(), 5u) << results;
    EXPECT_EQ(chart[0], "1");
    EXPECT_EQ(chart[2], "Tester");
    EXPECT_EQ(chart[4], "1") << "the record has its replay";
    const std::vector<std::string> ended = Words(results, "replay ended");
    ASSERT_EQ(ended.size(), 1u) << results;
    EXPECT_GE(std::stod(ended[0]), std::stod(run[4]) + 1.0) << "the replay ran to its end and a second past it";

    const DataFolder data = ReadDataFolder(m_sDataDir);
    char szBase[64];
    std::snprintf(szBase, sizeof szBase, "01 First Roll-[%08x]", kFirstTutorialID);
    EXPECT_EQ(data.records, (std::vector<std::string>{std::string(szBase) + ".0.lrec", std::string(szBase) + ".grec",
                                                      std::string(szBase) + ".replayDB"}));
    ASSERT_EQ(data.replays.size(), 1u) << "the run's replay";
    EXPECT_EQ(data.replays[0].dwLevelID, kFirstTutorialID);
    EXPECT_EQ(std::to_string(data.replays[0].dwTime), chart[3]) << "the replay of the charted record";
    // Two starts (the tutorial window's, then "Play"), one finish, one own replay.
    EXPECT_EQ(data.nRunsStarted, 2u);
    EXPECT_EQ(data.nRunsFinished, 1u);
    EXPECT_EQ(data.nOwnReplays, 1u);
    EXPECT_EQ(data.nOtherReplays, 0u);

    ExpectTableAndBall(first + "/level.ppm", first + "/level.txt");
    ExpectTableAndBall(first + "/timeline.ppm", first + "/timeline.txt");
    {
        const PpmPicture picture = ReadPpm(first + "/complete.ppm");
        ASSERT_EQ(picture.nWidth, 800);
        auto notes = ReadNotes(first + "/complete.txt");
        ASSERT_EQ(notes["content"].size(), 4u);
        const int x1 = std::stoi(notes["content"][0]);
        const int y1 = std::stoi(notes["content"][1]);
        const int x2 = std::stoi(notes["content"][2]);
        const int y2 = std::stoi(notes["content"][3]);
        EXPECT_GT(Colours(picture, x1, y1, x2, y2), 500u) << "the window's texts and frames";
        // The place "1st" right-aligned in the local row: lighter than the window around it.
        const Mean place = MeanColour(picture, x2 - 90, y1 + 128 + 22 + 12, 0, 8);
        const Mean plain = MeanColour(picture, x1 + 60, y1 + 128 + 22 + 12, 0, 8);
        EXPECT_GT(Brightness(place), Brightness(plain) + 60.0) << "the local place is drawn";
        // The pop-up column left of the window.
        EXPECT_GT(Colours(picture, 0, 100, 230, 400), 300u) << "the finished pop-up";
    }
    {
        // The timeline: the part up to the run time filled, the rest empty.
        const PpmPicture picture = ReadPpm(first + "/timeline.ppm");
        auto notes = ReadNotes(first + "/timeline.txt");
        ASSERT_EQ(notes["track"].size(), 4u);
        const int x0 = std::stoi(notes["track"][0]);
        const int track = std::stoi(notes["track"][1]);
        const int knob = std::stoi(notes["track"][3]);
        ASSERT_GT(knob, x0 + 10);
        const int y = picture.nHeight - 50 + 18;
        const uint32_t filled = picture.At((x0 + knob) / 2, y);
        const uint32_t empty = picture.At((knob + x0 + track) / 2 + 10, y);
        EXPECT_GT(static_cast<int>((filled >> 16) & 0xFF), static_cast<int>(filled & 0xFF) + 80) << "filled in orange";
        EXPECT_LT(static_cast<int>((empty >> 16) & 0xFF), 80) << "dark beyond the knob";
    }

    // A second start: the record stands in the level's chart.
    const std::string second = m_sRoot + "/second";
    ASSERT_EQ(Run("chart", second), 0) << ReadText(second + "/results.txt") << ReadText(second + "/output.txt");
    const std::string later = ReadText(second + "/results.txt");
    EXPECT_EQ(later.find("error"), std::string::npos) << later;
    ASSERT_NE(later.find("\ndone\n"), std::string::npos) << later;
    EXPECT_EQ(Words(later, "chart rows"), chart) << "the same record, its time and its replay";
    const PpmPicture picture = ReadPpm(second + "/chart.ppm");
    EXPECT_GT(Colours(picture, 0, 0, picture.nWidth, picture.nHeight), 1000u) << "the chart page";
}

}  // namespace
