// The icon build over fixture packs: three levels give three pictures named
// after their level files in three frames and the fourth frame ends the run;
// each picture, encoded as the content build does, decodes with the game's
// own JPEG decoder and shows the level rather than one flat colour. An empty
// catalogue ends the run in its first frame. The picture names from pack
// entries never leave the working folder.
#include "tests/gamedata/GameDataTestUtil.h"
#include "tools/icongen/IconBuild.h"

#include "app/IconGenerator.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "graphics/Bitmap.h"
#include "graphics/SurfaceFormat.h"

#include <set>
#include <string>
#include <vector>

namespace {

// Runs the icon build over a small pack written for each test and checks the TGA files it leaves
// in the working folder. Mount writes Fixture.dat and mounts it in the global g_FileSystem, which
// IconBuild_Run then reads; TearDown closes the mounts before the base class cleans up, so that no
// pack carries over into the next test. The picture check goes on through the encoder and back
// through Bitmap. The IconPath test needs no pack, because it calls IconPathForLevel directly.
class IconBuild : public CGameDataTest {
protected:
    void Mount(const std::vector<std::pair<std::string, std::string>>& files)
    {
        WriteFile(Path("Fixture.dat"), BuildPackImage(files));
        ASSERT_NE(g_FileSystem.Mount(Path("Fixture.dat").c_str(), nullptr, &g_PackScrambler), nullptr);
    }
    void TearDown() override
    {
        g_FileSystem.CloseAll();
        CGameDataTest::TearDown();
    }
};

}  // namespace

TEST_F(IconBuild, ThreeLevelsGiveThreeIconsAndTheFourthFrameEnds)
{
    // An ASSERT inside Mount leaves Mount and not the test, so the wrapper is what stops the test
    // when the pack cannot be mounted.
    ASSERT_NO_FATAL_FAILURE(Mount({
        {"Levels\\Pack\\One.lev", "levelID 0x00002001\nball 0 0 0.3\nfinish 3 3 1 1\nline -4 -4 4 -4\n"},
        {"Levels\\Pack\\Two.lev", "levelID 0x00002002\nball -3 -3 0.3\nfinish 3 3 0.5 1\ncircle 0 0 2\n"},
        {"Levels\\Three.lev", "levelID 0x00002003\nball 2 2 0.5\nhole -2 -2 0.6\narc 0 0 3 0 180\n"},
    }));
    IconRunResult result;
    std::string error;
    ASSERT_TRUE(IconBuild_Run(10, &result, &error)) << error;
    EXPECT_TRUE(result.bEnded);
    EXPECT_EQ(result.nFrames, 4);
    // Compared as a set, so the order in which the levels are drawn does not matter.
    const std::set<std::string> names(result.pictures.begin(), result.pictures.end());
    EXPECT_EQ(names, (std::set<std::string>{"Levels/Pack/OneIcon.tga", "Levels/Pack/TwoIcon.tga",
                                             "Levels/ThreeIcon.tga"}));
    std::set<uint32_t> firstPixels;
    for (const std::string& picture : result.pictures) {
        const std::vector<uint8_t> tga = ReadFile(Path(picture));
        // An 18-byte TGA header and 128 x 64 pixels of three bytes each: 24594 bytes, with nothing
        // after the pixels.
        ASSERT_EQ(tga.size(), 18u + 128u * 64u * 3u) << picture;
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(IconBuild_EncodeJpeg(tga, 90, &jpeg, &error)) << picture << ": " << error;
        ASSERT_GE(jpeg.size(), 4u);
        // FF D8 is the marker that starts a JPEG stream; the size check above makes the indexing
        // valid.
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        // Drops the four characters of ".tga": "Levels/ThreeIcon.tga" becomes
        // "Levels/ThreeIcon.jpg".
        const std::string jpegName = picture.substr(0, picture.size() - 4) + ".jpg";
        WriteFile(Path(jpegName), jpeg);
        Bitmap bitmap;
        ASSERT_EQ(bitmap.LoadJpeg(jpegName.c_str()), S_OK) << jpegName;
        ASSERT_EQ(bitmap.m_nWidth, 128u);
        ASSERT_EQ(bitmap.m_nHeight, 64u);
        bitmap.SetTarget(D3DFMT_X8R8G8B8, bitmap.m_nWidth, bitmap.m_nHeight);
        std::set<uint32_t> colours;
        // Every fourth pixel in both directions gives 32 x 16 = 512 samples. The mask keeps the
        // top four bits of red, green and blue and drops the unused top byte.
        for (uint32_t y = 0; y < 64; y += 4)
            for (uint32_t x = 0; x < 128; x += 4)
                colours.insert(bitmap.GetTargetPixel(x, y) & 0xF0F0F0);  // JPEG noise below 16 levels
        EXPECT_GT(colours.size(), 8u) << jpegName << " is all but one colour";
    }
}

TEST_F(IconBuild, EmptyCatalogueEndsInTheFirstFrame)
{
    // The pack holds a file, so the mount succeeds, but it has no level.
    ASSERT_NO_FATAL_FAILURE(Mount({{"Textures\\nothing.txt", "no levels here\n"}}));
    IconRunResult result;
    std::string error;
    ASSERT_TRUE(IconBuild_Run(10, &result, &error)) << error;
    EXPECT_TRUE(result.bEnded);
    EXPECT_EQ(result.nFrames, 1);
    EXPECT_TRUE(result.pictures.empty());
}

TEST(IconPath, NamesStayUnderTheWorkingFolder)
{
    const struct {
        const char* szLevel;
        const char* szIcon;  // null: refused
    } cases[] = {
        {"Levels\\Apprentice\\01 First Roll.lev", "Levels/Apprentice/01 First RollIcon.tga"},
        {"Levels/Pack/a.b.lev", "Levels/Pack/a.bIcon.tga"},
        {"Levels\\NoExtension", "Levels/NoExtensionIcon.tga"},
        {"Levels\\..\\..\\escape.lev", nullptr},
        {"..\\escape.lev", nullptr},
        {"Levels\\Pack\\..", nullptr},
        {"\\root.lev", nullptr},
        {"/root.lev", nullptr},
        {"C:\\drive.lev", nullptr},
        {"", nullptr},
        {"Levels\\..name.lev", "Levels/..nameIcon.tga"},
    };
    for (const auto& c : cases) {
        // A marker value: a refused name must leave the output string as it was, so
        // "..\\escape.lev" has to return false with "untouched" still in place.
        std::string out = "untouched";
        const bool ok = IconPathForLevel(c.szLevel, &out);
        EXPECT_EQ(ok, c.szIcon != nullptr) << c.szLevel;
        EXPECT_EQ(out, c.szIcon ? c.szIcon : "untouched") << c.szLevel;
    }
    std::string tooLong;
    // A name of 300 characters is refused as well, rather than cut to a shorter path.
    EXPECT_FALSE(IconPathForLevel(std::string(300, 'a').c_str(), &tooLong));
}
