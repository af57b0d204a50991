// The resources every level shares (fonts, textures, the finish sound and the
// screen image), loaded once by the loading screen's loader thread and released
// at program end; the per-level collision sounds with the impact functions the
// physics plays them through; and the level's own textures and background.
//
// The physics reaches the sounds and the level textures only through the
// world's hooks (IWorldSound, IWorldAssets); WorldResources_Install plugs these
// in. The impact functions only read the physics' strengths and never write a
// physics value.
//
// Thread: LoadGameResources on the loader thread (under the device mutex, with
// deferred creation); everything else on the main thread.
#pragma once

#include "foundation/Array.h"

#include <cstdint>

class CSound;
class Image;
class Texture;

extern Texture* g_pTexLevelComplete;  // "tmap/levelComplete.tga"
extern Texture* g_pTexGo;             // "tmap/go.tga"
extern CSound g_SoundFinished;        // "Sound/finished.wav", one playback at a time
extern Image* g_pScreenImage;         // the back buffer's size and format
extern Texture* g_pTexBallShadow;     // "Tmap/ballShadow.tga"
extern Texture* g_pTexMagnet1;        // "Tmap/magnet1.tga"
extern Texture* g_pTexMagnet2;        // "Tmap/magnet2.tga"
extern Texture* g_pTexHole;           // "Tmap/hole.tga"
extern Texture* g_pTexSpring;         // "Tmap/spring.tga"
extern Texture* g_pTexReplay;         // "Tmap/r.tga"
constexpr int kDigitTextures = 10;
extern Texture* g_pTexDigits[kDigitTextures];  // [0] none, [1..9] "Tmap/num%i.tga"
// The finish circle, loaded by the loading screen and released here.
extern Texture* g_texFinish;

// The level's own textures and background (pGround belongs to the meshes).
extern Texture* g_pBallTexture;
extern Texture* g_pBallMirrorTexture;
extern Image* g_pBackground;

// The collision sounds of the current level, softest first.
extern TArray<CSound*> g_WallSounds;
extern TArray<CSound*> g_BallSounds;
extern TArray<CSound*> g_SpringSounds;

constexpr int kCollisionPlaybacks = 3;  // simultaneous playbacks of one collision sample

// What the loader calls in layers above the world: the loading screen's
// progress tick, the GUI skin, the GUI reset and the loading screen's vertex
// buffer. Each may be null (then that step does nothing).
struct WorldResourceHooks {
    void (*pfnLoadingTick)() = nullptr;
    void (*pfnLoadGuiSkin)() = nullptr;
    void (*pfnResetGui)() = nullptr;
    void (*pfnReleaseLoadingBuffer)() = nullptr;
};
void WorldResources_SetHooks(const WorldResourceHooks& hooks);

// Creates the records and levels folders, then loads the shared fonts,
// textures, the finish sound, the screen image and the GUI skin, with a loading
// tick after each font, the first texture pair, the sound, the image and each
// later texture (23 in all).
void LoadGameResources();
// Resets the GUI, gives back the shared textures (each pointer set to none),
// frees the finish sound, deletes the screen image and releases the loading
// screen's buffer.
void ReleaseWorldResources();

// An empty sound appended to the list (the caller loads its sample).
CSound* AddSound(TArray<CSound*>& list);
// A collision sound appended to the list with its sample loaded: at most
// kCollisionPlaybacks at a time, a new playback taking over the one that has
// played longest.
CSound* AddCollisionSound(TArray<CSound*>& list, const char* szName);
// Frees and deletes every sound of the list, last first, and empties it.
void DeleteSoundList(TArray<CSound*>& list);
// Pauses the simulation and empties the three collision sound lists.
void FreeLevelSounds();

// Impact sounds; silent while g_bSilentSim is set or the list is empty.
// Walls and balls: silent below 0.02; v = clamp(s, 0.02, 1), sample
// truncate(count x v x 0.9) at volume v. Springs: v = clamp(s, 0.2, 1), the same
// sample pick, volume 0.3 + 0.7 v.
void PlayWallHitSound(float strength);
void PlayBallHitSound(float strength);
void PlaySpringSound(float strength);

// Puts the impact and finish sounds and the level's textures into the world's
// hooks. Called once at start-up.
void WorldResources_Install();
