// The program itself, started headless (SDL's offscreen video, dummy audio): it
// runs frames and ends cleanly on a close request, and stops with its messages
// when its data file is missing or another copy runs.
#include "foundation/Folders.h"
#include "platform/os/SingleInstance.h"
#include "tests/support/PpmPicture.h"
#include "tests/support/TestScratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RunResult {
    int nExitCode;
    std::string sOutput;  // standard error and output
};

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sDataDir = TestScratch_Make(std::string("zenthar-headless-") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-")
                         .string();
        // The game's own folder inside the data folder, as the program will find it.
        setenv("ZENTHAR_DATA_DIR", m_sDataDir.c_str(), 1);
        Folders_ResetForTests();
        m_sGameFolder = GetUserDataFolder();
        for (char& c : m_sGameFolder)
            if (c == '\\')
                c = '/';
        Folders_ResetForTests();
        unsetenv("ZENTHAR_DATA_DIR");
    }
    void TearDown() override { TestScratch_Remove(m_sDataDir); }

    // videoEnvironment: how the program finds (or misses) its display.
    RunResult Run(const std::string& folder, const std::string& arguments, int closeAfterFrames,
                  const std::string& videoEnvironment = "SDL_VIDEODRIVER=offscreen") const
    {
        const std::string log = m_sDataDir + "/output.txt";
        const std::string command = "cd '" + folder + "' && SDL_AUDIODRIVER=dummy " + videoEnvironment + " " +
                                    "ZENTHAR_REPORT_MODE=file ZENTHAR_DATA_DIR='" + m_sDataDir + "' " +
                                    "ZENTHAR_CLOSE_AFTER_FRAMES=" + std::to_string(closeAfterFrames) + " " +
                                    "timeout 120 '" + ZENTHAR_GAME_DIR + "/zenthar' " + arguments + " >'" + log +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        return RunResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }

    bool ReportWritten() const
    {
        struct stat info {};
        return stat((m_sGameFolder + "Zenthar-report.txt").c_str(), &info) == 0;
    }

    std::string m_sDataDir;
    std::string m_sGameFolder;  // ends in '/'
};

TEST_F(HeadlessTest, RunsFramesAndEndsCleanlyOnACloseRequest)
{
    const RunResult result = Run(ZENTHAR_GAME_DIR, "/w", 40);
    EXPECT_EQ(result.nExitCode, 0) << result.sOutput;
    EXPECT_FALSE(ReportWritten()) << "no error was reported";
    struct stat info {};
    EXPECT_EQ(stat((m_sGameFolder + "Zenthar.cfg").c_str(), &info), 0)
        << "the settings were saved at the end";
}

// The share of the rectangle's pixels for which the test holds.
template <class TTest>
double Share(const PpmPicture& picture, int x1, int y1, int x2, int y2, TTest test)
{
    int hits = 0;
    int total = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x, ++total)
            hits += test(picture.At(x, y)) ? 1 : 0;
    return total ? static_cast<double>(hits) / total : 0.0;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(HeadlessTest, AFirstRunShowsTheLoadingScreenThenTheWelcomePanel)
{
    const std::string loading = m_sDataDir + "/loading.ppm";
    const std::string welcome = m_sDataDir + "/welcome.ppm";
    const RunResult result = Run(ZENTHAR_GAME_DIR, "/w", 420,
                                 "SDL_VIDEODRIVER=offscreen ZENTHAR_SCREENSHOTS='45:" + loading + ",400:" + welcome + "'");
    EXPECT_EQ(result.nExitCode, 0) << result.sOutput;
    EXPECT_FALSE(ReportWritten()) << "no error was reported";

    const PpmPicture first = ReadPpm(loading);
    ASSERT_EQ(first.nWidth, 800);
    ASSERT_EQ(first.nHeight, 600);
    const auto isIntroColour = [](uint32_t rgb) { return rgb == 0xED9D54; };
    const double introShare = Share(first, 0, 0, 800, 600, isIntroColour);
    EXPECT_GT(introShare, 0.3) << "the loading screen's colour";
    EXPECT_LT(introShare, 0.99) << "with the logo, the circle, the text and the bar on it";

    const PpmPicture second = ReadPpm(welcome);
    ASSERT_EQ(second.nWidth, 800);
    ASSERT_EQ(second.nHeight, 600);
    EXPECT_LT(Share(second, 0, 0, 800, 600, [&](uint32_t rgb) { return rgb == second.At(0, 0); }), 0.9)
        << "not one flat colour";
    // The checked "Welcome!" item of the side panel is orange.
    const auto isOrange = [](uint32_t rgb) { return (rgb >> 16) > 0xB0 && (rgb & 0xFF) < 0x90; };
    EXPECT_GT(Share(second, 30, 300, 190, 330, isOrange), 0.5) << "the welcome panel's item";
    const std::string log = ReadText(welcome + ".log");
    EXPECT_NE(log.find("FUNC:   gsMenu.Init()"), std::string::npos) << log;
}

TEST_F(HeadlessTest, WithoutItsDataFileTheProgramSaysSoAndEnds)
{
    const RunResult result = Run(m_sDataDir, "", 10);
    EXPECT_EQ(result.nExitCode, 1);
    EXPECT_NE(result.sOutput.find("Error!: Missing game file(s)"), std::string::npos) << result.sOutput;

    // A damaged pack mounts empty, which counts as missing too.
    std::ofstream(m_sDataDir + "/Zenthar.dat", std::ios::binary) << std::string(64, '\x5A');
    const RunResult damaged = Run(m_sDataDir, "", 10);
    EXPECT_EQ(damaged.nExitCode, 1);
    EXPECT_NE(damaged.sOutput.find("Error!: Missing game file(s)"), std::string::npos) << damaged.sOutput;
}

TEST_F(HeadlessTest, WithoutADisplayTheProgramSaysWhatIsMissingAndFails)
{
    // No display and no driver named: the program must neither run invisibly
    // nor end as if all went well.
    const RunResult result = Run(ZENTHAR_GAME_DIR, "", 10, "env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(result.nExitCode, 1) << result.sOutput;
    EXPECT_NE(result.sOutput.find("Zenthar cannot start: "), std::string::npos) << result.sOutput;
    EXPECT_EQ(result.sOutput.find("DirectX"), std::string::npos) << result.sOutput;
}

TEST_F(HeadlessTest, TheSoundLibraryKeepsTheTerminalClean)
{
    // Through ALSA, whether or not this machine has a sound card: the game runs
    // silent without one, and its probes print nothing.
    const RunResult result = Run(ZENTHAR_GAME_DIR, "/w", 10, "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=alsa");
    EXPECT_EQ(result.nExitCode, 0) << result.sOutput;
    EXPECT_EQ(result.sOutput.find("ALSA lib"), std::string::npos) << result.sOutput;
}

TEST_F(HeadlessTest, ASecondCopyOnlyWarns)
{
    setenv("ZENTHAR_DATA_DIR", m_sDataDir.c_str(), 1);
    ASSERT_EQ(Os_AcquireSingleInstance("Zenthar"), 1);
    const RunResult result = Run(ZENTHAR_GAME_DIR, "", 10);
    Os_ReleaseSingleInstance();
    unsetenv("ZENTHAR_DATA_DIR");
    EXPECT_EQ(result.nExitCode, 0);
    EXPECT_NE(result.sOutput.find("Warning!: Zenthar is already running!"), std::string::npos) << result.sOutput;
}

}  // namespace
