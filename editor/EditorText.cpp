// Locale-independent number text.
#include "editor/EditorText.h"

#include <charconv>
#include <cstring>

namespace {

// Turns numbers into text with std::to_chars, which ignores the locale, so the decimal separator
// is a point on every system. ToFixed and ToInt write characters without a terminator and return
// their count; the callers either append that many to a string or let CopyOut cut and terminate
// them.
constexpr int kMaxDecimals = 9;
// Room for any double in fixed notation (up to 309 integer digits) and the decimals.
constexpr size_t kNumberRoom = 400;

size_t ToFixed(char* buffer, size_t size, double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > kMaxDecimals)
        decimals = kMaxDecimals;
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + size, value, std::chars_format::fixed, decimals);
    // A failed conversion counts as zero characters, so callers append nothing or produce an empty
    // string.
    return result.ec == std::errc() ? static_cast<size_t>(result.ptr - buffer) : 0;
}

size_t ToInt(char* buffer, size_t size, long long value)
{
    const std::to_chars_result result = std::to_chars(buffer, buffer + size, value);
    return result.ec == std::errc() ? static_cast<size_t>(result.ptr - buffer) : 0;
}

void CopyOut(char* szOut, size_t outSize, const char* text, size_t length)
{
    if (!szOut || outSize == 0)
        return;
    // Text that is too long is cut, keeping one byte for the terminator: "12.345" with outSize 4
    // becomes "12.".
    if (length > outSize - 1)
        length = outSize - 1;
    std::memcpy(szOut, text, length);
    szOut[length] = '\0';
}

}  // namespace

void EditorText_AppendFixed(std::string* pText, double value, int decimals)
{
    char buffer[kNumberRoom];
    pText->append(buffer, ToFixed(buffer, sizeof(buffer), value, decimals));
}

void EditorText_AppendInt(std::string* pText, long long value)
{
    // The longest 64-bit value, sign included, takes 20 characters, so 32 are enough.
    char buffer[32];
    pText->append(buffer, ToInt(buffer, sizeof(buffer), value));
}

void EditorText_FormatFixed(char* szOut, size_t outSize, double value, int decimals)
{
    char buffer[kNumberRoom];
    CopyOut(szOut, outSize, buffer, ToFixed(buffer, sizeof(buffer), value, decimals));
}

void EditorText_FormatInt(char* szOut, size_t outSize, long long value)
{
    char buffer[32];
    CopyOut(szOut, outSize, buffer, ToInt(buffer, sizeof(buffer), value));
}
