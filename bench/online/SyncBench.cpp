// The online tasks against the test server over loopback: a full
// synchronisation of an account with 500 levels of 20 records each and 200
// replays to upload, and a 20 MiB pack download, beside a plain socket read of
// the same download reply.
//
// Reported per run: wall time, the bytes that crossed the socket (as the server
// counted them, headers included), and the client's own processing: the CPU
// time of every thread of this process but the one that plays the main loop
// (the task thread and the HTTP worker). The dialog clock is driven fast, so
// fades and held statuses do not hide the work. Targets: client processing
// under a tenth of the wall time; the download no slower than the plain read.
#include "foundation/Chunk.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Pack.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Records.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "online/ChunkTypes.h"
#include "online/DownloadFile.h"
#include "online/HttpClient.h"
#include "online/NetServer.h"
#include "online/NetTasks.h"
#include "platform/net/PlatformNet.h"
#include "tests/online/TestServerProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kLevels = 500;
constexpr uint32_t kRecordsPerLevel = 20;
constexpr uint32_t kUploads = 200;
constexpr uint32_t kReplayBytes = 6000;
constexpr uint32_t kOtherPlayers = 1000;
constexpr uint32_t kPackBytes = 20u * 1024 * 1024;
constexpr uint32_t kInstall = 1000;
constexpr uint32_t kGame = 5001;
constexpr uint32_t kAlice = 70001;
constexpr uint32_t kPackID = 7;

uint32_t LevelID(uint32_t i)
{
    return 0x10000 + i;
}

uint32_t FixedStamp()
{
    return 0xBE5C0002;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void WriteFile(const std::filesystem::path& path, const void* pBytes, size_t length)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(pBytes), static_cast<std::streamsize>(length));
}

// The server's "bytes <in> <out>" dump line.
void ServerBytes(CTestServerProcess& server, uint64_t* pIn, uint64_t* pOut)
{
    std::istringstream lines(server.Dump());
    std::string line;
    *pIn = *pOut = 0;
    while (std::getline(lines, line))
        if (line.rfind("bytes ", 0) == 0)
            std::sscanf(line.c_str() + 6, "%lu %lu", pIn, pOut);
}

// A fresh data folder as the current folder, with the game's pack of kLevels
// levels mounted and the catalogue built; the account's ids known and its one
// profile registered, as after an earlier synchronisation.
class CClientInstall {
public:
    explicit CClientInstall(const char* szTag)
    {
        m_Root = std::filesystem::temp_directory_path() /
                 ("zenthar_online_bench_" + std::string(szTag) + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Root);
        std::filesystem::create_directories(m_Root / "user");
        std::filesystem::create_directories(m_Root / "common" / "Levels");
        m_OldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_Root);
        const std::string user = (m_Root / "user").string() + "/";
        const std::string common = (m_Root / "common").string() + "/";
        Storage_SetFoldersForTests(user.c_str(), common.c_str());
        ClearLevels();
        FreeUpdates();
        ResetPlayers();
        ClearSyncLists();
        ClearDownloads();
        Options_SetStampSourceForTests(FixedStamp);
        ResetOptions();

        std::vector<PackSourceEntry> entries;
        for (uint32_t i = 0; i < kLevels; ++i) {
            char szText[128];
            std::snprintf(szText, sizeof szText, "# bench level\nlevelID 0x%08x\nball 0 0 0.3\n", LevelID(i));
            PackSourceEntry entry;
            entry.name = "Levels\\L" + std::to_string(i) + ".lev";
            entry.data.assign(szText, szText + std::strlen(szText));
            entries.push_back(entry);
        }
        std::vector<uint8_t> image;
        std::string error;
        if (!Pack_Build(entries, {}, image, error))
            std::fprintf(stderr, "pack: %s\n", error.c_str());
        WriteFile(m_Root / "Zenthar.dat", image.data(), image.size());
        (void)g_FileSystem.Mount((m_Root / "Zenthar.dat").string().c_str(), nullptr, &g_PackScrambler);
        RescanLevels();

