/*
 * Exercises a growable byte buffer and the chunk stream written into and read back from memory.
 * Each chunk is a four-byte header, a 24-bit little-endian payload length followed by a type byte,
 * and then the payload; type 255 marks the end. The writer tests compare exact bytes, because the
 * reader finds the next chunk from the stored length alone. The reader tests then cover skipping,
 * damaged input and loading again.
 */
#include "foundation/Buffer.h"
#include "foundation/Chunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the bytes out, so the result stays valid after the writer is reset.
std::vector<uint8_t> Bytes(const ChunkWriter& writer)
{
    return std::vector<uint8_t>(writer.GetData(), writer.GetData() + writer.GetLength());
}

TEST(DataBuffer, StaysTerminatedAndGrowsGeometrically)
{
    DataBuffer buffer;
    EXPECT_STREQ(buffer.GetText(), "");
    size_t reallocations = 0;
    size_t lastCapacity = 0;
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(buffer.Append("x", 1));
        // Capacity changes stand in for reallocations, and the first allocation counts as one.
        if (buffer.GetCapacity() != lastCapacity) {
            ++reallocations;
            lastCapacity = buffer.GetCapacity();
        }
    }
    EXPECT_EQ(buffer.GetLength(), 10000u);
    // The terminator sits just past the counted length, so GetLength does not include it.
    EXPECT_EQ(buffer.GetData()[10000], 0);
    // Growing by a fixed 16 bytes would take 625 steps for 10000 appends, so a bound of 40 only
    // holds when the growth scales with the size.
    EXPECT_LT(reallocations, 40u);
    buffer.Clear();
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_STREQ(buffer.GetText(), "");
    EXPECT_GE(buffer.GetCapacity(), 10000u) << "Clear keeps the allocation";
}

TEST(DataBuffer, TextPrintfAppendsAndCutsAt1024)
{
    DataBuffer buffer;
    ASSERT_TRUE(buffer.AppendString("Report: "));
    ASSERT_TRUE(TextPrintf(buffer, "%d %s\r\n", 42, "lines"));
    EXPECT_STREQ(buffer.GetText(), "Report: 42 lines\r\n");
    EXPECT_GE(buffer.GetCapacity(), buffer.GetLength() + 10000) << "slack for the next lines";

    DataBuffer longText;
    // Text over the limit is cut, and the call still reports success.
    ASSERT_TRUE(TextPrintf(longText, "%s", std::string(5000, 'y').c_str()));
    EXPECT_EQ(longText.GetLength(), 1024u);
}

TEST(ChunkWriter, GoldenBytesOfASmallStream)
{
    ChunkWriter writer(16);
    writer.Reset();
    writer.BeginChunk(3);
    writer.WriteU32(7);
    writer.WriteString("ab");
    writer.EndChunk();
    writer.BeginChunk(255);
    writer.EndChunk();
    // The first length is 8: four bytes for the number, two for the string length and two for
    // "ab", which has no terminator in the stream. The end chunk is a bare header with length 0.
    const std::vector<uint8_t> expected = {0x08, 0x00, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00,
                                           0x02, 0x00, 0x61, 0x62, 0x00, 0x00, 0x00, 0xFF};
    EXPECT_EQ(Bytes(writer), expected);
    EXPECT_FALSE(writer.HasFailed());
}

TEST(ChunkWriter, BeginChunkClosesTheOpenOne)
{
    ChunkWriter writer;
    writer.BeginChunk(0x1FF);  // only the low 8 bits count
    // Starting a chunk ends the open one and fixes its length, so callers may leave out EndChunk
    // between chunks.
    writer.BeginChunk(2);
    writer.WriteU16(0xBEEF);
    writer.BeginChunk(4);
    writer.WriteBlob("xyz", 3);
    writer.EndChunk();
    writer.EndChunk();  // nothing open: no effect
    // The last payload is 7 bytes: a four-byte blob header holding the length 3, then the three
    // bytes.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0xFF,                     // empty 255
                                           0x02, 0x00, 0x00, 0x02, 0xEF, 0xBE,         // u16
                                           0x07, 0x00, 0x00, 0x04, 0x03, 0x00, 0x00, 0x00, 'x', 'y', 'z'};
    EXPECT_EQ(Bytes(writer), expected);
}

