// Resumable part files: the range joins, the trailer's exact bytes, resuming,
// refusing hostile ranges and damaged or foreign part files, and the checked,
// atomic move to the final name.
#include "online/DownloadFile.h"

#include "StreamBytes.h"
#include "TestFolder.h"

#include "foundation/Pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Builds the expected trailer byte for byte: a magic and a range count, 8 bytes for each range,
// then a second magic, the pack's total size and the trailer's own offset in the file. The size is
// 20 + 8 x ranges, so 20 bytes with no range, 28 with one and 36 with two.
std::string Trailer(std::initializer_list<DownloadRange> ranges, uint32_t total, uint32_t at)
{
    std::string bytes = "$DWN" + U32(static_cast<uint32_t>(ranges.size()));
    for (const DownloadRange& range : ranges)
        bytes += U32(range.dwOffset) + U32(range.dwLength);
    return bytes + "$DWN" + U32(total) + U32(at);
}

// The letters repeat only every 26 bytes, because 7 and 26 share no factor. A block written at the
// wrong offset therefore shows up unless the error is a multiple of 26.
std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>('A' + (i * 7) % 26);
    return bytes;
}

// Passes whatever it is given, so that FinishDownload's result depends only on the ranges and the
// move.
bool AcceptAll(const char*)
{
    return true;
}

struct DownloadFileTest : ::testing::Test {
    // The pack check has a test of its own; these fixtures are plain bytes.
    void SetUp() override { SetDownloadVerifier(&AcceptAll); }
    // The downloads and the verifier are global and would leak into the next test. A null verifier
    // brings back the default pack check.
    void TearDown() override
    {
        ClearDownloads();
        SetDownloadVerifier(nullptr);
    }
    CTestFolder folder;
};

}  // namespace

TEST(DownloadRanges, JoinTouchingAndOverlappingRanges)
{
    using R = std::vector<DownloadRange>;
    // A range is an offset and a length, not an end: {100, 50} covers bytes 100 to 149 and so
    // touches {0, 100}, while {101, 10} leaves byte 100 missing and must stay separate. The result
    // is sorted, with no two ranges touching.
    const struct {
        const char* szWhat;
        R before;
        DownloadRange added;
        R after;
    } cases[] = {
        {"first", {}, {5, 5}, {{5, 5}}},
        {"touching", {{0, 100}}, {100, 50}, {{0, 150}}},
        {"overlapping", {{0, 100}}, {50, 100}, {{0, 150}}},
        {"one byte apart", {{0, 100}}, {101, 10}, {{0, 100}, {101, 10}}},
        {"inserted before", {{100, 10}}, {0, 10}, {{0, 10}, {100, 10}}},
        {"bridging two", {{0, 10}, {20, 10}}, {10, 10}, {{0, 30}}},
        {"swallowed", {{0, 100}}, {10, 10}, {{0, 100}}},
        {"same twice", {{0, 10}}, {0, 10}, {{0, 10}}},
        {"covering several", {{10, 5}, {20, 5}, {40, 5}}, {0, 50}, {{0, 50}}},
    };
    for (const auto& c : cases) {
        R ranges = c.before;
        JoinDownloadRange(ranges, c.added);
        EXPECT_EQ(ranges, c.after) << c.szWhat;
    }
}

