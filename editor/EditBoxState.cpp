// The edit boxes' state machine.
#include "editor/EditBoxState.h"

#include "editor/EditorText.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns keys, typed characters and mouse positions into edits of a fixed text buffer, and the text
// into a float, angle or integer. Typing, Delete and Backspace all go through InsertText, which
// replaces the selection and, when the text changed, calls the virtual Commit, where the value
// boxes parse. SetText does not call Commit, so putting a canonical text in does not parse it
// again. Methods may push positions out of range and then let CorrectPositions pull them back.
// UpdateVisibleRange has to follow a change before GetTextLeft or IndexAtX give results that match
// the new text.
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kFloatDecimals = 3;
constexpr int kAngleDecimals = 2;
constexpr int kValueTextSize = 400;  // any double in fixed notation

bool IsDigit(int character)
{
    return character >= '0' && character <= '9';
}

int ClampIndex(int index, int length)
{
    if (index < 0)
        return 0;
    return index > length ? length : index;
}

}  // namespace

// ---- CEditBoxState

void CEditBoxState::ReplaceText(const char* szText)
{
    const size_t length = strnlen(szText, kEditTextMax);
    std::memmove(m_szText, szText, length);  // SetText(GetText()) is allowed
    m_szText[length] = '\0';
    m_nLength = static_cast<int>(length);
}

void CEditBoxState::CorrectPositions()
{
    // A drag to the left of the anchor arrives here reversed: anchor 5 and index 2 become the
    // selection 2 to 5.
    if (m_nSelStart > m_nSelEnd) {
        const int swap = m_nSelStart;
        m_nSelStart = m_nSelEnd;
        m_nSelEnd = swap;
    }
    m_nSelStart = ClampIndex(m_nSelStart, m_nLength);
    m_nSelEnd = ClampIndex(m_nSelEnd, m_nLength);
    m_nCaret = ClampIndex(m_nCaret, m_nLength);
}

void CEditBoxState::CollapseToCaret()
{
    m_nSelStart = m_nCaret;
    m_nSelEnd = m_nCaret;
}

void CEditBoxState::SetText(const char* szText)
{
    ReplaceText(szText ? szText : "");
    // Runs after ReplaceText because it clamps to the new length: a caret at 10 ends at 4 when the
    // new text has 4 characters.
    CorrectPositions();
    CollapseToCaret();
    m_nAnchor = ClampIndex(m_nAnchor, m_nLength);
    m_bGrowRange = true;
}

bool CEditBoxState::InsertText(const char* szInsert)
{
    if (!szInsert)
        szInsert = "";
    CorrectPositions();
    const int insertLength = static_cast<int>(std::strlen(szInsert));
    // Text before the selection, the insertion, then the text after it: replacing 2 to 5 of 10
    // characters by 4 gives 2 + 4 + 5 = 11.
    const int newLength = m_nSelStart + insertLength + (m_nLength - m_nSelEnd);
    if (newLength > kEditTextMax)
        return false;  // refused whole: a cut insertion would not be what was typed
    char szNew[kEditTextMax + 1];
    std::memcpy(szNew, m_szText, static_cast<size_t>(m_nSelStart));
    std::memcpy(szNew + m_nSelStart, szInsert, static_cast<size_t>(insertLength));
    std::memcpy(szNew + m_nSelStart + insertLength, m_szText + m_nSelEnd, static_cast<size_t>(m_nLength - m_nSelEnd));
    szNew[newLength] = '\0';
    // Replacing a selection by identical characters still moves the caret and drops the selection,
    // but does not count as a change and so does not commit.
    const bool bChanged = std::strcmp(szNew, m_szText) != 0;
    m_nCaret = m_nSelStart + insertLength;
    if (bChanged)
        ReplaceText(szNew);
    CorrectPositions();
    CollapseToCaret();
    if (!bChanged)
        return false;
    // Comes after the text and positions are settled, since an overriding Commit reads the text
    // through GetText.
    Commit();
    m_bGrowRange = true;
    return true;
}

