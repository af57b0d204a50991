// CNetReply: one reply of the server as the tasks keep it: the received bytes,
// walked chunk by chunk. Each chunk's payload is handed out in a reader of its
// own, so that no read of a payload, however large the counts it claims, can
// cross into the next chunk. Replies are untrusted.
#pragma once

#include "foundation/Chunk.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CNetReply {
public:
    // Copies the bytes; false when no memory could be had (then empty).
    [[nodiscard]] bool Load(const void* pBytes, size_t size);
    void Clear();
    // Back to the start.
    void Rewind();

    // Reads the leading word that opens every reply.
    uint32_t ReadLeadingWord() { return m_Reader.ReadU32(); }
    // Moves to the next chunk and loads its payload (cut at the end of the
    // data) into payload; returns its type, 255 at the end of the data.
    uint32_t NextChunk(ChunkReader& payload);

    // The bytes of the current chunk's payload (as loaded into the payload reader).
    const uint8_t* GetPayloadBytes() const { return m_aBytes.data() + m_nPayloadStart; }
    size_t GetPayloadLength() const { return m_nPayloadLength; }

    size_t GetSize() const { return m_aBytes.size(); }
    const uint8_t* GetBytes() const { return m_aBytes.data(); }

private:
    std::vector<uint8_t> m_aBytes;
    ChunkReader m_Reader;
    size_t m_nPayloadStart = 0;
    size_t m_nPayloadLength = 0;
};

// Bytes left in a payload reader.
inline size_t PayloadLeft(const ChunkReader& payload)
{
    return payload.GetSize() - payload.GetPos();
}
