// Text entry of the account screens.
#include "app/screens/TextEntry.h"

#include <cstring>

const char g_szNameChars[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz!#$&'()*+-/<=>@[]";
const char g_szGameCodeChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

namespace {

constexpr uint32_t kBackspace = 8;

}  // namespace

bool ApplyEntryChar(char* szText, uint32_t character, const TextEntryRules& rules)
{
    const size_t length = strnlen(szText, kEntryMaxChars);
    // The message word holds the character byte sign-extended: keep the byte.
    const auto byte = static_cast<unsigned char>(character & 0xFFu);
    if (byte == kBackspace) {
        if (length == 0)
            return false;
        szText[length - 1] = '\0';
        return true;
    }
    char c = static_cast<char>(byte);
    if (rules.bUpperCase && c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    // strchr would find the terminator for a NUL byte.
    if (c == '\0' || !std::strchr(rules.szAlphabet, c))
        return false;
    if (length >= kEntryMaxChars)
        return false;
    if (c == ' ' && length == 0 && rules.bNoLeadingSpace)
        return false;
    szText[length] = c;
    szText[length + 1] = '\0';
    return true;
}
