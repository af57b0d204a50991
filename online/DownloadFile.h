// Resumable downloads: a level pack arrives as byte ranges that are written
// into a part file ("<name>~d") beside the final file, with a trailer that
// records which ranges are present, so that an interrupted download resumes.
// Once one range covers the whole pack, the bytes are checked and moved to the
// final name by atomic replace. Thread: the task thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct DownloadRange {
    uint32_t dwOffset = 0;
    uint32_t dwLength = 0;
    bool operator==(const DownloadRange&) const = default;
};

// Part file trailer: "$DWN", n, n x {offset, length}, "$DWN", total size, T
// (the trailer's offset in the file), all u32 little-endian.
constexpr uint32_t kDownloadTrailerBase = 20;
constexpr size_t kDownloadPathMax = 260;
// The largest level pack the client downloads. The size comes from the server,
// and the part file grows to it; a whole pack must also fit in one reply.
constexpr uint32_t kDownloadMaxTotal = 64u * 1024 * 1024;

// Inserts the range into the sorted list (before the first with a greater
// offset) and joins ranges that touch or overlap.
void JoinDownloadRange(std::vector<DownloadRange>& ranges, DownloadRange range);

class DownloadFile {
public:
    DownloadFile() = default;
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Opens the part file of the final path szName, or creates it anew when it
    // is missing, damaged, or was made for another total size. A total size of
    // 0 or beyond kDownloadMaxTotal is refused, and a part file left for that
    // name removed. Without a part file afterwards, every write fails.
    void Open(const char* szName, uint32_t totalSize);
    // 1 when the range is not empty, lies within the total size and was written with its
    // trailer; 0 otherwise.
    [[nodiscard]] int WriteRange(uint32_t offset, uint32_t length, const void* pBytes);
    // 1 when the final file holds the whole, checked pack; 0 while ranges are
    // missing or when the final file could not be written.
    [[nodiscard]] int Complete();
    // Closes the part file (it stays on disk) and forgets the ranges.
    void Close();

    const char* GetName() const { return m_szName; }
    const char* GetPartName() const { return m_szPartName; }
    bool HasPartFile() const { return m_pPart != nullptr; }
    const std::vector<DownloadRange>& GetRanges() const { return m_aRanges; }

private:
    bool TryOpenExisting();
    bool CreatePartFile();
    bool WriteTrailer();

    char m_szName[kDownloadPathMax] = {};
    char m_szPartName[kDownloadPathMax + 2] = {};
    FILE* m_pPart = nullptr;
    uint32_t m_dwTotal = 0;
    uint32_t m_bComplete = 0;
    std::vector<DownloadRange> m_aRanges;
};

// Checks a finished download (the path of its bytes, not yet at the final
// name); false refuses it. By default (and after null) the file must mount as
// a pack with a correct checksum.
using DownloadVerifier = bool (*)(const char* szPath);
void SetDownloadVerifier(DownloadVerifier pVerifier);

// The registry of downloads in progress, by final path (letter case counts).
int OpenDownload(const char* szName, uint32_t totalSize);
[[nodiscard]] int WriteDownloadRange(const char* szName, uint32_t offset, uint32_t length, const void* pBytes);
[[nodiscard]] int FinishDownload(const char* szName);
void ClearDownloads();
// Test seam: the open download of that name, or null.
DownloadFile* FindDownload(const char* szName);
