// What each fuzz target defines: one run of the target on an input. The shared
// entry point (FuzzEntry.cpp) calls it; the target returns 0.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzOneInput(const uint8_t* data, size_t size);
