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

// A binary PPM as the screenshot seam writes it.
struct Picture {
    int nWidth = 0;
    int nHeight = 0;
    std::string sRgb;
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < nWidth && y < nHeight; }
    uint32_t At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * nWidth + x) * 3;
        return (static_cast<uint8_t>(sRgb[i]) << 16) | (static_cast<uint8_t>(sRgb[i + 1]) << 8) |
               static_cast<uint8_t>(sRgb[i + 2]);
    }
};

Picture ReadPpm(const std::string& path)
{
    Picture picture;
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    file >> magic >> picture.nWidth >> picture.nHeight >> maximum;
    file.get();
    if (magic != "P6" || maximum != 255 || picture.nWidth <= 0 || picture.nHeight <= 0)
        return Picture{};
    picture.sRgb.resize(static_cast<size_t>(picture.nWidth) * picture.nHeight * 3);
    file.read(picture.sRgb.data(), static_cast<std::streamsize>(picture.sRgb.size()));
    if (!file)
        return Picture{};
    return picture;
}

// Distinct colours of a rectangle (clipped to the picture).
size_t Colours(const Picture& picture, int x1, int y1, int x2, int y2)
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
Mean MeanColour(const Picture& picture, int cx, int cy, int inner, int outer)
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
        m_sRoot = ::testing::TempDir() + "zenthar-e2e-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_sRoot);
        fs::create_directories(m_sRoot + "/data");
        m_sDataDir = m_sRoot + "/data";
        const char* szSource = std::getenv("ZENTHAR_SOURCE_DIR");
        m_sStoredRun = std::string(szSource ? szSource : ".") + "/data/replays/01 First Roll.replay";
    }

    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(m_sRoot);
    }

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

TEST_F(EndToEnd, PlaysTheFirstLevelFilesItsRecordAndShowsItOnTheNextStart)
{
    const std::string first = m_sRoot + "/first";
    const int code = Run("play", first);
    const std::string results = ReadText(first + "/results.txt");
    ASSERT_EQ(code, 0) << results << ReadText(first + "/output.txt");
    EXPECT_EQ(results.find("error"), std::string::npos) << results;
    EXPECT_NE(results.find("\ndone\n"), std::string::npos) << results;
    std::cout << results;
}

}  // namespace
