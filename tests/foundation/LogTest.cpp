#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string HeldText()
{
    std::vector<char> text(LogRing::kCapacity + 1);
    const size_t n = g_LogRing.CopyUnlocked(text.data(), text.size());
    return std::string(text.data(), n);
}

TEST(Log, KeepsLinesInOrderWhileTheyFit)
{
    g_LogRing.ResetForTests();
    LogPrintf("FUNC:   gsGame.Init()\n");
    LogPrintf("CHUNK: %i '%s'\n", 3, "LOGIN");
    EXPECT_EQ(HeldText(), "FUNC:   gsGame.Init()\nCHUNK: 3 'LOGIN'\n");
    EXPECT_EQ(g_LogRing.GetUsed(), HeldText().size());
}

TEST(Log, DropsWholeLinesFromTheFront)
{
    g_LogRing.ResetForTests();
    for (int i = 0; i < 1000; ++i)
        LogPrintf("line %04d of the log\n", i);  // 21 bytes each
    EXPECT_EQ(g_LogRing.GetTotal(), 21000u);
    EXPECT_LT(g_LogRing.GetUsed(), LogRing::kCapacity);
    const std::string text = HeldText();
    EXPECT_EQ(text.rfind("line 0999 of the log\n"), text.size() - 21);
    EXPECT_EQ(text.substr(0, 5), "line ");
    EXPECT_EQ(text.size() % 21, 0u) << "only whole lines are held";
}

TEST(Log, CutsALongLineTo1024Bytes)
{
    g_LogRing.ResetForTests();
    const std::string longLine(3000, 'x');
    LogPrintf("%s", longLine.c_str());
    EXPECT_EQ(g_LogRing.GetUsed(), 1024u);
}

TEST(Log, BoolText)
{
    EXPECT_STREQ(BoolText(5), "TRUE");
    EXPECT_STREQ(BoolText(0), "false");
    const char* szFirst = BoolText(1);
    BoolText(0);
    EXPECT_STREQ(szFirst, "TRUE") << "an earlier result stays valid";
}

}  // namespace
