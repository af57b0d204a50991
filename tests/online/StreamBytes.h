// Little-endian pieces of chunk streams, for building replies and the expected
// bytes of requests in tests.
#pragma once

#include <cstdint>
#include <string>

inline std::string U16(uint32_t value)
{
    return std::string{static_cast<char>(value), static_cast<char>(value >> 8)};
}

inline std::string U32(uint32_t value)
{
    return U16(value & 0xFFFF) + U16(value >> 16);
}

// A string as the chunk writer stores it: its 16-bit length, then its bytes.
inline std::string Str(const std::string& text)
{
    return U16(static_cast<uint32_t>(text.size())) + text;
}

// A chunk: the type in the top byte of the header word, the payload size below.
inline std::string Chunk(uint32_t type, const std::string& payload)
{
    return U32((type << 24) | static_cast<uint32_t>(payload.size())) + payload;
}

// A record key: level, game, player, date and time.
inline std::string Key(uint32_t level, uint32_t game, uint32_t player, uint32_t date, uint32_t time)
{
    return U32(level) + U32(game) + U32(player) + U32(date) + U32(time);
}
