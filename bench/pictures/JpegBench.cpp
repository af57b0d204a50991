// JPEG decode time per picture, ours beside libjpeg doing the same work (accurate
// integer transform, no fancy upsampling, RGB rows into a buffer), and the bitmap
// loader (the decoder writing blue, green, red rows straight into a new bitmap).
//
// The pictures: level icons, and large photograph-like pictures (2560 x 1600 and
// 5120 x 2880 in 4:2:0, 4:2:2, 4:4:4 and progressive 4:2:0) made here by libjpeg
// at quality 85. libjpeg's SIMD state is fixed per process by JSIMD_FORCENONE, so
// this program first runs itself as a child with SIMD off (ours and libjpeg side
// by side), then ours, the bitmap loader and libjpeg with SIMD, and ends with a
// table of ratios, each taken between runs of the same process, and their
// geometric means over the large photographs.
//
// Every benchmark runs in several repetitions, interleaved at random with the
// others; the table takes each one's fastest repetition in CPU time, which is
// the least disturbed by other work on a shared machine.
//
// The bitmap's pixel block comes from the C heap, libjpeg's output buffer is
// reused. A block larger than the heap has free (the 44 MB of a 5120 x 2880
// picture, when no earlier work left that much) comes new from the system, and
// the first write to each of its pages is a page fault: that load then takes
// the faults' time on top (tens of milliseconds on a virtual machine), whatever
// the decoder does. Run Bitmap/ alone to see it.
//
// Run: build/normal/bench/pictures/bench_jpeg [benchmark options]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "JpegReference.h"
#include "graphics/Bitmap.h"
#include "graphics/InputStream.h"
#include "graphics/JpegDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRepetitions = 7;
constexpr double kDecoderTarget = 1.0; // our decoder's time over libjpeg's with SIMD
constexpr double kBitmapTarget = 1.1;  // the bitmap load's time over libjpeg's with SIMD

struct BenchCase
{
    const char* szName;
    int nWidth;
    int nHeight;
    int nLumaH; // luminance sampling (chroma 1 x 1)
    int nLumaV;
    bool bProgressive;
    bool bPhotograph; // one of the large photographs the targets are about
};

const BenchCase kCases[] = {
    {"icon128x64", 128, 64, 2, 2, false, false},
    {"icon128x64_progressive", 128, 64, 2, 2, true, false},
    {"photo2560x1600_420", 2560, 1600, 2, 2, false, true},
    {"photo2560x1600_422", 2560, 1600, 2, 1, false, true},
    {"photo2560x1600_444", 2560, 1600, 1, 1, false, true},
    {"photo2560x1600_progressive", 2560, 1600, 2, 2, true, true},
    {"photo5120x2880_420", 5120, 2880, 2, 2, false, true},
    {"photo5120x2880_422", 5120, 2880, 2, 1, false, true},
    {"photo5120x2880_444", 5120, 2880, 1, 1, false, true},
    {"photo5120x2880_progressive", 5120, 2880, 2, 2, true, true},
};

const Bytes& FileFor(const BenchCase& c)
{
    static std::map<std::string, Bytes> s_Files;
    static std::map<std::string, jpegref::Picture> s_Pictures; // one source per size
    Bytes& file = s_Files[c.szName];
    if (file.empty()) {
        const std::string size = std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight);
        jpegref::Picture& source = s_Pictures[size];
        if (source.pixels.empty())
            source = jpegref::MakePicture(c.bPhotograph ? jpegref::Pattern::Photo : jpegref::Pattern::Mixed, c.nWidth,
                                          c.nHeight, 3, 11);
        jpegref::EncodeOptions options;
        options.nQuality = 85;
        options.nLumaH = c.nLumaH;
        options.nLumaV = c.nLumaV;
        options.bProgressive = c.bProgressive;
        file = jpegref::Encode(source, options);
    }
    return file;
}

// Both sides deliver every row of the picture in RGB: libjpeg into the caller's
// buffer, ours in its own row buffer (4 bytes a pixel), as the decoder's row
// interface gives them.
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
}

// A whole bitmap load from memory: a new bitmap each time, its pixel block
// allocated, filled and freed with it.
void BitmapLoad(benchmark::State& state, const BenchCase& c)
{
    const Bytes& file = FileFor(c);
    for (auto _ : state) {
        CMemoryInputStream stream(file.data(), file.size());
        Bitmap bitmap;
        if (bitmap.DecodeJpegStream(&stream) != S_OK) {
            state.SkipWithError("bitmap load failed");
            break;
        }
        benchmark::DoNotOptimize(bitmap.m_pPixels);
    }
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
}

