// The object lists, the level text parser and the level's assets.
#include "world/Level.h"

#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/Path.h"
#include "world/WorldHooks.h"
#include "world/WorldMath.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Keeps the current level in global lists and asset names, and fills them from level text.
// LoadLevel reads a file and hands its text to LoadLevelFromMem, which parses it and then loads
// the assets that the parsed names refer to, so the order of these two steps matters. Parsing
// first throws away the previous level, then adds the border and turns each line into one object
// or one name. The lists own their objects, which ClearLevel deletes.
TArray<CWall*> g_Walls;
TArray<CBall*> g_Balls;
TArray<CFinish*> g_Finishes;
TArray<CHole*> g_Holes;
TArray<CMushroom*> g_Mushrooms;
TArray<CMagnet*> g_Magnets;
TArray<CWind*> g_Winds;

// The names hold what the level text gave, or the defaults. LoadLevelAssets resolves them to paths
// in local buffers, except that it overwrites g_szMusic with the path it found.
char g_szGroundTexture[kAssetNameSize];
char g_szBallTexture[kAssetNameSize];
char g_szBallMirrorTexture[kAssetNameSize];
char g_szBackground[kAssetNameSize];
char g_szMusic[kAssetNameSize];

float g_WallHeight = 0.6f;

namespace {

// The %255s fields in ParseLine depend on this size: 255 characters and the terminator. Change
// them together.
constexpr int kLineSize = 256;
constexpr int kMaxValues = 6;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kLoadedHoleRatio = 2.5f;

// szOut must have room for kAssetNameSize bytes; a longer name is cut and still terminated.
void CopyName(char* szOut, const char* szName)
{
    std::snprintf(szOut, kAssetNameSize, "%s", szName);
}

// ParseLine has no keyword for the mirror texture, so a level text cannot change that name.
void ResetAssetNames()
{
    CopyName(g_szGroundTexture, "map1.tga");
    CopyName(g_szBallTexture, "ballSprite.tga");
    CopyName(g_szBallMirrorTexture, "ballMirror.tga");
    CopyName(g_szBackground, "zentharBack1.jpg");
    CopyName(g_szMusic, "easy.ogg");
}

// Compares two keywords as whole words, ignoring the case of A to Z only.
bool SameKeyword(const char* szA, const char* szB)
{
    // The terminators are compared as well, so "line" does not match "lineex", while "Line" and
    // "LINE" match.
    for (;; ++szA, ++szB) {
        char a = *szA;
        char b = *szB;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
        if (a == '\0')
            return true;
    }
}

// Each pointer leaves the list before its object is deleted, so the list never holds a dangling
// pointer, even while a destructor runs. Taking from the end avoids moving the others.
template <typename T>
void DeleteAllObjects(TArray<T*>& list)
{
    while (list.GetCount() > 0) {
        const uint32_t last = list.GetCount() - 1;
        T* object = list[last];
        list.RemoveAt(last);
        delete object;
    }
}

// Appends object to list unless the list is full; false (object deleted) then.
template <typename T, typename List>
bool AppendObject(List& list, T* object, int limit, const char* szKeyword)
{
    // Takes ownership of the object in either case, so callers must not touch it afterwards. The
    // count includes the four border walls, which leaves a level text four fewer than
    // kLevelMaxWalls.
    if (static_cast<int>(list.GetCount()) >= limit) {
        LogPrintf("LoadLevel: too many %s objects, line ignored\n", szKeyword);
        delete object;
        return false;
    }
    list.Add(object);
    return true;
}

void AddBorder()
{
    // The corners go round the 10 by 10 table, and the modulo joins the last one back to the
    // first.
    const Vec3 corners[4] = {{-5.0f, -5.0f, 0.0f}, {-5.0f, 5.0f, 0.0f}, {5.0f, 5.0f, 0.0f}, {5.0f, -5.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        CWallLine* wall = new CWallLine(&corners[i], &corners[(i + 1) % 4]);
        wall->bBorder = 1;
        g_Walls.Add(wall);
    }
}

float Coordinate(float value)
{
    return ClampF(value, -kLevelCoordinateLimit, kLevelCoordinateLimit);
}

Vec3 Point(float x, float y)
{
    return Vec3{Coordinate(x), Coordinate(y), 0.0f};
}

float Radius(float value, float limit = kLevelMaxRadius)
{
    return ClampF(value, 0.0f, limit);
}

float Width(float value)
{
    return ClampF(value, 0.0f, kLevelMaxWidth);
}

float Strength(float value)
{
    return ClampF(value, -kLevelMaxStrength, kLevelMaxStrength);
}

// The limit is in degrees, so clamping must come before the conversion. 90 becomes about 1.5708.
float StartAngle(float degrees)
{
    return ClampF(degrees, -kLevelMaxArcAngleDegrees, kLevelMaxArcAngleDegrees) * kDegreesToRadians;
}

float Sweep(float degrees)
{
    return ClampF(degrees, -kLevelMaxSweepDegrees, kLevelMaxSweepDegrees) * kDegreesToRadians;
}

// One level line: a keyword and up to six values, or a keyword and a name.
void ParseLine(const char* szLine)
{
    char szKeyword[kLineSize] = "";
    char szName[kLineSize] = "";
    // The line is read twice, since its second word may be a name or a number. "music easy.ogg"
    // gives names = 2 and fields = 1; "ball 1 2 0.5" gives fields = 4, so count is 3. Values that
    // are missing stay 0.
    const int names = std::sscanf(szLine, "%255s %255s", szKeyword, szName);
    float v[kMaxValues] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const int fields = std::sscanf(szLine, "%255s %f %f %f %f %f %f", szKeyword, &v[0], &v[1], &v[2], &v[3], &v[4],
                                   &v[5]);
    if (fields < 1)
        return;  // an empty line
    const int count = fields - 1;
    // %f also accepts "nan" and "inf". A NaN would slip through comparisons such as a clamp's, so
    // it is stopped before any object is built.
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(v[i])) {
            LogPrintf("LoadLevel: '%s' line with a non-finite number ignored\n", szKeyword);
            return;
        }
    }