TEST_F(DownloadFileTest, WritesTheTrailerAfterEveryRange)
{
    const std::string name = folder.Path("pack.dat");
    ASSERT_EQ(OpenDownload(name.c_str(), 10), 1);
    // The part file exists from the moment of opening, as an empty trailer at offset 0.
    EXPECT_EQ(CTestFolder::ReadAll(name + "~d"), Trailer({}, 10, 0));

    ASSERT_EQ(WriteDownloadRange(name.c_str(), 0, 4, "abcd"), 1);
    std::string expected = "abcd" + Trailer({{0, 4}}, 10, 4);
    EXPECT_EQ(CTestFolder::ReadAll(name + "~d"), expected);

    // The second range lands inside the old trailer; the new trailer starts
    // after the furthest range and runs past the old end.
    ASSERT_EQ(WriteDownloadRange(name.c_str(), 6, 2, "gh"), 1);
    // The file was 32 bytes, with its trailer at 4. Bytes 4 and 5 have not been received, so they
    // still hold the first two bytes of that old trailer; the new one starts at 8 and makes the
    // file 8 + 36 = 44 bytes long.
    expected = "abcd" + expected.substr(4, 2) + "gh" + Trailer({{0, 4}, {6, 2}}, 10, 8);
    EXPECT_EQ(CTestFolder::ReadAll(name + "~d"), expected);

    // A join shrinks the trailer; it still ends where the file ends.
    ASSERT_EQ(WriteDownloadRange(name.c_str(), 4, 2, "ef"), 1);
    const std::string bytes = CTestFolder::ReadAll(name + "~d");
    ASSERT_EQ(bytes.size(), expected.size());
    // The joined range needs only 28 bytes of trailer in a file that stays 44 long, so the trailer
    // starts at 44 - 28 = 16, not right after the data at 8.
    const uint32_t at = static_cast<uint32_t>(expected.size() - 28);
    EXPECT_EQ(bytes.substr(0, 8), "abcdefgh");
    EXPECT_EQ(bytes.substr(at), Trailer({{0, 8}}, 10, at));
    EXPECT_FALSE(std::filesystem::exists(name));
    // Only 8 of the 10 bytes are there, so finishing is refused.
    EXPECT_EQ(FinishDownload(name.c_str()), 0);
}

TEST_F(DownloadFileTest, ResumesAnInterruptedDownloadAndCompletes)
{
    const std::string name = folder.Path("Levels/pack.dat");
    const std::string pack = Pattern(3000);
    ASSERT_EQ(OpenDownload(name.c_str(), 3000), 1);
    // The end of the pack comes first, which leaves a hole from 0 to 2000.
    ASSERT_EQ(WriteDownloadRange(name.c_str(), 2000, 1000, pack.data() + 2000), 1);
    // Acts as a restart: the downloads in memory are forgotten, the part file stays on disk.
    ClearDownloads();

    ASSERT_EQ(OpenDownload(name.c_str(), 3000), 1);
    ASSERT_NE(FindDownload(name.c_str()), nullptr);
    // The range can only have come from the trailer in the part file.
    EXPECT_EQ(FindDownload(name.c_str())->GetRanges(), (std::vector<DownloadRange>{{2000, 1000}}));
    ASSERT_EQ(WriteDownloadRange(name.c_str(), 0, 2000, pack.data()), 1);
    EXPECT_EQ(FinishDownload(name.c_str()), 1);
    // The whole file is compared, so the trailer must have been cut off as well.
    EXPECT_EQ(CTestFolder::ReadAll(name), pack);
    EXPECT_FALSE(std::filesystem::exists(name + "~d"));
    // A repeated range after completion is not taken.
    EXPECT_EQ(WriteDownloadRange(name.c_str(), 0, 10, pack.data()), 0);
    // Finishing again still reports success, although the part file is gone.
    EXPECT_EQ(FinishDownload(name.c_str()), 1);
}

