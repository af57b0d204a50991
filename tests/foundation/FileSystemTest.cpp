// Opening loose files and pack entries, mounting and reading through filters.
#include "FilesTestUtil.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/ErrorReport.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

// The bytes depend on the count and the seed alone: the standard fixes what std::mt19937 gives for
// a seed, so a failing comparison fails the same way on the next run.
std::string MakeBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Reads from the handle's current position, so callers pass one that was just opened. The string
// is cut to the count that Read returned, which makes a short read show up as a mismatch and not
// as trailing zeros.
std::string ReadWhole(CFile* pFile)
{
    std::string bytes(pFile->Size(), '\0');
    const uint32_t got = pFile->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    bytes.resize(got);
    return bytes;
}

// SetUp writes the pack but does not mount it. Each test mounts for itself, so it can also choose
// a folder prefix, mount twice or run with no pack at all.
class FileSystemTest : public CScratchFolderTest {
protected:
    void SetUp() override
    {
        // Must come first: the base class creates the scratch folder and makes it the current one,
        // and both WriteFile and the relative pack name depend on that.
        CScratchFolderTest::SetUp();
        m_Large = MakeBytes(20000, 7);
        // The mount test counts these seven entries: with a folder prefix the node holds 8, and
        // the added folder sits at index 7. Adding an entry here means changing those numbers too.
        const std::vector<uint8_t> image = BuildPack({
            MakeFolderEntry("Sound"),
            MakeFileEntry("Sound\\a.wav", "packed a.wav"),
            MakeFileEntry("Sound\\b.wav", "packed b.wav"),
            MakeFolderEntry("Data"),
            MakeFileEntry("Data\\large.bin", m_Large),
            MakeFileEntry("Data\\empty.bin", ""),
            MakeFileEntry("top.txt", "top level"),
        });
        WriteFile("Game.dat", AsString(image));
    }

    // The null folder leaves the entry names without a prefix. The scrambler passed here is needed
    // because the pack writer stores the image scrambled.
    CFileSystem* MountGame() { return g_FileSystem.Mount("Game.dat", nullptr, &g_PackScrambler); }

    std::string m_Large;
};

}  // namespace

TEST_F(FileSystemTest, OpensPackEntriesIgnoringCaseAndSeparator)
{
    ASSERT_NE(MountGame(), nullptr);
    const struct {
        const char* szName;
        const char* szExpected;
    } cases[] = {
        {"Sound\\a.wav", "packed a.wav"},
        {"sound/A.WAV", "packed a.wav"},
        {"SOUND\\B.wav", "packed b.wav"},
        {"TOP.TXT", "top level"},
    };
    for (const auto& c : cases) {
        CFilePtr file(g_FileSystem.Open(c.szName, "rb"));
        ASSERT_NE(file, nullptr) << c.szName;
        EXPECT_TRUE(file->IsPackEntry());
        EXPECT_EQ(ReadWhole(file.get()), c.szExpected) << c.szName;
        // The handle keeps the name as the caller spelled it, not the spelling stored in the pack.
        EXPECT_STREQ(file->GetFullName(), c.szName);
        EXPECT_EQ(g_FileSystem.Exists(c.szName), 1);
    }
    EXPECT_EQ(g_FileSystem.Open("Sound\\c.wav", "rb"), nullptr);
    // A stored name that merely begins with the wanted text is no match, so the comparison has to
    // reach the end of both names.
    EXPECT_EQ(g_FileSystem.Open("Sound\\a.wa", "rb"), nullptr);
    EXPECT_EQ(g_FileSystem.Exists("Sound\\c.wav"), 0);
    EXPECT_EQ(g_FileSystem.Open(std::string(260, 'a').c_str(), "rb"), nullptr);
}

