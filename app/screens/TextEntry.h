// What a player may type into the name and GAME CODE fields of the account
// screens: each field has its alphabet, a length of at most 16 characters and
// its rule for a leading space. Thread: main.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kEntryMaxChars = 16;
constexpr size_t kEntryBufferSize = kEntryMaxChars + 1;

// The space, 'A'-'Z', '0'-'9', 'a'-'z' and !#$&'()*+-/<=>@[]
extern const char g_szNameChars[];
// 'A'-'Z' and '0'-'9'
extern const char g_szGameCodeChars[];

struct TextEntryRules {
    const char* szAlphabet;
    bool bUpperCase;        // typed letters are upper-cased before the look-up
    bool bNoLeadingSpace;   // a space is refused as the first character
};

constexpr TextEntryRules kFirstPlayerNameRules = {g_szNameChars, false, true};
constexpr TextEntryRules kNameRules = {g_szNameChars, false, false};
constexpr TextEntryRules kGameCodeRules = {g_szGameCodeChars, true, false};

// A typed character (the GUI's character message word) applied to the text of
// kEntryBufferSize bytes: backspace (8) removes the last character, a character
// of the alphabet is appended while the text is shorter than 16 characters,
// anything else changes nothing. True when the text changed.
bool ApplyEntryChar(char* szText, uint32_t character, const TextEntryRules& rules);
