// The world's shared resources, the collision sounds and the level textures.
#include "scene/WorldResources.h"

#include "foundation/Folders.h"
#include "foundation/Log.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Primitives.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Image.h"
#include "graphics/resources/Texture.h"
#include "platform/os/OsFile.h"
#include "sound/Sound.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"
#include "scene/Mesh.h"

#include <cstdint>
#include <cstdio>

// Loads and releases the resources that all levels share, and plays the collision sounds.
// WorldResources_Install hands two static adapter objects to the world; an impact then runs from
// WorldSound through the free function of the same name to PlayFromList, which picks a sample by
// strength. The loader reports progress through g_Hooks, so the hooks have to be set before
// LoadGameResources for the ticks and the GUI skin to happen.
Texture* g_pTexLevelComplete = nullptr;
Texture* g_pTexGo = nullptr;
CSound g_SoundFinished;
Image* g_pScreenImage = nullptr;
Texture* g_pTexBallShadow = nullptr;
Texture* g_pTexMagnet1 = nullptr;
Texture* g_pTexMagnet2 = nullptr;
Texture* g_pTexHole = nullptr;
Texture* g_pTexSpring = nullptr;
Texture* g_pTexReplay = nullptr;
Texture* g_pTexDigits[kDigitTextures] = {};
Texture* g_texFinish = nullptr;

Texture* g_pBallTexture = nullptr;
Texture* g_pBallMirrorTexture = nullptr;
Image* g_pBackground = nullptr;

TArray<CSound*> g_WallSounds;
TArray<CSound*> g_BallSounds;
TArray<CSound*> g_SpringSounds;

namespace {

WorldResourceHooks g_Hooks;

void Tick()
{
    if (g_Hooks.pfnLoadingTick)
        g_Hooks.pfnLoadingTick();
}

// Nothing is put between the two parts, so szBase has to end with its own separator.
void CreateDataFolder(const char* szBase, const char* szName)
{
    char szPath[kFolderPathSize];
    const int n = std::snprintf(szPath, sizeof szPath, "%s%s", szBase, szName);
    // snprintf returns the length it needed, so a value at or above the buffer size means a cut
    // path; no folder is made from that.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof szPath)
        return;
    (void)Os_CreateFolder(szPath);  // an existing folder is no error
}

// Takes the pointer by reference to clear the caller's variable, which makes a second release
// harmless.
void Release(Texture*& pTexture)
{
    ReleaseTexture(pTexture);  // null is ignored
    pTexture = nullptr;
}

// Picks the sample for v (already clamped to at most 1) and plays it at volume.
void PlayFromList(TArray<CSound*>& list, float v, float volume)
{
    const uint32_t count = list.GetCount();
    // The factor 0.9 keeps v = 1 from landing on count itself: six samples give 5.4, so index 5,
    // and v = 0.5 gives 2.7, so index 2. The list must not be empty, or count - 1 below would
    // wrap; both callers check that first.
    uint32_t index = static_cast<uint32_t>(static_cast<float>(count) * v * 0.9f);
    if (index >= count)
        index = count - 1;  // v is at most 1, so this only guards rounding
    CSound* pSound = list[index];
    if (!pSound)
        return;
    pSound->SetVolume(volume);
    pSound->Play();
}

void PlayImpact(TArray<CSound*>& list, float s)
{
    // A NaN strength fails this test too and stays silent.
    if (g_bSilentSim || !(s >= 0.02f) || list.IsEmpty())
        return;
    const float v = s > 1.0f ? 1.0f : s;
    // One value serves as both sample position and volume, so a harder hit changes the sound and
    // its loudness together.
    PlayFromList(list, v, v);
}

// The leading :: is needed because the members hide the free functions of the same name; without
// it each call would recurse.
class WorldSound final : public IWorldSound {
public:
    void PlayWallHitSound(float strength) override { ::PlayWallHitSound(strength); }
    void PlayBallHitSound(float strength) override { ::PlayBallHitSound(strength); }
    void PlaySpringSound(float strength) override { ::PlaySpringSound(strength); }
    void PlayFinishedSound() override { g_SoundFinished.Play(); }
};

class WorldAssets final : public IWorldAssets {
public:
    // The pointers are simply overwritten here, so the textures of the previous level have to go
    // back through Release first.
    void LoadTextures(const char* szBall, const char* szMirror, const char* szGround) override
    {
        g_pBallTexture = GetTexture(szBall);
        g_pBallMirrorTexture = GetTexture(szMirror);
        pGround = GetTexture(szGround);
        LogPrintf("pGround=0x%08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pGround)));
    }
    int LoadBackground(const char* szPath) override
    {
        delete g_pBackground;
        g_pBackground = new Image();
        g_pBackground->SetScreenSized(1);
        // A failed load leaves the pointer null, and DrawWorld then clears the colour buffer
        // instead of copying a picture.
        if (FAILED(g_pBackground->Load(szPath, 0, 1, static_cast<uint32_t>(g_BackBufferFormat)))) {
            delete g_pBackground;
            g_pBackground = nullptr;
            return 0;
        }
        return 1;
    }
    void Release() override
    {
        ::Release(g_pBallTexture);
        ::Release(g_pBallMirrorTexture);
        ::Release(pGround);
        delete g_pBackground;
        g_pBackground = nullptr;
    }
};

WorldSound g_WorldSound;
WorldAssets g_WorldAssets;

}  // namespace

void WorldResources_SetHooks(const WorldResourceHooks& hooks)
{
    // The struct is copied, so the caller's own need not outlive the call.
    g_Hooks = hooks;
}

void LoadGameResources()
{
    CreateDataFolder(GetUserDataFolder(), "Records");
    CreateDataFolder(GetCommonDataFolder(), "Levels");

    g_FontSmall.Load("Tmap/_fontSmall.fnt");
    Tick();
    g_FontTip.Load("Tmap/_fonttip.fnt");
    Tick();
    // The same font file is loaded into a second object because pixel snapping is set per font:
    // one copy snaps, the other does not.
    g_FontTipSnap.Load("Tmap/_fonttip.fnt");
    g_FontTipSnap.SetPixelSnap(1);
    Tick();

    g_pTexLevelComplete = GetTexture("tmap/levelComplete.tga");
    g_pTexGo = GetTexture("tmap/go.tga");
    Tick();

    g_SoundFinished.Load("Sound/finished.wav", 1);
    Tick();

    g_pScreenImage = new Image();
    g_pScreenImage->SetScreenSized(1);
    (void)g_pScreenImage->Create(g_dwScreenWidth, g_dwScreenHeight, 0, 0, static_cast<uint32_t>(g_BackBufferFormat));
    // Without a surface yet (deferred creation) there is nothing to read.
    (void)g_pScreenImage->CopyToBitmap();
    Tick();

    // The two arrays are matched by position, so a new texture needs an entry at the same place in
    // both.
    Texture** const steps[] = {&g_pTexLine,   &g_pTexBallShadow, &g_pTexMagnet1, &g_pTexMagnet2,
                               &g_pTexHole,   &g_pTexSpring,     &g_pTexHelper,  &g_pTexReplay};
    const char* const names[] = {"Tmap/line.tga", "Tmap/ballShadow.tga", "Tmap/magnet1.tga", "Tmap/magnet2.tga",
                                 "Tmap/hole.tga", "Tmap/spring.tga",     "Tmap/helper.tga",  "Tmap/r.tga"};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        *steps[i] = GetTexture(names[i]);
        Tick();
    }

