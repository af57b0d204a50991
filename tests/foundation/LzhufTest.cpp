#include "foundation/Lzhuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& source)
{
    std::vector<uint8_t> block(source.size() + source.size() / 8 + 1024);
    const size_t size = LzhufEncode(source.data(), source.size(), block.data(), block.size());
    block.resize(size);
    return block;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& block)
{
    std::vector<uint8_t> out(LzhufDecodedSize(block.data(), block.size()));
    out.resize(LzhufDecode(block.data(), block.size(), out.data(), out.size()));
    return out;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

// Small, repetitive byte deltas, like the tilt samples of a replay.
std::vector<uint8_t> TiltLikeBytes(size_t count)
{
    std::mt19937 generator(7);
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((generator() % 5) - 2 + (i % 97 == 0 ? 40 : 0));
    return bytes;
}

TEST(Lzhuf, GoldenBlocks)
{
    EXPECT_EQ(Encode({}), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Encode({'A'}), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0xE6, 0x80}));
    EXPECT_EQ(Decode({0x01, 0x00, 0x00, 0x00, 0xE6, 0x80}), (std::vector<uint8_t>{'A'}));
    uint8_t out[4] = {9, 9, 9, 9};
    const uint8_t empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(LzhufDecode(empty, sizeof(empty), out, sizeof(out)), 0u);
    EXPECT_EQ(out[0], 9);
}

TEST(Lzhuf, RoundTripsOverSizes)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    for (size_t size : {0u, 1u, 2u, 3u, 59u, 60u, 61u, 4095u, 4096u, 4097u})
        cases.emplace_back("random " + std::to_string(size), RandomBytes(size, static_cast<uint32_t>(size)));
    for (size_t size : {2u, 59u, 60u, 61u, 4095u, 4096u, 4097u})
        cases.emplace_back("spaces " + std::to_string(size), std::vector<uint8_t>(size, ' '));
    cases.emplace_back("100000 zeros", std::vector<uint8_t>(100000, 0));
    cases.emplace_back("50 KB random (tree rebuilds)", RandomBytes(50000, 1));
    cases.emplace_back("tilt-like", TiltLikeBytes(30000));
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "Level " + std::to_string(i % 37) + " finished in " + std::to_string(i * 13 % 1000) + " ms\r\n";
    cases.emplace_back("text", std::vector<uint8_t>(text.begin(), text.end()));

    for (const auto& [name, source] : cases) {
        const std::vector<uint8_t> block = Encode(source);
        ASSERT_GE(block.size(), 4u) << name;
        EXPECT_EQ(LzhufDecodedSize(block.data(), block.size()), source.size()) << name;
        EXPECT_EQ(Decode(block), source) << name;
    }
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001B3ull;
    return hash;
}

// Pins the bit stream: the packed settings and replays already stored must keep
// decoding, and a faster match search must still choose the same matches.
TEST(Lzhuf, BitStreamStaysTheSame)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Player " + std::to_string(i % 11) + " set a record of " + std::to_string(i * 7919 % 100000) + " ms\r\n";
    const struct {
        const char* szWhat;
        std::vector<uint8_t> source;
        size_t packedSize;
        uint64_t hash;
    } cases[] = {
        {"spaces", std::vector<uint8_t>(5000, ' '), 137, 0x807b5a981c38608dull},
        {"zeros", std::vector<uint8_t>(100000, 0), 2129, 0x96f4c3361ff6da1aull},
        {"random", RandomBytes(50000, 1), 50147, 0x6767d935a0c5d653ull},
        {"tilt-like", TiltLikeBytes(30000), 11537, 0x14c7523bbd8b3b89ull},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), 1822, 0x2360ac7a7fbfab5bull},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> block = Encode(c.source);
        EXPECT_EQ(block.size(), c.packedSize) << c.szWhat;
        EXPECT_EQ(Fnv1a(block), c.hash) << c.szWhat;
    }
}

// The prefer-smallest de Bruijn sequence of order 2 over k letters: each
// ordered pair of letters follows each other exactly once in k * k places.
void DeBruijnPairs(int k, int t, int p, std::vector<int>& a, std::vector<int>& out)
{
    if (t > 2) {
        if (2 % p == 0)
            for (int j = 1; j <= p; ++j)
                out.push_back(a[j]);
        return;
    }
    a[t] = a[t - p];
    DeBruijnPairs(k, t + 1, p, a, out);
    for (int j = a[t - p] + 1; j < k; ++j) {
        a[t] = j;
        DeBruijnPairs(k, t + 1, t, a, out);
    }
}

