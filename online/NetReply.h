// CNetReply: one reply of the server as the tasks keep it: the received bytes,
// walked chunk by chunk. Each chunk's payload is handed out on its own (as a
// span, or loaded into a reader of its own), so that no read of a payload,
// however large the counts it claims, can cross into the next chunk. Replies
// are untrusted.
#pragma once

#include "foundation/Buffer.h"
#include "foundation/Chunk.h"

#include <cstddef>
#include <cstdint>

class CNetReply {
public:
    // Copies the bytes; false when no memory could be had (then empty).
    [[nodiscard]] bool Load(const void* pBytes, size_t size);
    // Takes the bytes over without copying them (bytes is left empty).
    void Take(DataBuffer& bytes);
    void Clear();
    // Back to the start.
    void Rewind();

    // Reads the leading word that opens every reply (0 when it is cut off).
    uint32_t ReadLeadingWord();
    // Moves to the next chunk: its type, 255 at the end of the data (or when
    // fewer than 4 bytes are left). A payload that claims more bytes than are
    // left is cut at the end of the data, and the walk ends after it.
    uint32_t NextChunk();
    // Same, with the payload loaded into the reader (empty when no memory).
    uint32_t NextChunk(ChunkReader& payload);
    // Loads the current chunk's payload into the reader; false when no memory
    // could be had (the reader is then empty).
    bool LoadPayload(ChunkReader& payload) const;

    // True when the data hold the leading word and then whole chunks only: no
    // chunk claims more bytes than follow, and the data do not end inside a
    // chunk header. The stream may end without an end chunk; an explicit one
    // ends it, and nothing after it is read. Independent of the cursor.
    bool IsWhole() const;

    // The bytes of the current chunk's payload.
    const uint8_t* GetPayloadBytes() const { return GetBytes() + m_nPayloadStart; }
    size_t GetPayloadLength() const { return m_nPayloadLength; }

    size_t GetSize() const { return m_Bytes.GetLength(); }
    const uint8_t* GetBytes() const;

private:
    DataBuffer m_Bytes;
    size_t m_nCursor = 0;
    size_t m_nPayloadStart = 0;
    size_t m_nPayloadLength = 0;
};

// Bytes left in a payload reader.
inline size_t PayloadLeft(const ChunkReader& payload)
{
    return payload.GetSize() - payload.GetPos();
}
