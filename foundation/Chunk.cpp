// Chunk stream writer and reader.
#include "foundation/Chunk.h"

#include "foundation/ByteOrder.h"
#include "foundation/Memory.h"

#include <cstring>

namespace {

// Something valid to point at for an empty blob.
const uint8_t kEmptyBlob[1] = {0};

}  // namespace

ChunkWriter::ChunkWriter(size_t initialCapacity)
{
    // Without the initial allocation the first append allocates instead.
    (void)m_Buffer.Reserve(initialCapacity);
}

void ChunkWriter::Reset()
{
    // The allocation is kept, so a reused writer need not grow again for streams of similar size.
    m_Buffer.Clear();
    m_nHeaderOffset = -1;
    m_bFailed = false;
}

void ChunkWriter::AppendBytes(const void* pBytes, size_t n)
{
    // The failure is only recorded and later writes still run, so callers can check HasFailed once
    // at the end.
    if (!m_Buffer.Append(pBytes, n))
        m_bFailed = true;
}

void ChunkWriter::BeginChunk(uint32_t type)
{
    // The previous chunk's length must be filled in before its header offset is replaced, so
    // callers may begin chunks back to back. The last one still needs its own EndChunk.
    EndChunk();
    m_nType = type & 0xFF;
    const size_t offset = m_Buffer.GetLength();
    uint8_t header[4];
    // Reserves the header with length 0, as the payload size is not known yet. Its place is kept
    // as an offset because the buffer may move while the payload grows.
    PutU32LE(header, m_nType << 24);
    if (m_Buffer.Append(header, sizeof(header)))
        m_nHeaderOffset = static_cast<int64_t>(offset);
    else
        m_bFailed = true;
}

void ChunkWriter::EndChunk()
{
    // With no chunk open this does nothing, so a repeated call is harmless.
    if (m_nHeaderOffset < 0)
        return;
    const size_t offset = static_cast<size_t>(m_nHeaderOffset);
    m_nHeaderOffset = -1;
    // The 4 header bytes do not count. A type 5 chunk at offset 0 holding one u32 ends at length
    // 8, so its payload is 4 and its header 0x05000004.
    const size_t payload = m_Buffer.GetLength() - offset - 4;
    if (payload > kChunkMaxPayload) {
        // Cuts off header and payload together; the chunks before it stay intact.
        m_Buffer.Truncate(offset);
        m_bFailed = true;
        return;
    }
    PutU32LE(m_Buffer.GetData() + offset, (m_nType << 24) | static_cast<uint32_t>(payload));
}

void ChunkWriter::WriteU16(uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    AppendBytes(bytes, sizeof(bytes));
}

void ChunkWriter::WriteU32(uint32_t value)
{
    uint8_t bytes[4];
    PutU32LE(bytes, value);
    AppendBytes(bytes, sizeof(bytes));
}

void ChunkWriter::WriteString(const char* szText)
{
    // Null is written like an empty text, as a length of 0 with no bytes.
    const size_t length = szText ? std::strlen(szText) : 0;
    if (length > kChunkMaxString) {
        m_bFailed = true;
        return;
    }
    WriteU16(static_cast<uint16_t>(length));
    if (length)
        AppendBytes(szText, length);
}

void ChunkWriter::WriteBlob(const void* pBytes, size_t length)
{
    if (length > kChunkMaxPayload || (length && !pBytes)) {
        m_bFailed = true;
        return;
    }
    // The length fits in 24 bits, so the top 8 bits, which ReadBlob returns as the small value,
    // are 0 here.
    WriteU32(static_cast<uint32_t>(length));
    if (length)
        AppendBytes(pBytes, length);
}

ChunkReader::~ChunkReader()
{
    memFree(m_pBuffer);
}

bool ChunkReader::Load(const void* pBytes, size_t size)
{
    if (size && !pBytes)
        return false;
    if (size > m_nCapacity) {
        // The old contents need not survive, so a fresh block replaces the old
        // one: a failed grow then leaves nothing unrecorded behind.
        uint8_t* pGrown = static_cast<uint8_t*>(memAlloc(size));
        if (!pGrown) {
            // The old block and its capacity stay for a later Load, but its data no longer counts
            // as loaded.
            Clear();
            return false;
        }
        memFree(m_pBuffer);
        m_pBuffer = pGrown;
        m_nCapacity = size;
    }
    if (size)
        std::memcpy(m_pBuffer, pBytes, size);
    m_nSize = size;
    // Also set for size 0: an empty stream counts as loaded, and its first NextChunk returns
    // kChunkEnd.
    m_bLoaded = true;
    Rewind();
    return true;
}