        installUID = kInstall;
        gameUID = kGame;
        (void)AssignGameFileIndex(kGame);
        AddPlayer("Alice", kAlice);
        g_LocalPlayers[0]->dwFlags |= kPlayerRegistered;
        SaveConfig();
    }
    ~CClientInstall()
    {
        NetDialog_Shutdown();
        ClearLevels();
        FreeUpdates();
        ResetPlayers();
        ClearSyncLists();
        ClearDownloads();
        g_FileSystem.CloseAll();
        std::filesystem::current_path(m_OldCwd);
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }
    CClientInstall(const CClientInstall&) = delete;
    CClientInstall& operator=(const CClientInstall&) = delete;

    std::string Common() const { return (m_Root / "common").string() + "/"; }

private:
    std::filesystem::path m_Root;
    std::filesystem::path m_OldCwd;
};

// The key of the r-th global record of level i, held by another account.
RecordKey OtherRecord(uint32_t i, uint32_t r)
{
    const uint32_t player = 80000 + (i * kRecordsPerLevel + r) % kOtherPlayers;
    return {LevelID(i), 6000 + player % 50, player, 28000000 + r, 10000 + r * 100};
}

// Server: every level's chart of kRecordsPerLevel records and the players'
// names. Client: the same charts, received before, and Alice's new record with
// its replay on kUploads levels, better than all, so the server asks for each.
void SeedSync(CTestServerProcess& server)
{
    std::string seed = "player " + std::to_string(kAlice) + " " + std::to_string(kGame) + " Alice 0 0 0 0\n";
    for (uint32_t p = 0; p < kOtherPlayers; ++p)
        seed += "player " + std::to_string(80000 + p) + " " + std::to_string(6000 + (80000 + p) % 50) + " P" +
                std::to_string(p) + " 1 2 3 4\n";
    for (uint32_t i = 0; i < kLevels; ++i)
        for (uint32_t r = 0; r < kRecordsPerLevel; ++r) {
            const RecordKey key = OtherRecord(i, r);
            char szLine[96];
            std::snprintf(szLine, sizeof szLine, "record %u %u %u %u %u\n", key.dwLevelID, key.dwGameUID,
                          key.dwPlayerUID, key.dwDate, key.dwTime);
            seed += szLine;
        }
    if (!server.Seed(seed))
        std::fprintf(stderr, "seed refused\n");

    std::vector<uint8_t> replay(kReplayBytes);
    for (uint32_t i = 0; i < kLevels; ++i) {
        CLevel* pLevel = FindLevelByID(LevelID(i));
        if (!pLevel)
            continue;
        CLevelRecords& records = pLevel->GetRecords();
        for (uint32_t r = 0; r < kRecordsPerLevel; ++r) {
            RecordEntry entry{};
            entry.Set(OtherRecord(i, r));
            (void)records.InsertRecord(kGlobalChart, entry);
        }
        if (i < kUploads) {
            const RecordKey key{LevelID(i), kGame, kAlice, 29000000 + i, 5000 + i};
            for (uint32_t b = 0; b < kReplayBytes; ++b)
                replay[b] = static_cast<uint8_t>(b * 13 + i);
            pLevel->GetReplayDB().Add(key, replay.data(), kReplayBytes, 1);
            RecordEntry entry{};
            entry.Set(key);
            (void)records.InsertRecord(kLocalChart, entry);
            (void)records.InsertRecord(kGlobalChart, entry);
        }
        records.SaveRecords();
    }
}

