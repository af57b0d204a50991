// The level text format: the parser, untrusted values, asset search and loading.
#include "WorldTestSupport.h"

#include "tests/support/MemoryTextFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// A file system of named files that records every query.
class CFakeFiles : public CMemoryTextFiles {
public:
    // Records the query before answering, so lookups that miss are listed too and a test can check
    // the search order.
    int Exists(const char* szPath) override
    {
        queries.push_back(szPath);
        return files.count(szPath) ? 1 : 0;
    }
    // Names that Exists reports as present. They are separate from the texts of the base class,
    // which hold what can be read: a level to load goes into texts, an asset to find goes here.
    std::set<std::string> files;
    std::vector<std::string> queries;
};

// Keeps the names passed in the latest load calls and counts the releases, so tests can see which
// paths the level loader settled on without any graphics.
class CRecordingAssets : public IWorldAssets {
public:
    void LoadTextures(const char* szBall, const char* szMirror, const char* szGround) override
    {
        ball = szBall;
        mirror = szMirror;
        ground = szGround;
    }
    int LoadBackground(const char* szPath) override
    {
        background = szPath;
        return 1;
    }
    void Release() override { ++releases; }
    std::string ball, mirror, ground, background;
    int releases = 0;
};

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        World_ResetForTest();
        World_SetFiles(&m_Files);
        World_SetAssets(&m_Assets);
    }
    // The world was given the addresses of m_Files and m_Assets, so it is reset here, while both
    // members still exist.
    void TearDown() override { World_ResetForTest(); }
    CFakeFiles m_Files;
    CRecordingAssets m_Assets;
};

// Needs a wall in the list: with a count of 0 the unsigned index would wrap round. After a load
// the border walls are there.
CWall* LastWall()
{
    return g_Walls[g_Walls.GetCount() - 1];
}

TEST_F(LevelTest, EmptyTextGivesTheBorderAndTheDefaults)
{
    EXPECT_EQ(LoadLevelFromMem("", "Levels\\"), 1);
    ASSERT_EQ(g_Walls.GetCount(), 4u);
    // x1, y1, x2, y2 of each border wall: left, top, right and bottom of a 10 x 10 square around
    // the origin, each starting where the one before ends.
    const float expected[4][4] = {{-5, -5, -5, 5}, {-5, 5, 5, 5}, {5, 5, 5, -5}, {5, -5, -5, -5}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(g_Walls[i]->GetType(), kObjectLine);
        const CWallLine* line = static_cast<const CWallLine*>(g_Walls[i]);
        EXPECT_EQ(line->p1.x, expected[i][0]);
        EXPECT_EQ(line->p1.y, expected[i][1]);
        EXPECT_EQ(line->p2.x, expected[i][2]);
        EXPECT_EQ(line->p2.y, expected[i][3]);
    }
    EXPECT_STREQ(g_szGroundTexture, "map1.tga");
    EXPECT_STREQ(g_szBallTexture, "ballSprite.tga");
    EXPECT_STREQ(g_szBackground, "zentharBack1.jpg");
    EXPECT_STREQ(g_szMusic, "Sound\\Music\\easy.ogg");
    // No file exists in m_Files, so every search fails and the loader gets fallback names in the
    // level's folder. The ground shows the difference: the level's name stays map1.tga, while the
    // asset asked for is tex1.jpg.
    EXPECT_EQ(m_Assets.ground, "Levels\\tex1.jpg");
    EXPECT_EQ(m_Assets.ball, "Levels\\ballSprite.tga");
    EXPECT_EQ(m_Assets.mirror, "Levels\\ballSprite.tga");
    EXPECT_EQ(m_Assets.background, "Levels\\ZentharBack1.jpg");
    EXPECT_EQ(g_WallHeight, 0.6f);
}