    char* pNameTarget = nullptr;
    if (SameKeyword(szKeyword, "material"))
        pNameTarget = g_szGroundTexture;
    else if (SameKeyword(szKeyword, "materialball"))
        pNameTarget = g_szBallTexture;
    else if (SameKeyword(szKeyword, "background"))
        pNameTarget = g_szBackground;
    else if (SameKeyword(szKeyword, "music"))
        pNameTarget = g_szMusic;
    if (pNameTarget) {
        // A line without a name leaves the asset as it was.
        if (names < 2)
            return;
        // The name is later joined to folder paths, so it is checked before it is stored. A
        // refused name leaves the previous one in place.
        if (!Level_IsSafeAssetName(szName)) {
            LogPrintf("LoadLevel: unsafe %s name ignored\n", szKeyword);
            return;
        }
        CopyName(pNameTarget, szName);
        return;
    }

    if (SameKeyword(szKeyword, "line")) {
        const Vec3 p1 = Point(v[0], v[1]);
        const Vec3 p2 = Point(v[2], v[3]);
        AppendObject(g_Walls, new CWallLine(&p1, &p2), kLevelMaxWalls, "line");
    } else if (SameKeyword(szKeyword, "arc")) {
        const Vec3 centre = Point(v[0], v[1]);
        AppendObject(g_Walls, new CWallArc(&centre, Radius(v[2]), StartAngle(v[3]), Sweep(v[4])), kLevelMaxWalls,
                     "arc");
    } else if (SameKeyword(szKeyword, "circle")) {
        const Vec3 centre = Point(v[0], v[1]);
        AppendObject(g_Walls, new CWallCircle(&centre, Radius(v[2])), kLevelMaxWalls, "circle");
    } else if (SameKeyword(szKeyword, "lineex")) {
        const Vec3 p1 = Point(v[0], v[1]);
        const Vec3 p2 = Point(v[2], v[3]);
        AppendObject(g_Walls, new CWallLineEx(&p1, &p2, Width(v[4])), kLevelMaxWalls, "lineex");
    } else if (SameKeyword(szKeyword, "arcex")) {
        const Vec3 centre = Point(v[0], v[1]);
        AppendObject(g_Walls,
                     new CWallArcEx(&centre, Radius(v[2]), StartAngle(v[3]), Sweep(v[4]), Width(v[5])),
                     kLevelMaxWalls, "arcex");
    } else if (SameKeyword(szKeyword, "ball")) {
        const Vec3 position = Point(v[0], v[1]);
        // Here count tells a missing value from a written 0: "ball 1 2 0.3" has weight 1, "ball 1
        // 2 0.3 0" has weight 0. The charge is 0 when left out.
        const float weight = count < 4 ? 1.0f : ClampF(v[3], 0.0f, kLevelMaxWeight);
        const float charge = count < 5 ? 0.0f : ClampF(v[4], -kLevelMaxCharge, kLevelMaxCharge);
        AppendObject(g_Balls, new CBall(&position, Radius(v[2], kLevelMaxBallRadius), weight, charge),
                     kLevelMaxBalls, "ball");
    } else if (SameKeyword(szKeyword, "finish")) {
        const Vec3 centre = Point(v[0], v[1]);
        // Clamped before the cast, because converting a float that does not fit an int is
        // undefined. Fractions are cut off: 2.9 requires 2 balls.
        const int required = static_cast<int>(ClampF(v[3], 0.0f, static_cast<float>(kLevelMaxBalls)));
        AppendObject(g_Finishes, new CFinish(&centre, Radius(v[2]), required), kLevelMaxOtherObjects, "finish");
    } else if (SameKeyword(szKeyword, "hole")) {
        // A fourth value is the editor's ratio; a loaded hole always has 2.5.
        const Vec3 centre = Point(v[0], v[1]);
        AppendObject(g_Holes, new CHole(&centre, Radius(v[2]), kLoadedHoleRatio), kLevelMaxOtherObjects, "hole");
    } else if (SameKeyword(szKeyword, "mushroom")) {
        const Vec3 centre = Point(v[0], v[1]);
        const float strength = count == 3 ? 1.0f : Strength(v[3]);
        AppendObject(g_Mushrooms, new CMushroom(&centre, Radius(v[2]), strength), kLevelMaxOtherObjects,
                     "mushroom");
    } else if (SameKeyword(szKeyword, "magnet")) {
        const Vec3 position = Point(v[0], v[1]);
        // A missing or zero strength arrives as 0 and the constructor turns it into 1; the same
        // holds for the wind below.
        AppendObject(g_Magnets, new CMagnet(&position, Strength(v[2])), kLevelMaxOtherObjects, "magnet");
    } else if (SameKeyword(szKeyword, "wind")) {
        const Vec3 position = Point(v[0], v[1]);
        // The wind's angle is already in radians, unlike the angles of arcs, so it is not
        // converted.
        const float angle = ClampF(v[2], -kLevelMaxWindAngle, kLevelMaxWindAngle);
        AppendObject(g_Winds, new CWind(&position, angle, Strength(v[3])), kLevelMaxOtherObjects, "wind");
    }
}