TEST(ChunkWriter, RefusesWhatCannotBeFramed)
{
    ChunkWriter writer;
    writer.BeginChunk(1);
    // A string's length is stored in 16 bits, so 65535 is the longest that fits. The refused
    // string leaves just the four-byte chunk header behind.
    writer.WriteString(std::string(65536, 's').c_str());
    EXPECT_TRUE(writer.HasFailed());
    EXPECT_EQ(writer.GetLength(), 4u) << "the over-long string wrote nothing";

    // The failure flag stays set until Reset, so one check after writing everything is enough.
    writer.Reset();
    EXPECT_FALSE(writer.HasFailed());
    writer.BeginChunk(1);
    writer.WriteString(std::string(65535, 's').c_str());
    writer.EndChunk();
    EXPECT_FALSE(writer.HasFailed()) << "65535 bytes still fit";

    writer.Reset();
    const std::vector<uint8_t> big(kChunkMaxPayload + 1, 0xAB);
    writer.BeginChunk(1);
    // One byte over the largest payload, so the blob is refused before any of it is written.
    writer.WriteBlob(big.data(), big.size());
    EXPECT_TRUE(writer.HasFailed());
    EXPECT_EQ(writer.GetLength(), 4u);

    // A payload that grows past 24 bits from many values drops the whole chunk.
    writer.Reset();
    writer.BeginChunk(5);
    writer.WriteU32(1);
    writer.EndChunk();
    writer.BeginChunk(6);
    // With its own four-byte header this blob fills the payload exactly to the maximum, so the
    // next number is the one that goes over.
    writer.WriteBlob(big.data(), kChunkMaxPayload - 4);
    writer.WriteU32(2);
    writer.WriteU32(3);
    writer.EndChunk();
    EXPECT_TRUE(writer.HasFailed());
    // What remains is chunk 5, a four-byte header and a four-byte number; chunk 6 has gone
    // together with its header.
    ASSERT_EQ(writer.GetLength(), 8u);
    EXPECT_EQ(writer.GetBuffer().GetData()[8], 0) << "still terminated";
}

TEST(ChunkReader, WalksAStreamAndSkipsUnreadPayload)
{
    ChunkWriter writer;
    writer.BeginChunk(3);
    writer.WriteU32(7);
    writer.WriteString("ab");
    writer.BeginChunk(9);
    writer.WriteString(std::string(100, 'q').c_str());
    writer.WriteU32(0xCAFEF00D);
    writer.BeginChunk(4);
    writer.WriteU32(11);
    writer.WriteU32(12);
    writer.BeginChunk(255);
    writer.EndChunk();

    ChunkReader reader;
    ASSERT_TRUE(reader.Load(writer.GetData(), writer.GetLength()));
    ASSERT_EQ(reader.NextChunk(), 3u);
    EXPECT_EQ(reader.ReadU32(), 7u);  // the string is left unread
    // The next header is found from the stored length, not from how far the payload was read.
    ASSERT_EQ(reader.NextChunk(), 9u);
    char szName[64];
    // The result is the stored length of 100, although the 64-byte buffer takes 63 characters and
    // a terminator. The cursor passes all 100 bytes, which keeps the following number aligned.
    EXPECT_EQ(reader.ReadString(szName, sizeof(szName)), 100u);
    EXPECT_EQ(std::string(szName), std::string(63, 'q'));
    EXPECT_EQ(reader.ReadU32(), 0xCAFEF00Du) << "read after all 100 bytes";
    ASSERT_EQ(reader.NextChunk(), 4u);
    EXPECT_EQ(reader.ReadU32(), 11u);  // partly read
    EXPECT_EQ(reader.NextChunk(), 255u);
    // A caller can loop until 255 without caring whether the stream was closed properly or just
    // stopped.
    EXPECT_EQ(reader.NextChunk(), 255u) << "the end of the data also reads as 255";

    reader.Rewind();
    EXPECT_EQ(reader.NextChunk(), 3u);
}

TEST(ChunkReader, BlobLengthAndSmallValue)
{
    // The blob header packs two values into four bytes: the low 24 bits are the length 3 and the
    // top byte is the small value 5. With the three letters the payload is 7 bytes.
    const uint8_t stream[] = {0x07, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x05, 'a', 'b', 'c'};
    ChunkReader reader;
    ASSERT_TRUE(reader.Load(stream, sizeof(stream)));
    ASSERT_EQ(reader.NextChunk(), 1u);
    const uint8_t* pBytes = nullptr;
    uint32_t length = 0;
    uint32_t small = 0;
    reader.ReadBlob(&pBytes, &length, &small);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(small, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pBytes), length), "abc");
    EXPECT_EQ(reader.GetPos(), sizeof(stream));
    EXPECT_EQ(reader.NextChunk(), 255u) << "a stream without its end chunk ends with the data";
}

