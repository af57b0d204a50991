// SDL keycodes to the virtual-key codes of window messages, and UTF-8 text to CP-1252.
#include "platform/window/PlatformWindow.h"

#include <SDL.h>

// Translates SDL input into what Windows-style messages carry: keycodes into virtual-key codes,
// and UTF-8 text into CP-1252 bytes. Contiguous key ranges are shifted by arithmetic, the other
// keys go through a switch, and 0 means that a key has no counterpart. Text is decoded one code
// point at a time and looked up in the CP-1252 table; what is malformed or has no byte there is
// left out. Both conversions are free of shared state.
uint32_t Window_KeycodeToVirtualKey(int32_t sdlKeycode)
{
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z)
        return static_cast<uint32_t>('A' + (sdlKeycode - SDLK_a));
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9)
        return static_cast<uint32_t>('0' + (sdlKeycode - SDLK_0));
    // F1 to F12 run on from 0x70, so F5 gives 0x74.
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12)
        return 0x70 + static_cast<uint32_t>(sdlKeycode - SDLK_F1);
    // SDL puts keypad 0 after keypad 9, while the virtual keys start with it at 0x60; so 1 to 9
    // are shifted here (7 gives 0x67) and 0 has its own case below.
    if (sdlKeycode >= SDLK_KP_1 && sdlKeycode <= SDLK_KP_9)
        return 0x61 + static_cast<uint32_t>(sdlKeycode - SDLK_KP_1);
    switch (sdlKeycode) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_KP_ENTER: return VK_RETURN;
    // Left and right modifiers share one code, so the receiver cannot tell them apart.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    case SDLK_NUMLOCKCLEAR: return 0x90;
    case SDLK_SCROLLLOCK: return 0x91;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return 0;
    }
}

namespace {

// CP-1252 bytes 0x80-0x9F and the code points they stand for (0 = unused byte).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// The byte for a code point, or -1 when CP-1252 has none. ASCII and 0xA0 to 0xFF map to
// themselves; the rest is searched in the table, where 0x20AC at index 0 gives 0x80 and 0x0178 at
// index 31 gives 0x9F.
int CodePointToCp1252(uint32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == codePoint)
            return 0x80 + i;
    return -1;
}

}  // namespace

// Returns the number of bytes written without the terminator. The output is terminated whenever
// there is room for at least one byte, and text that does not fit is cut off.
int Window_Utf8ToCp1252(const char* szUtf8, char* out, int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    int count = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(szUtf8 ? szUtf8 : "");
    while (*p && count + 1 < capacity) {
        uint32_t codePoint = 0;
        int extra = 0;
        if (*p < 0x80) {
            codePoint = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            codePoint = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            codePoint = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            codePoint = *p & 0x07;
            extra = 3;
        } else {
            ++p;  // a stray continuation byte
            continue;
        }
        ++p;
        bool bValid = true;
        for (int i = 0; i < extra; ++i, ++p) {
            // The terminating zero fails this test too, so a sequence cut short at the end does
            // not carry the reader past it. The offending byte is not consumed and is decoded as a
            // new start.
            if ((*p & 0xC0) != 0x80) {
                bValid = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x02 over 0x82 to 0x20AC.
            codePoint = (codePoint << 6) | (*p & 0x3F);
        }
        if (!bValid)
            continue;
        const int byte = CodePointToCp1252(codePoint);
        if (byte >= 0)
            out[count++] = static_cast<char>(byte);
    }
    out[count] = 0;
    return count;
}
