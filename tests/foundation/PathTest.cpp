// Path splitting and extension changes.
#include "foundation/Path.h"

#include <gtest/gtest.h>

#include <string>

TEST(Path, FolderAndFileNameParts)
{
    const struct {
        const char* szPath;
        const char* szFolder;
        const char* szName;
    } cases[] = {
        {"Levels\\Pack\\a.lev", "Levels\\Pack\\", "a.lev"},
        {"a.lev", "", "a.lev"},
        {"a/b.lev", "a/", "b.lev"},
        {"x\\y/z", "x\\", "y/z"},  // a '\\' wins over a later '/'
        {"folder\\", "folder\\", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        char szFolder[260];
        char szName[260];
        GetFolderPart(szFolder, c.szPath);
        GetFileNamePart(szName, c.szPath);
        EXPECT_STREQ(szFolder, c.szFolder) << c.szPath;
        EXPECT_STREQ(szName, c.szName) << c.szPath;
        EXPECT_STREQ(FindFileName(c.szPath), c.szName) << c.szPath;
    }
    // Four bytes hold three characters and the terminator, so the name is cut to "lon". The call
    // passes no size, so the destination has to stay an array.
    char szSmall[4];
    GetFileNamePart(szSmall, "dir\\longname.lev");
    EXPECT_STREQ(szSmall, "lon");
}

TEST(Path, SameFileNameComparesOnlyNamesIgnoringCase)
{
    EXPECT_EQ(SameFileName("Levels\\A.LEV", "other/a.lev"), 1);
    EXPECT_EQ(SameFileName("a.lev", "a.lev"), 1);
    EXPECT_EQ(SameFileName("a.lev", "b.lev"), 0);
    // A name that merely begins with the other one isn't the same; the comparison must run to the
    // end of both.
    EXPECT_EQ(SameFileName("x\\a.lev", "x\\a.lev.bak"), 0);
}

TEST(Path, SetExtension)
{
    // Extensions are given without a dot. An empty one removes the old extension together with its
    // dot, and a dot in a folder name never counts as the start of an extension.
    const struct {
        const char* szPath;
        const char* szExtension;
        const char* szResult;
    } cases[] = {
        {"a.b\\file", "txt", "a.b\\file.txt"},
        {"level.lev", "", "level"},
        {"records\\a.b", "lrec", "records\\a.lrec"},
        {"noext", "dat", "noext.dat"},
        {"a.b/file", "txt", "a.b/file.txt"},  // '/' separates folders too
        {"dir.x/name.lev", "jpg", "dir.x/name.jpg"},
        {"dir.x\\sub/name", "", "dir.x\\sub/name"},
        {"trailing.", "lev", "trailing.lev"},
    };
    for (const auto& c : cases) {
        char szPath[260];
        // SetExtension edits in place, so each path is first copied into a writable buffer with
        // room to grow.
        std::snprintf(szPath, sizeof(szPath), "%s", c.szPath);
        SetExtension(szPath, c.szExtension);
        EXPECT_STREQ(szPath, c.szResult) << c.szPath << " + " << c.szExtension;
    }
    char szSmall[8] = "abc.d";
    // "abc." takes four of the eight bytes and the terminator one, so only three characters of the
    // new extension fit.
    SetExtension(szSmall, "longer");
    EXPECT_STREQ(szSmall, "abc.lon");
}
