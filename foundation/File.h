// An open file of the file system: a loose file (a C library stream) or an
// entry of a mounted pack, read through an optional byte filter. Handles come
// from CFileSystem::Open and go back through CFileSystem::Close. A handle
// belongs to the thread that opened it; pack-entry reads lock the file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CFileFilter;
class CPackArchive;

constexpr uint32_t kPackEntryFolder = 1;  // PackEntry::dwFlags bit 0

// A directory entry of a mounted pack (and a result of CFileFind).
struct PackEntry {
    char szName[256];   // path inside the pack, with the mount folder in front
    uint32_t dwOffset;  // absolute byte offset of the data in the pack file
    uint32_t dwSize;    // bytes
    uint32_t dwSpare;   // copied from the file, unused
    uint32_t dwFlags;   // kPackEntryFolder
};

constexpr uint32_t kFileNameSize = 260;

class CFile {
public:
    CFile();
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Reads up to count bytes (through the filter); returns the number read.
    uint32_t Read(void* pBuffer, uint32_t count);
    // Writes count bytes to a loose file, encoded through the filter in scratch
    // memory (the caller's buffer is never changed); returns the bytes written.
    // Pack entries are read-only and return 0.
    uint32_t Write(const void* pBuffer, uint32_t count);
    // origin: 0 start, 1 current, 2 end. Returns 0 on success; -1 for a handle
    // with neither stream nor entry.
    int Seek(int64_t offset, int origin);
    uint32_t Tell();
    uint32_t Size();
    int Eof();
    int Error();
    // The next byte, or 255 at the end (a real byte 255 reads the same).
    int GetChar();
    // One line into pBuffer (size bytes, size >= 2), or null at the end.
    // Loose files: the C library's line read, the '\n' kept. Pack entries: a
    // line ends at a carriage return (dropped with the line feed after it) or at
    // the byte 255; a line longer than size - 1 bytes is cut, and the next call
    // goes on with the byte after the cut.
    char* GetLine(char* pBuffer, uint32_t size);
    // Reads a u16 length and that many bytes. Returns 1 when the string fit
    // (length < size); otherwise keeps size - 1 bytes, skips the rest of the
    // string and returns 0. pBuffer is always terminated (size >= 1).
    int ReadString16(char* pBuffer, uint32_t size);
    // Formats at most 255 characters and writes them to a loose file.
    void Printf(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    // The pack integrity value (CRC-32) over length bytes from offset, read
    // through Read; the position is kept.
    uint32_t Checksum(uint32_t offset, uint32_t length);
    // Closes a loose file's stream without freeing the handle. A handle opened
    // by CFileSystem::OpenReplace commits here (see there); returns 1 on
    // success, 0 when a commit failed.
    int Close();

    bool IsPackEntry() const { return m_pEntry != nullptr; }
    bool IsOpen() const { return m_pStream != nullptr || m_pEntry != nullptr; }
    const PackEntry* GetEntry() const { return m_pEntry; }
    const char* GetFullName() const { return m_szFullName; }
    const char* GetBareName() const { return m_szBareName; }

    // The filter applied to this handle's own bytes, or null.
    CFileFilter* m_pFilter = nullptr;

private:
    friend class CFileSystem;
    void SetNames(const char* szName);
    uint32_t ReadEntry(void* pBuffer, uint32_t count);
    char* GetEntryLine(char* pBuffer, uint32_t size);
    void SyncPosition();

    FILE* m_pStream = nullptr;
    const PackEntry* m_pEntry = nullptr;
    std::shared_ptr<CPackArchive> m_pArchive;  // keeps the pack open while the entry is
    uint32_t m_dwPosition = 0;
    char m_szFullName[kFileNameSize];
    char m_szBareName[kFileNameSize];
    // Atomic replace: the temporary file being written and whether a write failed.
    std::string m_TempPath;
    bool m_bReplace = false;
    bool m_bWriteFailed = false;
};
