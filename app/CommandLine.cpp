// Start-up switches.
#include "app/CommandLine.h"

#include "app/AppOptions.h"

#include <cstring>

void ApplyCommandLine(const char* szCmdLine)
{
    const char* p = szCmdLine ? szCmdLine : "";
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* pToken = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        if (p - pToken < 2)
            continue;
        if (std::strncmp(pToken, "/d", 2) == 0) {
            AppOptions_Push();
            g_AppOptions.dwWidth = 800;
            g_AppOptions.dwHeight = 600;
            g_AppOptions.dwBpp = 32;
            g_AppOptions.bFullscreen = 1;
            AppOptions_Pop(1);
        } else if (std::strncmp(pToken, "/w", 2) == 0) {
            AppOptions_Push();
            g_AppOptions.bFullscreen = 0;
            g_AppOptions.rcWindow[0] = 0;
            g_AppOptions.rcWindow[1] = 0;
            g_AppOptions.rcWindow[2] = 800;
            g_AppOptions.rcWindow[3] = 600;
            AppOptions_Pop(1);
        }
    }
}