void ChunkReader::Clear()
{
    m_nSize = 0;
    m_bLoaded = false;
    Rewind();
}

void ChunkReader::Rewind()
{
    m_nCursor = 0;
    m_nNextChunk = kNoChunk;
}

uint32_t ChunkReader::NextChunk()
{
    if (!m_bLoaded)
        return kChunkEnd;
    // Jumps to the recorded start of the next chunk wherever the reads left the cursor, so a
    // payload may be read partly or not at all. After Rewind nothing is recorded and the header is
    // read at the cursor.
    if (m_nNextChunk != kNoChunk)
        m_nCursor = m_nNextChunk;
    if (Remaining() < 4) {
        // A header cut off by the end of the data ends the stream.
        m_nCursor = m_nSize;
        m_nNextChunk = m_nSize;
        return kChunkEnd;
    }
    const uint32_t header = TakeU32();
    // The limit doubles as the mask for the low 24 bits. Header 0x05000004 at position 0 leaves
    // the cursor at 4, records 8 as the next chunk and returns type 5.
    const size_t length = header & kChunkMaxPayload;
    // A payload that points beyond the data ends the stream at the next call.
    m_nNextChunk = length <= Remaining() ? m_nCursor + length : m_nSize;
    return header >> 24;
}

uint32_t ChunkReader::TakeU16()
{
    if (Remaining() < 2) {
        // Moving to the end makes the reads that follow return 0 too, instead of picking up a
        // stray last byte.
        m_nCursor = m_nSize;
        return 0;
    }
    const uint32_t value = static_cast<uint32_t>(m_pBuffer[m_nCursor]) |
                           (static_cast<uint32_t>(m_pBuffer[m_nCursor + 1]) << 8);
    m_nCursor += 2;
    return value;
}

uint32_t ChunkReader::TakeU32()
{
    if (Remaining() < 4) {
        m_nCursor = m_nSize;
        return 0;
    }
    const uint32_t value = GetU32LE(m_pBuffer + m_nCursor);
    m_nCursor += 4;
    return value;
}

uint32_t ChunkReader::ReadU32()
{
    return m_bLoaded ? TakeU32() : 0;
}

uint32_t ChunkReader::ReadString(char* szBuffer, size_t maximum)
{
    uint32_t length = m_bLoaded ? TakeU16() : 0;
    size_t copied = 0;
    // A length reaching beyond the data is not cut to fit; the string counts as empty and the
    // cursor goes to the end.
    if (length > Remaining()) {
        m_nCursor = m_nSize;
        length = 0;
    }
    if (szBuffer && maximum > 0) {
        const uint8_t* pText = length ? m_pBuffer + m_nCursor : nullptr;
        // One byte stays free for the terminator: with maximum 4, "hello" is copied as "hel" while
        // 5 is returned.
        while (copied < length && copied + 1 < maximum && pText[copied] != 0) {
            szBuffer[copied] = static_cast<char>(pText[copied]);
            ++copied;
        }
        szBuffer[copied] = 0;
    }
    // Advances by the stored length, not by the bytes copied, so the next read starts at the right
    // place even after a short copy or with a null szBuffer.
    m_nCursor += length;
    return length;
}

void ChunkReader::ReadBlob(const uint8_t** ppBytes, uint32_t* pnLength, uint32_t* pnSmall)
{
    const uint32_t word = m_bLoaded ? TakeU32() : 0;
    uint32_t length = word & kChunkMaxPayload;
    // Stays in place for an empty or overlong blob, so the caller gets a valid pointer with length
    // 0.
    const uint8_t* pBytes = kEmptyBlob;
    if (length > Remaining()) {
        m_nCursor = m_nSize;
        length = 0;
    }
    if (length)
        pBytes = m_pBuffer + m_nCursor;
    m_nCursor += length;
    if (ppBytes)
        *ppBytes = pBytes;
    if (pnLength)
        *pnLength = length;
    // Taken from the word itself, so it is reported even when the length was reset to 0.
    if (pnSmall)
        *pnSmall = word >> 24;
}
