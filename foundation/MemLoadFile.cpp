// memLoadFile: a whole file, loose or packed, into one tracked block.
#include "foundation/Memory.h"

#include "foundation/ErrorReport.h"
#include "foundation/FileSystem.h"

#include <cstdio>

void* memLoadFile(const char* szName, size_t* pSize)
{
    void* pBlock = nullptr;
    if (CFile* pFile = g_FileSystem.Open(szName, "rb")) {
        const uint32_t size = pFile->Size();
        if (pSize)
            *pSize = size;
        pBlock = memAlloc(size);
        // A short read (an I/O error, a pack shorter than its directory says)
        // must not hand out a block with unread bytes in it.
        if (pBlock && pFile->Read(pBlock, size) != size) {
            memFree(pBlock);
            pBlock = nullptr;
        }
        g_FileSystem.Close(pFile);
    }
    if (!pBlock) {
        char szText[256];
        std::snprintf(szText, sizeof(szText), "memLoadFile error (%s):\r\nNot enough memory.", szName ? szName : "");
        ErrorReport(szText);
    }
    return pBlock;
}
