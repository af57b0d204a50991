// Drawing and input of the report dialog.
#include "tools/reporter/ReporterWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// One printable character of the built-in font. left and top place the bitmap against the pen and
// the baseline, advance moves the pen to the next character, and offset is the index in
// kFontCoverage where its width times height coverage bytes start, row by row.
struct ReporterGlyph {
    int left;
    int top;
    unsigned width;
    unsigned height;
    long advance;
    size_t offset;
};

#include "ReporterFont.inc"

constexpr int kDialogWidth = 520;
constexpr int kMargin = 16;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 28;
constexpr SDL_Color kFace = {236, 236, 236, 255};
constexpr SDL_Color kText = {20, 20, 20, 255};
constexpr SDL_Color kGrey = {150, 150, 150, 255};
constexpr SDL_Color kWhite = {255, 255, 255, 255};
constexpr SDL_Color kBar = {60, 140, 60, 255};

const char kPleaseText[] =
    "Please support the game by reporting the problem with the collected information about the problem by "
    "clicking \"Report Error\".\n\nNo personal information will be sent.\n\nThank you!";

// The right and bottom edges are outside: a rectangle at x 16 with width 16 takes 16 to 31, so
// rectangles that touch can't both claim a click.
bool Inside(const SDL_Rect& rect, int x, int y)
{
    return x >= rect.x && y >= rect.y && x < rect.x + rect.w && y < rect.y + rect.h;
}

// The base class keeps the state and this class adds the SDL side. Open must succeed before Run,
// since Run draws with the renderer, font and rectangles made there. Draw reads the base class's
// getters on each pass, so a click or a timer step needs no redraw call of its own.
class CReporterWindow : public CReportDialog {
public:
    CReporterWindow(EReportKind kind, const std::string& report, const std::string& message, const std::string& url)
        : CReportDialog(report.c_str(), url.c_str()), m_Kind(kind), m_sMessage(message)
    {
    }
    ~CReporterWindow() override
    {
        // The order matters: the texture belongs to the renderer and the renderer draws to the
        // window, so each goes before what it depends on. The null tests cover an Open that
        // stopped half way.
        if (m_pFont)
            SDL_DestroyTexture(m_pFont);
        if (m_pRenderer)
            SDL_DestroyRenderer(m_pRenderer);
        if (m_pWindow)
            SDL_DestroyWindow(m_pWindow);
    }

    // Returns false at the first step that fails and leaves what was made so far to the
    // destructor.
    bool Open()
    {
        m_sIntro = m_Kind == EReportKind::Crash
                       ? std::string("Unhandled exception detected in Zenthar.\n\n") + kPleaseText
                       : std::string(kPleaseText);
        // Comes before the window is made because it computes m_nHeight. It needs no renderer, as
        // text is measured from the glyph table.
        Layout();
        const char* szTitle = m_Kind == EReportKind::Crash ? "Fatal Error - Zenthar" : "Error - Zenthar";
        // Above everything: the crashed game's full-screen window stays where it
        // is (it cannot be moved from inside a signal handler), and the dialog
        // must not open behind it.
        m_pWindow = SDL_CreateWindow(szTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kDialogWidth, m_nHeight,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
        if (!m_pWindow)
            return false;
        SDL_RaiseWindow(m_pWindow);
        // The software renderer draws without a GPU device, so the dialog doesn't depend on one
        // being available.
        m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, SDL_RENDERER_SOFTWARE);
        if (!m_pRenderer)
            return false;
        return BuildFontTexture();
    }

