// Start-up and shutdown: one copy per user, the graphics check, the main data file,
// the settings and switches, the window and device, the first state and the
// message loop; then everything is released in the reverse order.
#include "app/Main.h"

#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "gamedata/WorldLink.h"
#include "scene/Mesh.h"
#include "scene/WorldResources.h"
#include "app/BugReport.h"
#include "app/CommandLine.h"
#include "app/DirectXCheck.h"
#include "app/IconTextures.h"
#include "app/MainFrame.h"
#include "app/StateMachine.h"
#include "app/WorldLinks.h"
#include "app/states/Game.h"
#include "app/states/Intro.h"
#include "app/screens/MainMenu.h"
#include "app/screens/PopupMenus.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Folders.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "input/Input.h"
#include "graphics/resources/Primitives.h"
#include "gui/ClickSounds.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"
#include "scene/WorldDraw.h"
#include "online/NetDialog.h"
#include "online/NetGuiLock.h"
#include "online/NetServer.h"
#include "platform/os/SingleInstance.h"
#include "platform/window/MessageBox.h"
#include "platform/window/PlatformWindow.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr uint32_t kBackgroundColor = 0xED9D54;

// The graphics check failed: say what is missing and how to get it.
void ShowGraphicsMissing(int bLoaded)
{
    std::string text = "Zenthar cannot start: ";
    const char* szProblem = Window_GetVideoProblem();
    if (bLoaded || !szProblem || !*szProblem) {
        int major = 0;
        int minor = 0;
        GetDetectedGlVersion(&major, &minor);
        text += "it needs OpenGL 2.1, and the driver offers only OpenGL " + std::to_string(major) + "." +
                std::to_string(minor) + ". On Debian the Mesa drivers give OpenGL 2.1 on any machine: apt-get install libgl1-mesa-dri";
    } else {
        text += szProblem;
    }
    text += ".";
    Os_MessageBox(text.c_str(), "Zenthar - Graphics Error", kMessageBoxError);
}

}  // namespace

void Main_InstallLayers()
{
    // Runs record their replays through the physics' replay hook.
    GameData_InstallReplayHook();
    // The run reads the keyboard, the mouse, the tilt controller and the
    // options, and files its result, through the world's hooks.
    Main_InstallWorldLinks();
    // The playing state's GUI calls and its notice of a new current level.
    Game_InstallHooks();
    PopupMenus_Install();
    // Walls, holes and springs build their render meshes through the mesh hook.
    WorldMeshes_Install();
    // Collision and finish sounds and the level textures reach the world through its hooks.
    WorldResources_Install();
    // The loader thread loads the skin's textures and sprites; the GUI itself is
    // started by the loading screen on the main thread.
    WorldResources_SetHooks(WorldResourceHooks{.pfnLoadingTick = LoadingTick,
                                               .pfnLoadGuiSkin = LoadGuiSkinSprites,
                                               .pfnResetGui = Main_ResetGui,
                                               .pfnReleaseLoadingBuffer = Intro_ReleaseSharedBuffers});
    g_pfnGuiLoadingTick = LoadingTick;
    Main_InstallIconTextures();
    Main_InstallHooks();
    MainMenu_InstallNetHooks();
    // The online tasks change what the GUI shows under the GUI's own lock.
    NetGui_SetLock(GuiLock, GuiUnlock);
    // The world's outlines draw through the drawing primitives; their 3D lines
    // turn thick while the A key is held.
    World_InstallDrawHooks();
    Primitives_SetKeyQuery([](int scanCode) { return g_Input.IsKeyDown(scanCode); });
}

int Main_Run(int argc, char** argv)
{
    InstallCrashHandler();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    (void)std::rand();  // the first numbers of a fresh seed are discarded
    (void)std::rand();

    if (Os_AcquireSingleInstance("Zenthar") == 0) {
        Os_MessageBox("Zenthar is already running!", "Warning!", kMessageBoxError);
        return 0;
    }
    LogStart();
    // The server's address: the user's setting (or the tests' override), known
    // before any online task can run; the report program is given the same.
    NetServer_LoadSetting(GetUserDataFolder());
    BugReport_UpdateServerAddress();

    const int bLoaded = LoadDirectXLibraries();
    uint32_t dwVersion = 0x80000;
    char szVersion[32] = "n/a";
    const HRESULT hrVersion = DetectDirectXVersion(&dwVersion, szVersion, sizeof(szVersion));
    BugReport_SetDirectXVersion(SUCCEEDED(hrVersion) ? 1 : 0, dwVersion, szVersion);
    if (!bLoaded || dwVersion < 0x80000) {
        LogPrintf("DirectX 8.0 is not installed or corrupt.\n");
        LogPrintf("DirectX version: 0x%08x %s\n", dwVersion, szVersion);
        ShowGraphicsMissing(bLoaded);
        Window_ShutdownVideo();
        Os_ReleaseSingleInstance();
        return 1;
    }
    BugReport_GatherDisplays();

    // A damaged main pack mounts without entries; it is as good as missing.
    const CFileSystem* pMainPack = g_FileSystem.Mount("Zenthar.dat", nullptr, &g_PackScrambler);
    if (!pMainPack || pMainPack->GetEntryCount() == 0) {
        Os_MessageBox("Missing game file(s)", "Error!", 0);
        FreeDirectXLibraries();
        Window_ShutdownVideo();
        Os_ReleaseSingleInstance();
        return 1;
    }
    g_pCurState = nullptr;
    (void)LoadConfig();  // a missing or damaged file gives defaults
    ++g_Options.nStarts;

    std::string cmdLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            cmdLine += ' ';
        cmdLine += argv[i];
    }
    ApplyCommandLine(cmdLine.c_str());

    TimerInit();
    Main_InstallLayers();
    const HRESULT hr = CDXBase::Create(cmdLine.c_str(), g_Options.bFullscreen ? 1 : 0, g_Options.dwWidth,
                                       g_Options.dwHeight, g_Options.dwBpp, kBackgroundColor);
    if (SUCCEEDED(hr)) {
        // Without input the game still runs (and can be closed by the window).
        if (g_Input.Init(nullptr, g_hWnd) < 0)
            LogPrintf("CInput::Init failed\n");
        if (g_dwScreenWidth != g_Options.dwWidth || g_dwScreenHeight != g_Options.dwHeight ||
            (g_Options.bFullscreen != 0) == CDXBase::m_bWindowed) {
            g_Options.dwWidth = g_dwScreenWidth;
            g_Options.dwHeight = g_dwScreenHeight;
            g_Options.dwBpp = g_dwScreenBpp;
            g_Options.bFullscreen = CDXBase::m_bWindowed ? 0 : 1;
            LogPrintf("CFG: update screen settings (%ix%ix%i %i)", static_cast<int>(g_Options.dwWidth),
                      static_cast<int>(g_Options.dwHeight), static_cast<int>(g_Options.dwBpp),
                      static_cast<int>(g_Options.bFullscreen));
        }
        ChangeState(&g_Intro);
        (void)CDXBase::Run();  // the exit code of the loop is always 0
        // The close joined any online task; a loop that ended without its close
        // did not, and the settings must not be saved while a task changes them.
        NetDialog_Shutdown();
        g_Input.Close();
        SaveConfig();
    } else {
        // The window may exist without a device: the loop never ran, so close it here.
        CDXBase::Shutdown();
    }
    g_FileSystem.CloseAll();
    FreeDirectXLibraries();
    Window_ShutdownVideo();
    Os_ReleaseSingleInstance();
    return SUCCEEDED(hr) ? 0 : 1;
}
