// The GUI lock as the online tasks take it: the task thread changes data that
// the GUI shows only while it holds it. The GUI installs its own lock; until
// then a recursive mutex of this module stands in. The lock may be taken again
// by the thread that holds it.
#pragma once

void NetGui_Lock();
void NetGui_Unlock();

// Installs the GUI's lock (null for either restores the stand-in).
void NetGui_SetLock(void (*pLock)(), void (*pUnlock)());

class CNetGuiLockGuard {
public:
    CNetGuiLockGuard() { NetGui_Lock(); }
    ~CNetGuiLockGuard() { NetGui_Unlock(); }
    CNetGuiLockGuard(const CNetGuiLockGuard&) = delete;
    CNetGuiLockGuard& operator=(const CNetGuiLockGuard&) = delete;
};

// What the tasks ask of the screens when they end (each may be null; the
// menus install them): close and open the current screen again; show the
// screen for a wrong login (2) or a duplicated name (3); make a downloaded
// pack's folder the level selection's current one.
struct NetScreenHooks {
    void (*pRefreshScreen)() = nullptr;
    void (*pShowResultScreen)(int result) = nullptr;
    void (*pSelectPackFolder)(const char* szFolder) = nullptr;
};
void NetGui_SetScreenHooks(const NetScreenHooks& hooks);
const NetScreenHooks& NetGui_GetScreenHooks();