    int Run()
    {
        // Test seam: the first frame goes to a BMP file and the dialog closes as by Exit.
        if (const char* szSnapshot = std::getenv("ZENTHAR_REPORTER_SNAPSHOT")) {
            Draw();
            SaveSnapshot(szSnapshot);
            OnExitClicked();
            return GetResult();
        }
        // While the timer is off this due time goes stale, so the first OnTimer after a start
        // comes on the next pass and not 50 ms later.
        uint32_t nextTimer = SDL_GetTicks() + kReportDialogTimerMs;
        while (!IsClosed()) {
            SDL_Event event;
            // Waits at most 10 ms, so that the timer and the drawing go on without input and an
            // idle dialog doesn't spin. One event is handled per pass.
            if (SDL_WaitEventTimeout(&event, 10))
                HandleEvent(event);
            // SDL_TICKS_PASSED compares by signed difference and so survives the wrap of the
            // 32-bit tick counter. The next due time counts from now, so a late pass isn't made up
            // for by a burst of ticks.
            if (IsTimerRunning() && SDL_TICKS_PASSED(SDL_GetTicks(), nextTimer)) {
                nextTimer = SDL_GetTicks() + kReportDialogTimerMs;
                OnTimer();
            }
            Draw();
        }
        return GetResult();
    }

protected:
    void ShowMessage(const char* szText, const char* szCaption, bool bError) override
    {
        // The message box blocks the loop until it is closed, so the newest state is drawn first
        // and stays visible behind it.
        Draw();
        SDL_ShowSimpleMessageBox(bError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, szCaption, szText,
                                 m_pWindow);
    }

private:
    void SaveSnapshot(const char* szPath)
    {
        SDL_Surface* pSurface = SDL_CreateRGBSurfaceWithFormat(0, kDialogWidth, m_nHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!pSurface)
            return;
        // The surface and the read use the same pixel format, so the rows are copied as they are.
        // A failure leaves no file and isn't reported.
        if (SDL_RenderReadPixels(m_pRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pSurface->pixels, pSurface->pitch) == 0)
            SDL_SaveBMP(pSurface, szPath);
        SDL_FreeSurface(pSurface);
    }

    // Wraps text to the width; returns the lines.
    std::vector<std::string> Wrap(const std::string& text, int width) const
    {
        std::vector<std::string> lines;
        std::string line;
        std::string word;
        // Puts the finished word on the current line, or starts a new line when it wouldn't fit.
        // Runs of spaces collapse to one, because an empty word is ignored.
        auto flushWord = [&] {
            if (word.empty())
                return;
            const std::string candidate = line.empty() ? word : line + " " + word;
            // A word wider than the box is not broken: on an empty line it is taken whole and
            // sticks out.
            if (TextWidth(candidate) > width && !line.empty()) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            word.clear();
        };
        for (char c : text) {
            if (c == '\n') {
                flushWord();
                // Pushed even when empty, which keeps blank lines: "ab\n\ncd" gives "ab", "" and
                // "cd". A newline at the very end adds no extra line, since an empty rest is
                // dropped below.
                lines.push_back(line);
                line.clear();
            } else if (c == ' ') {
                flushWord();
            } else if (c != '\r') {
                word += c;
            }
        }
        flushWord();
        if (!line.empty())
            lines.push_back(line);
        return lines;
    }

    // Skips the same characters as DrawText, so the width measured is the distance the pen travels
    // when drawing.
    int TextWidth(const std::string& text) const
    {
        int width = 0;
        for (char c : text)
            if (c >= 32 && c < 127)
                width += static_cast<int>(kFontGlyphs[c - 32].advance);
        return width;
    }

