// Tracked heap blocks for data-sized allocations (files, replies, replays,
// image and sound data). Every block handed out is recorded with its size; only
// recorded blocks are freed, and an exhausted heap becomes an error report.
#pragma once

#include <cstddef>
#include <cstdint>

// Creates the allocation table if it does not exist yet (also done on first use).
void MemInit();

// Returns a recorded block of size bytes, or null (and an error report) on failure.
void* memAlloc(size_t size);

// Frees a recorded block; null and unrecorded pointers are ignored.
void memFree(void* pointer);

// Resizes a recorded block; an unrecorded pointer (null included) gives null
// without touching the heap. On failure the old block stays valid but unrecorded.
void* memRealloc(void* pointer, size_t size);

// Sets size bytes to 0.
void memZero(void* pointer, size_t size);

// Reads a whole file through the file-system root (loose file first, then the
// mounted packs) into a recorded block of exactly its size; null on failure.
// pSize receives the file's size when given (also when only the allocation failed).
void* memLoadFile(const char* szName, size_t* pSize = nullptr);

// Test seams: the number of live recorded blocks, whether a pointer is recorded,
// and the number of table blocks in the chain.
size_t Mem_GetLiveCount();
bool Mem_IsRecorded(const void* pointer);
size_t Mem_GetTableBlockCount();

// Test seam: makes the next heap allocations fail (0 turns it off), to exercise
// the out-of-memory paths.
void Mem_FailNextAllocations(int count);
