// The log ring and its formatter, serialised by one lock.
#include "foundation/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

LogRing g_LogRing;

namespace {

constexpr size_t kLineLimit = 1024;

// Guards the format buffer and g_LogRing.
std::mutex& LogLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

LogRing::LogRing()
    : m_pBuffer(static_cast<char*>(std::malloc(kCapacity))),
      m_dwCapacity(kCapacity),
      m_dwStart(0),
      m_dwUsed(0),
      m_qwTotal(0)
{
}

LogRing::~LogRing()
{
    // Lines logged by later static destructors find no buffer and are ignored.
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
}

void LogRing::Append(const char* szText, size_t n)
{
    if (!m_pBuffer || !szText)
        return;
    m_qwTotal += n;
    if (n >= m_dwCapacity) {
        // Only the tail of an oversized text can be held.
        szText += n - (m_dwCapacity - 1);
        n = m_dwCapacity - 1;
    }
    if (m_dwUsed + n >= m_dwCapacity) {
        // Drop one byte unseen, then keep dropping until there is room and the
        // byte just dropped ended a line: the ring always starts at a line.
        char cDropped = m_pBuffer[m_dwStart];
        m_dwStart = (m_dwStart + 1) % m_dwCapacity;
        --m_dwUsed;
        while (m_dwUsed > 0 && (m_dwUsed + n >= m_dwCapacity || cDropped != '\n')) {
            cDropped = m_pBuffer[m_dwStart];
            m_dwStart = (m_dwStart + 1) % m_dwCapacity;
            --m_dwUsed;
        }
        if (m_dwUsed == 0)
            m_dwStart = 0;
    }
    for (size_t i = 0; i < n; ++i)
        m_pBuffer[(m_dwStart + m_dwUsed + i) % m_dwCapacity] = szText[i];
    m_dwUsed += static_cast<uint32_t>(n);
}

size_t LogRing::CopyUnlocked(char* out, size_t capacity) const
{
    if (!out || capacity == 0)
        return 0;
    size_t nCopied = 0;
    const uint32_t dwUsed = m_dwUsed;
    const uint32_t dwStart = m_dwStart;
    if (m_pBuffer)
        for (; nCopied < dwUsed && nCopied + 1 < capacity; ++nCopied)
            out[nCopied] = m_pBuffer[(dwStart + nCopied) % m_dwCapacity];
    out[nCopied] = 0;
    return nCopied;
}

size_t Log_CopyForReport(char* out, size_t capacity)
{
    // A crashed thread may hold the lock for ever, so the report never waits for it.
    std::unique_lock lock(LogLock(), std::try_to_lock);
    return g_LogRing.CopyUnlocked(out, capacity);
}

std::unique_lock<std::mutex> Log_HoldLockForTests()
{
    return std::unique_lock(LogLock());
}

void LogRing::ResetForTests()
{
    std::scoped_lock lock(LogLock());
    m_dwStart = 0;
    m_dwUsed = 0;
    m_qwTotal = 0;
}

void LogPrintf(const char* szFormat, ...)
{
    std::scoped_lock lock(LogLock());
    static char szLine[kLineLimit + 1];
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(szLine, sizeof(szLine), szFormat, args);
    va_end(args);
    szLine[kLineLimit] = 0;
    g_LogRing.Append(szLine, std::strlen(szLine));
}

const char* BoolText(int flag)
{
    return flag ? "TRUE" : "false";
}

void LogStart()
{
    LogPrintf("--- Login Started ---\n");
}