    // Walks down the dialog with y and places each part below the last, so a longer intro text
    // pushes the rest down and makes the window taller.
    void Layout()
    {
        int y = kMargin;
        m_rcIcon = SDL_Rect{kMargin, y, 32, 32};
        if (m_Kind == EReportKind::Error) {
            m_rcMessageGroup = SDL_Rect{kMargin + 44, y, kDialogWidth - 2 * kMargin - 44, 150};
            // The box starts 20 below the group's top, leaving room for the title, and ends at 142
            // of 150. The next part starts at 162, a gap of 12.
            m_rcMessage = SDL_Rect{m_rcMessageGroup.x + 8, y + 20, m_rcMessageGroup.w - 16, 122};
            y += 162;
        }
        // 44 is the icon's 32 plus a gap of 12, so the text wraps at 520 - 32 - 44 = 444 pixels.
        // Draw must indent by the same 44.
        m_aIntroLines = Wrap(m_sIntro, kDialogWidth - 2 * kMargin - 44);
        m_nIntroTop = y;
        y += static_cast<int>(m_aIntroLines.size()) * kFontLineHeight + 12;
        m_rcCheck = SDL_Rect{kMargin, y, 16, 16};
        y += 24;
        m_rcEmail = SDL_Rect{kMargin, y, kDialogWidth - 2 * kMargin, 24};
        y += 36;
        m_rcProgressGroup = SDL_Rect{kMargin, y, kDialogWidth - 2 * kMargin, 44};
        m_rcBar = SDL_Rect{kMargin + 8, y + 20, kDialogWidth - 2 * kMargin - 16, 14};
        y += 56;
        // The buttons are placed from the right edge: Exit at 520 - 16 - 120 = 384, and the report
        // button at 384 - 8 - 120 = 256.
        m_rcExit = SDL_Rect{kDialogWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight};
        m_rcReport = SDL_Rect{m_rcExit.x - 8 - kButtonWidth, y, kButtonWidth, kButtonHeight};
        m_nHeight = y + kButtonHeight + kMargin;
    }

