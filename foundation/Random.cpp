// MT19937 (period 2^19937 - 1): 624 words of state, a new block generated when
// all of them have been used.
#include "foundation/Random.h"

#include "platform/os/Clock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

constexpr int kStateSize = 624;
constexpr int kShift = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr uint32_t kDefaultSeed = 5489u;

struct MersenneTwister {
    uint32_t aState[kStateSize];
    // Index of the next unused word. kStateSize means the block is used up, and one more marks a
    // state that was never seeded.
    int nIndex = kStateSize + 1;  // kStateSize + 1: not seeded yet

    void Seed(uint32_t seed)
    {
        aState[0] = seed;
        // The loop runs on the member itself and so leaves nIndex at kStateSize, which makes the
        // following Next generate a block before it hands out a number.
        for (nIndex = 1; nIndex < kStateSize; ++nIndex)
            aState[nIndex] = 1812433253u * (aState[nIndex - 1] ^ (aState[nIndex - 1] >> 30)) +
                             static_cast<uint32_t>(nIndex);
    }

    void SeedArray(const uint32_t* pKey, size_t length)
    {
        Seed(19650218u);
        int i = 1;
        size_t j = 0;
        // Runs for the longer of state and key, so every key word is mixed in: a key of 7 words is
        // cycled through over 624 steps.
        for (size_t k = (kStateSize > length ? kStateSize : length); k > 0; --k) {
            aState[i] = (aState[i] ^ ((aState[i - 1] ^ (aState[i - 1] >> 30)) * 1664525u)) + pKey[j] +
                        static_cast<uint32_t>(j);
            ++i;
            ++j;
            if (i >= kStateSize) {
                // Word 0 takes the last word's value before i restarts at 1, because the next step
                // reads aState[i - 1].
                aState[0] = aState[kStateSize - 1];
                i = 1;
            }
            if (j >= length)
                j = 0;
        }
        for (int k = kStateSize - 1; k > 0; --k) {
            aState[i] = (aState[i] ^ ((aState[i - 1] ^ (aState[i - 1] >> 30)) * 1566083941u)) -
                        static_cast<uint32_t>(i);
            ++i;
            if (i >= kStateSize) {
                aState[0] = aState[kStateSize - 1];
                i = 1;
            }
        }
        aState[0] = 0x80000000u;  // a non-zero initial state
    }

    uint32_t Next()
    {
        if (nIndex >= kStateSize) {
            if (nIndex == kStateSize + 1)
                Seed(kDefaultSeed);
            // The block is renewed in place, so the ascending order is part of the algorithm: from
            // k = 227 on, (k + 397) % 624 points at words already renewed in this pass.
            for (int k = 0; k < kStateSize; ++k) {
                const uint32_t y = (aState[k] & kUpperMask) | (aState[(k + 1) % kStateSize] & kLowerMask);
                aState[k] = aState[(k + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
            }
            nIndex = 0;
        }
        // Tempering works on a copy; the stored word must stay untouched because the next block is
        // computed from it.
        uint32_t y = aState[nIndex++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }
};

std::mutex& RandLock()
{
    // A local static is built on first use, so code that runs during static initialization, like
    // the seeder below, finds the lock ready.
    static std::mutex lock;
    return lock;
}

MersenneTwister& Generator()
{
    static MersenneTwister generator;
    return generator;
}

uint32_t CounterLowWord()
{
    // Goes through 64 bits first so that the nanosecond count is cut to its low 32 bits, which
    // repeat about every 4.3 seconds.
    return static_cast<uint32_t>(static_cast<uint64_t>(Os_MonotonicSeconds() * 1e9));
}

// Seeds the generator once before the entry function: two clock readings 1 ms
// apart, the first one scrambled, the time in seconds, and fixed filler words.
struct CRandomSeeder {
    CRandomSeeder()
    {
        const uint32_t first = CounterLowWord();
        // The pause moves the second reading on by about a million nanoseconds or more, so the two
        // key words differ.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint32_t second = CounterLowWord();
        const uint32_t key[7] = {
            first, second, first * 2654435761u, static_cast<uint32_t>(std::time(nullptr)),
            0x5A454E54u, 0x48415221u, 0x0BA11u,
        };
        RandSeedArray(key, 7);
    }
} g_RandomSeeder;

}  // namespace

uint32_t RandU32()
{
    std::scoped_lock lock(RandLock());
    return Generator().Next();
}

void RandSeed(uint32_t seed)
{
    std::scoped_lock lock(RandLock());
    Generator().Seed(seed);
}

void RandSeedArray(const uint32_t* pKey, size_t length)
{
    static const uint32_t kNoKey[1] = {0};
    // A missing or empty key becomes a single zero word, since SeedArray reads pKey[0] even when
    // the length is 0.
    if (!pKey || length == 0) {
        pKey = kNoKey;
        length = 1;
    }
    // The mutex is not recursive, so nothing that already holds it may call this function.
    std::scoped_lock lock(RandLock());
    Generator().SeedArray(pKey, length);
}