// The asset's path: found beside the level, else the fallback.
void ResolveAsset(char* szOut, const char* szName, const char* szFolder, const char* szFallback)
{
    // A failed search may leave the last path it tried in szOut, which the fallback overwrites.
    // Whether the fallback exists is not checked here.
    if (!FindAsset(szOut, szName, szFolder))
        CopyName(szOut, szFallback);
}

}  // namespace

// Accepts relative names, with subfolders allowed, and refuses null and empty ones, so callers
// need no check of their own.
bool Level_IsSafeAssetName(const char* szName)
{
    if (!szName || szName[0] == '\0')
        return false;
    if (szName[0] == '/' || szName[0] == '\\')
        return false;
    if (std::strchr(szName, ':'))
        return false;  // a drive or a stream
    // The cast keeps bytes above 127 from being negative, so they pass; spaces and control
    // characters do not.
    for (const char* p = szName; *p; ++p)
        if (static_cast<unsigned char>(*p) <= ' ')
            return false;
    // ".." as a whole path component, with either separator.
    const char* component = szName;
    // The terminator ends a component too, so a final ".." is caught. "a/../b" is refused, while
    // "a..b" and "..." pass.
    for (const char* p = szName;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return false;
            if (*p == '\0')
                break;
            component = p + 1;
        }
    }
    return true;
}

void DeleteHoles(TArray<CHole*>& list)
{
    DeleteAllObjects(list);
}

void DeleteMushrooms(TArray<CMushroom*>& list)
{
    DeleteAllObjects(list);
}

void ClearLevel()
{
    // Balls can point to a finish, so they go before the finishes. Holes and springs hand back
    // their meshes in their destructors, before the assets are released.
    DeleteAllObjects(g_Walls);
    DeleteAllObjects(g_Balls);
    DeleteAllObjects(g_Finishes);
    DeleteHoles(g_Holes);
    DeleteMushrooms(g_Mushrooms);
    DeleteAllObjects(g_Magnets);
    DeleteAllObjects(g_Winds);
    World_Assets().Release();
}

void ParseLevelText(const char* szText)
{
    // The reset runs even for a null text, which leaves an empty table with its border and the
    // default names. The border must come after ClearLevel, which would delete it.
    ResetAssetNames();
    g_WallHeight = 0.6f;
    ClearLevel();
    AddBorder();
    if (!szText)
        return;
    const char* p = szText;
    while (*p != '\0') {
        const char* end = std::strchr(p, '\n');
        const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        // A longer line is cut to its first 255 bytes and still parsed.
        char szLine[kLineSize];
        // A line of 300 bytes keeps 255, and the other 45 are skipped because p moves on to the
        // real line end. The carriage return of a CR LF file stays in the line, where sscanf
        // treats it as white space.
        const size_t kept = length < kLineSize - 1 ? length : kLineSize - 1;
        std::memcpy(szLine, p, kept);
        szLine[kept] = '\0';
        ParseLine(szLine);
        if (!end)
            break;  // a last line without a line feed is read too
        p = end + 1;
    }
}

