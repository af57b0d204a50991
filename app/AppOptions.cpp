// The held settings with the settings file's defaults (full screen 800 x 600 x 32).
// They live in memory only: nothing is written until the settings file is in.
#include "app/AppOptions.h"

#include <cstddef>
#include <vector>

namespace {

constexpr AppOptions kDefaultOptions = {800, 600, 32, 1, {0, 0, 0, 0}, 0, 0.6f, 0.3f, 1};
constexpr size_t kStackDepth = 5;

std::vector<AppOptions> g_OptionStack;  // Thread: main

}  // namespace

AppOptions g_AppOptions = kDefaultOptions;

void AppOptions_Load()
{
    g_AppOptions = kDefaultOptions;
}

bool AppOptions_Save()
{
    return true;
}

void AppOptions_Push()
{
    if (g_OptionStack.size() < kStackDepth)
        g_OptionStack.push_back(g_AppOptions);
}

void AppOptions_Pop(int commit)
{
    if (g_OptionStack.empty())
        return;
    if (commit) {
        g_OptionStack.pop_back();
        for (AppOptions& saved : g_OptionStack)
            saved = g_AppOptions;
        (void)AppOptions_Save();  // an unsaved change is saved again at program end
    } else {
        g_AppOptions = g_OptionStack.back();
        g_OptionStack.pop_back();
    }
}
