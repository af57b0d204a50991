// A part file left by an interrupted download, as the next attempt finds it:
// the input's first byte places a range to write, the rest is the part file.
// The download takes the total its trailer claims (so that the trailer is
// read, not refused for a foreign size); the ranges it keeps must be sorted,
// apart and inside the pack, and after one more range is written the trailer
// must read back as the very ranges the download holds.
#include "tests/fuzz/FuzzTarget.h"

#include "tests/support/ScratchFolder.h"

#include "online/DownloadFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Ranges are written only into the first MiB, whatever total is claimed: a
// range far out would only make the scratch file large.
constexpr uint32_t kWriteWindow = 1u << 20;

std::filesystem::path g_Folder;

void RemoveFolder()
{
    Scratch_RemoveFolder(g_Folder);
}

const std::string& PackPath()
{
    static const std::string path = [] {
        // Part files are written and read for every input: a memory-backed folder keeps that quick.
        g_Folder = Scratch_MakeFolder("zenthar_fuzz_download_", "/dev/shm");
        if (g_Folder.empty()) {
            std::fprintf(stderr, "no scratch folder could be made\n");
            std::abort();
        }
        std::atexit(RemoveFolder);
        return (g_Folder / "Pack.dat").string();
    }();
    return path;
}

uint32_t U32At(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void CheckRanges(const std::vector<DownloadRange>& ranges, uint32_t total)
{
    uint64_t previousEnd = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const uint64_t end = uint64_t(ranges[i].dwOffset) + ranges[i].dwLength;
        if (end > total || (i > 0 && ranges[i].dwOffset <= previousEnd))
            __builtin_trap();
        previousEnd = end;
    }
}

bool AcceptAll(const char*)
{
    return true;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string& path = PackPath();
    const std::string partPath = path + "~d";
    if (FILE* pFile = std::fopen(partPath.c_str(), "wb")) {
        const bool bWritten = std::fwrite(data + 1, 1, size - 1, pFile) == size - 1;
        if (std::fclose(pFile) != 0 || !bWritten)
            return 0;
    } else {
        return 0;
    }
    const uint32_t total = size >= 1 + 12 ? U32At(data + size - 8) : 1;
    SetDownloadVerifier(&AcceptAll);
    {
        DownloadFile download;
        download.Open(path.c_str(), total);
        if (download.HasPartFile()) {
            if (total == 0 || total > kDownloadMaxTotal)
                __builtin_trap();
            CheckRanges(download.GetRanges(), total);
            const uint32_t window = total < kWriteWindow ? total : kWriteWindow;
            const uint32_t offset = static_cast<uint32_t>(uint64_t(data[0]) * window / 256);
            const uint32_t length = window - offset < 64 ? window - offset : 64;
            const std::vector<uint8_t> bytes(length ? length : 1, 0x5A);
            if (download.WriteRange(offset, length, bytes.data())) {
                const std::vector<DownloadRange> written = download.GetRanges();
                CheckRanges(written, total);
                download.Close();
                download.Open(path.c_str(), total);
                if (download.GetRanges() != written)
                    __builtin_trap();  // the trailer just written does not read back
                (void)download.Complete();
            }
        }
    }
    SetDownloadVerifier(nullptr);
    std::error_code error;
    std::filesystem::remove(partPath, error);
    std::filesystem::remove(path, error);
    return 0;
}
