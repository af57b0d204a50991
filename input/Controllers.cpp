// The controller table, plug-in loading and the per-frame copy of the active
// controller's tilt and buttons.
#include "input/Controllers.h"

#include "foundation/FileFind.h"
#include "foundation/Log.h"
#include "platform/input/PluginLibrary.h"
#include "platform/os/OsFile.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Keeps one table of tilt controllers and copies the active row's state into globals.
// DllControllers_Init fills the table with the two built-in rows, then the plug-ins, and starts
// the row whose name was asked for; PollController then reads that row through its function
// pointers, and DllControllers_Close stops it and frees the libraries. The functions share
// g_nActiveController, where -1 means no row is active and the tilt and buttons read 0. Close has
// to come before a second Init, because Init empties the table without freeing the plug-in
// libraries.
TArray<ControllerEntry> g_Controllers(16);
int g_nActiveController = -1;
float g_fControllerX = 0.0f;
float g_fControllerY = 0.0f;
uint32_t g_dwControllerButtons = 0;
uint32_t g_dwControllerPressed = 0;

namespace {

// Holds 0 or 1 once AnyControllerAvailable has run; later changes to the table do not alter it.
int g_nAnyAvailable = -1;  // -1 not asked yet
constexpr int kPluginPathSize = 4096;

// Fills the Center slot of the joystick row, which has no centring function of its own.
void EmptyCenter() {}

// Loads one plug-in found beside the program and appends its row.
void RegisterPlugin(const char* szFolder, const char* szName)
{
    LogPrintf("found: %s\n", szName);
    char path[kPluginPathSize];
    // snprintf returns the length the whole path needs, so a result of 4096 or more means it was
    // cut short, and the file is skipped.
    if (std::snprintf(path, sizeof(path), "%s/%s", szFolder, szName) >= static_cast<int>(sizeof(path)))
        return;
    char error[256];
    PluginLibrary* pLibrary = Plugin_Load(path, error, sizeof(error));
    if (!pLibrary)
        return;
    LogPrintf("loaded: %s\n", szName);
    ControllerEntry entry{};
    entry.pModule = pLibrary;
    entry.GetName = reinterpret_cast<ControllerGetNameFn>(Plugin_GetSymbol(pLibrary, "GetZentharControllerName"));
    entry.IsAvailable = reinterpret_cast<ControllerIsAvailableFn>(Plugin_GetSymbol(pLibrary, "IsAvailable"));
    entry.Start = reinterpret_cast<ControllerStartFn>(Plugin_GetSymbol(pLibrary, "Start"));
    entry.Stop = reinterpret_cast<ControllerStopFn>(Plugin_GetSymbol(pLibrary, "Stop"));
    entry.Play = reinterpret_cast<ControllerPlayFn>(Plugin_GetSymbol(pLibrary, "Play"));
    entry.Read = reinterpret_cast<ControllerReadFn>(Plugin_GetSymbol(pLibrary, "Read"));
    entry.ReadButtons = reinterpret_cast<ControllerReadButtonsFn>(Plugin_GetSymbol(pLibrary, "ReadButtons"));
    entry.Center = reinterpret_cast<ControllerCenterFn>(Plugin_GetSymbol(pLibrary, "Center"));
    // ReadButtons is left out of this test: a plug-in without it is still registered, and
    // PollController reports no buttons for it.
    if (!entry.GetName || !entry.IsAvailable || !entry.Start || !entry.Stop || !entry.Play || !entry.Read ||
        !entry.Center) {
        LogPrintf("failed: %s\n", szName);
        Plugin_Free(pLibrary);
        return;
    }
    LogPrintf("register: %s\n", szName);
    g_Controllers.Add(entry);
}

// Plug-ins are code: only loose files in the program's own folder are loaded,
// never from the current folder (which is wherever the game was started from)
// nor pack entries (a downloaded level pack could carry one), and always by
// absolute path; the loader refuses links and files other users can change.
void RegisterPlugins()
{
    char folder[kPluginPathSize];
    if (!Plugin_GetProgramFolder(folder, sizeof(folder)))
        return;
    std::vector<OsFolderItem> items;
    if (!Os_ListFolder(folder, items))
        return;
    for (const OsFolderItem& item : items) {
        const char* szName = item.name.c_str();
        if (item.bFolder || !FileFind_MatchPattern(kControllerPluginPattern, szName) || std::strchr(szName, '\\'))
            continue;
        RegisterPlugin(folder, szName);
    }
}

}  // namespace