// Input whose coded symbols are almost only matches of lengths 60 down to 52,
// counted so that their frequencies grow like a Fibonacci chain over the
// never-seen symbols; the adaptive tree then puts those symbols 17 levels
// deep, and the four new bytes at the end get 17-bit codes. A block is a letter
// and spaces; every letter is refreshed with 59 spaces often enough that each
// block matches exactly its own length, and consecutive letters follow a de
// Bruijn sequence so that no block's match runs on into the next one.
std::vector<uint8_t> SkewedMatches()
{
    const uint32_t counts[] = {3649, 5673, 3414, 2072, 1215, 816, 390, 378, 1};  // lengths 60, 59, ...
    constexpr int kLetters = 8;
    constexpr size_t kRefreshEvery = 45;
    std::vector<int> a(3, 0);
    std::vector<int> letters;
    DeBruijnPairs(kLetters, 1, 1, a, letters);
    std::vector<int> lengths;
    for (size_t k = 0; k < std::size(counts); ++k)
        lengths.insert(lengths.end(), counts[k], 60 - static_cast<int>(k));
    uint32_t state = 12345;
    for (size_t i = lengths.size(); i > 1; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(lengths[i - 1], lengths[(state >> 8) % i]);
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (i % kRefreshEvery == 0)
            for (int x = 0; x < kLetters; ++x) {
                bytes.push_back(static_cast<uint8_t>('A' + x));
                bytes.insert(bytes.end(), 59, ' ');
            }
        bytes.push_back(static_cast<uint8_t>('A' + letters[i % letters.size()]));
        bytes.insert(bytes.end(), static_cast<size_t>(lengths[i] - 1), ' ');
    }
    for (uint8_t rare : {0xFE, 0xFD, 0xFC, 0xFB})
        bytes.push_back(rare);
    return bytes;
}

// A coder that kept only 16 bits of a symbol's code would write those four
// codes wrongly: the block would no longer decode, and its bytes would change.
TEST(Lzhuf, CodesLongerThan16BitsAreWrittenWhole)
{
    const std::vector<uint8_t> source = SkewedMatches();
    ASSERT_EQ(source.size(), 1211993u);
    const std::vector<uint8_t> block = Encode(source);
    EXPECT_EQ(block.size(), 35348u);
    EXPECT_EQ(Fnv1a(block), 0xc760c099b9539975ull);
    EXPECT_EQ(Decode(block), source);
}

TEST(Lzhuf, RepetitiveDataPacksSmall)
{
    const std::vector<uint8_t> zeros(10000, 0x55);
    EXPECT_LT(Encode(zeros).size(), 10000u / 20);
    const std::vector<uint8_t> tilt = TiltLikeBytes(30000);
    EXPECT_LT(Encode(tilt).size(), tilt.size() / 2);
}

TEST(Lzhuf, TooSmallCapacityWritesNothingBeyondIt)
{
    const std::vector<uint8_t> source = RandomBytes(5000, 3);
    const size_t fullSize = Encode(source).size();
    ASSERT_GT(fullSize, 4u);
    for (size_t capacity : {size_t{0}, size_t{3}, size_t{4}, size_t{100}, fullSize - 1}) {
        std::vector<uint8_t> out(capacity + 16, 0xCD);
        EXPECT_EQ(LzhufEncode(source.data(), source.size(), out.data(), capacity), 0u) << capacity;
        for (size_t i = capacity; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xCD) << "canary overwritten at " << i << " for capacity " << capacity;
    }
    std::vector<uint8_t> exact(fullSize);
    EXPECT_EQ(LzhufEncode(source.data(), source.size(), exact.data(), exact.size()), fullSize);

    // The decoder refuses a destination smaller than the header's size.
    const std::vector<uint8_t> block = Encode(source);
    std::vector<uint8_t> out(source.size() + 16, 0xCD);
    EXPECT_EQ(LzhufDecode(block.data(), block.size(), out.data(), source.size() - 1), 0u);
    EXPECT_EQ(out[0], 0xCD);
}

