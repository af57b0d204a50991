// Little-endian reads and writes of 16- and 32-bit words in byte buffers: the
// byte order of every file and message the game stores or sends.
#pragma once

#include <cstdint>
#include <vector>

inline uint16_t GetU16LE(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t GetU32LE(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutU32LE(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

inline void AppendU32LE(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[4];
    PutU32LE(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}