EditKeyResult CEditBoxState::KeyDown(int virtualKey, bool bShift)
{
    EditKeyResult result;
    switch (virtualKey) {
    case kEditKeyEnter:
        result.action = EEditKeyAction::KillFocus;
        break;
    case kEditKeyTab:
        result.action = bShift ? EEditKeyAction::FocusPrevious : EEditKeyAction::FocusNext;
        break;
    case kEditKeyLeft:
    case kEditKeyRight:
        // The caret may become -1 or length + 1 for a moment; CorrectPositions brings it back. An
        // existing selection is dropped and the caret still moves by one.
        m_nCaret += virtualKey == kEditKeyLeft ? -1 : 1;
        CorrectPositions();
        CollapseToCaret();
        break;
    case kEditKeyDelete:
        // Without a selection, the character after the caret is selected and then replaced by
        // nothing. At the end of the text the clamp leaves that selection empty, so InsertText
        // changes nothing and returns false.
        if (!HasSelection()) {
            m_nSelStart = m_nCaret;
            m_nSelEnd = m_nCaret + 1;
        }
        result.bCommitted = InsertText("");
        break;
    case kEditKeyBackspace:
        // Mirror of Delete: the character before the caret is selected. With the caret at 0 the
        // range -1 to 0 is clamped to 0 to 0, and nothing is committed.
        if (!HasSelection()) {
            m_nSelStart = m_nCaret - 1;
            m_nSelEnd = m_nCaret;
        }
        result.bCommitted = InsertText("");
        break;
    case kEditKeyHome:
        m_nCaret = 0;
        m_nSelStart = 0;
        m_nSelEnd = 0;
        break;
    case kEditKeyEnd:
        m_nCaret = m_nLength;
        CollapseToCaret();
        break;
    default:
        break;
    }
    return result;
}

bool CEditBoxState::TypeChar(int character)
{
    // The virtual filter applies to typed characters only; InsertText and SetText do not consult
    // it.
    if (!AcceptChar(character))
        return false;
    const char szInsert[2] = {static_cast<char>(character), '\0'};
    return InsertText(szInsert);
}

void CEditBoxState::PressAt(int index)
{
    index = ClampIndex(index, m_nLength);
    m_nAnchor = index;
    m_nSelStart = index;
    m_nSelEnd = index;
    m_nCaret = index;
}

void CEditBoxState::DragTo(int index)
{
    // The selection is rebuilt from the anchor on each call, so a drag can cross the pressed
    // position either way. The anchor itself stays put, and the index is clamped with the other
    // positions.
    m_nSelStart = m_nAnchor;
    m_nSelEnd = index;
    m_nCaret = index;
    CorrectPositions();
}

void CEditBoxState::GainFocus(bool bSelectAll)
{
    if (!bSelectAll)
        return;
    m_nSelStart = 0;
    m_nSelEnd = m_nLength;
    m_nCaret = m_nLength;
}

void CEditBoxState::LoseFocus()
{
    m_nCaret = 0;
    CollapseToCaret();
    m_bGrowRange = true;
}

bool CEditBoxState::AcceptChar(int character) const
{
    // The lower bound keeps out control codes such as 8, 9 and 13, which KeyDown handles as keys.
    return character >= 0x20 && character <= 0x7F;
}

