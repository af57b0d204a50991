// The edit boxes' state machine: typing, keys, the 63-character limit, parsing
// and clamping, focus changes and the scrolled visible range.
#include "editor/EditBoxState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every character 10 pixels wide.
class CFixedMetrics : public IEditTextMetrics {
public:
    // Width depends on the count alone and the text is never read, so a test may pass nullptr. Ten
    // characters measure 100 pixels.
    float GetTextWidth(const char* /*szText*/, int count) const override { return 10.0f * static_cast<float>(count); }
};

// Types text one character at a time; the number of commits.
int Type(CEditBoxState* box, const char* szText)
{
    int commits = 0;
    // Going through unsigned char keeps a byte above 0x7F from reaching TypeChar as a negative
    // number.
    for (const char* p = szText; *p; ++p)
        commits += box->TypeChar(static_cast<unsigned char>(*p)) ? 1 : 0;
    return commits;
}

TEST(EditBox, TypingAFloatRefusesOtherCharactersAndParsesEveryChange)
{
    CFloatBoxState box;
    EXPECT_STREQ(box.GetText(), "0.000");
    // Gaining the focus with true selects the whole text, so the '1' replaces "0.000" instead of
    // joining it.
    box.GainFocus(true);
    EXPECT_TRUE(box.TypeChar('1'));
    EXPECT_TRUE(box.TypeChar('.'));
    EXPECT_TRUE(box.TypeChar('5'));
    // The value is already current here: typing parses by itself, with no call to Parse and no
    // loss of focus.
    EXPECT_FLOAT_EQ(box.GetValue(), 1.5f);
    EXPECT_FALSE(box.TypeChar('x'));
    // The exponent letter is refused as well, so a number such as 1e5 cannot be typed.
    EXPECT_FALSE(box.TypeChar('e'));
    EXPECT_STREQ(box.GetText(), "1.5");
    EXPECT_FALSE(box.IsClamped());
}

TEST(EditBox, AClampedBoxTurnsRedUntilItLosesTheFocus)
{
    CFloatBoxState box;
    box.SetRange(-10.0f, 10.0f, true);
    box.GainFocus(true);
    // The "2" replaces the selected text and lies inside -10 to 10. The "0" after it makes 20,
    // which is held at 10 and sets the clamped flag.
    Type(&box, "2");
    EXPECT_FLOAT_EQ(box.GetValue(), 2.0f);
    EXPECT_FALSE(box.IsClamped());
    Type(&box, "0");
    EXPECT_FLOAT_EQ(box.GetValue(), 10.0f);
    EXPECT_TRUE(box.IsClamped());
    EXPECT_STREQ(box.GetText(), "20") << "the text stays as typed";
    // Enter only asks for the focus to be dropped, through the returned action. The caller has to
    // call LoseFocus itself, and since Enter changes no text it reports no commit.
    const EditKeyResult enter = box.KeyDown(kEditKeyEnter, false);
    EXPECT_EQ(enter.action, EEditKeyAction::KillFocus);
    EXPECT_FALSE(enter.bCommitted);
    // Losing the focus rewrites the text from the value, so the typed "20" gives way to "10.000".
    // That also clears the flag and sends the caret to the start.
    box.LoseFocus();
    EXPECT_STREQ(box.GetText(), "10.000");
    EXPECT_FALSE(box.IsClamped());
    EXPECT_EQ(box.GetCaret(), 0);
}