TEST_F(LevelTest, ParsesEveryKeywordAndItsDefaults)
{
    const std::string text = std::string("# Editor output file #\n")
        + "BALL 1 2 0.3\n"                 // capitals; three values
        + "ball 1 2 0.3 2\n"               // four: charge 0
        + "Ball 1 2 0.3 2 -1.5\n"          // five
        + "arc 0 0 2 90 180\r\n"           // CRLF, degrees
        + "lineex 1 1 3 1 0.5\n"
        + "arcex 0 0 3 0 45 0.4\n"
        + "circle 2 2\n"                   // a missing radius is 0
        + "line 1 2 3\n"
        + "finish 4 4 0.5 2.9\n"
        + "hole 1 1 0.4 7\n"               // the ratio is always 2.5
        + "mushroom 1 2 0.5\n"             // three values: strength 1
        + "mushroom 1 2 0.5 0\n"           // four: kept, even 0
        + "magnet 1 1 0\n"
        + "magnet 1 1\n"
        + "wind 0 0 1.5 0\n"
        + "wallheight 2\n"                 // ignored
        + "unknown 1 2 3\n"
        + "\n"
        + "wind 1 1 0.5 2";                // no line feed: still read
    LoadLevelFromMem(text.c_str(), "");

    ASSERT_EQ(g_Balls.GetCount(), 3u);
    EXPECT_EQ(g_Balls[0]->fWeight, 1.0f);
    EXPECT_EQ(g_Balls[0]->fMagnet, 0.0f);
    EXPECT_FLOAT_EQ(g_Balls[0]->fMass, 2.4f);
    // The centre lies one radius above the table, so z equals the radius of 0.3.
    EXPECT_EQ(g_Balls[0]->vPos.z, 0.3f);
    EXPECT_EQ(g_Balls[1]->fWeight, 2.0f);
    EXPECT_EQ(g_Balls[1]->fMagnet, 0.0f);
    EXPECT_EQ(g_Balls[2]->fMagnet, -1.5f);

    // Four border walls come first, then arc, lineex, arcex, circle and line in the order of the
    // text, which gives the indices 4 to 8 below.
    ASSERT_EQ(g_Walls.GetCount(), 9u);
    ASSERT_EQ(g_Walls[4]->GetType(), kObjectArc);
    const CWallArc* arc = static_cast<const CWallArc*>(g_Walls[4]);
    // Arc angles are written in degrees and stored in radians: 90 becomes about 1.5708 and 180
    // about 3.1416. The wind angle further down is stored as written, 1.5.
    EXPECT_FLOAT_EQ(arc->ang0, 90.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(arc->dang, 180.0f * 0.017453292f);
    EXPECT_EQ(arc->R, 2.0f);
    ASSERT_EQ(g_Walls[5]->GetType(), kObjectLineEx);
    EXPECT_EQ(static_cast<const CWallLineEx*>(g_Walls[5])->width, 0.5f);
    ASSERT_EQ(g_Walls[6]->GetType(), kObjectArcEx);
    EXPECT_EQ(static_cast<const CWallArcEx*>(g_Walls[6])->width, 0.4f);
    ASSERT_EQ(g_Walls[7]->GetType(), kObjectCircle);
    EXPECT_EQ(static_cast<const CWallCircle*>(g_Walls[7])->R, 0.0f);
    ASSERT_EQ(g_Walls[8]->GetType(), kObjectLine);
    EXPECT_EQ(static_cast<const CWallLine*>(g_Walls[8])->p2.y, 0.0f);

    ASSERT_EQ(g_Finishes.GetCount(), 1u);
    // The ball count is cut to a whole number, not rounded: 2.9 gives 2.
    EXPECT_EQ(g_Finishes[0]->balls, 2);
    ASSERT_EQ(g_Holes.GetCount(), 1u);
    EXPECT_EQ(g_Holes[0]->fBowlRatio, 2.5f);
    ASSERT_EQ(g_Mushrooms.GetCount(), 2u);
    EXPECT_EQ(g_Mushrooms[0]->strength, 1.0f);
    EXPECT_EQ(g_Mushrooms[1]->strength, 0.0f);
    ASSERT_EQ(g_Magnets.GetCount(), 2u);
    // A magnet strength of 0 becomes 1, just like a missing one. Wind does the same, but a
    // mushroom keeps a written 0.
    EXPECT_EQ(g_Magnets[0]->strength, 1.0f);
    EXPECT_EQ(g_Magnets[1]->strength, 1.0f);
    ASSERT_EQ(g_Winds.GetCount(), 2u);
    EXPECT_EQ(g_Winds[0]->strength, 1.0f);
    EXPECT_EQ(g_Winds[0]->angle, 1.5f);
    EXPECT_EQ(g_Winds[1]->strength, 2.0f);
}

TEST_F(LevelTest, NamesTheLastLineWinsAndMissingNamesLeaveTheAsset)
{
    // Covers three rules: the second material line replaces the first, music without a name keeps
    // the default, and keywords match in mixed case. The names are stored even though no such file
    // exists.
    LoadLevelFromMem("material a.tga\nmaterial b.tga\nmusic\nMaterialBall red.tga\nbackground sky.jpg\n", "");
    EXPECT_STREQ(g_szGroundTexture, "b.tga");
    EXPECT_STREQ(g_szBallTexture, "red.tga");
    EXPECT_STREQ(g_szBackground, "sky.jpg");
    EXPECT_STREQ(g_szMusic, "Sound\\Music\\easy.ogg");
}

TEST_F(LevelTest, LongLinesAreCutAndStillParsed)
{
    std::string exact = "ball 1 2 0.25 ";
    // "ball 1 2 0.25 " has 14 characters, so 240 spaces and the "3" make exactly 255. The weight
    // of 3 below proves that the last character is still read.
    exact += std::string(255 - exact.size() - 1, ' ') + "3";  // 255 characters, last value kept
    ASSERT_EQ(exact.size(), 255u);
    std::string longer = "line 1 2 3 4" + std::string(300, ' ') + "99\n";
    LoadLevelFromMem((exact + "\n" + longer).c_str(), "");
    ASSERT_EQ(g_Balls.GetCount(), 1u);
    EXPECT_EQ(g_Balls[0]->fWeight, 3.0f);
    // Four border walls and one line. The 99 stands behind 312 characters, past the cut, and the
    // rest of the long line must not be taken for a line of its own.
    ASSERT_EQ(g_Walls.GetCount(), 5u);
    EXPECT_EQ(static_cast<const CWallLine*>(LastWall())->p2.y, 4.0f);
}

TEST_F(LevelTest, UntrustedNumbersAreRejectedOrClamped)
{
    LoadLevelFromMem("ball nan 1 0.3\n"
                     "ball 1 inf 0.3\n"
                     "line 1e999 0 1 1\n"
                     "ball 1e9 -1e9 50 -7 1e6\n"
                     "arc 0 0 1e9 1e30 99999 \n"
                     "arcex 0 0 5 10 20 -4\n"
                     "lineex 0 0 1 1 1e6\n"
                     "finish 0 0 1e9 1e12\n"
                     "finish 0 0 1 -5\n"
                     "hole 0 0 -3\n"
                     "mushroom 0 0 1e6 -1e6\n"
                     "magnet 0 0 1e20\n"
                     "wind 0 0 1e30 1e30\n",
                     "");
    // The nan, inf and 1e999 lines go, the last because it overflows to infinity. The fourth line
    // is finite and stays, with its values pulled into range.
    ASSERT_EQ(g_Balls.GetCount(), 1u) << "non-finite values drop their line";
    const CBall* ball = g_Balls[0];
    EXPECT_EQ(ball->vPos.x, kLevelCoordinateLimit);
    EXPECT_EQ(ball->vPos.y, -kLevelCoordinateLimit);
    EXPECT_EQ(ball->R, kLevelMaxBallRadius);
    EXPECT_EQ(ball->fWeight, 0.0f);
    EXPECT_GE(ball->fMass, 1.5f) << "a mass is never zero or negative";
    EXPECT_EQ(ball->fMagnet, kLevelMaxCharge);

    // Four border walls plus arc, arcex and lineex; the line with 1e999 adds none.
    ASSERT_EQ(g_Walls.GetCount(), 7u);
    const CWallArc* arc = static_cast<const CWallArc*>(g_Walls[4]);
    EXPECT_EQ(arc->R, kLevelMaxRadius);
    // The start angle is wrapped into one turn, from -pi to pi, while the sweep of 99999 degrees
    // is limited to a full circle.
    EXPECT_LE(std::fabs(arc->ang0), 3.1415927f);
    EXPECT_FLOAT_EQ(arc->dang, 360.0f * 0.017453292f);
    EXPECT_EQ(static_cast<const CWallArcEx*>(g_Walls[5])->width, 0.0f);
    EXPECT_EQ(static_cast<const CWallLineEx*>(g_Walls[6])->width, kLevelMaxWidth);
    ASSERT_EQ(g_Finishes.GetCount(), 2u);
    EXPECT_EQ(g_Finishes[0]->R, kLevelMaxRadius);
    // 1e12 does not fit a 32-bit integer, so the limit must be applied before the value becomes a
    // count.
    EXPECT_EQ(g_Finishes[0]->balls, kLevelMaxBalls);
    EXPECT_EQ(g_Finishes[1]->balls, 0);
    EXPECT_EQ(g_Holes[0]->R, 0.0f);
    EXPECT_EQ(g_Mushrooms[0]->R, kLevelMaxRadius);
    // Strength is limited in both directions and keeps its sign, unlike a radius or width, where a
    // negative value becomes 0.
    EXPECT_EQ(g_Mushrooms[0]->strength, -kLevelMaxStrength);
    EXPECT_EQ(g_Magnets[0]->strength, kLevelMaxStrength);
    // The direction is derived from the angle, so even 1e30 must not lead to an infinite or
    // undefined component.
    EXPECT_TRUE(std::isfinite(g_Winds[0]->vDir.x));
    EXPECT_EQ(g_Winds[0]->strength, kLevelMaxStrength);
}

TEST_F(LevelTest, ObjectCountsAreBounded)
{
    std::string text;
    for (int i = 0; i < kLevelMaxBalls + 10; ++i)
        text += "ball 0 0 0.2\n";
    for (int i = 0; i < kLevelMaxWalls + 10; ++i)
        text += "line 0 0 1 1\n";
    LoadLevelFromMem(text.c_str(), "");
    EXPECT_EQ(g_Balls.GetCount(), static_cast<uint32_t>(kLevelMaxBalls));
    // The limit counts the border too, so four fewer line walls than kLevelMaxWalls are taken from
    // the text.
    EXPECT_EQ(g_Walls.GetCount(), static_cast<uint32_t>(kLevelMaxWalls));
}

TEST_F(LevelTest, AssetNamesMayNotLeaveTheGameFolders)
{
    // Two dots are refused only as a whole path component, so "a..b.tga" passes. Both kinds of
    // slash separate components, and a drive letter is refused even without a slash after it.
    const struct {
        const char* szName;
        bool bSafe;
    } cases[] = {
        {"map2.tga", true},
        {"Textures\\Materials\\wood.jpg", true},
        {"a..b.tga", true},
        {"..\\..\\etc\\passwd", false},
        {"textures/../../secret", false},
        {"..", false},
        {"/etc/passwd", false},
        {"\\server\\share", false},
        {"C:\\Windows\\x.tga", false},
        {"c:x.tga", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Level_IsSafeAssetName(c.szName), c.bSafe) << c.szName;

    // A refused name leaves the default in place and does not stop the parser: materialball on the
    // last line still takes effect.
    LoadLevelFromMem("material ..\\..\\x.tga\nmusic /abs.ogg\nbackground D:\\b.jpg\nmaterialball ok.tga\n", "");
    EXPECT_STREQ(g_szGroundTexture, "map1.tga");
    EXPECT_STREQ(g_szBackground, "zentharBack1.jpg");
    EXPECT_STREQ(g_szMusic, "Sound\\Music\\easy.ogg");
    EXPECT_STREQ(g_szBallTexture, "ok.tga");
}

TEST_F(LevelTest, FindAssetSearchesTheFolderThenItsParents)
{
    char szPath[kAssetNameSize];
    // A null folder means no search at all, which is different from the empty folder tested below.
    EXPECT_EQ(FindAsset(szPath, "tex.jpg", nullptr), 0);
    EXPECT_TRUE(m_Files.queries.empty());

    EXPECT_EQ(FindAsset(szPath, "tex.jpg", "Levels\\Pack\\Sub\\"), 0);
    EXPECT_EQ(m_Files.queries, (std::vector<std::string>{"Levels\\Pack\\Sub\\tex.jpg", "Levels\\Pack\\tex.jpg",
                                                          "Levels\\tex.jpg"}))
        << "never the bare name";

    m_Files.queries.clear();
    m_Files.files.insert("Levels\\tex.jpg");
    // The level's own folder is tried first and misses; the parent has the file, and szPath
    // receives the full path that matched.
    EXPECT_NE(FindAsset(szPath, "tex.jpg", "Levels\\Pack\\"), 0);
    EXPECT_STREQ(szPath, "Levels\\tex.jpg");

    m_Files.queries.clear();
    EXPECT_EQ(FindAsset(szPath, "tex.jpg", ""), 0);
    EXPECT_EQ(m_Files.queries, (std::vector<std::string>{"tex.jpg"})) << "an empty folder tries the bare name once";

    const std::string longFolder(300, 'a');
    // With a folder of 300 characters the call has to report "not found"; szPath has room for
    // kAssetNameSize characters.
    EXPECT_EQ(FindAsset(szPath, "tex.jpg", longFolder.c_str()), 0);
}

TEST_F(LevelTest, AssetsAreFoundBesideTheLevelOrFallBack)
{
    // One case each: the ground lies beside the level, the ball texture one folder up, and the
    // music in neither, so it comes from Sound\\Music.
    m_Files.files = {"Levels\\Pack\\map7.tga", "Levels\\ballSprite.tga", "Sound\\Music\\hard.ogg"};
    LoadLevelFromMem("material map7.tga\nmusic hard.ogg\n", "Levels\\Pack\\");
    EXPECT_EQ(m_Assets.ground, "Levels\\Pack\\map7.tga");
    EXPECT_EQ(m_Assets.ball, "Levels\\ballSprite.tga");
    EXPECT_EQ(m_Assets.mirror, "Levels\\ballSprite.tga");
    EXPECT_STREQ(g_szMusic, "Sound\\Music\\hard.ogg");

    // Music beside the level is preferred to the common music folder.
    m_Files.files.insert("Levels\\Pack\\own.ogg");
    LoadLevelFromMem("music own.ogg\n", "Levels\\Pack\\");
    EXPECT_STREQ(g_szMusic, "Levels\\Pack\\own.ogg");
}

TEST_F(LevelTest, LoadLevelReadsThroughTheFileSystem)
{
    // Puts one ball in the list first, so that the failed load below has something it could
    // wrongly clear.
    ParseLevelText("ball 0 0 0.3\n");
    EXPECT_EQ(LoadLevel("Levels\\Pack\\missing.lev"), 0);
    EXPECT_EQ(g_Balls.GetCount(), 1u) << "a missing file keeps the lists";

    m_Files.texts["Levels\\Pack\\one.lev"] = "ball 1 1 0.3\nball 2 2 0.3\nmaterial m.tga";
    m_Files.files.insert("Levels\\Pack\\m.tga");
    // Taken just before the load, so a text buffer that was not freed would show as a higher count
    // afterwards.
    const size_t blocks = Mem_GetLiveCount();
    EXPECT_EQ(LoadLevel("Levels\\Pack\\one.lev"), 1);
    EXPECT_EQ(g_Balls.GetCount(), 2u);
    EXPECT_EQ(m_Assets.ground, "Levels\\Pack\\m.tga");
    EXPECT_EQ(Mem_GetLiveCount(), blocks) << "the text is freed";
}

TEST_F(LevelTest, ClearLevelEmptiesEveryListAndReleasesTheAssets)
{
    ParseLevelText("ball 0 0 0.3\nhole 1 1 0.3\nmushroom 2 2 0.3\nmagnet 1 1 1\nwind 0 0 0 1\nfinish 1 1 1 1\n");
    // Earlier steps may have released the assets already, so the test compares against this count
    // rather than against 0.
    const int releases = m_Assets.releases;
    ClearLevel();
    // The counts are unsigned, so a sum of 0 means that each list is empty, the border walls
    // included.
    EXPECT_EQ(g_Walls.GetCount() + g_Balls.GetCount() + g_Finishes.GetCount() + g_Holes.GetCount()
                  + g_Mushrooms.GetCount() + g_Magnets.GetCount() + g_Winds.GetCount(),
              0u);
    EXPECT_EQ(m_Assets.releases, releases + 1);
}

}  // namespace

namespace {

TEST(LevelFiles, TheDefaultHookReadsThroughTheFileSystem)
{
    // Uses no fixture, so after the reset no test file system is set and LoadLevel goes to the
    // real one.
    World_ResetForTest();
    const char* szName = "world_level_test.lev";
    {
        // Binary mode writes the CRLF unchanged on every platform. The file is closed before the
        // load, so that the buffered text has reached it.
        std::FILE* file = std::fopen(szName, "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("ball 1 1 0.3\r\nball 2 2 0.3", file);
        std::fclose(file);
    }
    EXPECT_EQ(LoadLevel(szName), 1);
    EXPECT_EQ(g_Balls.GetCount(), 2u);
    EXPECT_EQ(LoadLevel("no_such_level.lev"), 0);
    std::remove(szName);
    World_ResetForTest();
}

}  // namespace
