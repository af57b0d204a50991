// levelbot: plays levels through the game's physics and stores the runs as
// packed replays; builds the tutorials replay database from the stored runs.
#include "LevelBot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns a command line into one of three jobs. main takes the command word, ParseArguments sorts
// the rest into options and positional paths, and a job starts only when the word and the number
// of paths both fit. A single level goes through PlayOne in this process, while PlayAll forks a
// child per level that runs the same PlayOne, because the search works on process-wide globals. A
// child hands back nothing but its replay file, its printed lines and its exit status, which the
// parent counts.
constexpr const char* kUsage =
    "usage: levelbot play <level.lev> <out.replay> [--beam N] [--max-seconds S] [-v]\n"
    "       levelbot play-all <data folder> [--jobs N] [--beam N] [--max-seconds S] [--only TEXT]\n"
    "       levelbot tutorials <data folder> <out tutorials.replayDB>\n"
    "\n"
    "play      searches a finishing run of the level and writes it as a packed replay.\n"
    "play-all  does that for every level with an id below <data folder>/levels, writing\n"
    "          <data folder>/replays/[<pack>/]<level>.replay (one process per level).\n"
    "tutorials writes the tutorials replay database from the stored runs of the three\n"
    "          tutorial levels.\n"
    "\n"
    "Exit status: 0 success, 1 failure (reason on standard error), 2 bad arguments.\n";

// Shared by all commands, so an option that a command does not use is accepted and has no effect,
// such as --jobs with play.
struct Arguments {
    BotOptions options;
    int nJobs = 4;
    std::string only;
    std::vector<std::string> positional;
};

// Starts at index 2 because main has already used argv[1] as the command. Options and paths may be
// mixed in any order; the paths keep their relative order.
bool ParseArguments(int argc, char** argv, Arguments& out)
{
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it and it is not
        // read again as a path. The value is taken whatever it looks like: "--only -v" filters on
        // "-v".
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "levelbot: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--beam") {
            const char* v = value("--beam");
            if (!v)
                return false;
            // atoi gives 0 for text that is not a number, so both "--beam 0" and "--beam x" end up
            // as a width of 1.
            out.options.nBeamWidth = std::max(1, std::atoi(v));
        } else if (arg == "--max-seconds") {
            const char* v = value("--max-seconds");
            if (!v)
                return false;
            out.options.fMaxSeconds = static_cast<float>(std::atof(v));
        } else if (arg == "--jobs") {
            const char* v = value("--jobs");
            if (!v)
                return false;
            out.nJobs = std::max(1, std::atoi(v));
        } else if (arg == "--only") {
            const char* v = value("--only");
            if (!v)
                return false;
            out.only = v;
        } else if (arg == "-v") {
            out.options.bVerbose = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "levelbot: unknown option %s\n", arg.c_str());
            return false;
        } else {
            out.positional.push_back(arg);
        }
    }
    return true;
}

// Writes beside the target and then renames, so a failed write leaves an earlier replay at that
// path as it was.
bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    // The error is not checked here: a bare file name has an empty parent path and needs no
    // folder, and a folder that could not be made shows up when the stream fails to open.
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test flushes the buffer, so a late error such as a full disk is still
        // seen; the destructor would hide it.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    return !ec;
}

// The result doubles as the exit status, both for the play command and for a forked child.
int PlayOne(const std::string& levelPath, const std::string& outPath, const BotOptions& options)
{
    std::string text;
    if (!Bot_ReadFile(levelPath, text)) {
        std::fprintf(stderr, "levelbot: cannot read %s\n", levelPath.c_str());
        return 1;
    }
    const uint32_t id = Bot_ReadLevelID(text);
    if (id == 0) {
        std::fprintf(stderr, "levelbot: %s has no level id\n", levelPath.c_str());
        return 1;
    }
    const BotRun run = Bot_PlayLevel(text, id, options);
    if (!run.bFinished) {
        std::fprintf(stderr, "levelbot: %s: %s\n", levelPath.c_str(), run.message.c_str());
        return 1;
    }
    if (!WriteBytes(outPath, run.replay)) {
        std::fprintf(stderr, "levelbot: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("%s: %s\n", levelPath.c_str(), run.message.c_str());
    return 0;
}

int PlayAll(const Arguments& args)
{
    const fs::path data = args.positional[0];
    const fs::path levels = data / "levels";
    std::vector<fs::path> files;
    (void)Bot_ListLevels(levels, files);  // an unreadable folder leaves nothing to play
    std::vector<std::pair<fs::path, fs::path>> work;
    for (const fs::path& file : files) {
        std::string text;
        if (!Bot_ReadFile(file.string(), text) || Bot_ReadLevelID(text) == 0)
            continue;  // the editor's level is not in the catalogue
        if (!args.only.empty() && file.string().find(args.only) == std::string::npos)
            continue;
        // Keeps the pack subfolder: levels/a/b.lev becomes replays/a/b.replay.
        fs::path out = data / "replays" / fs::relative(file, levels);
        out.replace_extension(".replay");
        work.push_back({file, out});
    }
    int failures = 0;
    int running = 0;
    // Blocks until any one child ends. A child killed by a signal counts as a failure too, so a
    // crash in one level does not stop the others.
    auto reap = [&]() {
        int status = 0;
        if (wait(&status) > 0) {
            --running;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                ++failures;
        }
    };
    for (const auto& [level, out] : work) {
        while (running >= args.nJobs)
            reap();
        // Text still buffered at the fork would be copied into the child and printed twice.
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            const int status = PlayOne(level.string(), out.string(), args.options);
            // _exit skips the stdio flush and the exit handlers inherited from the parent, so the
            // child's output has to be pushed out by hand.
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(status);
        }
        if (pid < 0) {
            // No child exists to wait for, so running stays as it is and the level is counted as
            // failed.
            ++failures;
            continue;
        }
        ++running;
    }
    // The loop above waits only when all job slots are taken, so up to nJobs children can still be
    // running here.
    while (running > 0)
        reap();
    if (failures)
        std::fprintf(stderr, "levelbot: %d of %zu levels were not finished\n", failures, work.size());
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // A known command with the wrong number of paths matches none of these tests and falls through
    // to the usage text and status 2.
    if (command == "play" && args.positional.size() == 2)
        return PlayOne(args.positional[0], args.positional[1], args.options);
    if (command == "play-all" && args.positional.size() == 1)
        return PlayAll(args);
    if (command == "tutorials" && args.positional.size() == 2) {
        const fs::path data = args.positional[0];
        const std::string error =
            Bot_BuildTutorialDB((data / "levels").string(), (data / "replays").string(), args.positional[1]);
        if (!error.empty()) {
            std::fprintf(stderr, "levelbot: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