TEST(EditBox, ValueParsesTable)
{
    const struct {
        const char* szText;
        bool bClampOn;
        float minimum;
        float maximum;
        float expected;
        // The expected result of Parse, which reports clamping and not success: "-" holds no
        // number and still returns false.
        bool bClamped;
    } cases[] = {
        {"", false, -1000.0f, 1000.0f, 0.0f, false},
        {"", true, 0.01f, 5.0f, 0.01f, true},        // an emptied grid step never gives step 0
        {"0", true, 0.01f, 5.0f, 0.01f, true},
        {"-", false, -1000.0f, 1000.0f, 7.0f, false},  // no number: the value stays
        {".", false, -1000.0f, 1000.0f, 7.0f, false},
        {"--3", false, -1000.0f, 1000.0f, 7.0f, false},
        {"-2.5", false, -1000.0f, 1000.0f, -2.5f, false},
        {"1.2.3", false, -1000.0f, 1000.0f, 1.2f, false},  // the number the text starts with
        {"3-4", false, -1000.0f, 1000.0f, 3.0f, false},
        {"5000", false, -1000.0f, 1000.0f, 5000.0f, false},  // out of range, clamping off
        {"5000", true, -1000.0f, 1000.0f, 1000.0f, true},
        {"-5000", true, -1000.0f, 1000.0f, -1000.0f, true},
        // More digits than a float holds: the largest float, never infinity.
        {"999999999999999999999999999999999999999999999999999999999999999", false, -1000.0f, 1000.0f, 3.40282347e38f,
         false},
    };
    for (const auto& c : cases) {
        CFloatBoxState box;
        // The 7 marks an untouched value. Rows that expect 7 show that Parse left the old value
        // alone, while an empty text counts as 0 and replaces it.
        box.SetValue(7.0f);
        box.SetRange(c.minimum, c.maximum, c.bClampOn);
        box.SetText(c.szText);
        EXPECT_EQ(box.Parse(), c.bClamped) << '"' << c.szText << '"';
        EXPECT_FLOAT_EQ(box.GetValue(), c.expected) << '"' << c.szText << '"';
    }
}

TEST(EditBox, IntegerParsesTable)
{
    // Unlike the float box, a lone "-" gives 0 here and does not keep the old value. Numbers too
    // large for an int stop at its limits. The lowest is written as a subtraction because
    // 2147483648 does not fit an int literal.
    const struct {
        const char* szText;
        bool bClampOn;
        int expected;
        bool bClamped;
    } cases[] = {
        {"", false, 0, false},       {"-", false, 0, false},      {"12", false, 12, false},
        {"-3", true, 1, true},       {"9", true, 8, true},        {"4x", false, 4, false},
        {"99999999999999999999", false, 2147483647, false},     {"-99999999999999999999", false, -2147483647 - 1, false},
    };
    for (const auto& c : cases) {
        CIntBoxState box;
        // No row expects 5, so a Parse that left the value alone would fail in every row.
        box.SetValue(5);
        box.SetRange(1, 8, c.bClampOn);
        box.SetText(c.szText);
        EXPECT_EQ(box.Parse(), c.bClamped) << '"' << c.szText << '"';
        EXPECT_EQ(box.GetValue(), c.expected) << '"' << c.szText << '"';
    }
    CIntBoxState box;
    EXPECT_TRUE(box.AcceptChar('-'));
    EXPECT_FALSE(box.AcceptChar('.'));
    box.SetRange(1, 8, true);
    box.GainFocus(true);
    // The text reads "-3" while the value is held at 1, the low end of the range. The two agree
    // again only when LoseFocus writes the value back.
    Type(&box, "-3");
    EXPECT_EQ(box.GetValue(), 1);
    box.LoseFocus();
    EXPECT_STREQ(box.GetText(), "1");
}

TEST(EditBox, BackspaceAndDeleteThatChangeNothingCommitNothing)
{
    CEditBoxState box;
    box.SetText("ab");
    // Home puts the caret before the 'a', where Backspace has nothing to remove.
    box.KeyDown(kEditKeyHome, false);
    EXPECT_FALSE(box.KeyDown(kEditKeyBackspace, false).bCommitted);
    EXPECT_STREQ(box.GetText(), "ab");
    box.KeyDown(kEditKeyEnd, false);
    EXPECT_FALSE(box.KeyDown(kEditKeyDelete, false).bCommitted);
    EXPECT_STREQ(box.GetText(), "ab");

    // The refused Delete left the caret at the end, so this removes the 'b'.
    EXPECT_TRUE(box.KeyDown(kEditKeyBackspace, false).bCommitted);
    EXPECT_STREQ(box.GetText(), "a");
    box.KeyDown(kEditKeyHome, false);
    EXPECT_TRUE(box.KeyDown(kEditKeyDelete, false).bCommitted);
    EXPECT_STREQ(box.GetText(), "");
    EXPECT_FALSE(box.KeyDown(kEditKeyDelete, false).bCommitted);
    EXPECT_FALSE(box.KeyDown(kEditKeyBackspace, false).bCommitted);

    // A value box that is emptied commits once, with the value 0.
    CFloatBoxState value;
    value.SetValue(3.0f);
    // The whole "3.000" is selected, so a single Delete empties the box.
    value.GainFocus(true);
    EXPECT_TRUE(value.KeyDown(kEditKeyDelete, false).bCommitted);
    EXPECT_EQ(value.GetValue(), 0.0f);
    EXPECT_FALSE(value.KeyDown(kEditKeyDelete, false).bCommitted);
}