bool ScalarReference()
{
    return std::getenv("JSIMD_FORCENONE") && std::strcmp(std::getenv("JSIMD_FORCENONE"), "1") == 0;
}

// A run that failed: newer Google Benchmark reports it as skipped, older as an error.
template <class TRun>
bool RunFailed(const TRun& run)
{
    if constexpr (requires { run.skipped; })
        return static_cast<int>(run.skipped) != 0;
    else
        return run.error_occurred;
}

// Keeps the fastest repetition of every benchmark (CPU seconds per picture), and
// writes them out for the parent.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || RunFailed(run) || run.iterations <= 0)
                continue;
            const double seconds = run.cpu_accumulated_time / double(run.iterations);
            const std::string name = run.run_name.function_name;
            const auto found = m_Times.find(name);
            if (found == m_Times.end() || seconds < found->second)
                m_Times[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_Times;
};

double Find(const std::map<std::string, double>& times, const std::string& name)
{
    const auto found = times.find(name);
    return found != times.end() ? found->second : 0;
}

void PrintTable(const std::map<std::string, double>& times, const std::map<std::string, double>& scalarTimes)
{
    std::printf("\nfastest of %d repetitions, CPU ms per picture; ratios are ours over libjpeg\n", kRepetitions);
    std::printf("%-28s %6s %9s %9s %9s %9s %8s %8s %8s\n", "picture", "bpp", "ours", "bitmap", "simd", "scalar",
                "dec/simd", "bmp/simd", "dec/scal");
    double logDecoder = 0, logBitmap = 0;
    int photographs = 0;
    for (const BenchCase& c : kCases) {
        const double ours = Find(times, std::string("Ours/") + c.szName);
        const double bitmap = Find(times, std::string("Bitmap/") + c.szName);
        const double simd = Find(times, std::string("LibJpegSimd/") + c.szName);
        const double scalar = Find(scalarTimes, std::string("LibJpegScalar/") + c.szName);
        // Ours beside the scalar libjpeg is taken from the same (child) process.
        const double oursChild = Find(scalarTimes, std::string("Ours/") + c.szName);
        if (ours <= 0)
            continue;
        const double bitsPerPixel = double(FileFor(c).size()) * 8 / (double(c.nWidth) * c.nHeight);
        const double decoderRatio = simd > 0 ? ours / simd : 0;
        const double bitmapRatio = simd > 0 && bitmap > 0 ? bitmap / simd : 0;
        std::printf("%-28s %6.2f %9.3f %9.3f %9.3f %9.3f %8.3f %8.3f %8.3f\n", c.szName, bitsPerPixel, ours * 1e3,
                    bitmap * 1e3, simd * 1e3, scalar * 1e3, decoderRatio, bitmapRatio,
                    scalar > 0 ? (oursChild > 0 ? oursChild : ours) / scalar : 0);
        if (c.bPhotograph && decoderRatio > 0 && bitmapRatio > 0) {
            logDecoder += std::log(decoderRatio);
            logBitmap += std::log(bitmapRatio);
            ++photographs;
        }
    }
    if (photographs > 0)
        std::printf("\ngeometric mean over %d photographs: decoder %.3f x libjpeg SIMD (target %.2f), bitmap load "
                    "%.3f x (target %.2f)\n",
                    photographs, std::exp(logDecoder / photographs), kDecoderTarget,
                    std::exp(logBitmap / photographs), kBitmapTarget);
}

} // namespace

int main(int argc, char** argv)
{
    const bool scalar = ScalarReference();
    for (const BenchCase& c : kCases) {
        benchmark::RegisterBenchmark((std::string("Ours/") + c.szName).c_str(), Ours, c)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kRepetitions);
        if (!scalar)
            benchmark::RegisterBenchmark((std::string("Bitmap/") + c.szName).c_str(), BitmapLoad, c)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark((std::string(scalar ? "LibJpegScalar/" : "LibJpegSimd/") + c.szName).c_str(),
                                     LibJpeg, c)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kRepetitions);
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
    const std::vector<std::string> userArgs(args.begin() + 1, args.end());
    // Repetitions interleaved at random unless the command line says otherwise.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    bool interleaveGiven = false;
    for (const std::string& arg : userArgs)
        interleaveGiven = interleaveGiven || arg.rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (!interleaveGiven)
        args.insert(args.begin() + 1, interleave);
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
            for (const std::string& arg : userArgs)
                command += " '" + arg + "'";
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
            std::printf("== ours, the bitmap load, and libjpeg with SIMD on\n");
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
    PrintTable(reporter.m_Times, scalarTimes);
    return 0;
}