void LoadLevelAssets(const char* szFolder)
{
    char szBall[kAssetNameSize];
    char szMirror[kAssetNameSize];
    char szGround[kAssetNameSize];
    ResolveAsset(szBall, g_szBallTexture, szFolder, "Levels\\ballSprite.tga");
    ResolveAsset(szMirror, g_szBallMirrorTexture, szFolder, "Levels\\ballSprite.tga");
    ResolveAsset(szGround, g_szGroundTexture, szFolder, "Levels\\tex1.jpg");
    World_Assets().LoadTextures(szBall, szMirror, szGround);

    char szBackground[kAssetNameSize];
    ResolveAsset(szBackground, g_szBackground, szFolder, "Levels\\ZentharBack1.jpg");
    // A missing background is only logged; loading goes on.
    if (!World_Assets().LoadBackground(szBackground))
        LogPrintf("LoadLevel: no background (%s)\n", szBackground);

    char szMusic[kAssetNameSize];
    // The music is looked for beside the level and in the folders above, then in Sound\Music, and
    // last comes the stock tune.
    if (!FindAsset(szMusic, g_szMusic, szFolder)) {
        char szCandidate[kAssetNameSize + 16];
        std::snprintf(szCandidate, sizeof(szCandidate), "Sound\\Music\\%s", g_szMusic);
        // The candidate buffer has room for the prefix and the longest name, but the result must
        // also fit kAssetNameSize, or the copy would cut the path.
        if (std::strlen(szCandidate) < kAssetNameSize && World_Files().Exists(szCandidate))
            CopyName(szMusic, szCandidate);
        else
            CopyName(szMusic, "Sound\\Music\\easy.ogg");
    }
    // From here on g_szMusic is a resolved path, not the name from the level, so parse again
    // before calling this function again.
    CopyName(g_szMusic, szMusic);
}

int LoadLevelFromMem(const char* szText, const char* szFolder)
{
    LogPrintf("LoadLevelFromMem(0x%08x, %s)\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(szText)),
              szFolder ? szFolder : "(null)");
    ParseLevelText(szText);
    // A null folder makes each search fail, so the fallbacks are used.
    LoadLevelAssets(szFolder);
    return 1;
}

int LoadLevel(const char* szPath)
{
    LogPrintf("LoadLevel(%s)\n", szPath);
    size_t size = 0;
    size_t read = 0;
    char* szText = World_Files().LoadText(szPath, &size, &read);
    // Returning before the parser runs leaves the current level as it was when the file cannot be
    // read.
    if (!szText)
        return 0;
    LogPrintf("\tmem=0x%08x, size=%i, read=%i\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(szText)),
              static_cast<int>(size), static_cast<int>(read));
    char szFolder[kAssetNameSize];
    GetFolderPart(szFolder, szPath);
    const int result = LoadLevelFromMem(szText, szFolder);
    // The parser copies names and numbers out of the text, so nothing points into the buffer any
    // more.
    memFree(szText);
    return result;
}

// Searches the folder and then each one above it: "A\B\" and "x.tga" try A\B\x.tga, then A\x.tga,
// then give up. Name and folder are joined without a separator, so szFolder must end in a
// backslash unless it is empty. szOut needs kAssetNameSize bytes.
int FindAsset(char* szOut, const char* szName, const char* szFolder)
{
    if (!szFolder)
        return 0;
    char szWork[256];
    if (std::strlen(szFolder) > sizeof(szWork) - 1)
        return 0;  // does not fit: fail rather than search a cut folder
    std::snprintf(szWork, sizeof(szWork), "%s", szFolder);
    for (;;) {
        const size_t folderLength = std::strlen(szWork);
        const size_t nameLength = std::strlen(szName);
        // A path that is too long is skipped, not cut; a folder further up may still give one that
        // fits.
        if (folderLength + nameLength <= kAssetNameSize - 1) {
            std::memcpy(szOut, szWork, folderLength);
            std::memcpy(szOut + folderLength, szName, nameLength + 1);
            if (World_Files().Exists(szOut))
                return 1;
        }
        // Drop the last folder level: the trailing backslash, then everything
        // after the new last backslash.
        size_t length = std::strlen(szWork);
        if (length > 0 && szWork[length - 1] == '\\')
            szWork[--length] = '\0';
        char* lastBackslash = std::strrchr(szWork, '\\');
        if (!lastBackslash)
            return 0;
        // Keeps the backslash for the next join. The folder gets shorter on each turn, so the loop
        // ends.
        lastBackslash[1] = '\0';
    }
}