TEST_F(DownloadFileTest, RecreatesDamagedOrForeignPartFiles)
{
    const std::string name = folder.Path("pack.dat");
    const std::string kept = "abcd" + Trailer({{0, 4}}, 10, 4);
    // Each damaged case breaks one rule: the stored total must equal the one asked for, the stored
    // offset must be where the trailer starts (4, not 3), and ranges must be in order and end
    // within the pack (8 + 4 = 12 is past 10). The huge count claims 0x7FFFFFFF ranges where one
    // is stored; times 8, that no longer fits 32 bits.
    const struct {
        const char* szWhat;
        std::string sPart;
        uint32_t total;
        size_t ranges;
    } cases[] = {
        {"intact", kept, 10, 1},
        {"made for another total", kept, 11, 0},
        {"too short", "$DWN", 10, 0},
        {"no magic at the end", kept.substr(0, kept.size() - 1) + "x", 10, 0},
        {"trailer offset elsewhere", "abcd" + Trailer({{0, 4}}, 10, 3), 10, 0},
        {"huge count", "abcd$DWN" + U32(0x7FFFFFFF) + U32(0) + U32(4) + "$DWN" + U32(10) + U32(4), 10, 0},
        {"range beyond the pack", "abcd" + Trailer({{8, 4}}, 10, 4), 10, 0},
        {"unsorted ranges", "abcdef" + Trailer({{4, 2}, {0, 2}}, 10, 6), 10, 0},
    };
    for (const auto& c : cases) {
        // Without this the entry from the previous case would still be known, and the new part
        // file might not be read.
        ClearDownloads();
        CTestFolder::WriteAll(name + "~d", c.sPart);
        ASSERT_EQ(OpenDownload(name.c_str(), c.total), 1);
        DownloadFile* pDownload = FindDownload(name.c_str());
        ASSERT_NE(pDownload, nullptr);
        EXPECT_TRUE(pDownload->HasPartFile()) << c.szWhat;
        EXPECT_EQ(pDownload->GetRanges().size(), c.ranges) << c.szWhat;
        if (c.ranges == 0) {
            // A rejected file is rewritten, not just ignored: its old data bytes are gone too.
            EXPECT_EQ(CTestFolder::ReadAll(name + "~d"), Trailer({}, c.total, 0)) << c.szWhat;
        }
    }
}

TEST_F(DownloadFileTest, RefusesASizeBeyondAnyPackAndRemovesItsPartFile)
{
    const std::string name = folder.Path("pack.dat");
    for (uint32_t total : {0xFFFFFFFFu, kDownloadMaxTotal + 1, 0u}) {
        // A part file that an earlier claim of that size left behind.
        CTestFolder::WriteAll(name + "~d", "abcd" + Trailer({{0, 4}}, total, 4));
        ClearDownloads();
        // Opening still returns 1 and makes an entry; the refusal shows only in the missing part
        // file.
        ASSERT_EQ(OpenDownload(name.c_str(), total), 1);
        DownloadFile* pDownload = FindDownload(name.c_str());
        ASSERT_NE(pDownload, nullptr);
        EXPECT_FALSE(pDownload->HasPartFile()) << total;
        EXPECT_FALSE(std::filesystem::exists(name + "~d")) << total;
        // With a total of 0xFFFFFFFF this range ends at 0xFFFFFF10, inside the claimed size, so a
        // bounds check alone would let it through.
        EXPECT_EQ(WriteDownloadRange(name.c_str(), 0xFFFFFF00u, 16, Pattern(16).data()), 0) << total;
        EXPECT_FALSE(std::filesystem::exists(name + "~d")) << total;
        EXPECT_EQ(FinishDownload(name.c_str()), 0) << total;
    }
    // The largest pack is taken.
    ClearDownloads();
    ASSERT_EQ(OpenDownload(name.c_str(), kDownloadMaxTotal), 1);
    EXPECT_TRUE(FindDownload(name.c_str())->HasPartFile());
}

TEST_F(DownloadFileTest, RefusesRangesOutsideThePackAndUnknownNames)
{
    const std::string name = folder.Path("pack.dat");
    ASSERT_EQ(OpenDownload(name.c_str(), 100), 1);
    EXPECT_EQ(WriteDownloadRange(name.c_str(), 90, 11, Pattern(11).data()), 0);
    // In 32 bits the end wraps round to 0x10, which would look as if it were inside the 100 bytes.
    EXPECT_EQ(WriteDownloadRange(name.c_str(), 0xFFFFFFF0u, 0x20, Pattern(32).data()), 0);
    EXPECT_EQ(WriteDownloadRange(name.c_str(), 101, 0, ""), 0);
    EXPECT_EQ(WriteDownloadRange(name.c_str(), 50, 0, ""), 0) << "an empty range is no range";
    EXPECT_EQ(WriteDownloadRange((name + "x").c_str(), 0, 10, Pattern(10).data()), 0);
    EXPECT_EQ(FinishDownload((name + "x").c_str()), 0);
    // None of the refused writes may have changed a byte of the part file.
    EXPECT_EQ(CTestFolder::ReadAll(name + "~d"), Trailer({}, 100, 0));
}

