// The file input stream.
#include "graphics/FileInputStream.h"

#include "foundation/FileSystem.h"

// Reads a file front to back through one handle from g_FileSystem, held from Open until Close; end
// and error are remembered between reads, so a finished or failed stream answers without touching
// the file again.
CFileInputStream::~CFileInputStream()
{
    Close();
}

bool CFileInputStream::Open(const char* szName)
{
    Close();
    m_pFile = g_FileSystem.Open(szName, "rb");
    return m_pFile != nullptr;
}

void CFileInputStream::Close()
{
    if (m_pFile)
        (void)g_FileSystem.Close(m_pFile); // a read handle has nothing to commit
    m_pFile = nullptr;
    m_bEnd = false;
    m_bError = false;
}

int CFileInputStream::Read(uint8_t* pBuffer, int nSize, bool* pbEnd)
{
    if (!m_pFile || nSize < 0)
        return -1;
    if (m_bEnd) {
        *pbEnd = true;
        return 0;
    }
    if (m_bError)
        return -1;
    const uint32_t count = m_pFile->Read(pBuffer, static_cast<uint32_t>(nSize));
    // A short count means either a failure or the end of the file, and only Error() tells them
    // apart.
    if (count < static_cast<uint32_t>(nSize)) {
        if (m_pFile->Error()) {
            m_bError = true;
            return -1;
        }
        m_bEnd = true;
        *pbEnd = true;
    }
    return static_cast<int>(count);
}
