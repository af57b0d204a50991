// The pack format: the writer's output, the reader's checks on damaged and
// hostile packs, and the scramblers.
#include "FilesTestUtil.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"

#include <algorithm>

namespace {

std::string LogText()
{
    // The buffer has the ring's full capacity, so the copy has room for as much text as the ring
    // can hold.
    char text[LogRing::kCapacity];
    g_LogRing.CopyUnlocked(text, sizeof(text));
    return text;
}

// The order matters to the tests: the folder is at index 0 and readme.txt at index 3, and the
// folder is also the first entry after sorting.
std::vector<PackSourceEntry> SampleEntries()
{
    return {MakeFolderEntry("Levels"), MakeFileEntry("Levels\\a.lev", "level a\r\n"),
            MakeFileEntry("Levels\\b.lev", "level b\r\n"), MakeFileEntry("readme.txt", "hello")};
}

// Offsets in the decoded sample pack (no properties).
constexpr size_t kEntryCountOffset = 24;
// Without properties the entry count directly follows the property count at 20, and its four bytes
// end at 28. A pack with properties has its entries further on, so these offsets don't fit it.
constexpr size_t kFirstEntryOffset = 28;

class PackTest : public CScratchFolderTest {};

}  // namespace

TEST_F(PackTest, WriterIsDeterministicAndSortsEntries)
{
    std::vector<PackSourceEntry> shuffled = SampleEntries();
    // Puts the folder last and readme.txt first; equal output then proves that the writer sorts
    // and doesn't keep the caller's order.
    std::swap(shuffled[0], shuffled[3]);
    const std::vector<uint8_t> first = BuildPack(SampleEntries());
    const std::vector<uint8_t> second = BuildPack(shuffled);
    EXPECT_EQ(first, second);
    const std::vector<uint8_t> decoded = Descramble(first);
    EXPECT_EQ(GetU32At(decoded, 0), kPackMagic);
    EXPECT_EQ(GetU32At(decoded, 12), decoded.size());
    // The checksum covers everything from byte 20 to the end. The magic, the checksum itself and
    // the size word at 12 lie outside it.
    EXPECT_EQ(GetU32At(decoded, 4), Pack_Crc32(0, decoded.data() + 20, decoded.size() - 20));
    EXPECT_EQ(GetU32At(decoded, kEntryCountOffset), 4u);
    // The first entry is the folder "Levels".
    EXPECT_EQ(decoded[kFirstEntryOffset], 6);
    // The name follows a two-byte length, so its six characters take bytes 30 to 35, and the entry
    // type comes straight after them at 36.
    EXPECT_EQ(std::string(decoded.begin() + kFirstEntryOffset + 2, decoded.begin() + kFirstEntryOffset + 8), "Levels");
    EXPECT_EQ(GetU32At(decoded, kFirstEntryOffset + 8), kPackEntryFolder);
    // Stored bytes are scrambled.
    EXPECT_EQ(AsString(decoded).find("level a"), AsString(decoded).rfind("level a"));
    EXPECT_EQ(AsString(first).find("level a"), std::string::npos);
}

TEST_F(PackTest, WriterRefusesNamesTheGameCannotUse)
{
    std::vector<uint8_t> image;
    std::string error;
    // The entry lists hold an empty name, a name of 256 characters, and two names that become the
    // same once case and the kind of slash are ignored.
    const std::vector<std::vector<PackSourceEntry>> bad = {
        {MakeFileEntry("", "x")},
        {MakeFileEntry(std::string(256, 'n'), "x")},
        {MakeFileEntry("a\\B.txt", "x"), MakeFileEntry("A/b.TXT", "y")},
    };
    for (const auto& entries : bad) {
        // Cleared each round so that a message left by the previous list can't pass for this one.
        error.clear();
        EXPECT_FALSE(Pack_Build(entries, {}, image, error));
        EXPECT_FALSE(error.empty());
    }
    // Property names have a length limit of their own: 64 characters are already refused.
    EXPECT_FALSE(Pack_Build({}, {{std::string(64, 'p'), "v"}}, image, error));
    EXPECT_TRUE(Pack_Build({}, {}, image, error)) << error;  // an empty pack is valid
}

TEST_F(PackTest, PropertiesAreKeptWithTheNode)
{
    WriteFile("p.dat", AsString(BuildPack(SampleEntries(), {{"author", "someone"}, {"version", "3"}})));
    CFileSystem* pNode = g_FileSystem.Mount("p.dat", nullptr, &g_PackScrambler);
    ASSERT_NE(pNode, nullptr);
    ASSERT_EQ(pNode->GetPropertyCount(), 2u);
    PackProperty property{};
    // Index 1 is the second property in the order in which the writer was given them.
    ASSERT_TRUE(pNode->GetProperty(1, property));
    EXPECT_STREQ(property.szName, "version");
    EXPECT_STREQ(property.szValue, "3");
    // With properties present the entries start later than in the plain sample, so finding all
    // four shows that the reader stepped over the properties correctly.
    EXPECT_EQ(pNode->GetEntryCount(), 4u);
    EXPECT_FALSE(pNode->IsDamaged());
}

