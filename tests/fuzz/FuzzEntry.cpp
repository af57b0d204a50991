// The entry point of every fuzz target. LeakSanitizer cannot report a lost
// tracked block (memAlloc): the allocation table still points at every live
// one. So the entry counts the live blocks around a run of the target; when
// the run left more than it found, it runs the input a second time, and stops
// the fuzzing when that run left more again. A first run may fill what lives
// for the whole process (caches, lazily made tables); a second run of the same
// input finds them made, so whatever it leaves behind is lost. An input whose
// first run left no more blocks needs no second run.
#include "tests/fuzz/FuzzTarget.h"

#include "foundation/Memory.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t start = Mem_GetLiveCount();
    int result = FuzzOneInput(data, size);
    const size_t before = Mem_GetLiveCount();
    if (before <= start)
        return result;
    result = FuzzOneInput(data, size);
    const size_t after = Mem_GetLiveCount();
    if (after > before) {
        std::fprintf(stderr, "fuzz: a second run of this input left %zu more tracked block(s) alive (%zu, then %zu)\n",
                     after - before, before, after);
        std::abort();
    }
    return result;
}
