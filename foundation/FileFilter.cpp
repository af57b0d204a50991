// The two scramblers. Each is an XOR with a key stream that a mixing function
// computes from the position (and, for records, a hash of the bare name), one
// 32-bit key word per four bytes, so any byte can be transformed on its own.
#include "foundation/FileFilter.h"

#include "foundation/File.h"

#include <bit>
#include <cctype>
#include <cstring>

CPackScrambler g_PackScrambler;
CRecordScrambler g_RecordScrambler;

namespace {

constexpr uint32_t kPackSeed = 0x5A3C96E1u;
constexpr uint32_t kRecordSeed = 0xC2B2AE35u;

// A 32-bit avalanche mix: every input bit affects every output bit.
uint32_t Mix32(uint32_t value)
{
    value ^= value >> 16;
    value *= 0x85EBCA6Bu;
    value ^= value >> 13;
    value *= 0xC2B2AE35u;
    value ^= value >> 16;
    return value;
}

uint32_t KeyWord(uint32_t seed, uint32_t word)
{
    return Mix32(seed + word * 0x9E3779B1u);
}

// XORs count bytes with the key stream Mix32(seed + word index * odd constant),
// key word n covering the bytes at positions 4n to 4n + 3, lowest byte first.
// Positions wrap past 4 GiB like the u32 positions of the files.
void ApplyStream(uint32_t seed, uint8_t* pBytes, uint32_t position, uint32_t count)
{
    uint32_t i = 0;
    // Up to the first whole key word.
    if ((position & 3) != 0) {
        const uint32_t key = KeyWord(seed, position >> 2);
        for (; i < count && ((position + i) & 3) != 0; ++i)
            pBytes[i] ^= static_cast<uint8_t>(key >> (8 * ((position + i) & 3)));
    }
    // A key word over four bytes at once.
    for (; count - i >= 4; i += 4) {
        uint32_t key = KeyWord(seed, (position + i) >> 2);
        if constexpr (std::endian::native == std::endian::big)
            key = __builtin_bswap32(key);
        uint32_t bytes;
        std::memcpy(&bytes, pBytes + i, 4);
        bytes ^= key;
        std::memcpy(pBytes + i, &bytes, 4);
    }
    if (i < count) {
        const uint32_t key = KeyWord(seed, (position + i) >> 2);
        for (uint32_t shift = 0; i < count; ++i, shift += 8)
            pBytes[i] ^= static_cast<uint8_t>(key >> shift);
    }
}

// FNV-1a of the upper-cased name: a record file reads the same however the
// letter case of its name was written.
uint32_t NameSeed(const char* szBareName)
{
    uint32_t hash = 2166136261u;
    for (const char* p = szBareName ? szBareName : ""; *p; ++p) {
        hash ^= static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(*p)));
        hash *= 16777619u;
    }
    return Mix32(hash ^ kRecordSeed);
}

}  // namespace

void PackScrambler_Apply(void* pBuffer, uint32_t position, uint32_t count)
{
    if (pBuffer && count)
        ApplyStream(kPackSeed, static_cast<uint8_t*>(pBuffer), position, count);
}

void RecordScrambler_Apply(const char* szBareName, void* pBuffer, uint32_t position, uint32_t count)
{
    if (pBuffer && count)
        ApplyStream(NameSeed(szBareName), static_cast<uint8_t*>(pBuffer), position, count);
}

void CPackScrambler::Decode(const CFile* /*pFile*/, void* pBuffer, uint32_t position, uint32_t count)
{
    PackScrambler_Apply(pBuffer, position, count);
}

void CPackScrambler::Encode(const CFile* /*pFile*/, void* pBuffer, uint32_t position, uint32_t count)
{
    PackScrambler_Apply(pBuffer, position, count);
}

void CRecordScrambler::Decode(const CFile* pFile, void* pBuffer, uint32_t position, uint32_t count)
{
    RecordScrambler_Apply(pFile ? pFile->GetBareName() : "", pBuffer, position, count);
}

void CRecordScrambler::Encode(const CFile* pFile, void* pBuffer, uint32_t position, uint32_t count)
{
    RecordScrambler_Apply(pFile ? pFile->GetBareName() : "", pBuffer, position, count);
}
