// Chunk-bounded walking of a received reply.
#include "online/NetReply.h"

#include "foundation/ByteOrder.h"

#include <utility>

namespace {

// Stands in for the bytes of an empty payload or reply (never read).
const uint8_t kNoBytes[1] = {0};

}  // namespace

bool CNetReply::Load(const void* pBytes, size_t size)
{
    // The old reply goes first, so a null or empty input leaves an empty reply and still counts as
    // success.
    Clear();
    if (!pBytes || size == 0)
        return true;
    if (!m_Bytes.Append(pBytes, size)) {
        Clear();
        return false;
    }
    return true;
}

void CNetReply::Take(DataBuffer& bytes)
{
    Clear();
    m_Bytes = std::move(bytes);
}

void CNetReply::Clear()
{
    m_Bytes.Clear();
    Rewind();
}

void CNetReply::Rewind()
{
    m_nCursor = 0;
    m_nPayloadStart = 0;
    m_nPayloadLength = 0;
}

const uint8_t* CNetReply::GetBytes() const
{
    return m_Bytes.GetData() ? m_Bytes.GetData() : kNoBytes;
}

uint32_t CNetReply::ReadLeadingWord()
{
    const size_t size = GetSize();
    // The cursor is compared first because size - m_nCursor is unsigned and would wrap to a huge
    // count. On a short word the cursor jumps to the end, so the next NextChunk reports kChunkEnd.
    if (m_nCursor > size || size - m_nCursor < 4) {
        m_nCursor = size;
        return 0;
    }
    const uint32_t value = GetU32LE(GetBytes() + m_nCursor);
    m_nCursor += 4;
    return value;
}

uint32_t CNetReply::NextChunk()
{
    m_nPayloadStart = 0;
    m_nPayloadLength = 0;
    const size_t size = GetSize();
    if (m_nCursor > size || size - m_nCursor < 4) {
        m_nCursor = size;
        return kChunkEnd;
    }
    const uint32_t header = GetU32LE(GetBytes() + m_nCursor);
    const size_t start = m_nCursor + 4;
    const size_t claimed = header & kChunkMaxPayload;
    const size_t left = size - start;
    m_nPayloadStart = start;
    // With 10 bytes left after the header, a claim of 6 gives a payload of 6 and a cursor just
    // behind it; a claim of 50 gives a payload of 10 and a cursor at the end.
    m_nPayloadLength = claimed <= left ? claimed : left;
    // A payload that points beyond the data ends the walk at the next call.
    m_nCursor = claimed <= left ? start + claimed : size;
    return header >> 24;
}

uint32_t CNetReply::NextChunk(ChunkReader& payload)
{
    const uint32_t type = NextChunk();
    if (type == kChunkEnd)
        payload.Clear();
    else
        (void)LoadPayload(payload);
    return type;
}

// Leaves the cursor alone, so the same payload can be loaded more than once.
bool CNetReply::LoadPayload(ChunkReader& payload) const
{
    if (!payload.Load(m_nPayloadLength ? GetPayloadBytes() : kNoBytes, m_nPayloadLength)) {
        payload.Clear();
        return false;
    }
    return true;
}

bool CNetReply::IsWhole() const
{
    const uint8_t* pBytes = GetBytes();
    const size_t size = GetSize();
    if (size < 4)
        return false;
    // The walk starts behind the leading word, so a reply of exactly 4 bytes is whole.
    size_t cursor = 4;
    while (cursor < size) {
        if (size - cursor < 4)
            return false;
        const uint32_t header = GetU32LE(pBytes + cursor);
        if (header >> 24 == kChunkEnd)
            return true;
        const size_t claimed = header & kChunkMaxPayload;
        // Subtracting 4 cannot wrap, as the check above made sure that a full header is there.
        if (claimed > size - cursor - 4)
            return false;
        cursor += 4 + claimed;
    }
    return true;
}