TEST_F(FileSystemTest, LooseFileHidesPackEntry)
{
    ASSERT_NE(MountGame(), nullptr);
    // Written after the mount on purpose: the disk is looked at on each open, so a loose file wins
    // even when it appears later. The different letter case in the next call must still find it.
    WriteFile("Sound/a.wav", "loose");
    CFilePtr loose(g_FileSystem.Open("SOUND\\A.WAV", "rb"));
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(loose->IsPackEntry());
    EXPECT_EQ(ReadWhole(loose.get()), "loose");
    EXPECT_STREQ(loose->GetBareName(), "A.WAV");
    // There is now a loose Sound folder but no b.wav in it, so the lookup has to go on to the
    // pack.
    CFilePtr packed(g_FileSystem.Open("sound/b.wav", "rb"));
    ASSERT_NE(packed, nullptr);
    EXPECT_TRUE(packed->IsPackEntry());
    EXPECT_STREQ(packed->GetBareName(), "b.wav");
}

TEST_F(FileSystemTest, WriteModesNeverOpenPackEntries)
{
    ASSERT_NE(MountGame(), nullptr);
    // No loose Sound folder exists, so none of these can open a loose file.
    for (const char* szMode : {"wb", "ab", "r+b", "w+b"})
        EXPECT_EQ(g_FileSystem.Open("Sound\\a.wav", szMode), nullptr) << szMode;
    // The same name opens for reading, which shows that the mode alone made the opens above fail.
    // The handle then refuses to write and reports 0 bytes.
    CFilePtr file(g_FileSystem.Open("Sound\\a.wav", "rb"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("x", 1), 0u);
}

// Compares each read with the same slice of m_Large, while a second entry of the same pack is read
// between the rounds.
TEST_F(FileSystemTest, ReadsAtRandomOffsetsMatchTheData)
{
    ASSERT_NE(MountGame(), nullptr);
    CFilePtr file(g_FileSystem.Open("data\\LARGE.bin", "rb"));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Size(), m_Large.size());
    // Another entry read in between moves the shared pack handle.
    CFilePtr other(g_FileSystem.Open("top.txt", "rb"));
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        // Offsets run from 0 to 20009, so a few lie at or behind the end of the 20000 bytes.
        const uint32_t offset = random() % (m_Large.size() + 10);
        const uint32_t count = random() % 3000;
        ASSERT_EQ(file->Seek(offset, 0), 0);
        std::string got(count, '\0');
        const uint32_t read = file->Read(got.data(), count);
        // A read is cut at the entry's end and not at the pack's: offset 19000 with count 2999
        // gives 1000 bytes, and offset 20005 gives 0.
        const size_t expected = offset >= m_Large.size() ? 0 : std::min<size_t>(count, m_Large.size() - offset);
        ASSERT_EQ(read, expected) << offset << " " << count;
        got.resize(read);
        // The offset is clamped because substr throws when the start lies beyond the string.
        EXPECT_EQ(got, m_Large.substr(std::min<size_t>(offset, m_Large.size()), expected));
        // A seek behind the end is kept as it is: after offset 20005 and an empty read, Tell still
        // gives 20005.
        EXPECT_EQ(file->Tell(), offset + read);
        char byte;
        other->Seek(0, 0);
        EXPECT_EQ(other->Read(&byte, 1), 1u);
    }
    // Seeks relative to the current position and to the end.
    ASSERT_EQ(file->Seek(100, 0), 0);
    ASSERT_EQ(file->Seek(-50, 1), 0);
    EXPECT_EQ(file->Tell(), 50u);
    ASSERT_EQ(file->Seek(-1, 2), 0);
    // One byte before the end is position 19999, the last byte. The cast is needed because char
    // may be signed, and a negative value would not equal the 0 to 255 that GetChar returns.
    EXPECT_EQ(file->GetChar(), static_cast<uint8_t>(m_Large.back()));
    EXPECT_EQ(file->Eof(), 1);
    // At the end GetChar gives 255, which is also a valid data byte, so a caller needs Eof to tell
    // the two apart.
    EXPECT_EQ(file->GetChar(), 255);
    // A target before the start is refused with -1.
    EXPECT_EQ(file->Seek(-1, 0), -1);
}