// A pack of kPackBytes or a little more: one level and incompressible filler.
std::string BigPack()
{
    std::vector<PackSourceEntry> entries(2);
    const char szLevel[] = "# level\nlevelID 0x00000701\nball 0 0 0.3\n";
    entries[0].name = "Big.lev";
    entries[0].data.assign(szLevel, szLevel + std::strlen(szLevel));
    entries[1].name = "filler.bin";
    entries[1].data.resize(kPackBytes - 4096);
    uint32_t value = 12345;
    for (uint8_t& byte : entries[1].data) {
        value = value * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(value >> 24);
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!Pack_Build(entries, {}, image, error))
        std::fprintf(stderr, "pack: %s\n", error.c_str());
    return std::string(image.begin(), image.end());
}

// The update list entry of the big pack, as a synchronisation leaves it.
void OfferBigPack(uint32_t size)
{
    auto* pRecord = new UpdateRecord();
    pRecord->dwID = kPackID;
    pRecord->dwType = kUpdateOffered;
    pRecord->dwSecondSize = size;
    std::snprintf(pRecord->szName, sizeof pRecord->szName, "%s", "Big");
    std::snprintf(pRecord->szFolder, sizeof pRecord->szFolder, "%s", "Big.dat");
    AddUpdate(pRecord);
}

struct TaskRun {
    int nResult = 99;
    double dWall = 0.0;
    double dClientCpu = 0.0;
};

// How the main loop drives the dialog: frames of so many seconds of dialog
// clock, so many real microseconds apart.
struct Pacing {
    float fFrameSeconds;
    int nFrameMicros;
    int nSleepSliceMs;
};
// Fades and held statuses pass at once, so that the work shows.
constexpr Pacing kFastPacing{1.0f, 500, 1};
// As the player sees it: 60 frames a second, the tasks' 100 ms waits.
constexpr Pacing kGamePacing{1.0f / 60.0f, 16667, 100};

// Runs the task as the main loop would; the main loop's own CPU time is not
// the client's processing.
TaskRun RunTask(CNetDialog& dialog, const Pacing& pacing = kFastPacing)
{
    NetDialog_SetSleepSliceMs(pacing.nSleepSliceMs);
    TaskRun run;
    const double cpuBefore = CpuSeconds(RUSAGE_SELF) - CpuSeconds(RUSAGE_THREAD);
    const auto start = std::chrono::steady_clock::now();
    if (!dialog.Start())
        return run;
    while (!dialog.bFinished.load()) {
        TickCurrentNetDialog(pacing.fFrameSeconds);
        std::this_thread::sleep_for(std::chrono::microseconds(pacing.nFrameMicros));
    }
    run.dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    NetDialog_Shutdown();
    run.dClientCpu = CpuSeconds(RUSAGE_SELF) - CpuSeconds(RUSAGE_THREAD) - cpuBefore;
    run.nResult = dialog.nResult.load();
    return run;
}

void Report(benchmark::State& state, double wall, double cpu, uint64_t in, uint64_t out, double runs)
{
    state.counters["wall_ms"] = wall * 1000.0 / runs;
    state.counters["client_cpu_ms"] = cpu * 1000.0 / runs;
    state.counters["client_share"] = wall > 0 ? cpu / wall : 0.0;
    state.counters["sent_bytes"] = static_cast<double>(in) / runs;
    state.counters["received_bytes"] = static_cast<double>(out) / runs;
}

