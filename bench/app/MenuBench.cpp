// The program itself, timed from outside: process start to the loading screen's
// first frame and to the menus' first frame (800 x 600 in a window), then, with
// one profile so that the main menu shows, the CPU time it takes while idle in
// the main menu for 10 s and its peak memory with the private anonymous part
// apart. Runs on the display in DISPLAY when one is set (a virtual display:
// Xvfb :99 &; DISPLAY=:99), else on SDL's offscreen driver.
//
//   menu_bench GAME_DIR [runs]
#include "foundation/Folders.h"
#include "gamedata/Config.h"
#include "gamedata/Players.h"
#include "platform/os/Clock.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct StateTimes {
    long long nIntroMs = -1;  // from the start of the process
    long long nMenuMs = -1;
};

// Starts the game in gameDir with the data folder and the extra environment;
// the child's pid.
pid_t StartGame(const std::string& gameDir, const std::string& dataDir, const std::string& timesPath,
                int closeAfterFrames)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(gameDir.c_str()) != 0)
        _exit(127);
    setenv("ZENTHAR_DATA_DIR", dataDir.c_str(), 1);
    setenv("ZENTHAR_STATE_TIMES", timesPath.c_str(), 1);
    setenv("ZENTHAR_CLOSE_AFTER_FRAMES", std::to_string(closeAfterFrames).c_str(), 1);
    setenv("ZENTHAR_REPORT_MODE", "file", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!std::getenv("DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        dup2(devNull, 1);
        dup2(devNull, 2);
    }
    execl("./zenthar", "zenthar", "/w", static_cast<char*>(nullptr));
    _exit(127);
}

StateTimes ReadTimes(const std::string& path, uint64_t startMs)
{
    StateTimes times;
    std::ifstream file(path);
    unsigned long long ms = 0;
    std::string state;
    while (file >> ms >> state) {
        const long long since = static_cast<long long>(ms) - static_cast<long long>(startMs);
        if (state.find("gsIntro") != std::string::npos && times.nIntroMs < 0)
            times.nIntroMs = since;
        if (state.find("gsMenu") != std::string::npos && times.nMenuMs < 0)
            times.nMenuMs = since;
    }
    return times;
}

double CpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/pid/status in kB ("VmHWM", "RssAnon" ...).
long StatusKb(pid_t pid, const char* szKey)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(szKey) + ":";
    while (std::getline(file, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

std::string MakeDataDir(const char* szWhat)
{
    char szTemplate[] = "/tmp/zenthar-bench-XXXXXX";
    const char* szDir = mkdtemp(szTemplate);
    if (!szDir) {
        std::perror(szWhat);
        std::exit(1);
    }
    return szDir;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s GAME_DIR [runs]\n", argv[0]);
        return 2;
    }
    const std::string gameDir = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf("display: %s\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "offscreen");

    // Start-up, each run a first run (an empty data folder).
    std::vector<long long> intro, menu;
    for (int run = 0; run < runs; ++run) {
        const std::string dataDir = MakeDataDir("data folder");
        const std::string times = dataDir + "/times.txt";
        const uint64_t startMs = Os_MonotonicMilliseconds();
        const pid_t pid = StartGame(gameDir, dataDir, times, 260);
        int status = 0;
        waitpid(pid, &status, 0);
        const StateTimes t = ReadTimes(times, startMs);
        intro.push_back(t.nIntroMs);
        menu.push_back(t.nMenuMs);
        std::printf("run %d: loading screen %lld ms, menus %lld ms, exit %d\n", run + 1, t.nIntroMs, t.nMenuMs,
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    std::sort(intro.begin(), intro.end());
    std::sort(menu.begin(), menu.end());
    std::printf("start to the loading screen's first frame: median %lld ms (min %lld, max %lld)\n",
                intro[intro.size() / 2], intro.front(), intro.back());
    std::printf("start to the menus' first frame: median %lld ms (min %lld, max %lld)\n", menu[menu.size() / 2],
                menu.front(), menu.back());

    // Idle in the main menu: one profile in the settings.
    const std::string dataDir = MakeDataDir("data folder");
    setenv("ZENTHAR_DATA_DIR", dataDir.c_str(), 1);
    Folders_ResetForTests();
    ResetConfig();
    AddPlayer("Bench", 1000);  // saves the settings
    unsetenv("ZENTHAR_DATA_DIR");
    const std::string times = dataDir + "/times.txt";
    const uint64_t startMs = Os_MonotonicMilliseconds();
    const pid_t pid = StartGame(gameDir, dataDir, times, 100000);
    while (ReadTimes(times, startMs).nMenuMs < 0) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "the game ended before its menus\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the fade-in and the opening animation
    const double before = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double after = CpuSeconds(pid);
    std::printf("idle main menu: %.3f CPU seconds per second over 10 s\n", (after - before) / 10.0);
    std::printf("peak memory (VmHWM) %ld kB; now: resident %ld kB, private anonymous %ld kB, files and "
                "libraries %ld kB, shared memory %ld kB\n",
                StatusKb(pid, "VmHWM"), StatusKb(pid, "VmRSS"), StatusKb(pid, "RssAnon"), StatusKb(pid, "RssFile"),
                StatusKb(pid, "RssShmem"));
    kill(pid, SIGKILL);  // the measurement is done; the data folder is a scratch one
    waitpid(pid, nullptr, 0);
    return 0;
}
