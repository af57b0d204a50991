// The seed generator of the fuzz targets: "fuzz_seeds OUT SOURCE" writes the
// seeds of every target it knows into OUT/<target>/ (the folder is emptied
// first), reading the shipped levels and replays from the repository SOURCE.
// The fuzz script runs it before the targets, and ctest before the seed
// replays of the other configurations.
#include "tests/fuzz/FuzzSeeds.h"

#include "tests/support/ScratchFolder.h"

#include "editor/LevelWriter.h"
#include "gamedata/Bytes.h"
#include "gamedata/Replay.h"
#include "foundation/Lzhuf.h"
#include "world/Level.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

namespace fs = std::filesystem;

namespace {

// Of these 12 bytes only the first float, the table tilt, is changed by the tampered seeds below.
constexpr uint32_t kKeyFrameHeadBytes = 12;
// Six floats per ball: three of position at bytes 0 to 11, then three of velocity at bytes 12 to
// 23.
constexpr uint32_t kKeyFrameBallBytes = 24;
// The playback target plays at most this many steps; longer streams are cut.
constexpr uint32_t kPlaybackFrames = 600;

// A sample or key frame that has begun counts whole, so both divisions round up: 0 steps need 0
// bytes, and 1 step with one ball needs 2 + 12 + 24 = 38. The playback target works out its frame
// count with the same sum, so the two must change together, or the cut made in WriteReplaySeeds
// would no longer fall on a frame boundary of the target.
uint64_t StreamBytes(uint32_t frames, uint32_t balls)
{
    const uint64_t samples = (uint64_t(frames) + kReplayStepsPerSample - 1) / kReplayStepsPerSample;
    const uint64_t keyFrames = (uint64_t(frames) + kReplayStepsPerKeyFrame - 1) / kReplayStepsPerKeyFrame;
    return 2 * samples + keyFrames * (kKeyFrameHeadBytes + uint64_t(kKeyFrameBallBytes) * balls);
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Compresses into a buffer of twice the input plus 64 bytes, so that input which grows when
// packed, or is empty, still has room; the block is then trimmed to the length the encoder
// returns.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> block(bytes.size() * 2 + 64);
    block.resize(LzhufEncode(bytes.data(), bytes.size(), block.data(), block.size()));
    return block;
}

// A seed's file name from a path below the source folder: letters and digits kept.
std::string SeedName(fs::path relative)
{
    // The extension is dropped first, so "Pack/one.lev" and "Pack/one.replay" both become
    // "Pack_one". WriteLevelSeeds relies on this to find the level of a replay by name.
    std::string name;
    for (char c : relative.replace_extension().string())
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Stores the raw bits, so NaNs and subnormal values arrive unchanged. A position past the end is
// skipped, which lets the caller walk the key frames of a stream that was cut short.
void PutFloatAt(std::vector<uint8_t>& bytes, size_t at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    if (at + 4 <= bytes.size())
        PutU32LE(bytes.data() + at, bits);
}

// The playback input: the level text, a 0 byte, the stream.
std::vector<uint8_t> PlaybackInput(const std::vector<uint8_t>& level, const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> input(level.begin(), level.end());
    // The target takes the first 0 byte as the end of the text, so a 0 inside the level would
    // shift the start of the stream; all of them are removed before the separator is added.
    input.erase(std::remove(input.begin(), input.end(), uint8_t(0)), input.end());
    input.push_back(0);
    input.insert(input.end(), stream.begin(), stream.end());
    return input;
}

// Turns one shipped replay into a packed replay seed, an LZHUF block for the caller's list and,
// when its level is known, one true and four tampered playback seeds. An empty level means that no
// level matches, and the playback seeds are left out.
void WriteReplaySeeds(CSeedWriter& out, const fs::path& replayPath, const std::string& name,
                      const std::vector<uint8_t>& level, std::vector<std::vector<uint8_t>>& blocks)
{
    const std::vector<uint8_t> blob = ReadSeedSource(replayPath);
    // This also catches a file that could not be read, which comes back empty. The header reads
    // and the block copy below need at least this many bytes.
    if (blob.size() < kReplayHeaderBytes) {
        out.Fail("unreadable replay " + replayPath.string());
        return;
    }
    out.Write("fuzz_packed_replay", name, blob);
    blocks.emplace_back(blob.begin() + kReplayHeaderBytes, blob.end());

    // The key and ball count come from the blob's own header, so UnpackReplay is asked for exactly
    // the run the file says it holds.
    const RecordKey key = {GetU32LE(&blob[4]), GetU32LE(&blob[8]), GetU32LE(&blob[12]), GetU32LE(&blob[16]),
                           GetU32LE(&blob[20])};
    const uint32_t balls = GetU32LE(&blob[24]);
    std::vector<uint8_t> stream(kReplayStreamBytes);
    uint32_t frames = 0;
    const int64_t unpacked =
        UnpackReplay(blob.data(), blob.size(), key, static_cast<int>(balls), stream.data(), &frames);
    if (unpacked < 0) {
        out.Fail("a shipped replay does not unpack: " + replayPath.string());
        return;
    }
    // The buffer had to be full size for unpacking; now it shrinks to the bytes in use, and to 600
    // steps at most. A replay of 5000 steps keeps StreamBytes(600, balls) bytes, one of 200 steps
    // keeps no more than StreamBytes(200, balls).
    stream.resize(static_cast<size_t>(
        std::min<uint64_t>(uint64_t(unpacked), StreamBytes(std::min(frames, kPlaybackFrames), balls))));
    if (level.empty())
        return;
    out.Write("fuzz_replay_playback", name, PlaybackInput(level, stream));

    // Key frames from a replay that was tampered with: the table tilt and the
    // first ball's state set to infinities, NaNs, huge and tiny values.
    const float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // 3e38 lies just below the largest float, about 3.4e38, so nearly any scaling of it overflows.
    // The "tiny" values are all subnormal, since the smallest normal float is about 1.18e-38.
    const struct {
        const char* szName;
        float tilt;
        float position;
        float velocity;
    } variants[] = {
        {"nan", kNaN, kNaN, kNaN},
        {"inf", kInf, -kInf, kInf},
        {"huge", 3e38f, -1e30f, 1e30f},
        {"tiny", 1e-45f, 1e-40f, -1e-38f},
    };
    for (const auto& variant : variants) {
        std::vector<uint8_t> changed = stream;
        // StreamBytes(frame, balls) is the length of all that comes before this key frame, and the
        // 2 added skips the sample stored ahead of it. For frame 0 the tilt is thus at byte 2, the
        // first ball's position at bytes 14 to 25 and its velocity at bytes 26 to 37.
        for (uint32_t frame = 0; frame < frames && frame < kPlaybackFrames; frame += kReplayStepsPerKeyFrame) {
            const size_t at = static_cast<size_t>(StreamBytes(frame, balls)) + 2;
            PutFloatAt(changed, at, variant.tilt);
            for (int i = 0; i < 3; ++i)
                PutFloatAt(changed, at + kKeyFrameHeadBytes + 4 * i, variant.position);
            for (int i = 3; i < 6; ++i)
                PutFloatAt(changed, at + kKeyFrameHeadBytes + 4 * i, variant.velocity);
        }
        out.Write("fuzz_replay_playback", name + "_" + variant.szName, PlaybackInput(level, changed));
    }
}

}  // namespace

// A folder that cannot be made is not reported by itself: the file then fails to open, and the one
// test at the end covers opening, writing and closing. Closing comes before the test because a
// full disk may show only when the buffer is flushed. A second seed of the same target and name
// replaces the first.
bool CSeedWriter::Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const fs::path folder = m_Out / target;
    std::error_code error;
    fs::create_directories(folder, error);
    std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        Fail("cannot write " + (folder / name).string());
        return false;
    }
    ++m_nWritten;
    return true;
}

