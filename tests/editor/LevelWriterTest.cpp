// The level text writer: the round trip over every shipped level, the border
// walls, the exact text, and writing the file.
#include "EditorTestSupport.h"

#include "editor/LevelWriter.h"
#include "tests/support/SourceFiles.h"
#include "world/FieldObjects.h"
#include "world/Wall.h"

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Angles go through degrees with six decimals, and the two conversion
// constants do not multiply to exactly 1.
constexpr double kAngleTolerance = 2e-6;

// A copy of the level by value, since the live objects do not outlast the next parse. objects[i]
// and kinds[i] describe the same object.
struct LoadedLevel {
    std::vector<std::vector<ObjectField>> objects;
    std::vector<int> kinds;
    std::string material, ball, background;
};

// Must be called before the next ParseLevelText, which replaces the level being read.
LoadedLevel Capture()
{
    LoadedLevel level;
    for (const CLevelObject* obj : Test_WorldObjects()) {
        level.objects.push_back(Test_ObjectFields(obj));
        level.kinds.push_back(obj->GetType());
    }
    level.material = g_szGroundTexture;
    level.ball = g_szBallTexture;
    level.background = g_szBackground;
    return level;
}

void ExpectSameLevel(const LoadedLevel& a, const LoadedLevel& b)
{
    EXPECT_EQ(a.kinds, b.kinds);
    EXPECT_EQ(a.material, b.material);
    EXPECT_EQ(a.ball, b.ball);
    EXPECT_EQ(a.background, b.background);
    // EXPECT_EQ does not stop the function, so this return does. Equal kinds also mean equally
    // many objects, which keeps b.objects[i] in range.
    if (a.kinds != b.kinds)
        return;
    for (size_t i = 0; i < a.objects.size(); ++i) {
        ASSERT_EQ(a.objects[i].size(), b.objects[i].size());
        for (size_t f = 0; f < a.objects[i].size(); ++f) {
            const ObjectField& fa = a.objects[i][f];
            const ObjectField& fb = b.objects[i][f];
            // Rounding to six decimals of a degree shifts an angle by at most 0.0000005 degrees,
            // about 0.000000009 radians; the rest of the tolerance is room for the conversions and
            // float rounding.
            if (fa.bAngle)
                EXPECT_NEAR(fa.value, fb.value, kAngleTolerance) << "object " << i << " " << fa.name;
            else
                EXPECT_EQ(fa.value, fb.value) << "object " << i << " " << fa.name;
        }
    }
}

// Formats whatever level the world holds at the moment, with the asset names taken from the world
// as well.
std::string Format()
{
    LevelAssetNames names;
    LevelWriter_NamesFromWorld(&names);
    return FormatEditorLevel(names);
}

std::vector<std::filesystem::path> ShippedLevels()
{
    std::vector<std::filesystem::path> levels;
    const std::filesystem::path root = Test_SourcePath("data/levels");
    std::error_code error;
    // A missing folder sets error and ends the loop at once, so the result is an empty list, which
    // the caller's size check turns into a failure. The extension match is case-sensitive.
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".lev")
            levels.push_back(it->path());
    // Directory order is unspecified; sorting makes the run order repeatable.
    std::sort(levels.begin(), levels.end());
    return levels;
}

class LevelWriterTest : public EditorTest {};

TEST_F(LevelWriterTest, EveryShippedLevelSurvivesSaveAndLoad)
{
    const std::vector<std::filesystem::path> levels = ShippedLevels();
    ASSERT_GE(levels.size(), 30u) << "the shipped levels were not found";
    for (const std::filesystem::path& path : levels) {
        SCOPED_TRACE(path.filename().string());
        std::string text;
        ASSERT_TRUE(Test_ReadFile(path.string(), &text));
        ParseLevelText(text.c_str());
        const LoadedLevel first = Capture();
        const std::string written = Format();
        // Parsing has to replace the level rather than add to it, or the second capture would hold
        // the objects twice.
        ParseLevelText(written.c_str());
        const LoadedLevel second = Capture();
        ExpectSameLevel(first, second);
    }
}

