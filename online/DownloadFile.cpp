// Part files with their range trailer, and the registry of open downloads.
#include "online/DownloadFile.h"

#include "foundation/ByteOrder.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "platform/os/OsFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

constexpr uint8_t kMagic[4] = {'$', 'D', 'W', 'N'};

// The received bytes must mount as a pack whose checksum and directory are sound.
bool CheckReceivedPack(const char* szPath)
{
    CFileSystem root;
    CFileSystem* pNode = root.Mount(szPath, nullptr, &g_PackScrambler);
    const bool bGood = pNode && !pNode->IsDamaged();
    root.CloseAll();
    return bGood;
}

DownloadVerifier g_pVerifier = &CheckReceivedPack;
std::vector<std::unique_ptr<DownloadFile>> g_Downloads;  // Thread: task

int64_t FileSize(FILE* pFile)
{
    if (fseeko(pFile, 0, SEEK_END) != 0)
        return -1;
    return static_cast<int64_t>(ftello(pFile));
}

bool ReadAt(FILE* pFile, int64_t offset, void* pOut, size_t length)
{
    return fseeko(pFile, static_cast<off_t>(offset), SEEK_SET) == 0 && fread(pOut, 1, length, pFile) == length;
}

bool WriteAt(FILE* pFile, int64_t offset, const void* pBytes, size_t length)
{
    return fseeko(pFile, static_cast<off_t>(offset), SEEK_SET) == 0 && fwrite(pBytes, 1, length, pFile) == length;
}