TEST(EditBox, KeysMoveTheCaretAndSelection)
{
    CEditBoxState box;
    box.SetText("hello");
    box.GainFocus(true);
    EXPECT_EQ(box.GetSelStart(), 0);
    EXPECT_EQ(box.GetSelEnd(), 5);
    EXPECT_EQ(box.GetCaret(), 5);
    // Left drops the selection and steps back from the caret, 5 to 4; it does not jump to the
    // selection's start.
    box.KeyDown(kEditKeyLeft, false);
    EXPECT_EQ(box.GetCaret(), 4);
    EXPECT_FALSE(box.HasSelection());
    box.KeyDown(kEditKeyRight, false);
    box.KeyDown(kEditKeyRight, false);
    EXPECT_EQ(box.GetCaret(), 5) << "kept at the end";
    box.KeyDown(kEditKeyHome, false);
    box.KeyDown(kEditKeyLeft, false);
    EXPECT_EQ(box.GetCaret(), 0);
    // Tab does not move the focus itself; the action tells the caller which way to go, and true as
    // the second argument reverses it.
    EXPECT_EQ(box.KeyDown(kEditKeyTab, false).action, EEditKeyAction::FocusNext);
    EXPECT_EQ(box.KeyDown(kEditKeyTab, true).action, EEditKeyAction::FocusPrevious);
    EXPECT_EQ(box.KeyDown(65, false).action, EEditKeyAction::None);

    // A mouse selection from 4 back to 1, then typing replaces it.
    box.PressAt(4);
    // The press fixes one end at 4 and the drag moves the other to 1. Start and end are reported
    // in ascending order, while the caret stays at the moving end.
    box.DragTo(1);
    EXPECT_EQ(box.GetSelStart(), 1);
    EXPECT_EQ(box.GetSelEnd(), 4);
    EXPECT_EQ(box.GetCaret(), 1);
    // The 'E' takes the place of "ell", characters 1 to 3, and the caret lands behind it at 2.
    EXPECT_TRUE(box.TypeChar('E'));
    EXPECT_STREQ(box.GetText(), "hEo");
    EXPECT_EQ(box.GetCaret(), 2);
    // Even the plain box, which takes letters, refuses a control code and a code beyond ASCII.
    EXPECT_FALSE(box.TypeChar(0x1F));
    EXPECT_FALSE(box.TypeChar(0xE9));
}

TEST(EditBox, InsertionsPastSixtyThreeCharactersAreRefused)
{
    CEditBoxState box;
    // 62 characters leave room for exactly one more.
    const std::string full(62, 'a');
    box.SetText(full.c_str());
    box.KeyDown(kEditKeyEnd, false);
    EXPECT_TRUE(box.TypeChar('b'));
    EXPECT_EQ(box.GetLength(), 63);
    EXPECT_FALSE(box.TypeChar('c'));
    EXPECT_EQ(box.GetLength(), 63);
    EXPECT_EQ(box.GetCaret(), 63);
    EXPECT_FALSE(box.InsertText("xy"));
    // Over a selection the same insertion fits.
    box.PressAt(0);
    box.DragTo(2);
    // The selected characters make room first: 63 - 2 + 2 is 63 again.
    EXPECT_TRUE(box.InsertText("xy"));
    EXPECT_EQ(box.GetLength(), 63);
    EXPECT_EQ(std::string(box.GetText()).substr(0, 3), "xya");
    // SetText from outside keeps the first 63 characters.
    const std::string longer(80, 'z');
    // Too long a text is cut here, where InsertText refuses it outright.
    box.SetText(longer.c_str());
    EXPECT_EQ(box.GetLength(), 63);
}

