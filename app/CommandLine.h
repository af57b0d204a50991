// The command-line switches: "/d" full screen at 800 x 600 x 32, "/w" a window of
// 800 x 600 at the screen's corner. Each is written into the settings at once.
#pragma once

// Splits the line at spaces and tabs and applies each switch in order (only the
// first two characters of a token count, case-sensitively; the last switch wins).
void ApplyCommandLine(const char* szCmdLine);