// The folder part of a path ("" when it has none), either separator counting.
std::string FolderOf(const char* szPath)
{
    const std::string path(szPath);
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void JoinDownloadRange(std::vector<DownloadRange>& ranges, DownloadRange range)
{
    auto at = std::find_if(ranges.begin(), ranges.end(),
                           [&](const DownloadRange& other) { return other.dwOffset > range.dwOffset; });
    ranges.insert(at, range);
    size_t i = 0;
    while (ranges.size() > 1 && i + 1 < ranges.size()) {
        const uint64_t end = uint64_t(ranges[i].dwOffset) + ranges[i].dwLength;
        const uint64_t nextEnd = uint64_t(ranges[i + 1].dwOffset) + ranges[i + 1].dwLength;
        if (end >= ranges[i + 1].dwOffset) {
            ranges[i].dwLength = static_cast<uint32_t>(std::max(end, nextEnd) - ranges[i].dwOffset);
            ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

DownloadFile::~DownloadFile()
{
    Close();
}

void DownloadFile::Close()
{
    if (m_pPart)
        fclose(m_pPart);
    m_pPart = nullptr;
    m_aRanges.clear();
}

void DownloadFile::Open(const char* szName, uint32_t totalSize)
{
    Close();
    snprintf(m_szName, sizeof m_szName, "%s", szName ? szName : "");
    snprintf(m_szPartName, sizeof m_szPartName, "%s~d", m_szName);
    m_dwTotal = totalSize;
    m_bComplete = 0;
    if (totalSize == 0 || totalSize > kDownloadMaxTotal) {
        LogPrintf("Download: refused a pack of %u bytes\n", totalSize);
        // Whatever an earlier claim left is of no use, and may be huge.
        if (Os_IsRegularFile(m_szPartName))
            (void)Os_DeleteFile(m_szPartName);
        return;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0 && !CreatePartFile())
            continue;
        if (TryOpenExisting())
            return;
    }
    LogPrintf("Download: cannot open the part file\n");
}

bool DownloadFile::TryOpenExisting()
{
    m_aRanges.clear();
    FILE* pFile = Os_OpenFile(m_szPartName, "r+b");
    if (!pFile)
        return false;
    bool bOk = false;
    const int64_t size = FileSize(pFile);
    uint8_t tail[12];
    uint8_t head[8];
    if (size >= kDownloadTrailerBase && ReadAt(pFile, size - 12, tail, sizeof tail) && memcmp(tail, kMagic, 4) == 0) {
        const uint32_t storedTotal = GetU32LE(tail + 4);
        const int64_t trailerAt = GetU32LE(tail + 8);
        // The trailer must end the file exactly and hold no more pairs than fit;
        // the stored total must be this pack's, or the data belong to another one.
        if (storedTotal == m_dwTotal && trailerAt + int64_t(kDownloadTrailerBase) <= size &&
            ReadAt(pFile, trailerAt, head, sizeof head) && memcmp(head, kMagic, 4) == 0) {
            const uint64_t count = GetU32LE(head + 4);
            if (uint64_t(trailerAt) + kDownloadTrailerBase + 8 * count == uint64_t(size)) {
                bOk = true;
                uint64_t previousEnd = 0;
                for (uint64_t i = 0; bOk && i < count; ++i) {
                    uint8_t pair[8];
                    if (fread(pair, 1, sizeof pair, pFile) != sizeof pair) {
                        bOk = false;
                        break;
                    }
                    const DownloadRange range{GetU32LE(pair), GetU32LE(pair + 4)};
                    const uint64_t end = uint64_t(range.dwOffset) + range.dwLength;
                    // Sorted, apart, and inside both the pack and the data area.
                    if ((i > 0 && range.dwOffset <= previousEnd) || end > m_dwTotal || end > uint64_t(trailerAt))
                        bOk = false;
                    previousEnd = end;
                    m_aRanges.push_back(range);
                }
            }
        }
    }
    if (!bOk) {
        fclose(pFile);
        m_aRanges.clear();
        return false;
    }
    m_pPart = pFile;
    return true;
}

bool DownloadFile::CreatePartFile()
{
    const std::string folder = FolderOf(m_szPartName);
    if (!folder.empty() && !Os_IsFolder(folder.c_str()) && !Os_CreateFolders(folder.c_str()))
        return false;
    FILE* pFile = Os_OpenFile(m_szPartName, "wb");
    if (!pFile)
        return false;
    uint8_t trailer[kDownloadTrailerBase];
    memcpy(trailer, kMagic, 4);
    PutU32LE(trailer + 4, 0);
    memcpy(trailer + 8, kMagic, 4);
    PutU32LE(trailer + 12, m_dwTotal);
    PutU32LE(trailer + 16, 0);
    const bool bWritten = fwrite(trailer, 1, sizeof trailer, pFile) == sizeof trailer;
    const bool bClosed = fclose(pFile) == 0;
    return bWritten && bClosed;
}

bool DownloadFile::WriteTrailer()
{
    const int64_t size = FileSize(m_pPart);
    if (size < 0)
        return false;
    const int64_t trailerLength = kDownloadTrailerBase + 8 * int64_t(m_aRanges.size());
    int64_t furthest = 0;
    for (const DownloadRange& range : m_aRanges)
        furthest = std::max(furthest, int64_t(range.dwOffset) + range.dwLength);
    const int64_t trailerAt = std::max(size - trailerLength, furthest);
    std::vector<uint8_t> trailer(static_cast<size_t>(trailerLength));
    memcpy(&trailer[0], kMagic, 4);
    PutU32LE(&trailer[4], static_cast<uint32_t>(m_aRanges.size()));
    for (size_t i = 0; i < m_aRanges.size(); ++i) {
        PutU32LE(&trailer[8 + 8 * i], m_aRanges[i].dwOffset);
        PutU32LE(&trailer[12 + 8 * i], m_aRanges[i].dwLength);
    }
    uint8_t* pTail = &trailer[trailer.size() - 12];
    memcpy(pTail, kMagic, 4);
    PutU32LE(pTail + 4, m_dwTotal);
    PutU32LE(pTail + 8, static_cast<uint32_t>(trailerAt));
    return WriteAt(m_pPart, trailerAt, trailer.data(), trailer.size()) && fflush(m_pPart) == 0;
}

int DownloadFile::WriteRange(uint32_t offset, uint32_t length, const void* pBytes)
{
    // An empty range adds nothing, and would only grow the trailer.
    if (!m_pPart || length == 0 || !pBytes)
        return 0;
    // A range must lie inside the pack; the server does not get to grow the file.
    if (uint64_t(offset) + length > m_dwTotal) {
        LogPrintf("Download: range %u+%u outside the pack's %u bytes\n", offset, length, m_dwTotal);
        return 0;
    }
    if (!WriteAt(m_pPart, offset, pBytes, length))
        return 0;
    std::vector<DownloadRange> ranges = m_aRanges;
    JoinDownloadRange(ranges, {offset, length});
    m_aRanges.swap(ranges);
    if (!WriteTrailer()) {
        LogPrintf("Download: cannot write the part file\n");
        return 0;
    }
    return 1;
}

int DownloadFile::Complete()
{
    if (m_bComplete)
        return 1;
    if (!m_pPart || m_aRanges.size() != 1 || m_aRanges[0].dwOffset != 0 || m_aRanges[0].dwLength != m_dwTotal)
        return 0;

    // The part file holds the whole pack: cut its trailer off and it is the
    // pack. It is checked under its own name, and only a good one replaces the
    // installed pack, in one rename; the bytes are never copied.
    const int fd = fileno(m_pPart);
    if (fflush(m_pPart) != 0 || ftruncate(fd, static_cast<off_t>(m_dwTotal)) != 0 || fsync(fd) != 0) {
        LogPrintf("Download: cannot write the part file\n");
        (void)WriteTrailer();  // keep what was received for another try
        return 0;
    }
    if (g_pVerifier && !g_pVerifier(m_szPartName)) {
        LogPrintf("Download: the received pack is damaged\n");
        // Its bytes are useless: start the next attempt from nothing.
        Close();
        (void)Os_DeleteFile(m_szPartName);
        return 0;
    }
    const bool bClosed = fclose(m_pPart) == 0;
    m_pPart = nullptr;
    if (!bClosed || !Os_RenameFile(m_szPartName, m_szName)) {
        LogPrintf("Download: cannot write the final file\n");
        // The received bytes stay, with their trailer again, for another try.
        m_pPart = Os_OpenFile(m_szPartName, "r+b");
        if (!m_pPart || !WriteTrailer())
            Close();
        return 0;
    }
    m_aRanges.clear();
    m_bComplete = 1;
    return 1;
}

void SetDownloadVerifier(DownloadVerifier pVerifier)
{
    g_pVerifier = pVerifier ? pVerifier : &CheckReceivedPack;
}

DownloadFile* FindDownload(const char* szName)
{
    if (!szName)
        return nullptr;
    for (const auto& pDownload : g_Downloads)
        if (strcmp(pDownload->GetName(), szName) == 0)
            return pDownload.get();
    return nullptr;
}

int OpenDownload(const char* szName, uint32_t totalSize)
{
    auto pDownload = std::make_unique<DownloadFile>();
    pDownload->Open(szName, totalSize);
    g_Downloads.push_back(std::move(pDownload));
    return 1;
}

int WriteDownloadRange(const char* szName, uint32_t offset, uint32_t length, const void* pBytes)
{
    DownloadFile* pDownload = FindDownload(szName);
    if (!pDownload || !pDownload->WriteRange(offset, length, pBytes))
        return 0;
    (void)pDownload->Complete();  // FinishDownload reports the outcome
    return 1;
}

int FinishDownload(const char* szName)
{
    DownloadFile* pDownload = FindDownload(szName);
    return pDownload ? pDownload->Complete() : 0;
}

void ClearDownloads()
{
    while (!g_Downloads.empty())
        g_Downloads.pop_back();
}
