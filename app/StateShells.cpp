// Shell states: each fades in on its colour and clears the screen with it.
#include "app/StateShells.h"

#include "app/AppServices.h"
#include "app/StateMachine.h"
#include "foundation/Log.h"

namespace {

constexpr uint32_t kIntroColor = 0xFFED9D54;
constexpr uint32_t kMenuColor = 0xFF004872;

void StepTimer()
{
    if (g_AppServices.pfnTimerUpdate)
        g_AppServices.pfnTimerUpdate();
}

void Clear(uint32_t argb)
{
    if (g_AppServices.pfnClearScreen)
        g_AppServices.pfnClearScreen(argb);
}

}  // namespace

gsIntro g_Intro;
gsMenu g_Menu;

int32_t gsIntro::Init()
{
    LogPrintf("FUNC:   gsIntro.Init()\n");
    SetFadeColor(kIntroColor);
    FadeIn();
    return 0;
}

int32_t gsIntro::Close()
{
    LogPrintf("FUNC:   gsIntro.Close()\n");
    return 0;
}

int32_t gsIntro::FrameMove()
{
    StepTimer();
    // Nothing to load yet: once shown, the loading screen hands over to the menus.
    if (!IsFading() && !g_bStatePending)
        FadeToState(&g_Menu);
    return 0;
}

int32_t gsIntro::Render()
{
    Clear(kIntroColor);
    return 0;
}

int32_t gsMenu::Init()
{
    LogPrintf("FUNC:   gsMenu.Init()\n");
    SetFadeColor(kMenuColor);
    FadeIn();
    return 0;
}

int32_t gsMenu::Close()
{
    LogPrintf("FUNC:   gsMenu.Close()\n");
    return 0;
}

int32_t gsMenu::FrameMove()
{
    StepTimer();
    return 0;
}

int32_t gsMenu::Render()
{
    Clear(kMenuColor);
    return 0;
}