TEST_F(LevelWriterTest, ALevelWithOnlyItsBorderGivesHeadersAndNames)
{
    // Empty text still gives a level: the asset names and wall height expected below are defaults,
    // and the WALLS section stays empty because border walls are not written.
    ParseLevelText("");
    const std::string expected =
        "######################\r\n"
        "# Editor output file #\r\n"
        "######################\r\n"
        "\r\n##### MATERIALS #####\r\n"
        "material map1.tga\r\n"
        "materialball ballSprite.tga\r\n"
        "background zentharBack1.jpg\r\n"
        "\r\n"
        "\r\n##### OTHER #####\r\n"
        "wallheight 0.600000\r\n"
        "\r\n##### BALLS #####\r\n"
        "\r\n##### WALLS #####\r\n"
        "\r\n##### FINISHES #####\r\n"
        "\r\n##### HOLES #####\r\n"
        "\r\n##### MUSHROOMS #####\r\n"
        "\r\n##### MAGNETS #####\r\n"
        "\r\n##### WINDS #####\r\n";
    EXPECT_EQ(Format(), expected);
}

TEST_F(LevelWriterTest, ObjectLinesTable)
{
    ParseLevelText(kEveryKindLevel);
    const std::string text = Format();
    // Each entry starts and ends with a line break, so it matches only complete lines. The second
    // ball's 1 and 0 and the hole's 2.5 are not in the source level; they are the loader's
    // defaults. The last entry also fixes the order of the three names.
    const char* const lines[] = {
        "\r\nball -3.000000 -3.000000 0.300000 2.000000 -1.000000\r\n",
        "\r\nball 3.000000 -3.000000 0.250000 1.000000 0.000000\r\n",
        "\r\nline -1.000000 -1.000000 1.000000 1.000000\r\n",
        "\r\nlineex -2.000000 2.000000 2.000000 2.000000 0.300000\r\n",
        "\r\narc 0.000000 0.000000 2.000000 90.000000 180.000000\r\n",
        "\r\narcex 1.000000 1.000000 1.500000 -45.000000 120.000000 0.400000\r\n",
        "\r\ncircle 3.000000 3.000000 0.500000\r\n",
        "\r\nfinish 3.000000 3.000000 0.800000 2\r\n",
        "\r\nhole -3.000000 3.000000 0.400000 2.500000\r\n",
        "\r\nmushroom 0.000000 -2.000000 0.500000 1.200000\r\n",
        "\r\nmagnet 2.000000 0.000000 1.500000\r\n",
        "\r\nwind -2.000000 0.000000 0.500000 2.000000\r\n",
        "\r\nmaterial wood.tga\r\nmaterialball ballAmber.tga\r\nbackground back4.tga\r\n",
    };
    for (const char* szLine : lines)
        EXPECT_NE(text.find(szLine), std::string::npos) << szLine;
    EXPECT_EQ(text.find("line -5.000000"), std::string::npos) << "no border wall";
    EXPECT_EQ(text.find("music"), std::string::npos);
    EXPECT_EQ(text.find('\n', 0), text.find("\r\n", 0) + 1) << "every line ends in CR LF";
    size_t lf = 0;
    size_t crlf = 0;
    // Counts all line feeds and those preceded by a carriage return; equal totals mean no bare
    // line feed anywhere. The i > 0 test keeps the look back inside the string.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            ++lf;
            crlf += i > 0 && text[i - 1] == '\r';
        }
    EXPECT_EQ(lf, crlf);
}

// The border walls are left out as the walls the loader made, wherever they
// now are: with one of them deleted, the first user wall (now among the first
// four walls) is still written, and a moved border wall still is not.
TEST_F(LevelWriterTest, BorderWallsAreLeftOutByWhatTheyAreNotWhereTheyAre)
{
    ParseLevelText("line -1 -1 1 1\nline 2 2 3 3\n");
    RebuildEditorList();
    CLevelObject* border = g_Walls[0];
    // The four border walls come first, at 0 to 3, and the user walls follow at 4 and 5. Deleting
    // index 0 moves the rest down, so index 0 is again a border wall and the first user wall lands
    // on 3.
    DeleteLevelObject(border);
    CWallLine* movedBorder = static_cast<CWallLine*>(g_Walls[0]);
    ASSERT_EQ(movedBorder->bBorder, 1);
    movedBorder->bSelected = 1;
    // The move is along y only, so a wall starting at x = -5 would still begin with the text
    // searched for below if it were written.
    const Vec3 delta{0.0f, -1.0f, 0.0f};
    Editor_TranslateSelection(&delta);
    ASSERT_EQ(g_Walls[3]->bBorder, 0) << "a user wall is now the fourth wall";
    const std::string text = Format();
    EXPECT_NE(text.find("\r\nline -1.000000 -1.000000 1.000000 1.000000\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nline 2.000000 2.000000 3.000000 3.000000\r\n"), std::string::npos);
    EXPECT_EQ(text.find("line -5.000000"), std::string::npos);

    // Reloaded, the level has its full border again and both user walls.
    ParseLevelText(text.c_str());
    // Four new border walls plus two user lines. Had any old border wall been written, the count
    // would be higher.
    EXPECT_EQ(g_Walls.GetCount(), 6u);
}

