// The null hooks and the pointers to the ones in use.
#include "world/WorldHooks.h"

#include "foundation/FileSystem.h"
#include "foundation/Memory.h"

namespace {

// Gives the playfield one replaceable implementation per outside service. Callers fetch it through
// the World_ getters, which dereference a file-wide pointer without a check; that works because
// each pointer starts at a default object and the setters turn null back into it. Two defaults do
// real work: files are read through g_FileSystem, and arc segment counts are computed here.
IWorldEditor g_NullEditor;
IWorldDraw g_NullDraw;
IWorldMesh g_NullMesh;
IWorldSound g_NullSound;
IWorldReplay g_NullReplay;
IWorldInput g_NullInput;
IWorldOptions g_NullOptions;
IWorldFiles g_NullFiles;
IWorldAssets g_NullAssets;
IWorldGame g_NullGame;

IWorldEditor* g_pEditor = &g_NullEditor;
IWorldDraw* g_pDraw = &g_NullDraw;
IWorldMesh* g_pMesh = &g_NullMesh;
IWorldSound* g_pSound = &g_NullSound;
IWorldReplay* g_pReplay = &g_NullReplay;
IWorldInput* g_pInput = &g_NullInput;
IWorldOptions* g_pOptions = &g_NullOptions;
IWorldFiles* g_pFiles = &g_NullFiles;
IWorldAssets* g_pAssets = &g_NullAssets;
IWorldGame* g_pGame = &g_NullGame;

}  // namespace

int IWorldFiles::Exists(const char* szPath)
{
    return g_FileSystem.Exists(szPath);
}

char* IWorldFiles::LoadText(const char* szPath, size_t* pSize, size_t* pRead)
{
    *pSize = 0;
    *pRead = 0;
    CFile* pFile = g_FileSystem.Open(szPath, "rt");
    if (!pFile)
        return nullptr;
    const uint32_t size = pFile->Size();
    // The size is widened before the 1 is added, so with a 64-bit size_t the largest 32-bit size
    // cannot wrap to 0.
    char* szText = static_cast<char*>(memAlloc(static_cast<size_t>(size) + 1));
    if (!szText) {
        (void)g_FileSystem.Close(pFile);  // a read handle: closing cannot lose data
        return nullptr;
    }
    const uint32_t read = pFile->Read(szText, size);
    // Terminates at the bytes read, not at the file's size, so a short read leaves no
    // uninitialised bytes inside the string.
    szText[read] = '\0';
    (void)g_FileSystem.Close(pFile);
    *pSize = size;
    *pRead = read;
    return szText;
}

int IWorldDraw::GetArcSegments(float radius, float angle)
{
    // The drawing primitives' rule at the start-up mesh quality of 2.
    const float segments = radius / ((radius * 0.08f + 0.04f) * 2.0f) * angle + 1.0f;
    // Written as a negated test so that NaN also ends up as 1 and never reaches the integer cast.
    if (!(segments >= 1.0f))
        return 1;
    // Capped before the cast, which truncates: radius 1 and a full turn give 1 / 0.24 * 6.283 + 1
    // = 27.18, so 27 segments.
    return segments > 500.0f ? 500 : static_cast<int>(segments);
}

IWorldEditor& World_Editor() { return *g_pEditor; }
IWorldDraw& World_Draw() { return *g_pDraw; }
IWorldMesh& World_Mesh() { return *g_pMesh; }
IWorldSound& World_Sound() { return *g_pSound; }
IWorldReplay& World_Replay() { return *g_pReplay; }
IWorldInput& World_Input() { return *g_pInput; }
IWorldOptions& World_Options() { return *g_pOptions; }
IWorldFiles& World_Files() { return *g_pFiles; }
IWorldAssets& World_Assets() { return *g_pAssets; }
IWorldGame& World_Game() { return *g_pGame; }

// Only the pointer is stored, so the caller keeps ownership and must install another hook or null
// before destroying this one.
void World_SetEditor(IWorldEditor* pHooks) { g_pEditor = pHooks ? pHooks : &g_NullEditor; }
void World_SetDraw(IWorldDraw* pHooks) { g_pDraw = pHooks ? pHooks : &g_NullDraw; }
void World_SetMesh(IWorldMesh* pHooks) { g_pMesh = pHooks ? pHooks : &g_NullMesh; }
void World_SetSound(IWorldSound* pHooks) { g_pSound = pHooks ? pHooks : &g_NullSound; }
void World_SetReplay(IWorldReplay* pHooks) { g_pReplay = pHooks ? pHooks : &g_NullReplay; }
void World_SetInput(IWorldInput* pHooks) { g_pInput = pHooks ? pHooks : &g_NullInput; }
void World_SetOptions(IWorldOptions* pHooks) { g_pOptions = pHooks ? pHooks : &g_NullOptions; }
void World_SetFiles(IWorldFiles* pHooks) { g_pFiles = pHooks ? pHooks : &g_NullFiles; }
void World_SetAssets(IWorldAssets* pHooks) { g_pAssets = pHooks ? pHooks : &g_NullAssets; }
void World_SetGame(IWorldGame* pHooks) { g_pGame = pHooks ? pHooks : &g_NullGame; }