const char* FilterControllerName(const char* szName)
{
    // The next call overwrites this buffer, so a caller must use or copy the result first.
    static char s_szName[kControllerNameLength + 1];
    int count = 0;
    if (szName) {
        // The limit counts kept characters, not those read: "Joy", a tab and "stick" give the 8
        // characters "Joystick".
        for (const char* p = szName; *p && count < kControllerNameLength; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte >= 0x20 && byte <= 0x7F)
                s_szName[count++] = static_cast<char>(byte);
        }
    }
    s_szName[count] = '\0';
    return s_szName;
}

void DllControllers_Init(const char* szPreferred)
{
    LogPrintf("DllControllers_Init\n");
    g_Controllers.Clear();
    g_nActiveController = -1;
    // Row order matters, since the first matching name wins: a plug-in named like a built-in row
    // is never the one started.
    g_Controllers.Add(ControllerEntry{nullptr, ThinkPad_GetName, ThinkPad_IsAvailable, ThinkPad_Start, ThinkPad_Stop,
                                      ThinkPad_Play, ThinkPad_Read, nullptr, ThinkPad_Center});
    g_Controllers.Add(ControllerEntry{nullptr, Joystick_GetName, Joystick_IsAvailable, Joystick_Start, Joystick_Stop,
                                      Joystick_Play, Joystick_Read, Joystick_ReadButtons, EmptyCenter});
    RegisterPlugins();
    const char* szWanted = szPreferred ? szPreferred : "";
    for (uint32_t i = 0; i < g_Controllers.GetCount(); ++i) {
        // Only the row's name is filtered, so szPreferred must already be in filtered form; one
        // longer than 16 characters matches nothing.
        if (std::strcmp(FilterControllerName(g_Controllers[i].GetName()), szWanted) != 0)
            continue;
        if (g_Controllers[i].Start())
            g_nActiveController = static_cast<int>(i);
        break;  // the first matching name decides, whether or not it starts
    }
}

void DllControllers_Close()
{
    // Stop runs before the libraries are freed, because a plug-in's Stop is code inside its
    // library.
    if (g_nActiveController >= 0 && static_cast<uint32_t>(g_nActiveController) < g_Controllers.GetCount())
        g_Controllers[static_cast<uint32_t>(g_nActiveController)].Stop();
    g_nActiveController = -1;
    for (ControllerEntry& entry : g_Controllers)
        if (entry.pModule)
            Plugin_Free(entry.pModule);
    g_Controllers.Clear();
    g_fControllerX = g_fControllerY = 0.0f;
    g_dwControllerButtons = g_dwControllerPressed = 0;
}

int AnyControllerAvailable()
{
    if (g_nAnyAvailable < 0) {
        g_nAnyAvailable = 0;
        // An empty table also gives 0, and that answer is cached, so this should be asked after
        // DllControllers_Init.
        for (ControllerEntry& entry : g_Controllers)
            if (entry.IsAvailable()) {
                g_nAnyAvailable = 1;
                break;
            }
    }
    return g_nAnyAvailable;
}

void Controllers_ResetAvailabilityCache()
{
    g_nAnyAvailable = -1;
}

void PollController()
{
    if (g_nActiveController < 0 || static_cast<uint32_t>(g_nActiveController) >= g_Controllers.GetCount()) {
        g_fControllerX = g_fControllerY = 0.0f;
        g_dwControllerButtons = g_dwControllerPressed = 0;
        return;
    }
    ControllerEntry& entry = g_Controllers[static_cast<uint32_t>(g_nActiveController)];
    (void)entry.Read(&g_fControllerX, &g_fControllerY);  // a row that cannot read leaves 0 itself
    // Read comes first because the joystick row polls its device there, and its ReadButtons only
    // hands over the bits that poll stored.
    if (entry.ReadButtons) {
        const uint32_t old = g_dwControllerButtons;
        // Starting from the old bits means a ReadButtons that fails without writing leaves the
        // buttons as they were, with none newly pressed.
        unsigned bits = g_dwControllerButtons;
        (void)entry.ReadButtons(&bits);
        g_dwControllerButtons = bits;
        // Keeps the bits that changed and are now set: old 01 and new 10 differ in 11, and masking
        // with 10 leaves 10, so the released button is not reported.
        g_dwControllerPressed = (g_dwControllerButtons ^ old) & g_dwControllerButtons;
    } else {
        g_dwControllerButtons = g_dwControllerPressed = 0;
    }
}

void PlayController()
{
    g_fControllerX = g_fControllerY = 0.0f;
    // With the old bits cleared, a button still held during the poll below counts as pressed
    // again.
    g_dwControllerButtons = g_dwControllerPressed = 0;
    if (g_nActiveController >= 0 && static_cast<uint32_t>(g_nActiveController) < g_Controllers.GetCount())
        g_Controllers[static_cast<uint32_t>(g_nActiveController)].Play();
    PollController();
}
