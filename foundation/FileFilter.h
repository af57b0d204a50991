// Byte filters that a file handle applies to everything it reads and writes,
// and the program's two scramblers: one for pack files, one for the record and
// replay files. A filter transforms bytes in place; the transform of a byte
// depends only on the handle's bare name and the byte's position, so reads and
// writes may be split anywhere and the filters keep no state between calls.
#pragma once

#include <cstdint>

class CFile;

class CFileFilter {
public:
    virtual ~CFileFilter() = default;
    // Transforms count bytes in place after they were read; position is that of
    // the first byte in the file (or pack entry).
    virtual void Decode(const CFile* pFile, void* pBuffer, uint32_t position, uint32_t count) = 0;
    // Transforms count bytes in place before they are written (inverse of Decode).
    virtual void Encode(const CFile* pFile, void* pBuffer, uint32_t position, uint32_t count) = 0;
};

// The pack scrambler: an XOR key stream of the position alone, so a pack file
// reads the same under any file name. Its own inverse.
class CPackScrambler : public CFileFilter {
public:
    void Decode(const CFile* pFile, void* pBuffer, uint32_t position, uint32_t count) override;
    void Encode(const CFile* pFile, void* pBuffer, uint32_t position, uint32_t count) override;
};

// The record scrambler: an XOR key stream of the bare file name (without
// regard to letter case) and the position. Its own inverse.
class CRecordScrambler : public CFileFilter {
public:
    void Decode(const CFile* pFile, void* pBuffer, uint32_t position, uint32_t count) override;
    void Encode(const CFile* pFile, void* pBuffer, uint32_t position, uint32_t count) override;
};

extern CPackScrambler g_PackScrambler;
extern CRecordScrambler g_RecordScrambler;

// The transforms without a handle, for tools that build packs and records.
void PackScrambler_Apply(void* pBuffer, uint32_t position, uint32_t count);
void RecordScrambler_Apply(const char* szBareName, void* pBuffer, uint32_t position, uint32_t count);
