// The stand-in GUI lock and the screen hooks.
#include "online/NetGuiLock.h"

#include <atomic>
#include <mutex>

namespace {

std::recursive_mutex g_StandInLock;
void StandInLock() { g_StandInLock.lock(); }
void StandInUnlock() { g_StandInLock.unlock(); }

std::atomic<void (*)()> g_pLock{&StandInLock};
std::atomic<void (*)()> g_pUnlock{&StandInUnlock};
NetScreenHooks g_Hooks;  // Thread: set on the main thread before any task starts

}  // namespace

void NetGui_Lock()
{
    g_pLock.load()();
}

void NetGui_Unlock()
{
    g_pUnlock.load()();
}

void NetGui_SetLock(void (*pLock)(), void (*pUnlock)())
{
    if (pLock && pUnlock) {
        g_pLock = pLock;
        g_pUnlock = pUnlock;
    } else {
        g_pLock = &StandInLock;
        g_pUnlock = &StandInUnlock;
    }
}

void NetGui_SetScreenHooks(const NetScreenHooks& hooks)
{
    g_Hooks = hooks;
}

const NetScreenHooks& NetGui_GetScreenHooks()
{
    return g_Hooks;
}