    // Digit 0 stays without a texture, since DrawMissingBalls skips a finish that lacks no balls.
    g_pTexDigits[0] = nullptr;
    for (int i = 1; i < kDigitTextures; ++i) {
        char szName[32];
        std::snprintf(szName, sizeof szName, "Tmap/num%i.tga", i);
        g_pTexDigits[i] = GetTexture(szName);
        Tick();
    }

    if (g_Hooks.pfnLoadGuiSkin)
        g_Hooks.pfnLoadGuiSkin();
}

void ReleaseWorldResources()
{
    if (g_Hooks.pfnResetGui)
        g_Hooks.pfnResetGui();
    for (Texture*& pDigit : g_pTexDigits)
        Release(pDigit);
    Release(g_pTexReplay);
    Release(g_pTexHelper);
    Release(g_pTexSpring);
    Release(g_pTexHole);
    Release(g_pTexMagnet1);
    Release(g_pTexMagnet2);
    Release(g_texFinish);
    Release(g_pTexBallShadow);
    Release(g_pTexLine);
    // The first two are given back too, so that every reference the loader took returns.
    Release(g_pTexGo);
    Release(g_pTexLevelComplete);
    g_SoundFinished.Free();
    delete g_pScreenImage;
    g_pScreenImage = nullptr;
    if (g_Hooks.pfnReleaseLoadingBuffer)
        g_Hooks.pfnReleaseLoadingBuffer();
}

// The list owns the new sound; the returned pointer is good until DeleteSoundList runs on that
// list.
CSound* AddSound(TArray<CSound*>& list)
{
    CSound* pSound = new CSound();
    list.Add(pSound);
    return pSound;
}

// PlayFromList turns strength into a list position, so the order of these calls decides which
// sample a hard hit gets.
CSound* AddCollisionSound(TArray<CSound*>& list, const char* szName)
{
    CSound* pSound = AddSound(list);
    pSound->Load(szName, kCollisionPlaybacks, ESoundTakeOver::Oldest);
    return pSound;
}

void DeleteSoundList(TArray<CSound*>& list)
{
    // The unsigned counter runs from the count down to 1 and the entry is i - 1, so it stops at 0
    // without wrapping.
    for (uint32_t i = list.GetCount(); i > 0; --i) {
        CSound* pSound = list[i - 1];
        if (pSound) {
            pSound->Free();
            delete pSound;
        }
    }
    list.Clear();
}

void FreeLevelSounds()
{
    // The pause comes first because running physics plays impacts from the lists that are about to
    // be emptied.
    PauseSimulation();
    DeleteSoundList(g_WallSounds);
    DeleteSoundList(g_BallSounds);
    DeleteSoundList(g_SpringSounds);
}

void PlayWallHitSound(float strength)
{
    PlayImpact(g_WallSounds, strength);
}

void PlayBallHitSound(float strength)
{
    PlayImpact(g_BallSounds, strength);
}

void PlaySpringSound(float strength)
{
    if (g_bSilentSim || g_SpringSounds.IsEmpty())
        return;
    // A NaN strength is taken as the softest bounce.
    const float v = strength > 1.0f ? 1.0f : (strength >= 0.2f ? strength : 0.2f);
    // Weak bounces are raised to a floor instead of being dropped: strength 0 gives v = 0.2 and
    // volume 0.44, strength 1 gives full volume.
    PlayFromList(g_SpringSounds, v, 0.3f + 0.7f * v);
}

// Both objects have static storage, so the pointers handed over stay valid until the program ends.
void WorldResources_Install()
{
    World_SetSound(&g_WorldSound);
    World_SetAssets(&g_WorldAssets);
}