TEST(EditBox, AngleBoxesShowDegreesOfAWrappedAngle)
{
    // Whole turns are taken off and the sign stays: 7 radians are 401.07 degrees and show as
    // 41.07, and -7 shows as -41.07. A half turn is left as it is, so -180 does not become 180.
    const struct {
        float radians;
        const char* szText;
    } cases[] = {
        {1.5707964f, "90.00"}, {-3.1415927f, "-180.00"}, {7.0f, "41.07"}, {-7.0f, "-41.07"}, {6.2831855f, "0.00"},
    };
    for (const auto& c : cases) {
        CAngleBoxState box;
        box.SetRadians(c.radians);
        EXPECT_STREQ(box.GetText(), c.szText) << c.radians;
    }
    CAngleBoxState box;
    // An entered angle is clamped, not wrapped: 400 becomes 360, not 40. GetValue is in degrees
    // and GetRadians converts it.
    box.SetText("400");
    EXPECT_TRUE(box.Parse());
    EXPECT_FLOAT_EQ(box.GetValue(), 360.0f);
    EXPECT_NEAR(box.GetRadians(), 6.2831853f, 1e-5);
}

TEST(EditBox, AWideTextScrollsToKeepTheCaretVisible)
{
    CFixedMetrics metrics;
    CEditBoxState box;
    box.SetText("0123456789abcdefghij");  // 200 px in a 100 px box
    box.UpdateVisibleRange(metrics, 100.0f);
    EXPECT_LE(box.GetLastVisible() - box.GetFirstVisible(), 10);
    // 25 presses exceed the 20 characters, so the last ones push against the end. The range is
    // updated after each key, before the caret is compared with it.
    for (int i = 0; i < 25; ++i) {
        box.KeyDown(kEditKeyRight, false);
        box.UpdateVisibleRange(metrics, 100.0f);
        EXPECT_GE(box.GetCaret(), box.GetFirstVisible());
        EXPECT_LE(box.GetCaret(), box.GetLastVisible());
        EXPECT_LE(metrics.GetTextWidth(nullptr, box.GetLastVisible() - box.GetFirstVisible()), 100.0f);
    }
    // The last visible index is one past the last character shown, so it reaches the text's
    // length.
    EXPECT_EQ(box.GetLastVisible(), 20);
    for (int i = 0; i < 25; ++i) {
        box.KeyDown(kEditKeyLeft, false);
        box.UpdateVisibleRange(metrics, 100.0f);
        EXPECT_GE(box.GetCaret(), box.GetFirstVisible());
        EXPECT_LE(box.GetCaret(), box.GetLastVisible());
    }
    EXPECT_EQ(box.GetFirstVisible(), 0);

    // A text that fits shows whole, and its character under a point, by alignment.
    box.SetText("abc");
    box.UpdateVisibleRange(metrics, 100.0f);
    EXPECT_EQ(box.GetFirstVisible(), 0);
    EXPECT_EQ(box.GetLastVisible(), 3);
    // The index is that of the nearest gap between characters. The first character's middle is at
    // 5, so 4 gives 0 and 6 gives 1; a point beyond the 30 pixels of text gives the end.
    EXPECT_EQ(box.IndexAtX(metrics, EEditAlign::Left, 100.0f, 4.0f), 0);
    EXPECT_EQ(box.IndexAtX(metrics, EEditAlign::Left, 100.0f, 6.0f), 1);
    EXPECT_EQ(box.IndexAtX(metrics, EEditAlign::Left, 100.0f, 90.0f), 3);
    // The text is 30 pixels wide, so it starts at 100 - 30 = 70. The point 76 is then 6 pixels
    // into it, past the middle of the first character.
    EXPECT_FLOAT_EQ(box.GetTextLeft(metrics, EEditAlign::Right, 100.0f), 70.0f);
    EXPECT_EQ(box.IndexAtX(metrics, EEditAlign::Right, 100.0f, 76.0f), 1);
    // Half of the 70 spare pixels lies on the left.
    EXPECT_FLOAT_EQ(box.GetTextLeft(metrics, EEditAlign::Centre, 100.0f), 35.0f);
}

}  // namespace
