// Reading and writing through a handle: loose files on a C library stream, pack
// entries through the pack's own handle under the file-system lock.
#include "foundation/File.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/FileSystemLocal.h"
#include "foundation/Pack.h"
#include "platform/os/OsFile.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>

namespace {

// Serves a handle that stands on either a loose C stream or a pack entry; the reading and
// positioning methods test m_pStream first, then m_pEntry. An entry read becomes a bounded read on
// the pack's shared CFile, done under the file-system lock. m_dwPosition also picks the filter's
// key bytes, so code that leaves the stream elsewhere has to refresh it with SyncPosition. Entry
// lines, counted strings and checksums are built on Read.
constexpr uint32_t kScratchSize = 4096;
constexpr int kEndByte = 255;

void CopyName(char* szOut, const char* szIn)
{
    const char* szSource = szIn ? szIn : "";
    const size_t length = strnlen(szSource, kFileNameSize - 1);
    std::memcpy(szOut, szSource, length);
    szOut[length] = '\0';
}

}  // namespace

CFile::CFile()
{
    m_szFullName[0] = '\0';
    m_szBareName[0] = '\0';
}

CFile::~CFile()
{
    // Close clears both m_bReplace and m_pStream, so this has work just for a handle deleted
    // without it; an uncommitted replacement is then aborted, not published.
    if (m_bReplace)
        Os_AbortReplace(m_pStream, m_TempPath);
    else if (m_pStream)
        std::fclose(m_pStream);
}

void CFile::SetNames(const char* szName)
{
    CopyName(m_szFullName, szName);
    const char* szBare = std::strrchr(m_szFullName, '\\');
    if (!szBare)
        szBare = std::strrchr(m_szFullName, '/');
    // The record scrambler derives its key from this bare name: data\run.rec gives run.rec, and a
    // name with no separator is copied whole.
    CopyName(m_szBareName, szBare ? szBare + 1 : m_szFullName);
}

void CFile::SyncPosition()
{
    const long at = std::ftell(m_pStream);
    if (at >= 0)
        m_dwPosition = static_cast<uint32_t>(std::min<long>(at, UINT32_MAX));
}

uint32_t CFile::Read(void* pBuffer, uint32_t count)
{
    if (!pBuffer || count == 0)
        return 0;
    if (m_pStream) {
        const uint32_t got = static_cast<uint32_t>(std::fread(pBuffer, 1, count, m_pStream));
        // m_dwPosition still names the first byte just read, which is what the filter needs, so it
        // moves on after decoding.
        if (m_pFilter && got)
            m_pFilter->Decode(this, pBuffer, m_dwPosition, got);
        m_dwPosition += got;
        return got;
    }
    if (m_pEntry)
        return ReadEntry(pBuffer, count);
    return 0;
}

uint32_t CFile::ReadEntry(void* pBuffer, uint32_t count)
{
    uint32_t got = 0;
    {
        // Entries of one pack share its handle and its position.
        std::scoped_lock lock(FileSystem_Lock());
        CFile* pPack = m_pArchive ? m_pArchive->m_pPackFile : nullptr;
        if (!pPack || m_dwPosition >= m_pEntry->dwSize)
            return 0;
        // With dwSize 100 and position 90, a request for 50 becomes 10, so the read cannot run
        // into the next entry's data.
        count = std::min(count, m_pEntry->dwSize - m_dwPosition);
        const uint32_t absolute = m_pEntry->dwOffset + m_dwPosition;
        // Another entry may have moved the shared pack handle since the last read; when none has,
        // the seek is skipped.
        if (pPack->m_dwPosition != absolute && pPack->Seek(absolute, 0) != 0)
            return 0;
        got = pPack->Read(pBuffer, count);
        // pPack->Read has already undone the pack's filter by absolute position; this handle's own
        // filter counts from the start of the entry.
        if (m_pFilter && got)
            m_pFilter->Decode(this, pBuffer, m_dwPosition, got);
    }
    m_dwPosition += got;
    return got;
}

