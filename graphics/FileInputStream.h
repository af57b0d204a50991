// The decoders' byte source over a file of the file-system root (a loose file or
// a pack entry).
#pragma once

#include "graphics/InputStream.h"

class CFile;

class CFileInputStream : public CInputStream {
public:
    CFileInputStream() = default;
    ~CFileInputStream() override;
    CFileInputStream(const CFileInputStream&) = delete;
    CFileInputStream& operator=(const CFileInputStream&) = delete;

    // Closes any open file, then opens the name for reading; false when it is missing.
    bool Open(const char* szName);
    void Close();
    int Read(uint8_t* pBuffer, int nSize, bool* pbEnd) override;

private:
    CFile* m_pFile = nullptr;
    bool m_bEnd = false;
    bool m_bError = false;
};