TEST_F(PackTest, DamagedAndHostilePacksMountEmpty)
{
    const std::vector<uint8_t> good = Descramble(BuildPack(SampleEntries()));
    // Works on a copy and recomputes the checksum, so a patched pack gets past that test and
    // reaches the bounds check it is meant for.
    auto withChecksum = [](std::vector<uint8_t> decoded) {
        FixChecksum(decoded);
        return decoded;
    };
    // Overwrites one 32-bit word of the good pack. In the first entry the name ends at 28 + 2 + 6
    // = 36; the data offset is at 36 + 4 = 40 and the data size at 36 + 12 = 48.
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        PutU32At(bytes, offset, value);
        return withChecksum(bytes);
    };
    std::vector<uint8_t> flipped = good;
    // This copy deliberately doesn't go through withChecksum, since repairing the checksum would
    // hide the damage.
    flipped[flipped.size() - 2] ^= 0x01;  // a data byte: only the checksum notices

    std::vector<uint8_t> longName = good;  // first name's length runs past the end
    // Both length bytes at 0xFF claim a name of 65535 characters, far more than the sample pack
    // holds.
    longName[kFirstEntryOffset] = 0xFF;
    longName[kFirstEntryOffset + 1] = 0xFF;

    const struct {
        const char* szWhat;
        std::vector<uint8_t> decoded;
    } cases[] = {
        {"empty file", {}},
        {"header only", {good.begin(), good.begin() + 20}},
        {"truncated", {good.begin(), good.begin() + good.size() / 2}},
        {"damaged checksum", flipped},
        {"size word past the file", patched(12, static_cast<uint32_t>(good.size() + 1))},
        {"size word below the directory", patched(12, 21)},
        {"huge entry count", patched(kEntryCountOffset, 0xFFFFFFFFu)},
        {"entry count past the bytes", patched(kEntryCountOffset, 1000)},
        {"huge property count", patched(20, 0x7FFFFFFFu)},
        {"entry offset past the end", patched(kFirstEntryOffset + 2 + 6 + 4, 0xFFFFFFF0u)},
        {"entry size past the end", patched(kFirstEntryOffset + 2 + 6 + 12, static_cast<uint32_t>(good.size() + 1))},
        {"name length past the end", withChecksum(longName)},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> stored = c.decoded;
        // The scrambler is its own inverse, so the call that decodes a pack also turns these
        // decoded images into their stored form.
        PackScrambler_Apply(stored.data(), 0, static_cast<uint32_t>(stored.size()));
        WriteFile("bad.dat", AsString(stored));
        // Every case uses the same file name, so without the reset the message of an earlier case
        // would satisfy the log check below.
        g_LogRing.ResetForTests();
        CFileSystem* pNode = g_FileSystem.Mount("bad.dat", nullptr, &g_PackScrambler);
        ASSERT_NE(pNode, nullptr) << c.szWhat;  // the file exists: it mounts, empty
        EXPECT_EQ(pNode->GetEntryCount(), 0u) << c.szWhat;
        EXPECT_TRUE(pNode->IsDamaged()) << c.szWhat;
        // The good pack contains readme.txt, so finding it here would mean that part of a damaged
        // directory had been kept.
        EXPECT_EQ(g_FileSystem.Exists("readme.txt"), 0) << c.szWhat;
        EXPECT_NE(LogText().find("Damaged pack file 'bad.dat'"), std::string::npos) << c.szWhat;
    }
    // Unmounts the damaged nodes, so the lookup at the end is answered by the good pack alone.
    g_FileSystem.CloseAll();
    // The untouched pack mounts with its entries.
    std::vector<uint8_t> stored = good;
    // The counterpart to the cases above: the same route with unpatched bytes must succeed, which
    // shows that the refusals come from the patches and not from the setup.
    PackScrambler_Apply(stored.data(), 0, static_cast<uint32_t>(stored.size()));
    WriteFile("good.dat", AsString(stored));
    CFileSystem* pNode = g_FileSystem.Mount("good.dat", nullptr, &g_PackScrambler);
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(pNode->GetEntryCount(), 4u);
    EXPECT_EQ(g_FileSystem.Exists("readme.txt"), 1);
}

