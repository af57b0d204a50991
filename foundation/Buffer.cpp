// The growable byte buffer and its formatted append.
#include "foundation/Buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Keeps a byte buffer in one C-heap block and adds text or raw bytes at its end. Appends go
// through DataBuffer::Append, which makes room with GrowTo, copies, and rewrites the 0 byte behind
// the contents. Growing may move the block, so pointers taken from the buffer earlier must be
// fetched again afterwards.
constexpr size_t kPrintfLimit = 1024;
constexpr size_t kPrintfSlack = 10000;

}  // namespace

DataBuffer::~DataBuffer()
{
    std::free(m_pData);
}

// The source is left empty with a null block, so its destructor frees nothing and it can be used
// again.
DataBuffer::DataBuffer(DataBuffer&& other) noexcept
    : m_pData(std::exchange(other.m_pData, nullptr)),
      m_nCapacity(std::exchange(other.m_nCapacity, 0)),
      m_nLength(std::exchange(other.m_nLength, 0))
{
}

DataBuffer& DataBuffer::operator=(DataBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(m_pData);
        m_pData = std::exchange(other.m_pData, nullptr);
        m_nCapacity = std::exchange(other.m_nCapacity, 0);
        m_nLength = std::exchange(other.m_nLength, 0);
    }
    return *this;
}

void DataBuffer::Clear()
{
    m_nLength = 0;
    if (m_pData)
        m_pData[0] = 0;
}

bool DataBuffer::GrowTo(size_t capacity)
{
    if (capacity <= m_nCapacity)
        return true;
    // realloc leaves the old block intact when it fails, so the members change only after success.
    void* pGrown = std::realloc(m_pData, capacity);
    if (!pGrown)
        return false;
    m_pData = static_cast<uint8_t*>(pGrown);
    m_nCapacity = capacity;
    return true;
}

bool DataBuffer::Reserve(size_t n)
{
    return GrowTo(n);
}

bool DataBuffer::Append(const void* pBytes, size_t n)
{
    // Written as a subtraction because m_nLength + n + 1 could wrap around and pass as a small
    // size.
    if (n > SIZE_MAX - m_nLength - 1)
        return false;
    const size_t needed = m_nLength + n + 1;
    if (needed > m_nCapacity) {
        // Doubling keeps appends amortised linear; fall back to the exact size
        // when doubling would not fit in memory.
        const size_t doubled = m_nCapacity <= SIZE_MAX / 2 ? m_nCapacity * 2 : needed;
        // With capacity 16, length 10 and n = 10, 21 bytes are needed and 32 are requested. From
        // capacity 0 the exact size is taken.
        if (!GrowTo(doubled > needed ? doubled : needed) && !GrowTo(needed))
            return false;
    }
    // Skipping an empty copy lets pBytes be null when n is 0.
    if (n)
        std::memcpy(m_pData + m_nLength, pBytes, n);
    m_nLength += n;
    m_pData[m_nLength] = 0;
    return true;
}

bool DataBuffer::AppendString(const char* szText)
{
    return szText ? Append(szText, std::strlen(szText)) : true;
}

void DataBuffer::Truncate(size_t length)
{
    if (length >= m_nLength)
        return;
    m_nLength = length;
    m_pData[m_nLength] = 0;
}

const char* DataBuffer::GetText() const
{
    return m_pData ? reinterpret_cast<const char*>(m_pData) : "";
}

bool TextPrintf(DataBuffer& buffer, const char* szFormat, ...)
{
    char szText[kPrintfLimit + 1];
    va_list args;
    va_start(args, szFormat);
    const int written = std::vsnprintf(szText, sizeof(szText), szFormat, args);
    va_end(args);
    if (written < 0)
        return false;
    // vsnprintf returns the uncut length: for 3000 characters written is 3000, but szText holds
    // 1024, so the stored text is measured instead.
    const size_t n = std::strlen(szText);
    if (buffer.GetLength() + n + 1 > buffer.GetCapacity()) {
        // Failing to reserve the slack is harmless: Append still grows exactly.
        (void)buffer.Reserve(buffer.GetLength() + n + kPrintfSlack);
    }
    return buffer.Append(szText, n);
}
