// The world scene: InitLevelScene sets up the camera, lights and fog when a
// level's world starts; DrawWorld draws one frame of it inside the frame's
// scene: the background, the table frame, the mirror image of walls and balls
// in the table (stencilled to the table area), the ground with the shadows,
// holes, magnets and finish circles, the walls, springs and balls, the numbers
// of missing balls, the frame's echoes after a finish and the heads-up display.
// The drawing reads the world's state and never changes a physics value.
// Thread: main, inside the frame's scene.
#pragma once

#include <cstdint>

// What the scene asks of the layers above the world (the playing state, the
// replay player, the editor, the GUI skin, the menu sounds). Each may be null:
// then the answer is "no" (0) and the step draws or plays nothing.
struct WorldSceneHooks {
    int (*pfnIsEditor)() = nullptr;           // the level editor draws the world
    int (*pfnIsWatchingReplay)() = nullptr;   // a replay is shown
    int (*pfnIsTutorialDemo)() = nullptr;     // the shown replay is a tutorial's demonstration
    float (*pfnReplayTime)() = nullptr;       // the shown replay's recorded time, s
    // A skin panel under a HUD text: the level name's (kHudNamePanel) or the
    // run time's (kHudTimePanel), stretched over the rectangle.
    void (*pfnDrawSkinFrame)(int panel, float x0, float y0, float x1, float y1) = nullptr;
    void (*pfnPlayClick)() = nullptr;         // the time warning's click
    const char* (*pfnLevelName)() = nullptr;  // the level's name for the HUD
};
constexpr int kHudNamePanel = 0;
constexpr int kHudTimePanel = 1;
void WorldScene_SetHooks(const WorldSceneHooks& hooks);

extern int g_bMirrorPass;  // set while the mirrored springs and balls are drawn

// Entries of the far-to-near sort of DrawBallsSorted; further objects stay undrawn.
constexpr int kSortListSize = 128;
constexpr int kSortSprings = 1;
constexpr int kSortBalls = 0;

class CBall;
class CMushroom;
class CMagnet;

void InitLevelScene();
void DrawWorld();

void DrawLevelObjects();
void DrawShadows();
void DrawBallsSorted(int kind);
void DrawBall(CBall* pBall);
void DrawSpring(CMushroom* pSpring);
void DrawMagnet(CMagnet* pMagnet);
void DrawWallOutlines();
void DrawCompletionEcho();
void DrawHud();

// Stencil on; fail is used for both the stencil and the depth failure; masks 0xFF.
void SetStencilState(uint32_t func, uint32_t ref, uint32_t failOp, uint32_t passOp);

// ---- Pieces of the drawing with a rule of their own

// Vertical field of view of the world camera for a back buffer of that size:
// 1.2 x (0.7 r + 0.225) with r = max(height / width, 0.75).
float WorldFieldOfView(uint32_t width, uint32_t height);

// The far-to-near order: (index, y) entries sorted by y, largest first, by
// exchanges (equal values keep their order); at most kSortListSize.
struct SortEntry {
    int index;
    float y;
};
void SortFarToNear(SortEntry* entries, int count);

// The time-warning state for a run time: the counter (0 while the run is over
// or up to 570 s; the whole seconds up to 590 s; truncate(2 t) above) and
// whether the time text is hidden in this part of the blink.
struct TimeWarning {
    int nTick;
    int bHidden;
};
TimeWarning ComputeTimeWarning(float runTime, int bRunOver);

// The missing-ball digit over a finish circle: clamp(balls - inside, 0, 9).
int MissingBallDigit(int balls, int inside);

// ---- The level thumbnail

constexpr int kThumbWidth = 128;
constexpr int kThumbHeight = 64;
constexpr int kThumbTgaSize = 18 + kThumbWidth * kThumbHeight * 3;
// The 128 x 64 thumbnail of the screen area 800 x 425 from row 90 (6 x 6
// averages) as an uncompressed 24-bit TGA, bottom row first. pixel(x, y)
// gives 0x00RRGGBB; the screen must be at least 800 x 515 pixels.
void BuildThumbnailTga(uint32_t (*pfnPixel)(void* ctx, int x, int y), void* ctx, uint8_t* out);
// Copies the back buffer into g_pScreenImage and reads it into its bitmap;
// false without a device, a screen image or when a copy fails.
bool GrabBackBuffer();
// Grabs the back buffer and writes its thumbnail to szPath through the file
// system; false (logged, any old file kept) when the grab fails, the screen is
// smaller than the thumbnail's area or the file cannot be written.
bool CaptureLevelThumbnail(const char* szPath);
