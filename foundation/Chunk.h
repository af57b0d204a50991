// The chunk codec: the framing of every request sent to the server and every
// reply read back. All values are little-endian.
//   chunk:  u32 header (type in the top 8 bits, payload length in the low 24 bits), payload
//   string: u16 length, bytes (no terminator)
//   blob:   u32 word (length in the low 24 bits, a small value in the top 8), bytes
//   end:    the empty chunk of type 255 (header 0xFF000000); the end of the data counts as one.
#pragma once

#include "foundation/Buffer.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kChunkEnd = 255;
constexpr uint32_t kChunkMaxPayload = 0xFFFFFF;
constexpr uint32_t kChunkMaxString = 0xFFFF;

class ChunkWriter {
public:
    explicit ChunkWriter(size_t initialCapacity = 1024);

    // Empties the stream; no chunk open, no failure recorded.
    void Reset();

    // Closes the open chunk and opens one of the type's low 8 bits.
    void BeginChunk(uint32_t type);
    // Writes the open chunk's payload length into its header. A payload over
    // 16,777,215 bytes cannot be framed: the whole chunk is dropped and the
    // writer records a failure.
    void EndChunk();

    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    // A text over 65,535 bytes, or a blob over 16,777,215 bytes, is not written
    // (it would be cut or wrap); the writer records a failure instead.
    void WriteString(const char* szText);
    void WriteBlob(const void* pBytes, size_t length);

    // True when anything was refused or the heap failed since the last Reset:
    // the stream is then incomplete and must not be sent.
    [[nodiscard]] bool HasFailed() const { return m_bFailed; }

    const uint8_t* GetData() const { return m_Buffer.GetData(); }
    size_t GetLength() const { return m_Buffer.GetLength(); }
    const DataBuffer& GetBuffer() const { return m_Buffer; }

private:
    void AppendBytes(const void* pBytes, size_t n);

    DataBuffer m_Buffer;
    uint32_t m_nType = 0;
    int64_t m_nHeaderOffset = -1;  // -1: no chunk open
    bool m_bFailed = false;
};

// Walks a received chunk stream from its own copy of the bytes. No call reads
// past the loaded data: a value that would cross the end reads as 0 (an empty
// string, an empty blob) and leaves the cursor at the end, so a damaged reply
// ends the walk with type 255.
class ChunkReader {
public:
    ChunkReader() = default;
    ~ChunkReader();
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // Copies the bytes (the tracked buffer grows for a larger reply, never
    // shrinks); cursor at the start. False when no memory could be had: nothing
    // is loaded then.
    [[nodiscard]] bool Load(const void* pBytes, size_t size);
    // Forgets the data; the buffer is kept.
    void Clear();
    // Cursor back to the start, no current chunk.
    void Rewind();

    // Moves to the next chunk and returns its type; 255 at the end of the data,
    // when fewer than 4 bytes are left, or when nothing is loaded.
    uint32_t NextChunk();

    uint32_t ReadU32();
    // Copies at most maximum-1 bytes of the string (a 0 byte among them ends the
    // copy), terminates szBuffer and returns the stored length; the cursor moves
    // past the whole string.
    uint32_t ReadString(char* szBuffer, size_t maximum);
    // Points *ppBytes at the blob inside the reader's buffer (valid until the
    // next Load; never null), with its 24-bit length and the word's top 8 bits.
    void ReadBlob(const uint8_t** ppBytes, uint32_t* pnLength, uint32_t* pnSmall);

    size_t GetPos() const { return m_nCursor; }
    size_t GetSize() const { return m_nSize; }

private:
    static constexpr size_t kNoChunk = SIZE_MAX;

    size_t Remaining() const { return m_nSize - m_nCursor; }
    uint32_t TakeU16();
    uint32_t TakeU32();

    uint8_t* m_pBuffer = nullptr;  // tracked (memAlloc)
    size_t m_nCapacity = 0;
    size_t m_nSize = 0;
    size_t m_nCursor = 0;
    size_t m_nNextChunk = kNoChunk;
    bool m_bLoaded = false;
};
