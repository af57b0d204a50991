// Start-up switches.
#include "app/CommandLine.h"

#include "gamedata/Options.h"

#include <cstring>

// Scans the line in place, token by token, with a null line taken as empty. Each switch changes
// g_Options between PushOptions and PopOptions(1) and touches only its own fields, so "/w /d" ends
// in full screen but keeps the window rectangle 0, 0, 800, 600.
void ApplyCommandLine(const char* szCmdLine)
{
    const char* p = szCmdLine ? szCmdLine : "";
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* pToken = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        // Trailing blanks give an empty token here; the loop test then ends the scan.
        if (p - pToken < 2)
            continue;
        if (std::strncmp(pToken, "/d", 2) == 0) {
            PushOptions();
            g_Options.dwWidth = 800;
            g_Options.dwHeight = 600;
            g_Options.dwBpp = 32;
            g_Options.bFullscreen = 1;
            PopOptions(1);
        } else if (std::strncmp(pToken, "/w", 2) == 0) {
            PushOptions();
            g_Options.bFullscreen = 0;
            g_Options.rcWindow[0] = 0;
            g_Options.rcWindow[1] = 0;
            g_Options.rcWindow[2] = 800;
            g_Options.rcWindow[3] = 600;
            PopOptions(1);
        }
    }
}