uint32_t CFile::Write(const void* pBuffer, uint32_t count)
{
    if (!m_pStream || !pBuffer || count == 0)
        return 0;
    const uint8_t* pBytes = static_cast<const uint8_t*>(pBuffer);
    uint32_t written = 0;
    if (!m_pFilter) {
        written = static_cast<uint32_t>(std::fwrite(pBytes, 1, count, m_pStream));
    } else {
        // Encoded in scratch memory: the caller's bytes stay as they are, and a
        // buffer in read-only memory is fine.
        uint8_t scratch[kScratchSize];
        while (written < count) {
            // 10000 bytes go out as 4096, 4096 and 1808, each encoded at its own file position,
            // which gives the same bytes as one large write.
            const uint32_t part = std::min(count - written, kScratchSize);
            std::memcpy(scratch, pBytes + written, part);
            m_pFilter->Encode(this, scratch, m_dwPosition + written, part);
            const uint32_t put = static_cast<uint32_t>(std::fwrite(scratch, 1, part, m_pStream));
            written += put;
            if (put != part)
                break;
        }
    }
    // The flag stays set for the life of the handle, so a later Close aborts a replacement even
    // when the writes after this one succeed.
    if (written != count)
        m_bWriteFailed = true;
    m_dwPosition += written;
    return written;
}

int CFile::Seek(int64_t offset, int origin)
{
    if (m_pStream) {
        const int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
        const int result = std::fseek(m_pStream, static_cast<long>(offset), whence);
        // Asked of the stream even after a failed fseek, so that the filter position matches where
        // the stream really stands.
        SyncPosition();
        return result;
    }
    if (m_pEntry) {
        int64_t target = offset;
        if (origin == 1)
            target += m_dwPosition;
        else if (origin == 2)
            target += m_pEntry->dwSize;
        // A position before the start is refused; past the end only reads nothing.
        if (target < 0 || target > UINT32_MAX)
            return -1;
        m_dwPosition = static_cast<uint32_t>(target);
        return 0;
    }
    return -1;
}

uint32_t CFile::Tell()
{
    if (m_pStream) {
        SyncPosition();
        return m_dwPosition;
    }
    return m_pEntry ? m_dwPosition : 0;
}

uint32_t CFile::Size()
{
    if (m_pStream) {
        const long at = std::ftell(m_pStream);
        if (at < 0 || std::fseek(m_pStream, 0, SEEK_END) != 0)
            return 0;
        const long end = std::ftell(m_pStream);
        std::fseek(m_pStream, at, SEEK_SET);
        return end < 0 ? 0 : static_cast<uint32_t>(std::min<long>(end, UINT32_MAX));
    }
    return m_pEntry ? m_pEntry->dwSize : 0;
}

// A stream reports its end after a read has run into it, an entry as soon as its position reaches
// dwSize.
int CFile::Eof()
{
    if (m_pStream)
        return std::feof(m_pStream) ? 1 : 0;
    if (m_pEntry)
        return m_dwPosition >= m_pEntry->dwSize ? 1 : 0;
    return 1;
}

int CFile::Error()
{
    if (m_pStream)
        return std::ferror(m_pStream) ? 1 : 0;
    if (m_pEntry) {
        std::scoped_lock lock(FileSystem_Lock());
        CFile* pPack = m_pArchive ? m_pArchive->m_pPackFile : nullptr;
        return pPack && pPack->m_pStream && std::ferror(pPack->m_pStream) ? 1 : 0;
    }
    return 0;
}

int CFile::GetChar()
{
    uint8_t byte = 0;
    return Read(&byte, 1) == 1 ? byte : kEndByte;
}

char* CFile::GetLine(char* pBuffer, uint32_t size)
{
    if (!pBuffer || size < 2)
        return nullptr;
    if (m_pStream) {
        char* pResult = std::fgets(pBuffer, static_cast<int>(std::min<uint32_t>(size, INT_MAX)), m_pStream);
        SyncPosition();
        return pResult;
    }
    if (m_pEntry)
        return GetEntryLine(pBuffer, size);
    return nullptr;
}

