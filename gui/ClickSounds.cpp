/*
 * Walks one table of samples for both loading and freeing, and keeps a single pending click id
 * that requests compete for. A request changes only that number; sound starts when PlayGuiSound
 * maps the id to its sample.
 */
#include "gui/ClickSounds.h"

CSound g_sndClickUpDown;
CSound g_sndClickLeftRight;
CSound g_sndClickEnter;
CSound g_sndClickCancel;
int32_t g_nGuiSound = kGuiSoundNone;
void (*g_pfnGuiLoadingTick)() = nullptr;

namespace {

struct ClickFile {
    CSound* pSound;
    const char* szName;
};

constexpr ClickFile kClickFiles[] = {
    {&g_sndClickUpDown, "Sound/clickUpDown.wav"},
    {&g_sndClickLeftRight, "Sound/clickLeftRight.wav"},
    {&g_sndClickEnter, "Sound/clickEnter.wav"},
    {&g_sndClickCancel, "Sound/clickCancel.wav"},
};

}  // namespace

void LoadClickSounds()
{
    for (const ClickFile& f : kClickFiles) {
        f.pSound->Load(f.szName, 1);
        if (g_pfnGuiLoadingTick)
            g_pfnGuiLoadingTick();
    }
}

void FreeClickSounds()
{
    for (const ClickFile& f : kClickFiles)
        f.pSound->Free();
}

void ClearGuiSound()
{
    g_nGuiSound = kGuiSoundNone;
}

void RequestGuiSound(int id)
{
    // With left/right (4) pending, enter (1) replaces it, and a later cancel (2) is refused. The
    // test for none is needed because 0 is below the other ids and would otherwise refuse them.
    if (g_nGuiSound != kGuiSoundNone && id >= g_nGuiSound)
        return;
    g_nGuiSound = id;
}

void PlayGuiSound()
{
    switch (g_nGuiSound) {
    case kGuiSoundEnter:
        g_sndClickEnter.Play();
        break;
    case kGuiSoundCancel:
        g_sndClickCancel.Play();
        break;
    case kGuiSoundLeftRight:
        g_sndClickLeftRight.Play();
        break;
    default:
        break;
    }
}