void CEditBoxState::UpdateVisibleRange(const IEditTextMetrics& metrics, float clientWidth)
{
    auto width = [&](int first, int last) { return metrics.GetTextWidth(m_szText + first, last - first); };
    // The text may have become shorter since the last call, and the widths below must not be
    // measured past its end.
    m_nFirstVisible = ClampIndex(m_nFirstVisible, m_nLength);
    m_nLastVisible = ClampIndex(m_nLastVisible, m_nLength);
    if (m_nLastVisible < m_nFirstVisible)
        m_nLastVisible = m_nFirstVisible;
    if (width(0, m_nLength) <= clientWidth) {
        m_nFirstVisible = 0;
        m_nLastVisible = m_nLength;
        m_bGrowRange = false;
        return;
    }
    // Growth runs once per request, not on each call, so plain caret movement does not shift a
    // range that already holds the caret. Each pass tries one character on the right, then one on
    // the left, until neither fits.
    if (m_bGrowRange) {
        m_bGrowRange = false;
        for (;;) {
            bool bGrew = false;
            if (m_nLastVisible < m_nLength && width(m_nFirstVisible, m_nLastVisible + 1) <= clientWidth) {
                ++m_nLastVisible;
                bGrew = true;
            }
            if (m_nFirstVisible > 0 && width(m_nFirstVisible - 1, m_nLastVisible) <= clientWidth) {
                --m_nFirstVisible;
                bGrew = true;
            }
            if (!bGrew)
                break;
        }
    }
    // Stretching the range to the caret may make it far too wide; the loop below then trims it. A
    // range of 0 to 10 with the caret at 30 becomes 0 to 30 and loses characters on the left.
    if (m_nCaret < m_nFirstVisible)
        m_nFirstVisible = m_nCaret;
    if (m_nCaret > m_nLastVisible)
        m_nLastVisible = m_nCaret;
    // Trims the end farther from the caret, the left one on a tie, so the caret stays inside. With
    // the range 0 to 10 and the caret at 3, 3 < 7 drops a character on the right. A single
    // remaining character is kept even when it is too wide.
    while (width(m_nFirstVisible, m_nLastVisible) > clientWidth && m_nLastVisible - m_nFirstVisible >= 2) {
        if (m_nCaret - m_nFirstVisible < m_nLastVisible - m_nCaret)
            --m_nLastVisible;
        else
            ++m_nFirstVisible;
    }
}

float CEditBoxState::GetTextLeft(const IEditTextMetrics& metrics, EEditAlign align, float clientWidth) const
{
    const float textWidth = metrics.GetTextWidth(m_szText + m_nFirstVisible, m_nLastVisible - m_nFirstVisible);
    switch (align) {
    case EEditAlign::Centre:
        return clientWidth * 0.5f - textWidth * 0.5f;
    case EEditAlign::Right:
        return clientWidth - textWidth;
    case EEditAlign::Left:
    default:
        return 0.0f;
    }
}

int CEditBoxState::IndexAtX(const IEditTextMetrics& metrics, EEditAlign align, float clientWidth, float x) const
{
    const float left = GetTextLeft(metrics, align, clientWidth);
    // Runs past m_nLastVisible to the end of the text, so a drag beyond the right edge can reach a
    // hidden index, and the next UpdateVisibleRange scrolls there. On the left the result does not
    // go below m_nFirstVisible.
    for (int i = m_nFirstVisible; i < m_nLength; ++i) {
        const float start = left + metrics.GetTextWidth(m_szText + m_nFirstVisible, i - m_nFirstVisible);
        // Comparing with the middle puts the caret at the nearer gap: for a character from 20 to
        // 30, x = 24 gives its index and x = 25 the next one.
        const float middle = start + metrics.GetTextWidth(m_szText + i, 1) * 0.5f;
        if (middle > x)
            return i;
    }
    return m_nLength;
}

// ---- CFloatBoxState

CFloatBoxState::CFloatBoxState() : CFloatBoxState(kFloatDecimals) {}

CFloatBoxState::CFloatBoxState(int decimals) : m_nDecimals(decimals)
{
    SetValue(0.0f);
}

bool CFloatBoxState::AcceptChar(int character) const
{
    // Only the character is checked, not its place, so "1-2" can be typed; Parse then reads the
    // leading 1.
    return IsDigit(character) || character == '-' || character == '.';
}

void CFloatBoxState::SetValue(float value)
{
    // Stored as given, without the clamp. The value keeps its full precision until the next Parse
    // reads it back from the shorter text.
    m_fValue = value;
    char szText[kValueTextSize];
    FormatValue(szText, sizeof(szText));
    SetText(szText);
}

void CFloatBoxState::SetRange(float minimum, float maximum, bool bClampOn)
{
    // Takes effect at the next Parse; the current value and text are left alone.
    m_fMin = minimum;
    m_fMax = maximum;
    m_bClampOn = bClampOn;
}

