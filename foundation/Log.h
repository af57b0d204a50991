// The in-memory log: recent activity kept in a 5120-byte ring that drops whole
// lines from its front when full. Its only reader is the crash and error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

class LogRing {
public:
    static constexpr uint32_t kCapacity = 5120;

    LogRing();
    ~LogRing();
    LogRing(const LogRing&) = delete;
    LogRing& operator=(const LogRing&) = delete;

    // Appends n bytes; nothing happens for null text or a missing buffer.
    // The caller holds the log lock (LogPrintf does).
    void Append(const char* szText, size_t n);

    // Copies the held text, oldest first, into out (at most capacity-1 bytes, then
    // a terminator) and returns the number of bytes copied. Takes no lock, so a
    // crash report can read the ring even when the crashed thread held the lock.
    size_t CopyUnlocked(char* out, size_t capacity) const;

    uint32_t GetStart() const { return m_dwStart; }
    uint32_t GetUsed() const { return m_dwUsed; }
    uint64_t GetTotal() const { return m_qwTotal; }
    bool HasBuffer() const { return m_pBuffer != nullptr; }

    // Test seam: empties the ring and its counters.
    void ResetForTests();

private:
    char* m_pBuffer;
    uint32_t m_dwCapacity;
    uint32_t m_dwStart;
    uint32_t m_dwUsed;
    uint64_t m_qwTotal;
};

extern LogRing g_LogRing;

// Copies the held text for a report: under the log lock when it is free at
// once, without it otherwise (a crashed thread may hold it). Returns the bytes
// copied; out is terminated.
size_t Log_CopyForReport(char* out, size_t capacity);

// Test seam: takes the log lock (formatting and appending wait while it is held).
std::unique_lock<std::mutex> Log_HoldLockForTests();

// Formats one line (at most 1024 bytes kept) into the ring. Callers write the '\n'.
void LogPrintf(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));

// "TRUE" for a non-zero flag, "false" for 0 (string literals, safe on any thread).
const char* BoolText(int flag);

// The first line of a run.
void LogStart();

// The finer trace: accepts the same arguments and does nothing.
inline void LogTrace(const char* /*szFormat*/, ...) {}