TEST(Lzhuf, DamagedBlocksStayInBounds)
{
    const std::vector<uint8_t> source = TiltLikeBytes(20000);
    const std::vector<uint8_t> block = Encode(source);
    // Truncated: still exactly the header's size, garbage at the end.
    for (size_t keep : {size_t{0}, size_t{3}, size_t{4}, size_t{5}, block.size() / 2, block.size() - 1}) {
        std::vector<uint8_t> out(source.size() + 64, 0xCD);
        const size_t written = LzhufDecode(block.data(), keep, out.data(), source.size());
        EXPECT_EQ(written, keep >= 4 ? source.size() : 0u) << keep;
        for (size_t i = source.size(); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xCD) << keep;
    }
    // Random bytes behind a plausible header decode to the size and no further.
    std::vector<uint8_t> noise = RandomBytes(300, 9);
    noise[0] = 0x10;
    noise[1] = 0x27;
    noise[2] = noise[3] = 0;  // 10000 bytes
    std::vector<uint8_t> out(10000 + 64, 0xCD);
    EXPECT_EQ(LzhufDecode(noise.data(), noise.size(), out.data(), 10000), 10000u);
    for (size_t i = 10000; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xCD);
    EXPECT_EQ(LzhufDecodedSize(noise.data(), 3), 0u);
}

// A block consumes exactly the bytes the encoder wrote, so data stored behind
// it can be found; a block cut anywhere in its bit stream needs bytes beyond
// its end, which is how a reader tells a cut block from a whole one.
TEST(Lzhuf, ReportsTheBytesItConsumed)
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "Name" + std::to_string(i * 7 % 23) + " ";
    const struct {
        const char* szWhat;
        std::vector<uint8_t> source;
    } cases[] = {
        {"one byte", {'A'}},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"random", RandomBytes(3000, 5)},
        {"tilt-like", TiltLikeBytes(5000)},
        {"zeros", std::vector<uint8_t>(20000, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        std::vector<uint8_t> block = Encode(c.source);
        std::vector<uint8_t> out(c.source.size());
        size_t consumed = 1;
        ASSERT_EQ(LzhufDecode(block.data(), block.size(), out.data(), out.size(), &consumed), c.source.size());
        EXPECT_EQ(consumed, block.size());
        const size_t blockSize = block.size();
        for (uint8_t tail : {0x00, 0xFF, 0x5A})
            block.push_back(tail);
        ASSERT_EQ(LzhufDecode(block.data(), block.size(), out.data(), out.size(), &consumed), c.source.size());
        EXPECT_EQ(consumed, blockSize) << "bytes behind the block are not taken";
        EXPECT_EQ(out, c.source);
        for (size_t keep = kLzhufHeaderSize; keep < blockSize; ++keep) {
            ASSERT_EQ(LzhufDecode(block.data(), keep, out.data(), out.size(), &consumed), c.source.size());
            ASSERT_GT(consumed, keep) << "a block cut to " << keep << " bytes looks whole";
        }
    }
    size_t consumed = 1;
    const uint8_t empty[4] = {0, 0, 0, 0};
    uint8_t out[1];
    EXPECT_EQ(LzhufDecode(empty, sizeof(empty), out, sizeof(out), &consumed), 0u);
    EXPECT_EQ(consumed, 4u) << "an empty block is its header";
    const std::vector<uint8_t> block = Encode(RandomBytes(100, 2));
    EXPECT_EQ(LzhufDecode(block.data(), 3, out, sizeof(out), &consumed), 0u);
    EXPECT_EQ(consumed, 0u) << "a refused block consumes nothing";
    EXPECT_EQ(LzhufDecode(block.data(), block.size(), out, sizeof(out), &consumed), 0u);
    EXPECT_EQ(consumed, 0u);
}

TEST(Lzhuf, ThreadsCodeAtOnce)
{
    const std::vector<uint8_t> source = TiltLikeBytes(20000);
    const std::vector<uint8_t> expected = Encode(source);
    std::vector<std::thread> threads;
    std::vector<int> ok(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            bool good = true;
            for (int i = 0; i < 5; ++i)
                good = good && Encode(source) == expected && Decode(expected) == source;
            ok[t] = good;
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(ok[t]) << t;
}

}  // namespace
