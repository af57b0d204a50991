// Walks arbitrary bytes as a chunk stream, reading every chunk's payload with
// a mix of values chosen by its type; every byte handed out is touched, so a
// read outside the loaded data shows up under the address sanitizer.
#include "tests/fuzz/FuzzTarget.h"

#include "foundation/Chunk.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// Keeps the reads of the payload from being optimised away.
std::atomic<unsigned> g_Checksum{0};

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    ChunkReader reader;
    if (!reader.Load(data, size))
        return 0;
    unsigned checksum = 0;
    for (int chunk = 0; chunk < 4096; ++chunk) {
        const uint32_t type = reader.NextChunk();
        if (type == kChunkEnd)
            break;
        for (uint32_t step = 0; step < 8; ++step) {
            switch ((type >> (step % 4) * 2) & 3) {
            case 0:
                checksum += reader.ReadU32();
                break;
            case 1: {
                char szText[64];
                const uint32_t length = reader.ReadString(szText, (step & 1) ? sizeof(szText) : 1);
                for (size_t i = 0; szText[i]; ++i)
                    checksum += static_cast<uint8_t>(szText[i]);
                checksum += length;
                break;
            }
            default: {
                const uint8_t* pBytes = nullptr;
                uint32_t length = 0;
                uint32_t small = 0;
                reader.ReadBlob(&pBytes, &length, &small);
                if (!pBytes)
                    std::abort();
                for (uint32_t i = 0; i < length; ++i)
                    checksum += pBytes[i];
                checksum += small;
                break;
            }
            }
            if (reader.GetPos() > size)
                std::abort();
        }
    }
    g_Checksum.store(checksum, std::memory_order_relaxed);
    return 0;
}
