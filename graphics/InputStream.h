// Byte sources for the picture decoders: an abstract stream, one over a block of
// memory, and (InputFileStream.h) one over a file of the file-system root.
#pragma once

#include <cstddef>
#include <cstdint>

class CInputStream {
public:
    virtual ~CInputStream() = default;
    // Reads up to nSize bytes into pBuffer and returns the count read, or -1 on a
    // read error. Sets *pbEnd to true (never to false) once the data is exhausted.
    virtual int Read(uint8_t* pBuffer, int nSize, bool* pbEnd) = 0;
    virtual void Attach() {}
    virtual void Detach() {}
};

// Reads from a block of memory that the caller keeps alive.
class CMemoryInputStream : public CInputStream {
public:
    CMemoryInputStream(const void* pData, size_t nSize)
        : m_pData(static_cast<const uint8_t*>(pData)), m_nSize(pData ? nSize : 0)
    {
    }
    int Read(uint8_t* pBuffer, int nSize, bool* pbEnd) override;

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPosition = 0;
};