TEST_F(DownloadFileTest, ABadPackNeverReplacesTheInstalledOne)
{
    const std::string name = folder.Path("pack.dat");
    CTestFolder::WriteAll(name, "installed");
    SetDownloadVerifier([](const char*) { return false; });
    ASSERT_EQ(OpenDownload(name.c_str(), 5), 1);
    ASSERT_EQ(WriteDownloadRange(name.c_str(), 0, 5, "bad!!"), 1);
    EXPECT_EQ(FinishDownload(name.c_str()), 0);
    EXPECT_EQ(CTestFolder::ReadAll(name), "installed");
    // A complete pack that fails the check loses its part file, so the next try starts from
    // nothing.
    EXPECT_FALSE(std::filesystem::exists(name + "~d"));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    ClearDownloads();
    // The comparison holds only if the verifier is given a file with exactly the pack's bytes, the
    // trailer already removed.
    SetDownloadVerifier([](const char* szPath) { return CTestFolder::ReadAll(szPath) == "good!"; });
    ASSERT_EQ(OpenDownload(name.c_str(), 5), 1);
    ASSERT_EQ(WriteDownloadRange(name.c_str(), 0, 5, "good!"), 1);
    EXPECT_EQ(FinishDownload(name.c_str()), 1);
    EXPECT_EQ(CTestFolder::ReadAll(name), "good!");
}

TEST_F(DownloadFileTest, AFinalFileThatCannotBeWrittenIsAFailure)
{
    // A folder stands where the final file must go: the rename cannot succeed.
    const std::string name = folder.Path("pack.dat");
    std::filesystem::create_directories(name + "/inside");
    ASSERT_EQ(OpenDownload(name.c_str(), 4), 1);
    ASSERT_EQ(WriteDownloadRange(name.c_str(), 0, 4, "data"), 1);
    EXPECT_EQ(FinishDownload(name.c_str()), 0);
    // Unlike a pack that fails the check, the data here is good and only the move failed.
    EXPECT_TRUE(std::filesystem::exists(name + "~d")) << "the received bytes are kept for another try";
}

TEST_F(DownloadFileTest, OnlyASoundPackIsInstalledByDefault)
{
    SetDownloadVerifier(nullptr);
    std::vector<PackSourceEntry> entries(2);
    entries[0].name = "Levels";
    entries[0].bFolder = true;
    entries[1].name = "Levels\\one.lev";
    entries[1].data = {'l', 'e', 'v', 'e', 'l'};
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(Pack_Build(entries, {}, image, error)) << error;
    const std::string good(image.begin(), image.end());
    std::string damaged = good;
    // One flipped bit leaves the size and the ranges correct, so only a check of the contents can
    // tell this image from the good one.
    damaged[damaged.size() - 1] ^= 0x40;

    const std::string name = folder.Path("pack.dat");
    CTestFolder::WriteAll(name, "installed");
    const uint32_t total = static_cast<uint32_t>(good.size());
    ASSERT_EQ(OpenDownload(name.c_str(), total), 1);
    ASSERT_EQ(WriteDownloadRange(name.c_str(), 0, total, damaged.data()), 1);
    EXPECT_EQ(FinishDownload(name.c_str()), 0);
    EXPECT_EQ(CTestFolder::ReadAll(name), "installed");

    // Forgets the failed attempt, so that the same name starts again with a new entry.
    ClearDownloads();
    ASSERT_EQ(OpenDownload(name.c_str(), total), 1);
    ASSERT_EQ(WriteDownloadRange(name.c_str(), 0, total, good.data()), 1);
    EXPECT_EQ(FinishDownload(name.c_str()), 1);
    EXPECT_EQ(CTestFolder::ReadAll(name), good);
}