TEST(ChunkReader, DamagedStreamsNeverReadPastTheData)
{
    // In the string case the stored length is 0x50, or 80 bytes, with two present; in the blob
    // case it is 16 with two present. A header that is whole still yields its type even when its
    // payload is not.
    const struct {
        const char* szWhat;
        std::vector<uint8_t> bytes;
        uint32_t firstType;
    } cases[] = {
        {"empty", {}, 255},
        {"three bytes", {0x00, 0x00, 0x00}, 255},
        {"header cut after a chunk", {0x00, 0x00, 0x00, 0x02, 0x04, 0x00}, 2},
        {"payload beyond the data", {0xFF, 0xFF, 0x00, 0x06, 0x01, 0x02}, 6},
        {"string longer than the data", {0x04, 0x00, 0x00, 0x07, 0x50, 0x00, 'h', 'i'}, 7},
        {"blob longer than the data", {0x06, 0x00, 0x00, 0x08, 0x10, 0x00, 0x00, 0x00, 'h', 'i'}, 8},
    };
    for (const auto& c : cases) {
        ChunkReader reader;
        // The empty case may pass a null pointer, since an empty vector's data() can be null, and
        // Load must still succeed.
        ASSERT_TRUE(reader.Load(c.bytes.data(), c.bytes.size())) << c.szWhat;
        ASSERT_EQ(reader.NextChunk(), c.firstType) << c.szWhat;
        char szText[16] = "unchanged";
        // The same three reads run on every case, including those with no chunk open, so a read
        // after a failed one is covered too.
        reader.ReadString(szText, sizeof(szText));
        const uint8_t* pBytes = nullptr;
        uint32_t length = 99;
        reader.ReadBlob(&pBytes, &length, nullptr);
        // Even a failed blob read must set a non-null pointer, so callers need not test for it.
        EXPECT_NE(pBytes, nullptr) << c.szWhat;
        EXPECT_EQ(reader.ReadU32(), 0u) << c.szWhat;
        EXPECT_LE(reader.GetPos(), c.bytes.size()) << c.szWhat;
        EXPECT_EQ(reader.NextChunk(), 255u) << c.szWhat;
        EXPECT_EQ(reader.GetPos(), c.bytes.size()) << c.szWhat;
    }
}

TEST(ChunkReader, CrossingValuesReadAsEmpty)
{
    // A string whose length crosses the end reads as "" and leaves the cursor at the end.
    const uint8_t stream[] = {0x04, 0x00, 0x00, 0x07, 0x50, 0x00, 'h', 'i'};
    ChunkReader reader;
    ASSERT_TRUE(reader.Load(stream, sizeof(stream)));
    ASSERT_EQ(reader.NextChunk(), 7u);
    // The starting text shows that a failed read really writes an empty string and does not just
    // leave the buffer alone.
    char szText[16] = "unchanged";
    EXPECT_EQ(reader.ReadString(szText, sizeof(szText)), 0u);
    EXPECT_STREQ(szText, "");
    EXPECT_EQ(reader.GetPos(), sizeof(stream));
}

TEST(ChunkReader, NothingLoadedAndReload)
{
    ChunkReader reader;
    EXPECT_EQ(reader.NextChunk(), 255u);
    EXPECT_EQ(reader.ReadU32(), 0u);
    const uint8_t small[] = {0x00, 0x00, 0x00, 0x01};
    std::vector<uint8_t> large(4000, 0);
    large[3] = 2;
    large[0] = 0xFC;
    large[1] = 0x0F;  // payload 4092 bytes
    // Loading small, then large, then small again shows that each load replaces the previous data
    // and starts from its beginning.
    ASSERT_TRUE(reader.Load(small, sizeof(small)));
    EXPECT_EQ(reader.NextChunk(), 1u);
    ASSERT_TRUE(reader.Load(large.data(), large.size()));
    EXPECT_EQ(reader.NextChunk(), 2u);
    EXPECT_EQ(reader.NextChunk(), 255u);
    ASSERT_TRUE(reader.Load(small, sizeof(small)));
    EXPECT_EQ(reader.NextChunk(), 1u);
    // After Clear the reader behaves as it did before anything was loaded.
    reader.Clear();
    EXPECT_EQ(reader.NextChunk(), 255u);
}

}  // namespace
