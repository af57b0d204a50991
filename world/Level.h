// The world's object lists and the level text format: a pure parse of a level
// text into the lists, the asset half that finds the level's textures,
// background and music, and LoadLevel over the file system.
#pragma once

#include "foundation/Array.h"
#include "world/FieldObjects.h"
#include "world/Wall.h"

// The object lists own their objects; the first four walls are the table border.
extern TArray<CWall*> g_Walls;
extern TArray<CBall*> g_Balls;
extern TArray<CFinish*> g_Finishes;
extern TArray<CHole*> g_Holes;
extern TArray<CMushroom*> g_Mushrooms;
extern TArray<CMagnet*> g_Magnets;
extern TArray<CWind*> g_Winds;

constexpr int kAssetNameSize = 260;

// Level asset names (reset to their defaults by every load). After the asset
// half, g_szMusic holds the music path found.
extern char g_szGroundTexture[kAssetNameSize];
extern char g_szBallTexture[kAssetNameSize];
extern char g_szBallMirrorTexture[kAssetNameSize];
extern char g_szBackground[kAssetNameSize];
extern char g_szMusic[kAssetNameSize];

// Height of the walls in world units (0.6; no keyword changes it).
extern float g_WallHeight;

// Limits on what a level file may ask for. Level files are downloaded, so their
// numbers are untrusted: every value is clamped to these before an object is
// built, and lines past the object limits are dropped.
constexpr float kLevelCoordinateLimit = 10.0f;   // |x|, |y| of every point
constexpr float kLevelMaxRadius = 10.0f;         // walls, finishes, holes, springs
constexpr float kLevelMaxBallRadius = 2.0f;
constexpr float kLevelMaxWidth = 3.0f;
constexpr float kLevelMaxSweepDegrees = 360.0f;
constexpr float kLevelMaxArcAngleDegrees = 3600.0f;
constexpr float kLevelMaxWindAngle = 1000.0f;
constexpr float kLevelMaxWeight = 100.0f;        // weights are >= 0, so masses >= 1.5
constexpr float kLevelMaxCharge = 10.0f;
constexpr float kLevelMaxStrength = 20.0f;       // springs, magnets, wind
constexpr int kLevelMaxWalls = 1024;             // the border included
constexpr int kLevelMaxBalls = 64;
constexpr int kLevelMaxOtherObjects = 256;       // of each other kind

// Reads the level file through the file system and loads it; 0 when it cannot
// be read (the lists keep what they held), else the result of LoadLevelFromMem.
[[nodiscard]] int LoadLevel(const char* szPath);

// Parses a zero-terminated level text into the lists (after ClearLevel and the
// border walls), then loads the assets from szFolder (the level file's folder
// with its trailing backslash). Returns 1.
int LoadLevelFromMem(const char* szText, const char* szFolder);

// The pure half: asset names to their defaults, ClearLevel, the border, and the
// objects and names of the text. Touches no file, texture or device.
void ParseLevelText(const char* szText);

// The asset half: textures, background and music path through the hooks.
void LoadLevelAssets(const char* szFolder);

// Empties every list (deleting the objects, last first) and releases the level's
// textures and background.
void ClearLevel();
// Empty a list of holes or springs, last first, through each object's destructor
// (which releases its mesh part).
void DeleteHoles(TArray<CHole*>& list);
void DeleteMushrooms(TArray<CMushroom*>& list);

// Searches name in folder and its parents (never the bare name unless folder is
// empty); non-zero when found, the path in szOut (kAssetNameSize bytes).
[[nodiscard]] int FindAsset(char* szOut, const char* szName, const char* szFolder);

// Whether a level-file name may be used in a path: no "..", no absolute path,
// no drive, no blanks or control characters.
bool Level_IsSafeAssetName(const char* szName);
