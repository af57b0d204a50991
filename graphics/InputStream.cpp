// The memory input stream.
#include "graphics/InputStream.h"

#include <cstring>

// Copies the next bytes of the block and moves on; the end is flagged only when a read comes up
// short, so taking exactly the remaining bytes leaves *pbEnd untouched.
int CMemoryInputStream::Read(uint8_t* pBuffer, int nSize, bool* pbEnd)
{
    if (nSize < 0)
        return -1;
    const size_t left = m_nSize - m_nPosition;
    const size_t count = left < static_cast<size_t>(nSize) ? left : static_cast<size_t>(nSize);
    if (count)
        std::memcpy(pBuffer, m_pData + m_nPosition, count);
    m_nPosition += count;
    if (count < static_cast<size_t>(nSize))
        *pbEnd = true;
    return static_cast<int>(count);
}
