// Line reads: the C library's rules for loose files, carriage-return lines for
// pack entries, with no byte lost at a cut.
#include "FilesTestUtil.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"

namespace {

struct LineCase {
    const char* szWhat;
    std::string bytes;
    // The buffer size handed to GetLine, terminator included, so a line holds at most size - 1
    // characters.
    uint32_t size;
    std::vector<std::string> lines;
};

// Collects lines until GetLine reports that nothing is left. The buffer is exactly size bytes, so
// a write past it can be caught by a memory checker.
std::vector<std::string> ReadLines(CFile* pFile, uint32_t size)
{
    std::vector<std::string> lines;
    std::vector<char> buffer(size);
    while (pFile->GetLine(buffer.data(), size)) {
        lines.emplace_back(buffer.data());
        if (lines.size() > 100)
            break;  // a loop that never ends is a failure, not a hang
    }
    return lines;
}

class FileLineTest : public CScratchFolderTest {};

}  // namespace

TEST_F(FileLineTest, PackEntryLines)
{
    // With size 4, "abcdefgh" comes back as "abc", "def" and "gh". "abc" fills the buffer exactly,
    // and its line end is still swallowed, so no empty line follows. The literal with byte 255 is
    // split in two because "cd" would otherwise be read as part of the hex escape.
    const LineCase cases[] = {
        {"two CRLF lines", "first\r\nsecond\r\n", 64, {"first", "second"}},
        {"last line without end", "a\r\nbc", 64, {"a", "bc"}},
        {"empty lines", "\r\n\r\nx\r\n", 64, {"", "", "x"}},
        {"lone line feed stays in the line", "a\nb\r\n", 64, {"a\nb"}},
        {"lone carriage return", "a\rb\r\n", 64, {"a", "b"}},
        {"cut keeps every byte", "abcdefgh\r\nij\r\n", 4, {"abc", "def", "gh", "ij"}},
        {"line that fills the buffer exactly", "abc\r\nd\r\n", 4, {"abc", "d"}},
        {"byte 255 ends a line", std::string("ab\xff" "cd", 5), 64, {"ab", "cd"}},
        {"smallest buffer", "ab\r\n", 2, {"a", "b"}},
    };
    // All cases go into one pack, so each read must also stop at the end of its own entry and not
    // run into the next.
    std::vector<PackSourceEntry> entries;
    for (size_t i = 0; i < std::size(cases); ++i)
        entries.push_back(MakeFileEntry("case" + std::to_string(i) + ".txt", cases[i].bytes));
    WriteFile("lines.dat", AsString(BuildPack(entries)));
    ASSERT_NE(g_FileSystem.Mount("lines.dat", nullptr, &g_PackScrambler), nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        CFilePtr file(g_FileSystem.Open(("case" + std::to_string(i) + ".txt").c_str(), "rb"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadLines(file.get(), cases[i].size), cases[i].lines) << cases[i].szWhat;
        EXPECT_EQ(file->Eof(), 1) << cases[i].szWhat;
    }
}

TEST_F(FileLineTest, LooseFileLinesKeepTheirEnds)
{
    // Loose files keep the line end as part of the text, so it takes up buffer space: with size 4,
    // "abcdef\n" leaves the line feed to come back alone.
    const LineCase cases[] = {
        {"CRLF lines", "first\r\nsecond\r\n", 64, {"first\r\n", "second\r\n"}},
        {"LF lines and a last line", "a\nb\nc", 64, {"a\n", "b\n", "c"}},
        {"cut", "abcdef\n", 4, {"abc", "def", "\n"}},
    };
    for (const LineCase& c : cases) {
        // Every case overwrites the same file; the handle from the previous round is released at
        // the end of the loop body, before this write.
        WriteFile("loose.txt", c.bytes);
        CFilePtr file(g_FileSystem.Open("loose.txt", "rb"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadLines(file.get(), c.size), c.lines) << c.szWhat;
        // The position must equal the file size, which shows that every byte was consumed.
        EXPECT_EQ(file->Tell(), c.bytes.size()) << c.szWhat;
    }
}