TEST_F(PackTest, ATrailingTailBeyondTheStatedSizeIsIgnored)
{
    std::vector<uint8_t> stored = BuildPack(SampleEntries());
    // The extra bytes leave the size word as it was. The reader has to take the stated size, not
    // the file's length, both as its limit and as the range of the checksum.
    stored.resize(stored.size() + 100, 0xAB);
    WriteFile("tail.dat", AsString(stored));
    CFileSystem* pNode = g_FileSystem.Mount("tail.dat", nullptr, &g_PackScrambler);
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(pNode->GetEntryCount(), 4u);
}

TEST_F(PackTest, CollectFolderKeepsCaseAddsFoldersAndIsReproducible)
{
    WriteFile("tree/Sound/Click.wav", "click");
    WriteFile("tree/Levels/Sub/A.lev", "a");
    WriteFile("tree/Levels/b.lev", "b");
    // A folder without files leaves no trace in file names, so it survives only if it gets an
    // entry of its own.
    std::filesystem::create_directories(m_Root / "tree" / "Empty");
    std::vector<PackSourceEntry> entries;
    std::string error;
    ASSERT_TRUE(Pack_CollectFolder("tree", entries, error)) << error;
    std::vector<std::string> names;
    for (const PackSourceEntry& entry : entries)
        names.push_back(entry.name + (entry.bFolder ? "/" : ""));
    // Sorting makes the comparison independent of the order in which the folder was walked. It
    // goes by byte value, so "Levels\Sub" comes before "Levels\b.lev", capitals being lower than
    // small letters.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"Empty/", "Levels/", "Levels\\Sub/", "Levels\\Sub\\A.lev",
                                               "Levels\\b.lev", "Sound/", "Sound\\Click.wav"};
    EXPECT_EQ(names, expected);

    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    ASSERT_TRUE(Pack_Build(entries, {}, first, error));
    std::vector<PackSourceEntry> again;
    // The trailing slash must not end up in the entry names; the two images would differ if it
    // did.
    ASSERT_TRUE(Pack_CollectFolder("tree/", again, error));
    ASSERT_TRUE(Pack_Build(again, {}, second, error));
    EXPECT_EQ(first, second);

    WriteFile("tree.dat", AsString(first));
    ASSERT_NE(g_FileSystem.Mount("tree.dat", nullptr, &g_PackScrambler), nullptr);
    // With the tree gone from disk, only the mounted pack can answer the lookup, which also uses
    // lower case for names stored with capitals.
    std::filesystem::remove_all(m_Root / "tree");
    EXPECT_EQ(g_FileSystem.Exists("levels\\sub\\a.lev"), 1);
    EXPECT_FALSE(Pack_CollectFolder("tree", again, error));
}

