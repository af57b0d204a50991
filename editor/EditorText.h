// Numbers as text the same way in every locale: fixed-point with a given
// number of decimals (what "%.Nf" gives in the C locale) and decimal integers.
#pragma once

#include <string>

// Appends value with decimals (0..9) digits after the point.
void EditorText_AppendFixed(std::string* pText, double value, int decimals);
void EditorText_AppendInt(std::string* pText, long long value);
// The same into a buffer (cut to fit, always terminated).
void EditorText_FormatFixed(char* szOut, size_t outSize, double value, int decimals);
void EditorText_FormatInt(char* szOut, size_t outSize, long long value);
