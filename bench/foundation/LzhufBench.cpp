// LZHUF against zlib's default level on the data the game packs: replay-like
// streams of quantised tilt samples with key frames, and text. Reports MB/s of
// unpacked data and the packed size as a fraction of the original ("ratio").
#include "foundation/Lzhuf.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A run of the given length: every 5th physics tick (50 per second) the tilt
// changes by a small delta on each axis; once per second a key frame holds the
// tilt and a few balls' positions and velocities as floats.
std::vector<uint8_t> ReplayLikeData(int seconds)
{
    // The fixed seed makes each process build the same bytes, so runs can be compared.
    std::mt19937 generator(1234);
    std::normal_distribution<float> wobble(0.0f, 1.2f);
    std::vector<uint8_t> bytes;
    float tiltX = 0.0f;
    float tiltY = 0.0f;
    for (int second = 0; second < seconds; ++second) {
        const float key[2 + 3 * 4] = {tiltX, tiltY, 1.5f, -2.0f + second * 0.01f, 0.25f, -0.1f,
                                      0.0f, 3.0f, 0.5f, 0.5f, -4.0f, 1.0f, 0.0f, 0.0f};
        // Each second appends 14 floats (56 bytes) and then 50 two-byte samples, 156 bytes in all,
        // so 60 seconds give 9360 bytes. The offset is taken before the resize and the pointer
        // after it, because growing the vector may move its storage.
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(key));
        std::memcpy(bytes.data() + at, key, sizeof(key));
        for (int sample = 0; sample < 50; ++sample) {
            // The cast truncates towards zero, so a draw between -1 and 1 becomes 0. With a
            // deviation of 1.2 that is roughly 60% of them, which gives the packers long stretches
            // of equal bytes.
            const int dx = static_cast<int>(wobble(generator));
            // The second axis moves on 8 of the 50 samples (0, 7, ... 49); on the others no number
            // is drawn and the delta is zero.
            const int dy = (sample % 7 == 0) ? static_cast<int>(wobble(generator)) : 0;
            tiltX += dx * 0.01f;
            tiltY += dy * 0.01f;
            // Negative deltas wrap to their two's complement byte: -1 is stored as 255.
            bytes.push_back(static_cast<uint8_t>(dx));
            bytes.push_back(static_cast<uint8_t>(dy));
        }
    }
    return bytes;
}

std::vector<uint8_t> TextData(size_t size)
{
    static const char* const kWords[] = {
        "the", "ball", "rolls", "past", "a", "wall", "into", "finish", "circle", "level", "pack",
        "record", "time", "player", "magnet", "spring", "wind", "hole", "table", "tilt", "of",
        "and", "with", "chart", "global", "local", "replay", "seconds", "options", "screen",
    };
    std::mt19937 generator(99);
    std::string text;
    while (text.size() < size) {
        text += kWords[generator() % std::size(kWords)];
        text += (generator() % 12 == 0) ? ".\r\n" : " ";
        if (generator() % 20 == 0)
            text += std::to_string(generator() % 100000) + " ";
    }
    // The loop stops at or past the wanted size, so the cut to the exact length may fall inside a
    // word.
    text.resize(size);
    return std::vector<uint8_t>(text.begin(), text.end());
}

const std::vector<uint8_t>& Data(int which)
{
    // All three sets are built on the first call, whichever is asked for. The benchmarks call this
    // before their timed loops, so that cost is not measured, and the returned reference stays
    // valid.
    static const std::vector<uint8_t> replayShort = ReplayLikeData(60);    // a one-minute run
    static const std::vector<uint8_t> replayLong = ReplayLikeData(600);    // the longest run
    static const std::vector<uint8_t> text = TextData(64 * 1024);
    return which == 0 ? replayShort : which == 1 ? replayLong : text;
}

const char* DataName(int which)
{
    // The order must match Data(), since both are picked by the same benchmark argument.
    return which == 0 ? "replay_1min" : which == 1 ? "replay_10min" : "text_64KB";
}

void SetResult(benchmark::State& state, size_t original, size_t packed)
{
    // Packing and unpacking both count the unpacked size, so their speeds compare directly. A
    // 9360-byte source packed to 4680 bytes would show a ratio of 0.5.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * original));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(original);
    state.counters["bytes"] = static_cast<double>(original);
    state.SetLabel(DataName(static_cast<int>(state.range(0))));
}

void BM_LzhufEncode(benchmark::State& state)
{
    const std::vector<uint8_t>& source = Data(static_cast<int>(state.range(0)));
    // The extra 1024 bytes leave room for output somewhat larger than the source.
    std::vector<uint8_t> block(source.size() + 1024);
    size_t packed = 0;
    for (auto _ : state) {
        packed = LzhufEncode(source.data(), source.size(), block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    SetResult(state, source.size(), packed);
}

void BM_LzhufDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& source = Data(static_cast<int>(state.range(0)));
    std::vector<uint8_t> block(source.size() + 1024);
    // Packing happens once, outside the timed loop. The arguments are evaluated before the resize,
    // so the encoder gets the full capacity and the block is then cut to the packed length.
    block.resize(LzhufEncode(source.data(), source.size(), block.data(), block.size()));
    std::vector<uint8_t> out(source.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(LzhufDecode(block.data(), block.size(), out.data(), out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    // Compares what the last iteration left in the buffer, outside the timing.
    if (out != source)
        state.SkipWithError("LZHUF round trip differs");
    SetResult(state, source.size(), block.size());
}

void BM_ZlibCompress(benchmark::State& state)
{
    const std::vector<uint8_t>& source = Data(static_cast<int>(state.range(0)));
    std::vector<uint8_t> block(compressBound(source.size()));
    uLongf packed = 0;
    for (auto _ : state) {
        // compress2 reads this as the buffer's capacity and overwrites it with the packed length,
        // so it must be reset before each call.
        packed = block.size();
        compress2(block.data(), &packed, source.data(), source.size(), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(block.data());
    }
    SetResult(state, source.size(), packed);
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const std::vector<uint8_t>& source = Data(static_cast<int>(state.range(0)));
    std::vector<uint8_t> block(compressBound(source.size()));
    uLongf packed = block.size();
    compress2(block.data(), &packed, source.data(), source.size(), Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> out(source.size());
    for (auto _ : state) {
        // The same in-out rule holds for uncompress: the capacity goes in and the unpacked length
        // comes out.
        uLongf outSize = out.size();
        uncompress(out.data(), &outSize, block.data(), packed);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != source)
        state.SkipWithError("zlib round trip differs");
    SetResult(state, source.size(), packed);
}

// Arguments 0, 1 and 2 select the three data sets; each LZHUF benchmark is followed by its zlib
// counterpart.
BENCHMARK(BM_LzhufEncode)->DenseRange(0, 2);
BENCHMARK(BM_ZlibCompress)->DenseRange(0, 2);
BENCHMARK(BM_LzhufDecode)->DenseRange(0, 2);
BENCHMARK(BM_ZlibUncompress)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