TEST_F(FileSystemTest, ReadingInPartsEqualsReadingAtOnce)
{
    ASSERT_NE(MountGame(), nullptr);
    CFilePtr file(g_FileSystem.Open("Data\\large.bin", "rb"));
    ASSERT_NE(file, nullptr);
    file->m_pFilter = &g_RecordScrambler;  // an entry's own filter sees entry positions
    std::string whole(m_Large.size(), '\0');
    ASSERT_EQ(file->Read(whole.data(), static_cast<uint32_t>(whole.size())), whole.size());
    // Back to the start, so that the second pass covers the same positions as the first.
    file->Seek(0, 0);
    std::string halves(m_Large.size(), '\0');
    // The split gives reads of 7777 and 12223 bytes. The second asks for 50000 although the buffer
    // has room for 12223, so it relies on Read stopping at the entry's end.
    const uint32_t half = 7777;
    ASSERT_EQ(file->Read(halves.data(), half), half);
    ASSERT_EQ(file->Read(halves.data() + half, 50000), m_Large.size() - half);
    EXPECT_EQ(whole, halves);
    std::string expected = m_Large;
    // Comparing the two passes alone would also succeed if no filter had run. Applying the filter
    // by hand fixes what it is given: the bare name and positions counted from the entry's start.
    RecordScrambler_Apply("large.bin", expected.data(), 0, static_cast<uint32_t>(expected.size()));
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(file->Read(halves.data(), 1), 0u);
    EXPECT_EQ(file->Eof(), 1);
}