void FullSync(benchmark::State& state, const Pacing& pacing)
{
    double wall = 0.0, cpu = 0.0;
    uint64_t sent = 0, received = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pServer = std::make_unique<CTestServerProcess>();
        if (!pServer->IsRunning()) {
            state.SkipWithError("the test server did not start");
            break;
        }
        NetServer_SetAddress("127.0.0.1", pServer->GetPort());
        auto pInstall = std::make_unique<CClientInstall>("sync");
        SeedSync(*pServer);
        uint64_t inBefore = 0, outBefore = 0;
        ServerBytes(*pServer, &inBefore, &outBefore);
        g_NetSync.loginStr[0] = 0;
        g_NetSync.dwSyncLevUID = 0;
        g_NetSync.bRequestStats = 1;
        state.ResumeTiming();

        const TaskRun run = RunTask(g_NetSync, pacing);

        state.PauseTiming();
        uint64_t inAfter = 0, outAfter = 0;
        ServerBytes(*pServer, &inAfter, &outAfter);
        const std::string dump = pServer->Dump();
        size_t replays = 0;
        for (size_t at = dump.find("\nreplay "); at != std::string::npos; at = dump.find("\nreplay ", at + 1))
            ++replays;
        if (run.nResult != kNetResultOk || replays != kUploads) {
            state.SkipWithError(("the synchronisation did not go through: result " + std::to_string(run.nResult) +
                                 ", replays on the server " + std::to_string(replays))
                                    .c_str());
            break;
        }
        wall += run.dWall;
        cpu += run.dClientCpu;
        sent += inAfter - inBefore;
        received += outAfter - outBefore;
        ++runs;
        pInstall.reset();
        pServer.reset();
        state.ResumeTiming();
    }
    NetServer_SetAddress(nullptr, 0);
    if (runs)
        Report(state, wall, cpu, sent, received, runs);
}
void BM_FullSync(benchmark::State& state)
{
    FullSync(state, kFastPacing);
}
BENCHMARK(BM_FullSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FullSyncGamePacing(benchmark::State& state)
{
    FullSync(state, kGamePacing);
}
BENCHMARK(BM_FullSyncGamePacing)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The server with the big pack, shared by the download benchmarks.
struct PackServer {
    CTestServerProcess server;
    std::string pack = BigPack();
    bool bReady = false;
    PackServer()
    {
        bReady = server.IsRunning() &&
                 server.Control("/_control/pack?id=7&date=1&folder=Big.dat&name=Big", pack) == "";
        // One range per 8 MiB, the server's largest.
        bReady = bReady && server.Seed("ranges 3\nplayer 70001 5001 Alice 0 0 0 0\n");
    }
};
PackServer& GetPackServer()
{
    static PackServer s_Server;
    return s_Server;
}

void BM_PackDownload(benchmark::State& state)
{
    PackServer& packServer = GetPackServer();
    if (!packServer.bReady) {
        state.SkipWithError("the test server did not start");
        return;
    }
    NetServer_SetAddress("127.0.0.1", packServer.server.GetPort());
    double wall = 0.0, cpu = 0.0;
    uint64_t sent = 0, received = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pInstall = std::make_unique<CClientInstall>("download");
        OfferBigPack(static_cast<uint32_t>(packServer.pack.size()));
        g_NetDownload.dwPackID = kPackID;
        uint64_t inBefore = 0, outBefore = 0;
        ServerBytes(packServer.server, &inBefore, &outBefore);
        state.ResumeTiming();

        const TaskRun run = RunTask(g_NetDownload);

        state.PauseTiming();
        uint64_t inAfter = 0, outAfter = 0;
        ServerBytes(packServer.server, &inAfter, &outAfter);
        const std::string path = pInstall->Common() + "Levels/Big.dat";
        std::error_code error;
        const bool bInstalled = std::filesystem::file_size(path, error) == packServer.pack.size();
        if (run.nResult != kNetResultOk || !g_NetDownload.bSuccess.load() || !bInstalled) {
            state.SkipWithError(("the download did not complete: result " + std::to_string(run.nResult)).c_str());
            break;
        }
        wall += run.dWall;
        cpu += run.dClientCpu;
        sent += inAfter - inBefore;
        received += outAfter - outBefore;
        ++runs;
        pInstall.reset();
        state.ResumeTiming();
    }
    NetServer_SetAddress(nullptr, 0);
    if (runs) {
        Report(state, wall, cpu, sent, received, runs);
        state.counters["MiB_per_s"] = static_cast<double>(packServer.pack.size()) * runs / wall / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_PackDownload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

bool AcceptAll(const char*)
{
    return true;
}

// The part file alone: the pack's three ranges written (last first, as the
// server sends them) and the finished file renamed onto the pack; with
// state.range(0) the received pack is also checked (mounted, checksum read).
void BM_PartFileWrite(benchmark::State& state)
{
    const std::string pack = BigPack();
    const uint32_t total = static_cast<uint32_t>(pack.size());
    const uint32_t step = 8u * 1024 * 1024;
    SetDownloadVerifier(state.range(0) ? nullptr : &AcceptAll);
    auto pInstall = std::make_unique<CClientInstall>("partfile");
    const std::string path = pInstall->Common() + "Levels/Big.dat";
    double wall = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (void)OpenDownload(path.c_str(), total);
        uint32_t offsets[3] = {2 * step, step, 0};
        bool bOk = true;
        for (uint32_t offset : offsets)
            bOk = bOk && WriteDownloadRange(path.c_str(), offset, std::min(step, total - offset), pack.data() + offset);
        bOk = bOk && FinishDownload(path.c_str());
        ClearDownloads();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        if (!bOk) {
            state.SkipWithError("the part file did not complete");
            break;
        }
    }
    SetDownloadVerifier(nullptr);
    if (runs) {
        state.counters["wall_ms"] = wall * 1000.0 / runs;
        state.counters["MiB_per_s"] = static_cast<double>(total) * runs / wall / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_PartFileWrite)->ArgName("checked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The reference: the same download request over a plain blocking socket, the
// reply read into one buffer and dropped.
void BM_PlainSocketRead(benchmark::State& state)
{
    PackServer& packServer = GetPackServer();
    if (!packServer.bReady) {
        state.SkipWithError("the test server did not start");
        return;
    }
    ChunkWriter body(256);
    body.BeginChunk(CHUNK_HELLO);
    body.WriteU32(kHelloVersion);
    body.WriteU32(kInstall);
    body.WriteU32(kGame);
    body.WriteU32(1);
    body.BeginChunk(CHUNK_REQUEST_DOWNLOAD);
    body.WriteU32(kPackID);
    body.WriteU32(0);
    body.WriteU32(static_cast<uint32_t>(packServer.pack.size()));
    body.BeginChunk(CHUNK_END);
    body.EndChunk();
    DataBuffer request;
    CHttpClient::BuildRequestHeader("127.0.0.1", "/_net/zenthar.php", body.GetLength(), request);
    (void)request.Append(body.GetData(), body.GetLength());

    std::vector<char> buffer(64 * 1024);
    uint64_t received = 0;
    double wall = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        NetAddress address;
        NetSocket socket = kNetNoSocket;
        if (!Net_Resolve("127.0.0.1", packServer.server.GetPort(), &address) ||
            Net_StartConnect(address, &socket) == kNetFailed) {
            state.SkipWithError("no connection");
            break;
        }
        if (Net_Wait(socket, false, true, 5000) <= 0 || !Net_FinishConnect(socket) ||
            !Net_SendAll(socket, request.GetData(), request.GetLength())) {
            Net_Close(socket);
            state.SkipWithError("the request did not go out");
            break;
        }
        uint64_t bytes = 0;
        for (;;) {
            const long n = Net_Recv(socket, buffer.data(), buffer.size());
            if (n == kNetWouldBlock) {
                if (Net_Wait(socket, true, false, 5000) <= 0)
                    break;
                continue;
            }
            if (n <= 0)
                break;
            bytes += static_cast<uint64_t>(n);
        }
        Net_Close(socket);
        benchmark::DoNotOptimize(bytes);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        received += bytes;
        ++runs;
    }
    if (runs) {
        state.counters["wall_ms"] = wall * 1000.0 / runs;
        state.counters["received_bytes"] = static_cast<double>(received) / runs;
        state.counters["MiB_per_s"] = static_cast<double>(received) / wall / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_PlainSocketRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