bool CSeedWriter::Write(const std::string& target, const std::string& name, const std::string& bytes)
{
    return Write(target, name, Bytes(bytes));
}

// The flag is never cleared and nothing stops here, so one run reports all its failures before
// main returns 1.
void CSeedWriter::Fail(const std::string& why)
{
    std::fprintf(stderr, "fuzz_seeds: %s\n", why.c_str());
    m_bFailed = true;
}

// An unreadable file and an empty one look the same to the caller; where it matters, the caller
// must check the size.
std::vector<uint8_t> ReadSeedSource(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteLevelSeeds(CSeedWriter& out)
{
    const fs::path levels = out.Source() / "data" / "levels";
    const fs::path replays = out.Source() / "data" / "replays";
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(levels, error))
        if (entry.is_regular_file() && entry.path().extension() == ".lev")
            files.push_back(entry.path());
    // Directory order is unspecified. Sorting keeps the numbers of the level blocks, which follow
    // this order, the same from run to run.
    std::sort(files.begin(), files.end());
    if (files.empty())
        out.Fail("no level files below " + levels.string());

    std::vector<std::vector<uint8_t>> blocks;
    std::map<std::string, std::vector<uint8_t>> levelByName;
    for (const fs::path& path : files) {
        const fs::path relative = fs::relative(path, levels);
        const std::string name = SeedName(relative);
        const std::vector<uint8_t> text = ReadSeedSource(path);
        out.Write("fuzz_level", name, text);
        out.Write("fuzz_level_id", name, text);
        levelByName[SeedName(relative)] = text;
        blocks.push_back(Pack(text));

        // The editor's writer: the same level as the editor saves it.
        const std::string terminated(text.begin(), text.end());
        // The parser fills the global level, the writer reads its names and contents back from
        // there, and ClearLevel empties it for the next file. The three steps must stay in this
        // order.
        ParseLevelText(terminated.c_str());
        LevelAssetNames names;
        LevelWriter_NamesFromWorld(&names);
        out.Write("fuzz_level", name + "_written", FormatEditorLevel(names));
        ClearLevel();
    }
    // The id scan on the forms a level file may take.
    const struct {
        const char* szName;
        std::string text;
    } ids[] = {
        {"crlf", "# level\r\nlevelID 0x00000101\r\nball 0 0 0.3\r\n"},
        {"cr_only", "# level\rLEVELID 0x0badf00d\rball 0 0 0.3"},
        {"no_id", "ball 0 0 0.3\nline -3 3 3 3\n"},
        {"long_line", std::string(300, 'x') + "\nlevelid 0x00000102 trailing words\n"},
        {"decimal", "levelID 257\n"},
        {"first_of_two", "levelID 0x00000010\nlevelID 0x00000020\n"},
    };
    // These go to the id target alone; several are not complete levels.
    for (const auto& id : ids)
        out.Write("fuzz_level_id", id.szName, id.text);

    for (const auto& entry : fs::recursive_directory_iterator(replays, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".replay")
            continue;
        const fs::path relative = fs::relative(entry.path(), replays);
        const std::string name = SeedName(relative);
        const auto level = levelByName.find(name);
        // A replay without a level of the same relative path passes an empty text, and so gives no
        // playback seeds.
        WriteReplaySeeds(out, entry.path(), name, level == levelByName.end() ? std::vector<uint8_t>() : level->second,
                         blocks);
    }

    // LZHUF blocks: of the levels and replays above, and of the extremes.
    blocks.push_back(Pack({}));
    // The extremes are no input at all, a single byte, one long run that packs very small, and
    // noise that hardly packs.
    blocks.push_back(Pack({'A'}));
    blocks.push_back(Pack(std::vector<uint8_t>(4096, 0)));
    std::vector<uint8_t> noise(700);
    uint32_t state = 12345;
    for (uint8_t& byte : noise) {
        // A fixed start value gives the same noise on every run. The top byte is taken because the
        // low bits of such a generator repeat after a short period; the first step gives state
        // 87628868 and so byte 5.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    blocks.push_back(Pack(noise));
    for (size_t i = 0; i < blocks.size(); ++i)
        out.Write("fuzz_lzhuf", "block" + std::to_string(i), blocks[i]);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTPUT-FOLDER SOURCE-FOLDER\n");
        return 2;
    }
    const fs::path outFolder = argv[1];
    std::error_code error;
    // Everything below OUT is deleted, whatever put it there, so that seeds of an earlier run do
    // not linger. OUT must be a folder kept for seeds alone.
    fs::remove_all(outFolder, error);
    fs::create_directories(outFolder, error);
    if (error) {
        std::fprintf(stderr, "fuzz_seeds: cannot make %s\n", outFolder.string().c_str());
        return 1;
    }
    const fs::path scratch = Scratch_MakeFolder("zenthar_fuzz_seeds_");
    if (scratch.empty()) {
        std::fprintf(stderr, "fuzz_seeds: no scratch folder could be made\n");
        return 1;
    }
    CSeedWriter out(outFolder, argv[2]);
    WriteLevelSeeds(out);
    WriteFileSeeds(out, scratch);
    WriteMediaSeeds(out);
    WriteReplySeeds(out, scratch);
    // Failures are looked at only here, after all the writers have run. The scratch folder is
    // removed on success alone.
    if (out.HasFailed()) {
        std::fprintf(stderr, "fuzz_seeds: failed; the scratch files are kept in %s\n", scratch.string().c_str());
        return 1;
    }
    Scratch_RemoveFolder(scratch);
    std::printf("%zu seeds written\n", out.GetCount());
    return 0;
}
