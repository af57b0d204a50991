// A replay from elsewhere (a download, a shared database) played back on its
// level: the input is a level text, a 0 byte, then the replay's stream, whose
// key frames set the table tilt and every ball's position and velocity from
// raw float bits, infinities and NaNs among them. The harness packs the
// stream as a packed replay of exactly the frames it holds (at most three key
// frames), which must pass the check a downloaded replay passes, stores it in
// the level's replay database, loads it and plays it to its end through the
// physics, as the playing state does.
#include "tests/fuzz/FuzzTarget.h"

#include "tests/support/ScratchFolder.h"

#include "gamedata/Bytes.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Replay.h"
#include "gamedata/Storage.h"
#include "gamedata/WorldLink.h"
#include "foundation/Lzhuf.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMaxFrames = 600;  // 2.4 s of physics steps: three key frames
constexpr uint32_t kKeyFrameHeadBytes = 12;
constexpr uint32_t kKeyFrameBallBytes = 24;
constexpr RecordKey kKey = {0x101, 5000, 70000, 28000000, 0};

std::filesystem::path g_Folder;

void RemoveFolder()
{
    Scratch_RemoveFolder(g_Folder);
}

CLevel& Level()
{
    static CLevel* s_pLevel = [] {
        // The database is written for every input: a memory-backed folder keeps that quick.
        g_Folder = Scratch_MakeFolder("zenthar_fuzz_playback_", "/dev/shm");
        if (g_Folder.empty()) {
            std::fprintf(stderr, "no scratch folder could be made\n");
            std::abort();
        }
        std::atexit(RemoveFolder);
        const std::string user = g_Folder.string() + "/";
        Storage_SetFoldersForTests(user.c_str(), user.c_str());
        ResetOptions();
        GameData_InstallReplayHook();
        return new CLevel();  // lives as long as the process, as the catalogue's levels do
    }();
    return *s_pLevel;
}

// The level's database, empty: a database keeps the first replay of a key.
CReplayDB& EmptyDatabase(CLevel& level)
{
    const std::filesystem::path path = g_Folder / "playback.replayDB";
    std::error_code error;
    std::filesystem::remove(path, error);
    level.GetReplayDB().Open(path.string().c_str(), 0);
    return level.GetReplayDB();
}

// The stream bytes the recorder writes for that many steps.
uint64_t StreamBytes(uint32_t frames, uint32_t balls)
{
    const uint64_t samples = (uint64_t(frames) + kReplayStepsPerSample - 1) / kReplayStepsPerSample;
    const uint64_t keyFrames = (uint64_t(frames) + kReplayStepsPerKeyFrame - 1) / kReplayStepsPerKeyFrame;
    return 2 * samples + keyFrames * (kKeyFrameHeadBytes + uint64_t(kKeyFrameBallBytes) * balls);
}

// Header, LZHUF block and integrity value, as the recorder packs a run.
std::vector<uint8_t> PackStream(const uint8_t* pStream, size_t length, uint32_t balls, uint32_t frames)
{
    std::vector<uint8_t> blob(kReplayHeaderBytes + length + kReplayPackSlack + 64);
    const uint32_t words[9] = {FourCC("ZTRY"), kKey.dwLevelID, kKey.dwGameUID, kKey.dwPlayerUID, kKey.dwDate,
                               kKey.dwTime,    balls,          frames,         FourCC("LZHH")};
    for (int i = 0; i < 9; ++i)
        PutU32LE(blob.data() + 4 * i, words[i]);
    const size_t blockSize =
        LzhufEncode(pStream, length, blob.data() + kReplayHeaderBytes, blob.size() - kReplayHeaderBytes);
    if (blockSize == 0)
        __builtin_trap();
    PutU32LE(blob.data() + 36, static_cast<uint32_t>(blockSize));
    PutU32LE(blob.data() + 40, ReplayChecksum(blob.data() + kReplayHeaderBytes, blockSize));
    blob.resize(kReplayHeaderBytes + blockSize);
    return blob;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    CLevel& level = Level();
    static const uint8_t kNothing[1] = {0};
    if (size == 0)
        data = kNothing;  // the seed replays hand the empty input over as null
    const uint8_t* pZero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textLength = pZero ? static_cast<size_t>(pZero - data) : size;
    const std::string text(reinterpret_cast<const char*>(data), textLength);
    const uint8_t* pStream = pZero ? pZero + 1 : data + size;
    const size_t streamLength = static_cast<size_t>(data + size - pStream);

    ParseLevelText(text.c_str());
    const uint32_t balls = g_Balls.GetCount();
    uint32_t frames = 0;
    while (frames < kMaxFrames && StreamBytes(frames + 1, balls) <= streamLength)
        ++frames;
    const size_t used = static_cast<size_t>(StreamBytes(frames, balls));
    const std::vector<uint8_t> blob = PackStream(pStream, used, balls, frames);
    if (!CheckPackedReplay(blob.data(), blob.size(), kKey))
        __builtin_trap();  // a replay as the recorder packs it must pass the download check

    CReplayDB& database = EmptyDatabase(level);
    database.Add(kKey, blob.data(), static_cast<uint32_t>(blob.size()), 1);
    g_Replay.SetOwner(&level, nullptr);
    if (g_Replay.Load(kKey)) {
        ResetRun();
        g_fStartCountdown = 0.0f;
        for (uint32_t frame = 0; frame <= frames / 5 + 2 && !g_bRunOver; ++frame)
            AdvanceSimulation(0.02f);
        char szTime[32];
        FormatTime(szTime, g_fRunTime);
        FormatTime(szTime, g_Replay.GetTime());
    } else if (!database.IsUnavailable()) {
        __builtin_trap();  // the replay just stored does not load
    }
    g_Replay.Stop();
    g_Replay.SetOwner(nullptr, nullptr);
    ClearLevel();
    return 0;
}
