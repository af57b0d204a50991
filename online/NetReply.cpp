// Chunk-bounded walking of a received reply.
#include "online/NetReply.h"

#include <cstring>
#include <new>

namespace {

// Stands in for the bytes of an empty payload or reply (never read).
const uint8_t kNoBytes[1] = {0};

}  // namespace

bool CNetReply::Load(const void* pBytes, size_t size)
{
    Clear();
    if (!pBytes)
        size = 0;
    try {
        if (size)
            m_aBytes.assign(static_cast<const uint8_t*>(pBytes), static_cast<const uint8_t*>(pBytes) + size);
    } catch (const std::bad_alloc&) {
        m_aBytes.clear();
        return false;
    }
    if (!m_Reader.Load(size ? m_aBytes.data() : kNoBytes, m_aBytes.size())) {
        m_aBytes.clear();
        return false;
    }
    return true;
}

void CNetReply::Clear()
{
    m_nPayloadStart = 0;
    m_nPayloadLength = 0;
    m_aBytes.clear();
    m_Reader.Clear();
}

void CNetReply::Rewind()
{
    m_Reader.Rewind();
}

uint32_t CNetReply::NextChunk(ChunkReader& payload)
{
    payload.Clear();
    m_nPayloadStart = 0;
    m_nPayloadLength = 0;
    const uint32_t type = m_Reader.NextChunk();
    if (type == kChunkEnd)
        return type;
    // The reader stands at the payload; its header holds the claimed length.
    const size_t start = m_Reader.GetPos();
    const uint8_t* pHeader = m_aBytes.data() + start - 4;
    size_t length = static_cast<size_t>(pHeader[0]) | (static_cast<size_t>(pHeader[1]) << 8) |
                    (static_cast<size_t>(pHeader[2]) << 16);
    if (length > m_aBytes.size() - start)
        length = m_aBytes.size() - start;
    if (!payload.Load(length ? m_aBytes.data() + start : kNoBytes, length)) {
        payload.Clear();
        length = 0;
    }
    m_nPayloadStart = start;
    m_nPayloadLength = length;
    return type;
}
