// LZHUF: LZSS over a 4096-byte ring with adaptive Huffman coding of literals and
// match lengths, as published in 1988. A block is the unpacked size (u32
// little-endian) followed by the bit stream, most significant bit first; the
// bit stream is that of the published program, so blocks interchange with it.
// Each call keeps its coder state on its own stack: calls on several threads
// at once are safe, and nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kLzhufHeaderSize = 4;

// Packs sourceLength bytes into pDest and returns the block's size including its
// header. Returns 0 when the block would not fit in destCapacity (nothing past
// the capacity is written) or the source is 4 GiB or longer.
[[nodiscard]] size_t LzhufEncode(const void* pSource, size_t sourceLength, void* pDest, size_t destCapacity);

// The unpacked size from the block's header; 0 when the block is shorter than
// its header. Callers check it against the most they are willing to accept
// before they allocate the destination.
[[nodiscard]] uint32_t LzhufDecodedSize(const void* pBlock, size_t blockSize);

// Unpacks a block of blockSize bytes into pDest and returns the number of bytes
// written, which is the size from the header. Returns 0, writing nothing, when
// the block is shorter than its header or the size exceeds destCapacity. Reads
// never go past blockSize: a truncated block decodes as if followed by 0 bytes,
// so it yields the full size with garbage at the end, never more bytes.
// pConsumed, when given, receives how many bytes of the block (its header
// included) the bit stream took to reach the unpacked size, the 0 bytes that
// stood in for missing input counted too: a value beyond blockSize means the
// block ended early and its output is damaged. A block as the encoder wrote it
// consumes exactly its size, so bytes stored behind a block are found there.
// On a refused block it receives 0.
[[nodiscard]] size_t LzhufDecode(const void* pBlock, size_t blockSize, void* pDest, size_t destCapacity,
                                 size_t* pConsumed = nullptr);
