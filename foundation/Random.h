// The Mersenne Twister MT19937 with its reference seeding and tempering. It is
// seeded once before the entry function from clock readings and the time; the
// game draws one number from it (the stamp of a freshly reset settings file).
// Safe on any thread (one lock).
#pragma once

#include <cstddef>
#include <cstdint>

// The next 32-bit number (seeds with the reference default first if no seed was given).
uint32_t RandU32();

// Reference seeding by one word and by an array of words.
void RandSeed(uint32_t seed);
void RandSeedArray(const uint32_t* pKey, size_t length);
