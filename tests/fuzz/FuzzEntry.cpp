// The entry point of every fuzz target. It runs the target twice on the same
// input and stops the run when the second pass left more tracked blocks
// (memAlloc) alive than it found: LeakSanitizer cannot report a lost tracked
// block, since the allocation table still points at every live one. The first
// pass may fill what lives for the whole process (caches, lazily made tables).
#include "tests/fuzz/FuzzTarget.h"

#include "foundation/Memory.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)FuzzOneInput(data, size);
    const size_t before = Mem_GetLiveCount();
    const int result = FuzzOneInput(data, size);
    const size_t after = Mem_GetLiveCount();
    if (after > before) {
        std::fprintf(stderr, "fuzz: one run of this input left %zu tracked block(s) alive (%zu before it, %zu after)\n",
                     after - before, before, after);
        std::abort();
    }
    return result;
}
