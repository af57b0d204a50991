// The accelerometer's position file: the text it accepts and reads from a file.
#include "platform/accel/PlatformAccel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

// Every row passes its length separately from strlen, so a trailing newline counts as text while
// the terminator does not. A refused row is checked by its output as well as its result.
TEST(Accel, ParsesThePositionText)
{
    // The rows pair edges: 32767 and -32768 are the ends of int16_t and pass, while 32768 is
    // refused instead of wrapping to -32768.
    const struct {
        const char* szText;
        bool bOk;
        int16_t x;
        int16_t y;
    } cases[] = {
        {"(12,-34)\n", true, 12, -34}, {"(0,0)", true, 0, 0},         {"( -5 , 7 )\n", true, -5, 7},
        {"(32767,-32768)", true, 32767, -32768},                     {"(32768,0)", false, 0, 0},
        {"(1,2", false, 0, 0},         {"1,2)", false, 0, 0},         {"(a,2)", false, 0, 0},
        {"(1,2)x", false, 0, 0},       {"", false, 0, 0},             {"(,)", false, 0, 0},
        {"(99999999999,1)", false, 0, 0},
    };
    for (const auto& c : cases) {
        // No accepted row yields 99, so finding it afterwards shows that x was not written.
        int16_t x = 99;
        int16_t y = 99;
        EXPECT_EQ(Accel_ParsePosition(c.szText, static_cast<int>(std::strlen(c.szText)), &x, &y), c.bOk) << c.szText;
        if (c.bOk) {
            EXPECT_EQ(x, c.x) << c.szText;
            EXPECT_EQ(y, c.y) << c.szText;
        } else {
            EXPECT_EQ(x, 99) << c.szText;
        }
    }
}

TEST(Accel, ReadsTheFileAnewEachTime)
{
    const std::string path = "accel_test_" + std::to_string(getpid());
    Accel_SetPath(path.c_str());
    EXPECT_FALSE(Accel_Open());
    int16_t x = 0;
    int16_t y = 0;
    // Nothing has been written at this path yet, so open and read both fail.
    EXPECT_FALSE(Accel_ReadPosition(&x, &y));
    // ASSERT_NE returns without a value, so the lambda has to return void.
    auto write = [&](const char* szText) {
        FILE* pFile = std::fopen(path.c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        std::fputs(szText, pFile);
        std::fclose(pFile);
    };
    write("(3,4)\n");
    ASSERT_TRUE(Accel_Open());
    ASSERT_TRUE(Accel_ReadPosition(&x, &y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    // There is no reopen here: the second read must give the new numbers, not a position kept from
    // opening.
    write("(-100,250)\n");
    ASSERT_TRUE(Accel_ReadPosition(&x, &y));
    EXPECT_EQ(x, -100);
    EXPECT_EQ(y, 250);
    write("");
    EXPECT_FALSE(Accel_ReadPosition(&x, &y));
    Accel_Close();
    EXPECT_FALSE(Accel_IsOpen());
    std::remove(path.c_str());
    Accel_SetPath(nullptr);
}