TEST_F(LevelWriterTest, ClonedBorderWallsStayBorderWalls)
{
    ParseLevelText("line -1 -1 1 1\n");
    RebuildEditorList();
    // Index 1 is a border wall because the loader puts those first. A clone that lost the flag
    // would pass for a user wall. The test owns the clone and frees it itself.
    CLevelObject* clone = CloneObject(g_Walls[1]);
    EXPECT_EQ(clone->bBorder, 1);
    delete clone;
}

TEST_F(LevelWriterTest, NamesTheLoaderWouldRefuseAreNotWritten)
{
    ParseLevelText("");
    LevelAssetNames names;
    names.material = "Textures\\Materials\\stone.tga";
    names.ball = "bad name.tga";
    names.background = "../outside.jpg";
    LevelWriter_NamesFromWorld(&names);  // replaced by the world's
    EXPECT_EQ(names.material, "map1.tga");
    // Three refused forms: a space, an empty name and a line break. Written as it stands, the last
    // would begin a new line that reads as a ball.
    names.material = "two words.tga";
    names.ball = "";
    names.background = "x\r\nball 0 0 1";
    const std::string text = FormatEditorLevel(names);
    // The trailing space keeps this search from also matching materialball, which has its own
    // check.
    EXPECT_EQ(text.find("material "), std::string::npos);
    EXPECT_EQ(text.find("materialball"), std::string::npos);
    EXPECT_EQ(text.find("background"), std::string::npos);
    EXPECT_EQ(text.find("ball 0 0 1"), std::string::npos);
}

TEST_F(LevelWriterTest, NumbersIgnoreTheLocale)
{
    const char* const locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    // Copied into a string because a later setlocale call may overwrite the buffer it returns.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* szLocale : locales) {
        // Returns null and changes nothing when the locale is not installed, so the loop takes the
        // first that is. German and French write a decimal comma.
        if (std::setlocale(LC_ALL, szLocale)) {
            chosen = szLocale;
            break;
        }
    }
    // Both directions run under the chosen locale: reading 0.3 could stop at the point, and
    // writing could give 0,300000.
    ParseLevelText(kEveryKindLevel);
    const std::string text = Format();
    // Restored before the skip and the check, so neither can leave the process in another locale.
    std::setlocale(LC_ALL, before.c_str());
    if (!chosen)
        GTEST_SKIP() << "no other locale installed";
    EXPECT_NE(text.find("\r\nball -3.000000 -3.000000 0.300000 2.000000 -1.000000\r\n"), std::string::npos) << chosen;
}

TEST_F(LevelWriterTest, SavesByAtomicReplaceAndLoadsBack)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "level_writer_files";
    // Clears what an aborted run may have left, since a failed ASSERT skips the cleanup at the
    // end.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "saved.lev").string();

    World_SetFiles(nullptr);  // the real file system
    ParseLevelText(kEveryKindLevel);
    const LoadedLevel before = Capture();
    ASSERT_EQ(SaveEditorLevel(path.c_str()), 1);
    std::string bytes;
    ASSERT_TRUE(Test_ReadFile(path, &bytes));
    // Compares raw bytes, so a file written in text mode would fail on Windows, where each line
    // feed would gain another carriage return.
    EXPECT_EQ(bytes, Format());
    // 24 is 22 hash signs plus CR and LF; nothing, such as a byte order mark, may come before
    // them.
    EXPECT_EQ(bytes.compare(0, 24, "######################\r\n"), 0);

    ASSERT_EQ(LoadLevel(path.c_str()), 1);
    ExpectSameLevel(before, Capture());

    // A folder that does not exist: nothing written, the old file kept.
    const std::string missing = (folder / "none" / "saved.lev").string();
    EXPECT_EQ(SaveEditorLevel(missing.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // An empty or null path must be reported as failure, like the missing folder.
    EXPECT_EQ(SaveEditorLevel(""), 0);
    EXPECT_EQ(SaveEditorLevel(nullptr), 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