TEST_F(FileSystemTest, EmptyEntryAndReadString16)
{
    std::string strings;
    // Writes the layout that ReadString16 expects: a 16-bit length, low byte first, then the text
    // without a terminator.
    auto addString = [&strings](const std::string& text) {
        strings += static_cast<char>(text.size() & 0xFF);
        strings += static_cast<char>(text.size() >> 8);
        strings += text;
    };
    addString("abc");
    addString("abcd");  // exactly the buffer size of 4: keeps 3 bytes
    addString("abcdefgh");
    addString("z");
    WriteFile("strings.bin", strings);
    CFilePtr file(g_FileSystem.Open("strings.bin", "rb"));
    ASSERT_NE(file, nullptr);
    char buffer[4];
    EXPECT_EQ(file->ReadString16(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "abc");
    // The result is 0 because the text was cut, yet the buffer holds the part that fits, with its
    // terminator.
    EXPECT_EQ(file->ReadString16(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "abc");
    // The cut text is still skipped whole: 2 + 3 bytes for "abc" and 2 + 4 for "abcd". Otherwise
    // the next call would take leftover text for a length.
    EXPECT_EQ(file->Tell(), 5u + 6u);
    EXPECT_EQ(file->ReadString16(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(file->ReadString16(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "z");
    // 0 also stands for nothing left to read; here the buffer is emptied, so no older text stays
    // in it.
    EXPECT_EQ(file->ReadString16(buffer, sizeof(buffer)), 0);  // at the end
    EXPECT_STREQ(buffer, "");

    ASSERT_NE(MountGame(), nullptr);
    CFilePtr empty(g_FileSystem.Open("Data\\empty.bin", "rb"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Size(), 0u);
    // An entry without bytes is at its end as soon as it is opened, before any read.
    EXPECT_EQ(empty->Eof(), 1);
    EXPECT_EQ(empty->GetChar(), 255);
}

TEST_F(FileSystemTest, MountUnderFolderPrefixesNamesAndAddsTheFolder)
{
    CFileSystem* pNode = g_FileSystem.Mount("Game.dat", "Levels\\Pack", &g_PackScrambler);
    ASSERT_NE(pNode, nullptr);
    // Seven entries from the pack and one for the mount folder itself, which is put behind them.
    EXPECT_EQ(pNode->GetEntryCount(), 8u);
    PackEntry last{};
    ASSERT_TRUE(pNode->GetEntry(7, last));
    EXPECT_STREQ(last.szName, "Levels\\Pack");
    EXPECT_EQ(last.dwFlags, kPackEntryFolder);
    CFilePtr file(g_FileSystem.Open("levels/pack/sound/a.wav", "rb"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadWhole(file.get()), "packed a.wav");
    // With a prefix the entry can be reached under its full name alone.
    EXPECT_EQ(g_FileSystem.Open("Sound\\a.wav", "rb"), nullptr);
    // A folder that already ends in '\\' gets no second one.
    g_FileSystem.CloseAll();
    ASSERT_NE(g_FileSystem.Mount("Game.dat", "Levels\\Pack\\", &g_PackScrambler), nullptr);
    EXPECT_EQ(g_FileSystem.Exists("Levels\\Pack\\top.txt"), 1);
}

TEST_F(FileSystemTest, RemountReplacesTheNodeAndClosesTheOldPackLater)
{
    // Taken before the first mount, so the comparison at the end covers both nodes and the handle.
    const size_t liveBefore = Mem_GetLiveCount();
    CFileSystem* pFirst = MountGame();
    ASSERT_NE(pFirst, nullptr);
    // Opened before the second mount, so it belongs to the pack that is about to be replaced.
    CFilePtr held(g_FileSystem.Open("Sound\\a.wav", "rb"));
    ASSERT_NE(held, nullptr);
    CFileSystem* pSecond = MountGame();
    ASSERT_NE(pSecond, nullptr);
    // The new node takes the place of the old one in the list; there are not two nodes for one
    // pack name.
    EXPECT_EQ(g_FileSystem.GetNext(), pSecond);
    EXPECT_EQ(pSecond->GetNext(), nullptr);
    EXPECT_EQ(g_FileSystem.FindPack("Game.dat"), pSecond);
    EXPECT_EQ(g_FileSystem.FindPack("game.dat"), nullptr);  // mount names are exact
    // The handle opened on the replaced pack still reads; the old pack closes with it.
    EXPECT_EQ(ReadWhole(held.get()), "packed a.wav");
    held.reset();
    g_FileSystem.CloseAll();
    EXPECT_EQ(g_FileSystem.GetNext(), nullptr);
    EXPECT_EQ(Mem_GetLiveCount(), liveBefore);
}

TEST_F(FileSystemTest, MountingAMissingFileFails)
{
    EXPECT_EQ(g_FileSystem.Mount("Missing.dat", nullptr, &g_PackScrambler), nullptr);
    // A failed mount must leave no node behind in the list.
    EXPECT_EQ(g_FileSystem.GetNext(), nullptr);
}

// On Linux fopen can open a folder for reading and only the read fails, so the file system has to
// check the kind itself. No pack is mounted, so nothing else can answer for the name.
TEST_F(FileSystemTest, OnlyRegularFilesOpen)
{
    std::filesystem::create_directories(m_Root / "Levels");
    EXPECT_EQ(g_FileSystem.Open("Levels", "rb"), nullptr);
    EXPECT_EQ(g_FileSystem.Exists("levels"), 0);
}

TEST_F(FileSystemTest, WriteEncodesWithoutTouchingTheCallersBuffer)
{
    // Encoding in place would fault here, so Write has to encode a copy.
    static const char kText[] = "record bytes";  // read-only memory
    CFile* pFile = g_FileSystem.Open("Records\\x.rec", "wb");
    EXPECT_EQ(pFile, nullptr);  // no folder yet
    // Lower case on purpose: the folder part of a new file's name is matched without regard to
    // case as well.
    std::filesystem::create_directories(m_Root / "records");
    pFile = g_FileSystem.Open("Records\\x.rec", "wb");
    ASSERT_NE(pFile, nullptr);
    pFile->m_pFilter = &g_RecordScrambler;
    std::string big(10000, 'q');
    EXPECT_EQ(pFile->Write(kText, sizeof(kText) - 1), sizeof(kText) - 1);
    // The three writes start at positions 0, 12 and 10012, and each must be encoded for its own
    // position. The reader below decodes everything from 0 in one call and would show a wrong
    // start.
    EXPECT_EQ(pFile->Write(big.data(), static_cast<uint32_t>(big.size())), big.size());
    pFile->Printf("%d-%s", 42, "end");
    EXPECT_EQ(big, std::string(10000, 'q'));
    // Closed before the file is read back, so that buffered bytes have reached the disk.
    EXPECT_EQ(g_FileSystem.Close(pFile), 1);

    const std::string stored = ReadFile("records/x.rec");
    const std::string plain = std::string(kText) + big + "42-end";
    ASSERT_EQ(stored.size(), plain.size());
    EXPECT_NE(stored, plain);
    CFilePtr reader(g_FileSystem.Open("RECORDS/X.REC", "rb"));
    ASSERT_NE(reader, nullptr);
    reader->m_pFilter = &g_RecordScrambler;  // the key ignores the letter case of the name
    EXPECT_EQ(ReadWhole(reader.get()), plain);
}

TEST_F(FileSystemTest, MemLoadFileReadsLooseAndPackedFiles)
{
    ASSERT_NE(MountGame(), nullptr);
    WriteFile("empty.txt", "");
    // Starts at a value other than 0, so the check shows that the size was really written.
    size_t size = 99;
    void* pBlock = memLoadFile("empty.txt", &size);
    // An empty file still gives a block, since null stands for failure; the caller frees it like
    // any other.
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(Mem_IsRecorded(pBlock));
    memFree(pBlock);

    pBlock = memLoadFile("DATA\\large.bin", &size);
    ASSERT_NE(pBlock, nullptr);
    ASSERT_EQ(size, m_Large.size());
    EXPECT_EQ(std::string(static_cast<char*>(pBlock), size), m_Large);
    memFree(pBlock);

    // Static because the sink is a plain function pointer: a lambda that captures cannot become
    // one, but it may use a static variable.
    static std::string s_Report;
    ErrorReport_ResetForTests();
    const ErrorReportSink previous = ErrorReport_SetSink([](const char* szText) { s_Report = szText; });
    EXPECT_EQ(memLoadFile("missing.bin"), nullptr);
    EXPECT_EQ(s_Report, "memLoadFile error (missing.bin):\r\nNot enough memory.");
    ErrorReport_SetSink(previous);
    ErrorReport_ResetForTests();
}

TEST(ComparePaths, IgnoresCaseAndSeparatorKind)
{
    EXPECT_EQ(ComparePaths("Sound\\a.wav", "sound/A.WAV"), 0);
    EXPECT_EQ(ComparePaths("a/b", "a\\b"), 0);
    EXPECT_NE(ComparePaths("a/b", "a/bc"), 0);
    // A separator matches the other kind of separator but is not skipped.
    EXPECT_NE(ComparePaths("ab", "a\\b"), 0);
    EXPECT_EQ(ComparePaths("", ""), 0);
}

TEST_F(FileSystemTest, ThreadsReadEntriesOfOnePackAtOnce)
{
    ASSERT_NE(MountGame(), nullptr);
    // Every entry of a pack shares the pack's handle and position; the lock
    // must keep each thread's seeks and reads together.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([this, t, &failures] {
            // Each thread has its own handle to the same entry, opened under one of two spellings.
            CFilePtr file(g_FileSystem.Open(t % 2 ? "Data\\large.bin" : "data/LARGE.BIN", "rb"));
            if (!file) {
                ++failures;
                return;
            }
            std::mt19937 random(100 + t);
            for (int i = 0; i < 300; ++i) {
                const uint32_t offset = random() % m_Large.size();
                // Near the end both sides are cut alike: offset 19900 with count 500 gives 100
                // bytes from Read and from substr.
                const uint32_t count = 1 + random() % 500;
                file->Seek(offset, 0);
                std::string got(count, '\0');
                got.resize(file->Read(got.data(), count));
                if (got != m_Large.substr(offset, count))
                    ++failures;
            }
        });
    // The threads use the test's locals by reference, so they must end before the count is read
    // and the locals go away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
