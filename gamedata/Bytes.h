// Little-endian reads and writes for the game-data files, and a reader that never
// goes past the bytes it was given: every count and size is checked against what
// is left, in 64-bit arithmetic, before anything is taken.
#pragma once

#include "foundation/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline uint32_t FourCC(const char* szTag)
{
    return GetU32LE(reinterpret_cast<const uint8_t*>(szTag));
}

class CByteReader {
public:
    CByteReader(const uint8_t* pData, size_t size) : m_pData(pData), m_nSize(size) {}

    size_t Remaining() const { return m_nSize - m_nPos; }
    size_t GetPos() const { return m_nPos; }
    const uint8_t* Current() const { return m_pData + m_nPos; }

    // True when count items of itemSize bytes each are still there.
    bool Fits(uint64_t count, uint64_t itemSize) const
    {
        if (itemSize != 0 && count > UINT64_MAX / itemSize)
            return false;
        return count * itemSize <= Remaining();
    }

    [[nodiscard]] bool ReadU32(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        value = GetU32LE(m_pData + m_nPos);
        m_nPos += 4;
        return true;
    }

    [[nodiscard]] bool ReadU16(uint16_t& value)
    {
        if (Remaining() < 2)
            return false;
        value = GetU16LE(m_pData + m_nPos);
        m_nPos += 2;
        return true;
    }

    [[nodiscard]] bool ReadBytes(void* pOut, size_t count)
    {
        if (Remaining() < count)
            return false;
        std::memcpy(pOut, m_pData + m_nPos, count);
        m_nPos += count;
        return true;
    }

    [[nodiscard]] bool Skip(uint64_t count)
    {
        if (count > Remaining())
            return false;
        m_nPos += static_cast<size_t>(count);
        return true;
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// Copies at most capacity-1 bytes of text into a fixed field and terminates it;
// stops at the first 0 byte.
inline void CopyField(char* szOut, size_t capacity, const char* pText, size_t length)
{
    size_t n = 0;
    while (n < length && n + 1 < capacity && pText[n] != 0) {
        szOut[n] = pText[n];
        ++n;
    }
    szOut[n] = 0;
}
