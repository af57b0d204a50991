// What the editor's single-line edit boxes do with keys, characters and mouse
// presses, without drawing: the text (at most 63 characters), the selection
// and caret, the horizontally scrolled visible range, and for the value boxes
// (float, angle, integer) the parse, the clamp and the canonical text. The
// windows that draw the boxes and talk to their parents wrap one of these:
// whenever an operation reports a commit, the window tells its parent that
// the box changed.
// Thread: main.
#pragma once

constexpr int kEditTextMax = 63;  // characters

// The virtual-key codes the boxes react to.
enum : int {
    kEditKeyBackspace = 8,
    kEditKeyTab = 9,
    kEditKeyEnter = 13,
    kEditKeyEnd = 35,
    kEditKeyHome = 36,
    kEditKeyLeft = 37,
    kEditKeyRight = 39,
    kEditKeyDelete = 46,
};

// Text alignment in the box (the window style's alignment bits).
enum class EEditAlign { Left, Centre, Right };

// What a key asks of the window beside the box's own change.
enum class EEditKeyAction {
    None,
    KillFocus,      // Enter: the window gives up the key focus (and calls LoseFocus)
    FocusNext,      // Tab
    FocusPrevious,  // Shift+Tab
};

struct EditKeyResult {
    EEditKeyAction action = EEditKeyAction::None;
    bool bCommitted = false;  // the text changed: tell the parent
};

// Pixel widths of the box's font.
class IEditTextMetrics {
public:
    virtual ~IEditTextMetrics() = default;
    // Width in pixels of the first count characters of szText.
    virtual float GetTextWidth(const char* szText, int count) const = 0;
};

// The plain text box: characters 0x20..0x7F.
class CEditBoxState {
public:
    CEditBoxState() = default;
    virtual ~CEditBoxState() = default;
    CEditBoxState(const CEditBoxState&) = delete;
    CEditBoxState& operator=(const CEditBoxState&) = delete;

    const char* GetText() const { return m_szText; }
    int GetLength() const { return m_nLength; }
    int GetAnchor() const { return m_nAnchor; }
    int GetSelStart() const { return m_nSelStart; }
    int GetSelEnd() const { return m_nSelEnd; }
    int GetCaret() const { return m_nCaret; }
    int GetFirstVisible() const { return m_nFirstVisible; }
    int GetLastVisible() const { return m_nLastVisible; }
    bool HasSelection() const { return m_nSelEnd > m_nSelStart; }

    // The text from outside (at most 63 characters kept); positions corrected,
    // the selection collapsed to the caret. No commit.
    void SetText(const char* szText);
    // Replaces the selection by szInsert. An insertion that would make the text
    // longer than 63 characters is refused: nothing changes, false. Otherwise
    // the caret follows the insertion and the selection collapses to it; when
    // the text changed, the box commits and the result is true.
    bool InsertText(const char* szInsert);
    // A key press (virtual-key code); Shift matters for Tab only.
    EditKeyResult KeyDown(int virtualKey, bool bShift);
    // A typed character: inserted when accepted; true when committed.
    bool TypeChar(int character);
    // Mouse press at character index: anchor, selection and caret there.
    void PressAt(int index);
    // Mouse drag to character index while the box holds the capture.
    void DragTo(int index);
    // The box takes the key focus; with bSelectAll the whole text is selected
    // and the caret put at its end.
    void GainFocus(bool bSelectAll);
    // The box loses the key focus: caret 0, no selection (value boxes first
    // put their canonical text in). No commit.
    virtual void LoseFocus();
    virtual bool AcceptChar(int character) const;

    // The visible characters [first, last) for a client area clientWidth
    // pixels wide: all when they fit; otherwise the range holds the caret and
    // is cut, one character at a time at the end farther from the caret, until
    // it fits or two characters are left. After a commit, a new text or a
    // focus loss the range first grows back as far as it fits.
    void UpdateVisibleRange(const IEditTextMetrics& metrics, float clientWidth);
    // Left edge of the visible text from the client's left edge, by alignment.
    float GetTextLeft(const IEditTextMetrics& metrics, EEditAlign align, float clientWidth) const;
    // The character index under x (pixels from the client's left edge): the
    // first visible character whose middle lies right of x; past the last, the length.
    int IndexAtX(const IEditTextMetrics& metrics, EEditAlign align, float clientWidth, float x) const;

protected:
    // After every change of the text; value boxes parse here.
    virtual void Commit() {}
    // Selection in order, positions in [0, length].
    void CorrectPositions();
    void CollapseToCaret();
    void ReplaceText(const char* szText);

private:
    char m_szText[kEditTextMax + 1] = "";
    int m_nLength = 0;
    int m_nAnchor = 0;
    int m_nSelStart = 0;
    int m_nSelEnd = 0;
    int m_nCaret = 0;
    int m_nFirstVisible = 0;
    int m_nLastVisible = 0;
    bool m_bGrowRange = false;
};

// A float box: digits, '-' and '.'; "%.3f"; [-1000, 1000] unclamped at first.
class CFloatBoxState : public CEditBoxState {
public:
    CFloatBoxState();
    bool AcceptChar(int character) const override;
    void LoseFocus() override;

    // value := v, the text its canonical form.
    void SetValue(float value);
    float GetValue() const { return m_fValue; }
    void SetRange(float minimum, float maximum, bool bClampOn);
    float GetMin() const { return m_fMin; }
    float GetMax() const { return m_fMax; }
    bool IsClampOn() const { return m_bClampOn; }
    // The last parse had to clamp (the frame is drawn red).
    bool IsClamped() const { return m_bClamped; }
    // Parses the text into the value: empty gives 0; text that does not start
    // with a number keeps the value; then the clamp to [min, max] when on.
    // True when it clamped.
    bool Parse();
    // The value in the box's format.
    void FormatValue(char* szOut, int outSize) const;

protected:
    explicit CFloatBoxState(int decimals);
    void Commit() override;

private:
    int m_nDecimals;
    float m_fValue = 0.0f;
    float m_fMin = -1000.0f;
    float m_fMax = 1000.0f;
    bool m_bClampOn = false;
    bool m_bClamped = false;
};

// An angle box: the value in degrees, "%.2f", [-360, 360] clamped.
class CAngleBoxState : public CFloatBoxState {
public:
    CAngleBoxState();
    // The angle in radians, wrapped into (-2 pi, 2 pi) keeping its sign, shown in degrees.
    void SetRadians(float radians);
    float GetRadians() const;
};

// An integer box: digits and '-'; "%i"; [0, 1000] unclamped at first.
class CIntBoxState : public CEditBoxState {
public:
    CIntBoxState();
    bool AcceptChar(int character) const override;
    void LoseFocus() override;

    void SetValue(int value);
    int GetValue() const { return m_nValue; }
    void SetRange(int minimum, int maximum, bool bClampOn);
    int GetMin() const { return m_nMin; }
    int GetMax() const { return m_nMax; }
    bool IsClampOn() const { return m_bClampOn; }
    bool IsClamped() const { return m_bClamped; }
    // Empty text or text that does not start with a number gives 0; then the
    // clamp when on. True when it clamped.
    bool Parse();
    void FormatValue(char* szOut, int outSize) const;

protected:
    void Commit() override;

private:
    int m_nValue = 0;
    int m_nMin = 0;
    int m_nMax = 1000;
    bool m_bClampOn = false;
    bool m_bClamped = false;
};
