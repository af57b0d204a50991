// JPEG decode time per picture and megapixels per second, ours beside libjpeg
// doing the same work (accurate integer transform, no fancy upsampling, RGB rows
// into a buffer). libjpeg's SIMD state is fixed per process by JSIMD_FORCENONE, so
// this program first runs itself as a child with SIMD off (ours and libjpeg side
// by side), then ours and libjpeg with SIMD, and ends with a table of ratios, each
// taken between runs of the same process.
//
// Run: build/normal/bench/pictures/bench_jpeg [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "JpegReference.h"
#include "graphics/InputStream.h"
#include "graphics/JpegDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct BenchCase
{
    const char* szName;
    int nWidth;
    int nHeight;
    bool bProgressive;
};

const BenchCase kCases[] = {
    {"icon128x64", 128, 64, false},         {"icon128x64_progressive", 128, 64, true},
    {"512x512", 512, 512, false},           {"512x512_progressive", 512, 512, true},
    {"2048x2048", 2048, 2048, false},       {"2048x2048_progressive", 2048, 2048, true},
};

const Bytes& FileFor(const BenchCase& c)
{
    static std::map<std::string, Bytes> s_Files;
    Bytes& file = s_Files[c.szName];
    if (file.empty()) {
        jpegref::EncodeOptions options; // 4:2:0
        options.nQuality = 85;
        options.bProgressive = c.bProgressive;
        file = jpegref::Encode(jpegref::MakePicture(jpegref::Pattern::Mixed, c.nWidth, c.nHeight, 3, 11), options);
    }
    return file;
}

void SetCounters(benchmark::State& state, const BenchCase& c)
{
    state.counters["MPix/s"] =
        benchmark::Counter(double(c.nWidth) * c.nHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Both sides deliver every row of the picture in RGB: libjpeg into the caller's
// buffer, ours in its own row buffer (4 bytes a pixel), as the bitmap loader reads it.
void Ours(benchmark::State& state, const BenchCase& c)
{
    const Bytes& file = FileFor(c);
    for (auto _ : state) {
        CMemoryInputStream stream(file.data(), file.size());
        CJpegDecoder decoder(&stream, false);
        if (decoder.Begin() != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        const uint8_t* pRow;
        uint32_t bytes;
        int rows = 0;
        while (decoder.Decode(&pRow, &bytes) == 0) {
            benchmark::DoNotOptimize(pRow);
            ++rows;
        }
        decoder.FreeAll();
        if (rows != c.nHeight) {
            state.SkipWithError("rows missing");
            break;
        }
    }
    SetCounters(state, c);
}

void LibJpeg(benchmark::State& state, const BenchCase& c)
{
    const Bytes& file = FileFor(c);
    jpegref::Picture picture;
    for (auto _ : state) {
        if (!jpegref::Decode(file, &picture)) {
            state.SkipWithError("reference decode failed");
            break;
        }
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    SetCounters(state, c);
}

bool ScalarReference() { return std::getenv("JSIMD_FORCENONE") && std::strcmp(std::getenv("JSIMD_FORCENONE"), "1") == 0; }

// A run that failed: newer Google Benchmark reports it as skipped, older as an error.
template <class TRun>
bool RunFailed(const TRun& run)
{
    if constexpr (requires { run.skipped; })
        return static_cast<int>(run.skipped) != 0;
    else
        return run.error_occurred;
}

// Keeps the time per iteration of every run, and writes them out for the parent.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !RunFailed(run) && run.iterations > 0)
                m_Times[run.benchmark_name()] = run.cpu_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    // CPU seconds per picture: less disturbed than wall time on a shared machine.
    std::map<std::string, double> m_Times;
};

} // namespace

int main(int argc, char** argv)
{
    const bool scalar = ScalarReference();
    for (const BenchCase& c : kCases) {
        benchmark::RegisterBenchmark((std::string("Ours/") + c.szName).c_str(), Ours, c)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string(scalar ? "LibJpegScalar/" : "LibJpegSimd/") + c.szName).c_str(),
                                     LibJpeg, c)
            ->Unit(benchmark::kMicrosecond);
    }
    // The child (JSIMD_FORCENONE=1) writes its times to the file named after --times=.
    std::string timesFile;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--times=", 8) == 0)
            timesFile = argv[i] + 8;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    std::map<std::string, double> scalarTimes;
    if (!scalar) {
        // The times file goes into the system's temporary folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "bench_jpeg_XXXXXX").string();
        std::vector<char> tempName(pattern.begin(), pattern.end());
        tempName.push_back('\0');
        char* temp = tempName.data();
        const int fd = mkstemp(temp);
        if (fd >= 0) {
            close(fd);
            std::string command = "JSIMD_FORCENONE=1 '" + std::string(argv[0]) + "' --times=" + temp;
            for (int i = 1; i < count; ++i)
                command += std::string(" '") + args[i] + "'";
            std::printf("== ours and libjpeg with SIMD off (child run)\n");
            std::fflush(stdout);
            if (std::system(command.c_str()) == 0) {
                FILE* pFile = std::fopen(temp, "r");
                char name[256];
                double seconds;
                while (pFile && std::fscanf(pFile, "%255s %lf", name, &seconds) == 2)
                    scalarTimes[name] = seconds;
                if (pFile)
                    std::fclose(pFile);
            }
            std::remove(temp);
            std::printf("== ours, and libjpeg with SIMD on\n");
        }
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (scalar) {
        if (FILE* pFile = timesFile.empty() ? nullptr : std::fopen(timesFile.c_str(), "w")) {
            for (const auto& [name, seconds] : reporter.m_Times)
                std::fprintf(pFile, "%s %.9f\n", name.c_str(), seconds);
            std::fclose(pFile);
        }
        return 0;
    }
    std::printf("\n%-24s %10s %10s %10s %9s %9s %9s %8s %8s\n", "picture (CPU time)", "ours us", "scalar us",
                "simd us", "ours MP/s", "scal MP/s", "simd MP/s", "/scalar", "/simd");
    for (const BenchCase& c : kCases) {
        const auto ours = reporter.m_Times.find(std::string("Ours/") + c.szName);
        const auto simd = reporter.m_Times.find(std::string("LibJpegSimd/") + c.szName);
        const auto scalarIt = scalarTimes.find(std::string("LibJpegScalar/") + c.szName);
        const auto oursChild = scalarTimes.find(std::string("Ours/") + c.szName);
        if (ours == reporter.m_Times.end())
            continue;
        const double scalarTime = scalarIt != scalarTimes.end() ? scalarIt->second : 0;
        const double oursBesideScalar = oursChild != scalarTimes.end() ? oursChild->second : ours->second;
        const double simdTime = simd != reporter.m_Times.end() ? simd->second : 0;
        const double megapixels = double(c.nWidth) * c.nHeight / 1e6;
        auto rate = [megapixels](double seconds) { return seconds > 0 ? megapixels / seconds : 0; };
        std::printf("%-24s %10.1f %10.1f %10.1f %9.1f %9.1f %9.1f %8.2f %8.2f   (target %.1f)\n", c.szName,
                    ours->second * 1e6, scalarTime * 1e6, simdTime * 1e6, rate(ours->second), rate(scalarTime),
                    rate(simdTime), scalarTime > 0 ? oursBesideScalar / scalarTime : 0,
                    simdTime > 0 ? ours->second / simdTime : 0, c.bProgressive ? 2.0 : 1.5);
    }
    return 0;
}