    bool BuildFontTexture()
    {
        // One row of glyphs in an ARGB atlas whose alpha is the coverage.
        int atlasWidth = 0;
        int atlasHeight = 1;
        for (const ReporterGlyph& glyph : kFontGlyphs) {
            // The extra column stays transparent and keeps neighbouring glyphs apart in the atlas.
            atlasWidth += static_cast<int>(glyph.width) + 1;
            atlasHeight = std::max(atlasHeight, static_cast<int>(glyph.height));
        }
        std::vector<uint32_t> pixels(static_cast<size_t>(atlasWidth) * atlasHeight, 0);
        int x = 0;
        // 95 glyphs cover the characters 32 to 126, so character c is found at index c - 32 here,
        // in TextWidth and in DrawText.
        for (int i = 0; i < 95; ++i) {
            const ReporterGlyph& glyph = kFontGlyphs[i];
            m_aGlyphX[i] = x;
            // Each pixel is white with the coverage as alpha: a coverage of 128 becomes
            // 0x80FFFFFF. White lets DrawText tint one texture to any colour, as the colour mod
            // multiplies it.
            for (unsigned gy = 0; gy < glyph.height; ++gy)
                for (unsigned gx = 0; gx < glyph.width; ++gx)
                    pixels[gy * atlasWidth + x + gx] =
                        (static_cast<uint32_t>(kFontCoverage[glyph.offset + gy * glyph.width + gx]) << 24) | 0xFFFFFF;
            x += static_cast<int>(glyph.width) + 1;
        }
        m_pFont = SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, atlasWidth,
                                    atlasHeight);
        if (!m_pFont)
            return false;
        // Without blending the alpha would be ignored and each glyph would be drawn as a solid
        // block.
        SDL_SetTextureBlendMode(m_pFont, SDL_BLENDMODE_BLEND);
        return SDL_UpdateTexture(m_pFont, nullptr, pixels.data(), atlasWidth * 4) == 0;
    }

    void DrawText(const std::string& text, int x, int y, SDL_Color color)
    {
        SDL_SetTextureColorMod(m_pFont, color.r, color.g, color.b);
        for (char c : text) {
            if (c < 32 || c >= 127)
                continue;
            const ReporterGlyph& glyph = kFontGlyphs[c - 32];
            const SDL_Rect source{m_aGlyphX[c - 32], 0, static_cast<int>(glyph.width), static_cast<int>(glyph.height)};
            // y is the top of the text line; the ascent leads down to the baseline and top back up
            // to the bitmap. With an ascent of 12, a glyph whose top is 9 starts 3 pixels below y.
            const SDL_Rect target{x + glyph.left, y + kFontAscent - glyph.top, source.w, source.h};
            SDL_RenderCopy(m_pRenderer, m_pFont, &source, &target);
            x += static_cast<int>(glyph.advance);
        }
    }

    void Fill(const SDL_Rect& rect, SDL_Color color)
    {
        SDL_SetRenderDrawColor(m_pRenderer, color.r, color.g, color.b, color.a);
        SDL_RenderFillRect(m_pRenderer, &rect);
    }

    void Frame(const SDL_Rect& rect, SDL_Color color)
    {
        SDL_SetRenderDrawColor(m_pRenderer, color.r, color.g, color.b, color.a);
        SDL_RenderDrawRect(m_pRenderer, &rect);
    }

    // The frame's top edge runs through the middle of the title. A patch in the face colour then
    // cuts the edge, and the title goes on top, so the three steps must keep this order.
    void Group(const SDL_Rect& rect, const char* szTitle)
    {
        Frame(SDL_Rect{rect.x, rect.y + kFontLineHeight / 2, rect.w, rect.h - kFontLineHeight / 2}, kGrey);
        const SDL_Rect label{rect.x + 8, rect.y, TextWidth(szTitle) + 8, kFontLineHeight};
        Fill(label, kFace);
        DrawText(szTitle, rect.x + 12, rect.y, kText);
    }

    // bEnabled changes just the text colour here; it doesn't block clicks. bDefault darkens the
    // frame, used for the button that Enter also triggers.
    void Button(const SDL_Rect& rect, const char* szText, bool bEnabled, bool bDefault)
    {
        Fill(rect, SDL_Color{225, 225, 225, 255});
        Frame(rect, bDefault ? kText : kGrey);
        const int width = TextWidth(szText);
        DrawText(szText, rect.x + (rect.w - width) / 2, rect.y + (rect.h - kFontLineHeight) / 2,
                 bEnabled ? kText : kGrey);
    }

    // Paints the whole dialog anew, back to front, and shows it at the end.
    void Draw()
    {
        Fill(SDL_Rect{0, 0, kDialogWidth, m_nHeight}, kFace);
        // The icon: a red disc with a white bar and dot.
        Fill(SDL_Rect{m_rcIcon.x + 4, m_rcIcon.y, 24, 32}, SDL_Color{200, 40, 40, 255});
        Fill(SDL_Rect{m_rcIcon.x, m_rcIcon.y + 4, 32, 24}, SDL_Color{200, 40, 40, 255});
        Fill(SDL_Rect{m_rcIcon.x + 14, m_rcIcon.y + 6, 4, 14}, kWhite);
        Fill(SDL_Rect{m_rcIcon.x + 14, m_rcIcon.y + 23, 4, 4}, kWhite);
        if (m_Kind == EReportKind::Error) {
            Group(m_rcMessageGroup, "The following error occured:");
            Fill(m_rcMessage, kWhite);
            Frame(m_rcMessage, kGrey);
            int lineY = m_rcMessage.y + 4;
            for (const std::string& line : Wrap(m_sMessage, m_rcMessage.w - 8)) {
                // Lines that would cross the lower edge are left out, as the box doesn't scroll.
                if (lineY + kFontLineHeight > m_rcMessage.y + m_rcMessage.h)
                    break;
                DrawText(line, m_rcMessage.x + 4, lineY, kText);
                lineY += kFontLineHeight;
            }
        }
        int y = m_nIntroTop;
        for (const std::string& line : m_aIntroLines) {
            DrawText(line, kMargin + 44, y, kText);
            y += kFontLineHeight;
        }
        Fill(m_rcCheck, kWhite);
        Frame(m_rcCheck, kText);
        if (IsEmailChecked())
            Fill(SDL_Rect{m_rcCheck.x + 4, m_rcCheck.y + 4, 8, 8}, kText);
        DrawText("Inform me about an update via email", m_rcCheck.x + 24, m_rcCheck.y, kText);
        const bool bEmailEnabled = IsEmailChecked();
        Fill(m_rcEmail, bEmailEnabled ? kWhite : kFace);
        Frame(m_rcEmail, kGrey);
        // The underscore serves as the caret while the field has the focus. With the box unchecked
        // a hint stands in the field, though a typed address is kept.
        const std::string shown = bEmailEnabled ? GetEmail() + (m_bEmailFocus ? "_" : "") : "<Enter your email here>";
        DrawText(shown, m_rcEmail.x + 4, m_rcEmail.y + 5, bEmailEnabled ? kText : kGrey);
        Group(m_rcProgressGroup, "Progress");
        Fill(m_rcBar, kWhite);
        Frame(m_rcBar, kGrey);
        // Multiplies before dividing, since the integer quotient would otherwise be 0 until the
        // end. The inner width is 470, so a progress of 500 gives 470 * 500 / 1000 = 235 pixels.
        Fill(SDL_Rect{m_rcBar.x + 1, m_rcBar.y + 1, (m_rcBar.w - 2) * GetProgress() / kReportProgressMax,
                      m_rcBar.h - 2},
             kBar);
        Button(m_rcReport, GetReportButtonText(), IsReportButtonEnabled(), true);
        Button(m_rcExit, GetExitButtonText(), true, false);
        SDL_RenderPresent(m_pRenderer);
    }

    void HandleEvent(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT:
            OnExitClicked();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                OnExitClicked();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT)
                break;
            if (Inside(m_rcReport, event.button.x, event.button.y))
                OnReportClicked();
            else if (Inside(m_rcExit, event.button.x, event.button.y))
                OnExitClicked();
            else if (Inside(m_rcCheck, event.button.x, event.button.y) ||
                     (event.button.y >= m_rcCheck.y && event.button.y < m_rcCheck.y + m_rcCheck.h &&
                      event.button.x < kDialogWidth - kMargin)) {
                // The whole row of the check box reacts, label included, up to the right margin.
                // Checking moves the focus to the field, so the player can type at once;
                // unchecking takes it away.
                SetEmailChecked(!IsEmailChecked());
                m_bEmailFocus = IsEmailChecked();
            } else {
                m_bEmailFocus = IsEmailChecked() && Inside(m_rcEmail, event.button.x, event.button.y);
            }
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE)
                OnExitClicked();
            else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                OnReportClicked();
            else if (event.key.keysym.sym == SDLK_BACKSPACE && m_bEmailFocus && !GetEmail().empty())
                SetEmail(GetEmail().substr(0, GetEmail().size() - 1));
            break;
        case SDL_TEXTINPUT:
            if (m_bEmailFocus) {
                std::string text = GetEmail();
                // Drops the bytes of characters the font can't show. SetEmail then cuts the text
                // at its maximum length.
                for (const char* p = event.text.text; *p; ++p)
                    if (*p >= 32 && *p < 127)
                        text += *p;
                SetEmail(text);
            }
            break;
        default:
            break;
        }
    }

    EReportKind m_Kind;
    std::string m_sMessage;
    std::string m_sIntro;
    std::vector<std::string> m_aIntroLines;
    SDL_Window* m_pWindow = nullptr;
    SDL_Renderer* m_pRenderer = nullptr;
    SDL_Texture* m_pFont = nullptr;
    int m_aGlyphX[95] = {};
    int m_nHeight = 0;
    int m_nIntroTop = 0;
    bool m_bEmailFocus = false;
    SDL_Rect m_rcIcon{}, m_rcMessageGroup{}, m_rcMessage{}, m_rcCheck{}, m_rcEmail{}, m_rcProgressGroup{}, m_rcBar{},
        m_rcReport{}, m_rcExit{};
};

}  // namespace

int Reporter_RunDialog(EReportKind kind, const std::string& report, const std::string& message,
                       const std::string& url)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return -1;
    // Stays -1 when Open fails, which tells the caller that no dialog was shown and the report
    // file must be kept.
    int result = -1;
    {
        // The inner scope destroys the window, renderer and texture before SDL_Quit shuts the
        // library down.
        CReporterWindow window(kind, report, message, url);
        if (window.Open()) {
            // SDL_TEXTINPUT events, which fill the e-mail field, arrive while text input is
            // started.
            SDL_StartTextInput();
            result = window.Run();
        }
    }
    SDL_Quit();
    return result;
}
