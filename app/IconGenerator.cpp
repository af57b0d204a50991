// The icon generator and the input test screen.
#include "app/IconGenerator.h"

#include "app/StateMachine.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "gamedata/Level.h"
#include "graphics/DXBase.h"
#include "graphics/Lights.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "input/Input.h"
#include "platform/os/OsFile.h"
#include "scene/Mesh.h"
#include "scene/WorldResources.h"
#include "scene/WorldScene.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <algorithm>

// Runs two states: one turns the level catalogue into thumbnail files, the other shows live mouse
// and keyboard values. The icon state prepares the scene in Init, and each Render then loads,
// draws, captures and releases the level at g_nIconLevel before stepping that index. Once the
// index is past the catalogue, Render asks for a null state. The path helpers decide where a
// picture may go and create its folder before the capture.
gsIcons g_Icons;
gsTest g_Test;
int32_t g_nIconLevel = 0;

namespace {

constexpr size_t kMaxIconPath = 259;
constexpr uint32_t kDebugTextColour = 0xFF00FF00;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace

bool IconPathForLevel(const char* szLevelPath, std::string* pOut)
{
    if (!szLevelPath || !szLevelPath[0])
        return false;
    std::string path(szLevelPath);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path[0] == '/' || (path.size() > 1 && path[1] == ':'))
        return false;
    // No component may be "..": the picture stays under the working folder.
    size_t start = 0;
    // Whole components are compared, so "a/../b" is refused while "a..b/c" passes. For the last
    // component find returns npos, which min cuts to the path's size; start then becomes size + 1
    // and the loop ends.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot counts only after the last separator: "levels/one.dat" becomes "levels/oneIcon.tga",
    // and "set.2/one" keeps its folder and becomes "set.2/oneIcon.tga".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    path += "Icon.tga";
    if (path.size() > kMaxIconPath)
        return false;
    *pOut = path;
    return true;
}

void CreateFolderPath(const char* szPath)
{
    if (!szPath)
        return;
    // The scan stops at 260 characters, enough to tell that a path is too long without reading the
    // rest.
    const size_t length = strnlen(szPath, kMaxIconPath + 1);
    if (length > kMaxIconPath)
        return;
    std::string prefix;
    // Parents come before children: "a/b/c" creates "a", then "a/b", and the call after the loop
    // creates "a/b/c". A separator at index 0 is skipped because the prefix is still empty there.
    for (size_t i = 0; i < length; ++i) {
        if (IsSeparator(szPath[i]) && i > 0)
            (void)Os_CreateFolder(prefix.c_str());  // an existing folder is fine
        prefix += IsSeparator(szPath[i]) ? '/' : szPath[i];
    }
    if (!prefix.empty())
        (void)Os_CreateFolder(prefix.c_str());
}

// ---- gsIcons

int32_t gsIcons::Init()
{
    LogPrintf("FUNC:   gsIcons.Init()\n");
    Vec3Set(&g_vTableTilt, 0.0f, 0.0f, 1.0f);
    Vec3Set(&g_vTiltInput, 0.0f, 0.0f, 1.0f);
    // Gravity is derived from the tilt, so the tilt must be set first; a level table gives (0, 0,
    // -9.81).
    Vec3Scale(&g_vGravity, &g_vTableTilt, -9.81f);
    g_nIconLevel = 0;
    RescanLevels();
    InitLevelScene();
    TimerInit();
    ResetRun();
    ResumeSimulation();
    // Drawn as a run in progress: no countdown, the clock past its start.
    g_fStartCountdown = 0.0f;
    g_fRunTime = 5.0f;
    return 0;
}

int32_t gsIcons::Close()
{
    LogPrintf("FUNC:   gsIcons.Close()\n");
    // Undoes the ResumeSimulation of Init.
    PauseSimulation();
    FreeLevelSounds();
    return 0;
}

int32_t gsIcons::Render()
{
    // The eye looks down at about 48 degrees: the target lies 7.52 further along y and 8.40 lower
    // in z.
    Vec3Set(&g_vCamEye, 0.0f, -8.52f, 8.52f);
    Vec3Set(&g_vCamAt, 0.0f, -1.0f, 0.12f);
    Vec3Set(&g_vCamUp, 0.0f, 0.0f, 1.0f);
    // The sign is tested before the cast, as a negative index would become a huge unsigned one.
    if (g_nIconLevel >= 0 && static_cast<uint32_t>(g_nIconLevel) < g_Levels.GetCount()) {
        CLevel* pLevel = g_Levels[static_cast<uint32_t>(g_nIconLevel)];
        g_pCurrentLevel = pLevel;
        // A level that does not load is drawn with what the world holds.
        (void)LoadLevel(pLevel->GetFilePath());
        BuildLevelGeometry();
        DrawWorld();
        std::string iconPath;
        if (IconPathForLevel(pLevel->GetFilePath(), &iconPath)) {
            // A path without a slash lies directly in the working folder and needs no folder made.
            const size_t slash = iconPath.rfind('/');
            if (slash != std::string::npos)
                CreateFolderPath(iconPath.substr(0, slash).c_str());
            if (!CaptureLevelThumbnail(iconPath.c_str()))
                LogPrintf("gsIcons: no picture for %s\n", pLevel->GetFilePath());
        } else {
            LogPrintf("gsIcons: %s is no path to write beside\n", pLevel->GetFilePath());
        }
        ReleaseLevelMeshes();
        ClearLevel();
        // The index advances even when the load, the path or the capture failed, so a bad level is
        // passed over instead of being tried again every frame.
        ++g_nIconLevel;
    } else {
        ChangeState(nullptr);  // every level drawn (or none there): the program ends
    }
    // The label is drawn after the capture to keep it out of the thumbnail. The pointer test
    // covers an empty catalogue, for which the code above sets no current level.
    if (g_FontDebug.IsLoaded() && g_pCurrentLevel) {
        g_FontDebug.SetColor(kDebugTextColour);
        g_FontDebug.PrintfAt(0.0f, 0.0f, "level= %s\n", g_pCurrentLevel->GetFilePath());
    }
    return 0;
}

// ---- gsTest

int32_t gsTest::Init()
{
    LogPrintf("FUNC:   gsTest.Init()\n");
    TimerInit();
    return 0;
}

int32_t gsTest::Close()
{
    LogPrintf("FUNC:   gsTest.Close()\n");
    return 0;
}

// An open mouse prints as 00000001 and a closed one as 00000000. Text beyond the 160-byte buffer
// is cut off by snprintf.
std::string InputTest_Text()
{
    char szText[160];
    // The mouse device is the platform's, behind the input manager: its
    // address in the original's sense is whether it is open.
    std::snprintf(szText, sizeof szText, "mouse = %.1f, %.1f %i\nspace = %i\nlpMouse = %08" PRIxPTR "\n",
                  static_cast<double>(g_Input.fMouseDX), static_cast<double>(g_Input.fMouseDY),
                  static_cast<int>(g_Input.bMouseDown[0]), g_Input.IsKeyDown(0x39),
                  static_cast<uintptr_t>(g_Input.m_bMouse ? 1 : 0));
    return szText;
}

int32_t gsTest::Render()
{
    // Input is updated before the text is built, so the lines show this frame's values.
    g_Input.Update();
    TimerUpdate();
    SetViewportLayout(0);
    if (g_pd3dDevice)
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, g_FogColor, 1.0f, 0);
    if (g_FontDebug.IsLoaded()) {
        const std::string text = InputTest_Text();
        g_FontDebug.DrawText(text.c_str(), 0.0f, 0.0f, 0);
    }
    return 0;
}