// Copies bytes up to a line end and counts stored and used ones separately: from A, B, 13, 10, C
// it stores 2 and consumes 4, so the next call starts at C.
char* CFile::GetEntryLine(char* pBuffer, uint32_t size)
{
    if (m_dwPosition >= m_pEntry->dwSize)
        return nullptr;
    // Reads ahead in chunks and then sets the position just past what the line
    // used; the filter positions make a second read of the same bytes identical.
    const uint32_t start = m_dwPosition;
    const uint32_t limit = size - 1;
    uint32_t stored = 0;
    uint32_t consumed = 0;
    uint8_t chunk[512];
    bool bDone = false;
    while (!bDone) {
        const uint32_t got = Read(chunk, sizeof(chunk));
        if (got == 0) {
            // The end (or a failing pack read, which then counts as the end).
            consumed = m_pEntry->dwSize - start;
            break;
        }
        for (uint32_t i = 0; i < got; ++i) {
            const uint8_t byte = chunk[i];
            if (byte == 13) {
                // When 13 is the chunk's last byte, GetChar fetches the one after it; the position
                // it moves is overwritten at the end.
                ++consumed;
                // A line feed right after the carriage return belongs to the line end.
                const uint8_t next = i + 1 < got ? chunk[i + 1] : static_cast<uint8_t>(GetChar());
                if (next == 10 && start + consumed < m_pEntry->dwSize)
                    ++consumed;
                bDone = true;
                break;
            }
            if (byte == kEndByte) {
                ++consumed;
                bDone = true;
                break;
            }
            // Tested after the line ends, so with size 5 the text ABCD followed by 13 and 10 still
            // takes its line end along instead of leaving an empty line for the next call.
            if (stored == limit) {
                bDone = true;  // cut: the byte stays for the next line
                break;
            }
            pBuffer[stored++] = static_cast<char>(byte);
            ++consumed;
        }
    }
    pBuffer[stored] = '\0';
    m_dwPosition = start + consumed;
    return pBuffer;
}

int CFile::ReadString16(char* pBuffer, uint32_t size)
{
    if (!pBuffer || size == 0)
        return 0;
    uint8_t lengthBytes[2] = {0, 0};
    if (Read(lengthBytes, 2) != 2) {
        pBuffer[0] = '\0';
        return 0;
    }
    // Low byte first: 0x2C, 0x01 gives 300.
    const uint32_t length = lengthBytes[0] | (static_cast<uint32_t>(lengthBytes[1]) << 8);
    if (length < size) {
        const uint32_t got = Read(pBuffer, length);
        pBuffer[got] = '\0';
        return got == length ? 1 : 0;
    }
    const uint32_t got = Read(pBuffer, size - 1);
    pBuffer[got] = '\0';
    // With length 300 and size 100, 99 bytes were kept and 201 are skipped, which puts the
    // position at the data behind the string.
    Seek(static_cast<int64_t>(length) - (size - 1), 1);
    return 0;
}

void CFile::Printf(const char* szFormat, ...)
{
    if (!m_pStream || !szFormat)
        return;
    char szText[256];
    va_list args;
    va_start(args, szFormat);
    const int length = std::vsnprintf(szText, sizeof(szText), szFormat, args);
    va_end(args);
    // vsnprintf returns the untruncated length, so 400 is brought down to the 255 characters
    // szText holds.
    if (length > 0)
        Write(szText, static_cast<uint32_t>(std::min<int>(length, sizeof(szText) - 1)));
}

uint32_t CFile::Checksum(uint32_t offset, uint32_t length)
{
    const uint32_t saved = Tell();
    uint32_t crc = 0;
    if (Seek(offset, 0) == 0) {
        uint8_t buffer[kScratchSize];
        while (length > 0) {
            const uint32_t got = Read(buffer, std::min(length, kScratchSize));
            if (got == 0)
                break;
            crc = Pack_Crc32(crc, buffer, got);
            length -= got;
        }
    }
    Seek(saved, 0);
    return crc;
}

int CFile::Close()
{
    if (!m_pStream)
        return m_bWriteFailed ? 0 : 1;
    FILE* pStream = m_pStream;
    // Cleared before the stream is given up, so that neither a second Close nor the destructor
    // touches it again.
    m_pStream = nullptr;
    if (!m_bReplace) {
        std::fclose(pStream);
        return 1;
    }
    m_bReplace = false;
    if (m_bWriteFailed) {
        Os_AbortReplace(pStream, m_TempPath);
        return 0;
    }
    if (!Os_CommitReplace(pStream, m_TempPath, m_szFullName)) {
        // Remembered so that a further Close reports the failed commit again.
        m_bWriteFailed = true;
        return 0;
    }
    return 1;
}