bool CFloatBoxState::Parse()
{
    const char* szText = GetText();
    // Starting from the current value keeps it when strtod finds no number, as with a lone "-" at
    // the start of a negative entry.
    double value = m_fValue;
    if (szText[0] == '\0') {
        value = 0.0;
    } else {
        char* end = nullptr;
        const double parsed = std::strtod(szText, &end);
        if (end != szText && !std::isnan(parsed))
            value = parsed;  // also a number that ran out of range: HUGE_VAL is clamped below
    }
    // 63 digits can exceed the float range, and converting such a double to float would be
    // undefined, so the limit comes before the cast.
    if (value > FLT_MAX)
        value = FLT_MAX;
    if (value < -FLT_MAX)
        value = -FLT_MAX;
    float result = static_cast<float>(value);
    bool bClamped = false;
    if (m_bClampOn) {
        if (result < m_fMin) {
            result = m_fMin;
            bClamped = true;
        } else if (result > m_fMax) {
            result = m_fMax;
            bClamped = true;
        }
    }
    m_fValue = result;
    return bClamped;
}

void CFloatBoxState::FormatValue(char* szOut, int outSize) const
{
    EditorText_FormatFixed(szOut, static_cast<size_t>(outSize), m_fValue, m_nDecimals);
}

void CFloatBoxState::Commit()
{
    // Only the value is clamped while typing; the text stays. With a range of 10 to 20, typing "1"
    // on the way to "15" gives the value 10 and sets the flag, and the "5" clears it.
    m_bClamped = Parse();
}

void CFloatBoxState::LoseFocus()
{
    (void)Parse();  // the text becomes the value either way
    char szText[kValueTextSize];
    FormatValue(szText, sizeof(szText));
    SetText(szText);
    // The text now shows the clamped value, so the flag no longer applies.
    m_bClamped = false;
    CEditBoxState::LoseFocus();
}

// ---- CAngleBoxState

CAngleBoxState::CAngleBoxState() : CFloatBoxState(kAngleDecimals)
{
    SetRange(-360.0f, 360.0f, true);
}

void CAngleBoxState::SetRadians(float radians)
{
    // Wrapping first keeps the degrees within the box's limits, where a later Parse would
    // otherwise cut them: 7 rad becomes about 0.717 rad, shown as 41.07, and -7 gives -41.07.
    const float wrapped = radians >= 0.0f ? std::fmod(radians, kTwoPi) : -std::fmod(-radians, kTwoPi);
    SetValue(wrapped * kRadiansToDegrees);
}

float CAngleBoxState::GetRadians() const
{
    return GetValue() * kDegreesToRadians;
}

// ---- CIntBoxState

CIntBoxState::CIntBoxState()
{
    SetValue(0);
}

bool CIntBoxState::AcceptChar(int character) const
{
    return IsDigit(character) || character == '-';
}

void CIntBoxState::SetValue(int value)
{
    m_nValue = value;
    char szText[32];
    FormatValue(szText, sizeof(szText));
    SetText(szText);
}

void CIntBoxState::SetRange(int minimum, int maximum, bool bClampOn)
{
    m_nMin = minimum;
    m_nMax = maximum;
    m_bClampOn = bClampOn;
}

bool CIntBoxState::Parse()
{
    const char* szText = GetText();
    // Unlike the float box, this starts from 0, so a lone "-" gives 0 and not the previous value.
    long value = 0;
    if (szText[0] != '\0') {
        char* end = nullptr;
        const long parsed = std::strtol(szText, &end, 10);
        if (end != szText)
            value = parsed;  // out of range gives LONG_MIN / LONG_MAX, clamped below
    }
    // Needed where long is wider than int; where both have the same size, neither limit is
    // exceeded.
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    int result = static_cast<int>(value);
    bool bClamped = false;
    if (m_bClampOn) {
        if (result < m_nMin) {
            result = m_nMin;
            bClamped = true;
        } else if (result > m_nMax) {
            result = m_nMax;
            bClamped = true;
        }
    }
    m_nValue = result;
    return bClamped;
}

void CIntBoxState::FormatValue(char* szOut, int outSize) const
{
    EditorText_FormatInt(szOut, static_cast<size_t>(outSize), m_nValue);
}

void CIntBoxState::Commit()
{
    m_bClamped = Parse();
}

void CIntBoxState::LoseFocus()
{
    (void)Parse();  // the text becomes the value either way
    char szText[32];
    FormatValue(szText, sizeof(szText));
    SetText(szText);
    m_bClamped = false;
    // The base call comes last because SetText keeps the caret where it fits, while losing focus
    // must put it at 0.
    CEditBoxState::LoseFocus();
}
