// Building the level catalogue (levels in downloaded packs, each with its two
// record files and a replay database) and opening a large replay database.
// The catalogue's cost should grow linearly with the number of levels.
#include "gamedata/Bytes.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Records.h"
#include "gamedata/ReplayDB.h"
#include "gamedata/Storage.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Pack.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes synthetic game data into a temporary folder and times the game's own loading code on it.
// For the catalogue, BuildInstallation points the global storage, options and game file map at
// that folder, then writes packs and scrambled side files; only the rescans are timed. The replay
// database benchmark writes one large file and times opening it. Both delete the folder at the
// start and at the end, and both rely on process-wide state, so they must not run at the same
// time.
constexpr int kPacks = 20;
// Goes into the record files and databases and is also what FixedStamp returns, so the files and
// the options carry the same stamp.
constexpr uint32_t kStamp = 0xBE5C0001;

std::filesystem::path Root()
{
    // The process id keeps two concurrent runs from deleting each other's files.
    return std::filesystem::temp_directory_path() / ("zenthar_gamedata_bench_" + std::to_string(getpid()));
}

uint32_t FixedStamp()
{
    return kStamp;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Record files and replay databases are stored scrambled, keyed by their bare name.
void WriteScrambled(const std::filesystem::path& path, std::vector<uint8_t> bytes)
{
    // The vector is taken by value, so scrambling it in place leaves the caller's bytes alone.
    // Only the file name is the key, so moving the file to another folder does not change it.
    RecordScrambler_Apply(path.filename().string().c_str(), bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    WriteBytes(path, bytes);
}

std::vector<uint8_t> ReplayDBImage(uint32_t levelID, uint32_t replays, uint32_t replaySize)
{
    // Rounds down to a multiple of 1024: with no entries, 2439 / 1024 is 2, giving 2048. Rounding
    // loses at most 1023, so at least 1416 bytes beyond the entries remain for the header.
    const uint32_t dataStart = (replays * kReplayDBEntryBytes + 2439) / 1024 * 1024;
    std::vector<uint8_t> image(dataStart + static_cast<size_t>(replays) * replaySize, 0x5A);
    PutU32LE(image.data(), FourCC("ZTRD"));
    PutU32LE(image.data() + 4, kStamp);
    PutU32LE(image.data() + 8, dataStart);
    PutU32LE(image.data() + 12, replays);
    for (uint32_t i = 0; i < replays; ++i) {
        uint8_t* p = image.data() + kReplayDBHeaderBytes + i * kReplayDBEntryBytes;
        // The first five words repeat the record key BuildInstallation uses, so replay i belongs
        // to record i. The last two are the replay's offset and size: with 400-byte replays the
        // third starts at dataStart + 800.
        const uint32_t words[7] = {levelID, 1, 1000 + i, 100 + i, 5000 + i, dataStart + i * replaySize, replaySize};
        for (int w = 0; w < 7; ++w)
            PutU32LE(p + 4 * w, words[w]);
    }
    // The whole image began as 0x5A; this zeroes the gap after the entry table and leaves the
    // filler as replay data.
    std::fill(image.begin() + kReplayDBHeaderBytes + replays * kReplayDBEntryBytes, image.begin() + dataStart, 0);
    return image;
}

// Lays out kPacks packs of levels/kPacks levels each, every level with a local
// and a global chart and a replay database holding the replays of both.
void BuildInstallation(int levels)
{
    const std::filesystem::path root = Root();
    std::filesystem::remove_all(root);
    const std::string user = (root / "user").string() + "/";
    const std::string common = (root / "common").string() + "/";
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(common);
    Storage_SetFoldersForTests(user.c_str(), common.c_str());
    Options_SetStampSourceForTests(FixedStamp);
    ResetOptions();
    gameUID = 1;
    g_GameFileMap.Clear();
    // Game 1, the one in the record keys, gets index 0, which is also the 0 in the ".0.lrec" names
    // below; the next free index is therefore 1.
    g_GameFileMap.Add({1, 0});
    g_nNextGameFileIndex = 1;

    // The level count should be a multiple of kPacks: 500 gives 25 per pack, but a remainder would
    // be dropped and the count check in BM_BuildCatalogue would fail.
    const int perPack = levels / kPacks;
    for (int pack = 0; pack < kPacks; ++pack) {
        char szPack[32];
        std::snprintf(szPack, sizeof(szPack), "Pack%02d", pack);
        std::vector<PackSourceEntry> entries;
        for (int i = 0; i < perPack; ++i) {
            // Ids stay unique while a pack has at most 1000 levels: pack 2, level 7 gets 0x10000 +
            // 2007.
            const uint32_t id = static_cast<uint32_t>(0x10000 + pack * 1000 + i);
            char szName[32], szText[128];
            std::snprintf(szName, sizeof(szName), "L%03d", i);
            std::snprintf(szText, sizeof(szText), "# bench level\r\nlevelID 0x%08x\r\nball 0 0 0.3\r\n", id);
            PackSourceEntry entry;
            entry.name = std::string(szName) + ".lev";
            entry.data.assign(szText, szText + std::strlen(szText));
            entries.push_back(entry);

            std::vector<RecordEntry> local, global;
            for (uint32_t r = 0; r < 3; ++r) {
                RecordEntry record = {};
                record.Set({id, 1, 1000 + r, 100 + r, 5000 + r});
                global.push_back(record);
                if (r == 0)
                    local.push_back(record);
            }
            // The three files of a level share this stem and id, for example
            // "Pack00_L000-[00010000]".
            const std::string stem = (root / "user" / "Records").string() + "/" + szPack + "_" + szName;
            char szId[16];
            std::snprintf(szId, sizeof(szId), "-[%08x]", id);
            WriteScrambled(stem + szId + ".0.lrec", BuildRecordFile(kStamp, local.data(), 1));
            WriteScrambled(stem + szId + ".grec", BuildRecordFile(kStamp, global.data(), 3));
            WriteScrambled(stem + szId + ".replayDB", ReplayDBImage(id, 3, 400));
        }
        std::vector<uint8_t> image;
        std::string error;
        if (!Pack_Build(entries, {}, image, error))
            std::fprintf(stderr, "pack: %s\n", error.c_str());
        WriteBytes(root / "common" / "Levels" / (std::string(szPack) + ".dat"), image);
    }
}

void BM_BuildCatalogue(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    BuildInstallation(levels);
    for (auto _ : state) {
        RescanLevels();
        // Later iterations rescan over the catalogue of the one before, so this also catches
        // levels entered twice.
        if (g_Levels.GetCount() != static_cast<uint32_t>(levels))
            state.SkipWithError("not every level entered the catalogue");
    }
    state.SetComplexityN(levels);
    state.counters["levels"] = static_cast<double>(g_Levels.GetCount());
    // Levels go first, then the open files, and the folder is deleted last.
    ClearLevels();
    g_FileSystem.CloseAll();
    std::filesystem::remove_all(Root());
}
BENCHMARK(BM_BuildCatalogue)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_OpenReplayDB(benchmark::State& state)
{
    const uint32_t replays = static_cast<uint32_t>(state.range(0));
    const std::filesystem::path root = Root();
    std::filesystem::remove_all(root);
    Options_SetStampSourceForTests(FixedStamp);
    ResetOptions();
    const std::filesystem::path path = root / "big.replayDB";
    WriteScrambled(path, ReplayDBImage(7, replays, 600));
    const std::string name = path.string();
    for (auto _ : state) {
        // Constructed inside the loop, so each iteration opens the file afresh and the destructor
        // is timed too.
        CReplayDB db;
        if (db.Open(name.c_str(), 0) != 1 || db.GetCount() != replays)
            state.SkipWithError("the database did not open whole");
    }
    // Counts replay data without header and entries: 1000 replays make 600,000 bytes per
    // iteration. The 600 must match the size given to ReplayDBImage above.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * replays * 600);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_OpenReplayDB)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
