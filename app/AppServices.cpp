// The start-up entries of the service table. Until the frame timer, sound and the
// GUI join the build, the clock is a local one stepped by pfnTimerUpdate, and sound,
// text menus and input have nothing to do.
#include "app/AppServices.h"

#include "platform/os/Clock.h"

namespace {

float g_fLocalGameTime = 0.0f;
double g_dLastTimerSeconds = -1.0;

float LocalGameTime()
{
    return g_fLocalGameTime;
}

void LocalTimerUpdate()
{
    const double now = Os_MonotonicSeconds();
    if (g_dLastTimerSeconds >= 0.0)
        g_fLocalGameTime += static_cast<float>(now - g_dLastTimerSeconds);
    g_dLastTimerSeconds = now;
}

void IgnoreVolume(float /*volume*/) {}
void DoNothing() {}

}  // namespace

AppServices AppServices_Defaults()
{
    AppServices services{};
    services.pfnGetGameTime = LocalGameTime;
    services.pfnTimerUpdate = LocalTimerUpdate;
    services.pfnSetSoundVolume = IgnoreVolume;
    services.pfnSetMusicVolume = IgnoreVolume;
    services.pfnApplyVolumes = DoNothing;
    services.pfnCloseTextMenus = DoNothing;
    services.pfnUpdateInput = DoNothing;
    return services;
}

AppServices g_AppServices = AppServices_Defaults();