TEST(Scramblers, AreTheirOwnInverseAndStateless)
{
    std::string plain(1000, '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 7);
    // The last start is 256 below 2^32, so positions wrap to 0 within the 1000 bytes; the other
    // starts cover even, odd and larger positions.
    for (uint32_t start : {0u, 1u, 3u, 4097u, 0xFFFFFF00u}) {
        std::string whole = plain;
        PackScrambler_Apply(whole.data(), start, 1000);
        EXPECT_NE(whole, plain);
        // Transformed in odd pieces: the same bytes as in one call.
        std::string pieces = plain;
        // The position passed is start + at, so the key depends on the place in the file and not
        // on earlier calls. Since 37 is odd, pieces begin at every remainder modulo 4, and the
        // last one is a single byte (27 * 37 = 999).
        for (uint32_t at = 0; at < 1000; at += 37)
            PackScrambler_Apply(pieces.data() + at, start + at, std::min(37u, 1000u - at));
        EXPECT_EQ(pieces, whole) << start;
        PackScrambler_Apply(whole.data(), start, 1000);
        EXPECT_EQ(whole, plain);
    }
    std::string a = plain;
    std::string b = plain;
    std::string c = plain;
    // The file name takes part in the key: its case makes no difference, but another name gives
    // other bytes. A record file stored under a new name would therefore no longer decode.
    RecordScrambler_Apply("records.lrec", a.data(), 0, 1000);
    RecordScrambler_Apply("RECORDS.LREC", b.data(), 0, 1000);
    RecordScrambler_Apply("other.lrec", c.data(), 0, 1000);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    RecordScrambler_Apply("records.lrec", a.data(), 0, 1000);
    EXPECT_EQ(a, plain);
}

TEST(PackCrc32, MatchesTheStandardCheckValue)
{
    // 0xCBF43926 is the published check value of the common CRC-32 for these nine digits.
    EXPECT_EQ(Pack_Crc32(0, "123456789", 9), 0xCBF43926u);
    // The result of one call is the starting value of the next, so data can be fed in pieces.
    EXPECT_EQ(Pack_Crc32(Pack_Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(Pack_Crc32(0, "", 0), 0u);
}

namespace {

// The plain table-driven CRC-32, a byte at a time: the reference for the fast one.
uint32_t BytewiseCrc32(uint32_t previous, const uint8_t* pBytes, size_t size)
{
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        // Works from the lowest bit up with the reflected polynomial, so bytes enter at the low
        // end and the remainder shifts right.
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    // Inverting on entry undoes the inversion on return, which is what lets one result be passed
    // on as the next call's previous value.
    uint32_t crc = ~previous;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ pBytes[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// The FNV-1a step: exclusive-or first, then multiply, wrapping modulo 2^64. The hash comes in as a
// parameter so that many buffers can be folded into one value.
uint64_t Fnv1a64(uint64_t hash, const uint8_t* pBytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= pBytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// The scrambled bytes of a fixed pattern for many start positions (wrapping past
// 4 GiB included), lengths and buffer alignments, folded into one digest.
template <typename Apply>
uint64_t ScrambleDigest(Apply apply)
{
    const uint32_t starts[] = {0u, 1u, 2u, 3u, 5u, 4097u, 0x7FFFFFFEu, 0xFFFFFFF0u, 0xFFFFFFFDu};
    // Lengths from 0 to 9 expose mistakes in the handling of leading and trailing bytes around
    // whole words. With 9 starts, 12 lengths and 4 shifts, 432 buffers go into the digest.
    const uint32_t lengths[] = {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 31u, 64u, 1000u};
    uint64_t hash = 0xCBF29CE484222325ull;
    // The eight spare bytes leave room for the largest shift: 3 + 1000 stays within 1008.
    std::vector<uint8_t> buffer(1000 + 8);
    for (uint32_t start : starts)
        for (uint32_t length : lengths)
            for (size_t shift = 0; shift < 4; ++shift) {
                // Refilled for each combination, so no result depends on what the previous one
                // left in the buffer.
                for (size_t i = 0; i < buffer.size(); ++i)
                    buffer[i] = static_cast<uint8_t>(i * 7 + 3);
                apply(buffer.data() + shift, start, length);
                // The whole buffer is hashed, not just the transformed part, so a write outside
                // the requested range changes the digest too.
                hash = Fnv1a64(hash, buffer.data(), buffer.size());
            }
    return hash;
}

}  // namespace

TEST(PackCrc32, MatchesTheBytewiseTableOverLengthsAndAlignments)
{
    std::vector<uint8_t> data(70000);
    // A fixed seed gives the same data, offsets and lengths on every run, so a failure can be
    // repeated.
    uint32_t seed = 12345;
    for (uint8_t& byte : data) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after very short
        // periods.
        byte = static_cast<uint8_t>(seed >> 16);
    }
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        const size_t offset = (seed >> 8) % 64;
        seed = seed * 1103515245u + 12345u;
        // The first 64 rounds take each length from 0 to 63 once; later ones take larger lengths,
        // kept below the bytes left after the offset.
        const size_t length = i < 64 ? static_cast<size_t>(i) : (seed >> 4) % (data.size() - offset);
        // Two rounds in three start from an arbitrary previous value, so continuing a checksum is
        // compared as well as starting one.
        const uint32_t previous = i % 3 == 0 ? 0u : seed;
        ASSERT_EQ(Pack_Crc32(previous, data.data() + offset, length),
                  BytewiseCrc32(previous, data.data() + offset, length))
            << "offset " << offset << " length " << length;
    }
    // Chained over uneven pieces: the same as in one call.
    uint32_t chained = 0;
    // 13 doesn't divide 70000, so the last of the pieces is only 8 bytes long (70000 - 5384 * 13).
    for (size_t at = 0; at < data.size(); at += 13)
        chained = Pack_Crc32(chained, data.data() + at, std::min<size_t>(13, data.size() - at));
    EXPECT_EQ(chained, BytewiseCrc32(0, data.data(), data.size()));
}

TEST(Scramblers, KeepTheirKeyStreams)
{
    // The stored bytes of every pack, record and replay file depend on these.
    const uint64_t pack = ScrambleDigest([](uint8_t* p, uint32_t start, uint32_t length) {
        PackScrambler_Apply(p, start, length);
    });
    const uint64_t record = ScrambleDigest([](uint8_t* p, uint32_t start, uint32_t length) {
        // The name is part of the key, so the expected digest holds for this name only.
        RecordScrambler_Apply("records.lrec", p, start, length);
    });
    EXPECT_EQ(pack, 0x1C34C85EB199BA49ull) << std::hex << pack;
    EXPECT_EQ(record, 0x9A89A0AF074F5B45ull) << std::hex << record;
}
