// The playing screen on the real device: the game is started as the program
// starts it (loading screen, menu state), then a shipped level is played in a
// window of 800 x 600. Measured: frames per second at rest and while the balls
// roll, with the time of a frame split into the frame step (physics, input,
// run rules), the world drawing, the GUI and the present (which on llvmpipe
// holds the rasterisation: the frame ends with glFinish); the longest gap
// between two frames over a paced run as the program's own loop paces it;
// and the peak private memory (anonymous and private file pages) in a level.
//
//   play_bench [--level 0xID] [--measure s] [--gap s] [--shots folder]
//
// Run it under a virtual display (Xvfb) for the figures; with --shots it
// writes PPM pictures of the level at rest, rolling, finished and paused.
#include "app/Main.h"
#include "app/MainFrame.h"
#include "app/StateMachine.h"
#include "app/WorldLinks.h"
#include "app/screens/Menu.h"
#include "app/states/Game.h"
#include "app/states/Intro.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Folders.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "graphics/Bitmap.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Image.h"
#include "input/Input.h"
#include "platform/input/PlatformInput.h"
#include "platform/window/PlatformWindow.h"
#include "scene/WorldResources.h"
#include "scene/WorldScene.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The parts of a frame, summed over the frames measured.
struct FrameSplit {
    double step = 0, draw = 0, gui = 0, present = 0;
    int frames = 0;
};
FrameSplit g_Split;
double g_dGuiSeconds = 0;  // GUI time of the current frame

// The GUI calls of the playing state, timed (the panel, the " Menu " button
// and the tooltips).
GameGuiCalls g_RealGui;
void TimedUpdateGuiFrame()
{
    const auto t0 = Clock::now();
    g_RealGui.pfnUpdateGuiFrame();
    g_dGuiSeconds += Seconds(Clock::now() - t0);
}
void TimedGuiRender()
{
    const auto t0 = Clock::now();
    g_RealGui.pfnGuiRender();
    g_dGuiSeconds += Seconds(Clock::now() - t0);
}
void TimedMenuButtonDraw(float frameSeconds)
{
    const auto t0 = Clock::now();
    g_RealGui.pfnMenuButtonDraw(frameSeconds);
    g_dGuiSeconds += Seconds(Clock::now() - t0);
}
void TimedUpdateTooltip()
{
    const auto t0 = Clock::now();
    g_RealGui.pfnUpdateTooltip();
    g_dGuiSeconds += Seconds(Clock::now() - t0);
}

// Scripted tilt: the mouse draws circles, so the balls roll and bounce.
class CRollingMouse final : public IWorldInput {
public:
    float GetMouseDX() override { return 0.06f * std::sin(m_fPhase); }
    float GetMouseDY() override { return 0.06f * std::cos(m_fPhase * 0.77f); }
    int GetActiveController() override { return -1; }
    float m_fPhase = 0.0f;
};
CRollingMouse g_RollingMouse;

std::string g_strShots;
bool g_bShotWanted = false;
std::string g_strShotName;

void WriteShot()
{
    if (!GrabBackBuffer() || !g_pScreenImage->m_pBitmap)
        return;
    Bitmap* pBitmap = g_pScreenImage->m_pBitmap;
    pBitmap->SetTarget(D3DFMT_X8R8G8B8, pBitmap->m_nWidth, pBitmap->m_nHeight);
    const std::string path = g_strShots + "/" + g_strShotName + ".ppm";
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << pBitmap->m_nWidth << " " << pBitmap->m_nHeight << "\n255\n";
    for (uint32_t y = 0; y < pBitmap->m_nHeight; ++y)
        for (uint32_t x = 0; x < pBitmap->m_nWidth; ++x) {
            const uint32_t pixel = pBitmap->GetTargetPixel(x, y);
            const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                                 static_cast<char>(pixel)};
            out.write(rgb, 3);
        }
    std::printf("screenshot %s\n", path.c_str());
}

// The playing state with its frame step and drawing timed.
class CTimedGame : public gsState {
public:
    using gsState::gsState;
    int32_t Init() override { return g_Game.Init(); }
    int32_t Close() override { return g_Game.Close(); }
    int32_t FrameMove() override
    {
        g_dGuiSeconds = 0;
        const auto t0 = Clock::now();
        const int32_t result = g_Game.FrameMove();
        m_dStep = Seconds(Clock::now() - t0) - g_dGuiSeconds;
        return result;
    }
    int32_t Render() override
    {
        const double guiBefore = g_dGuiSeconds;
        const auto t0 = Clock::now();
        const int32_t result = g_Game.Render();
        m_dDraw = Seconds(Clock::now() - t0) - (g_dGuiSeconds - guiBefore);
        if (g_bShotWanted) {
            WriteShot();
            g_bShotWanted = false;
        }
        return result;
    }
    double m_dStep = 0, m_dDraw = 0;
};
CTimedGame g_TimedGame;

using GlFinishFn = void (*)();
GlFinishFn g_pfnGlFinish = nullptr;

void PumpMessages()
{
    MSG msg;
    while (Window_PeekMessage(&msg)) {
        if (msg.message == WM_QUIT)
            std::exit(2);
        Window_DispatchMessage(&msg);
    }
}

// One frame as the program draws it, finished on the device.
void Frame(bool bMeasure)
{
    PumpMessages();
    const auto t0 = Clock::now();
    (void)CDXBase::RenderFrame();
    if (g_pfnGlFinish)
        g_pfnGlFinish();
    const double total = Seconds(Clock::now() - t0);
    if (bMeasure && g_pCurState == &g_TimedGame) {
        g_Split.step += g_TimedGame.m_dStep;
        g_Split.draw += g_TimedGame.m_dDraw;
        g_Split.gui += g_dGuiSeconds;
        g_Split.present += std::max(0.0, total - g_TimedGame.m_dStep - g_TimedGame.m_dDraw - g_dGuiSeconds);
        ++g_Split.frames;
    }
}

// The private memory of the process now: anonymous pages and private file
// pages (the libraries' shared pages left out), in KiB.
long PrivateKiB()
{
    std::ifstream in("/proc/self/smaps_rollup");
    std::string line;
    long total = 0;
    while (std::getline(in, line)) {
        long value = 0;
        if (std::sscanf(line.c_str(), "Private_Clean: %ld", &value) == 1 ||
            std::sscanf(line.c_str(), "Private_Dirty: %ld", &value) == 1)
            total += value;
    }
    return total;
}

long g_nPeakPrivateKiB = 0;

void SampleMemory()
{
    g_nPeakPrivateKiB = std::max(g_nPeakPrivateKiB, PrivateKiB());
}

// Frames for the given seconds; returns the frames per second.
double Measure(const char* szWhat, double seconds, bool bRolling)
{
    g_Split = FrameSplit{};
    const auto start = Clock::now();
    while (Seconds(Clock::now() - start) < seconds) {
        if (bRolling)
            g_RollingMouse.m_fPhase += 0.05f;
        if (g_bRunOver)
            g_Game.StartLevel();  // the balls keep rolling in a new run
        Frame(true);
        if (g_Split.frames % 30 == 0)
            SampleMemory();
    }
    const double elapsed = Seconds(Clock::now() - start);
    const double n = g_Split.frames;
    std::printf("%-8s %7.1f fps   per frame: step %.2f ms, world drawing %.2f ms, GUI %.2f ms, present %.2f ms\n",
                szWhat, n / elapsed, 1000.0 * g_Split.step / n, 1000.0 * g_Split.draw / n, 1000.0 * g_Split.gui / n,
                1000.0 * g_Split.present / n);
    return n / elapsed;
}

// The program's own pacing (the 16 ms frame event) for the given seconds,
// rolling; the longest gap between two frames.
void MeasureGaps(double seconds)
{
    Window_StartFrameEvent(16);
    const auto start = Clock::now();
    auto last = start;
    double longest = 0;
    int frames = 0;
    while (Seconds(Clock::now() - start) < seconds) {
        PumpMessages();
        (void)Window_WaitFrameEvent(100);
        const auto now = Clock::now();
        longest = std::max(longest, Seconds(now - last));
        last = now;
        g_RollingMouse.m_fPhase += 0.05f;
        if (g_bRunOver)
            g_Game.StartLevel();
        (void)CDXBase::RenderFrame();
        if (++frames % 60 == 0)
            SampleMemory();
    }
    Window_StopFrameEvent();
    std::printf("paced    %7.1f fps over %.0f s, longest gap between frames %.1f ms\n",
                frames / Seconds(Clock::now() - start), seconds, 1000.0 * longest);
}

void Shot(const char* szName)
{
    if (g_strShots.empty())
        return;
    g_strShotName = szName;
    g_bShotWanted = true;
    Frame(false);
}

}  // namespace

int main(int argc, char** argv)
{
    uint32_t levelID = 0x80030008;  // a level of three balls with every kind of object
    double measureSeconds = 10.0;
    double gapSeconds = 120.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--level"))
            levelID = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 16));
        else if (!std::strcmp(argv[i], "--measure"))
            measureSeconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--gap"))
            gapSeconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--shots"))
            g_strShots = argv[i + 1];
    }
    g_pCurState = nullptr;  // the timed state's construction made it current
    char szData[] = "/tmp/zenthar-play-bench-XXXXXX";
    if (!mkdtemp(szData) || chdir(ZENTHAR_GAME_DIR) != 0) {
        std::fprintf(stderr, "no data folder or game folder\n");
        return 1;
    }
    setenv("ZENTHAR_DATA_DIR", szData, 1);
    Folders_ResetForTests();
    LogStart();
    if (!g_FileSystem.Mount("Zenthar.dat", nullptr, &g_PackScrambler)) {
        std::fprintf(stderr, "Zenthar.dat does not mount\n");
        return 1;
    }
    (void)LoadConfig();
    g_Options.dwWidth = 800;
    g_Options.dwHeight = 600;
    g_Options.bFullscreen = 0;
    TimerInit();
    Main_InstallLayers();
    if (FAILED(CDXBase::Create("", 0, 800, 600, 32, 0xED9D54))) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    (void)g_Input.Init(nullptr, g_hWnd);
    g_pfnGlFinish = reinterpret_cast<GlFinishFn>(SDL_GL_GetProcAddress("glFinish"));
    g_RealGui = Game_GetGuiCalls();
    GameGuiCalls timed = g_RealGui;
    if (timed.pfnUpdateGuiFrame)
        timed.pfnUpdateGuiFrame = TimedUpdateGuiFrame;
    if (timed.pfnGuiRender)
        timed.pfnGuiRender = TimedGuiRender;
    if (timed.pfnMenuButtonDraw)
        timed.pfnMenuButtonDraw = TimedMenuButtonDraw;
    if (timed.pfnUpdateTooltip)
        timed.pfnUpdateTooltip = TimedUpdateTooltip;
    Game_SetGuiCalls(timed);

    // The loading screen, then the menus.
    ChangeState(&g_Intro);
    const auto startup = Clock::now();
    while (g_pCurState != &g_Menu || IsFading()) {
        Frame(false);
        if (Seconds(Clock::now() - startup) > 60.0) {
            std::fprintf(stderr, "the menus never came\n");
            return 1;
        }
    }
    if (!g_pCurrentPlayer)
        AddPlayer("Bench", 1);
    CLevel* pLevel = FindLevelByID(levelID);
    if (!pLevel) {
        std::fprintf(stderr, "no level 0x%08x\n", levelID);
        return 1;
    }
    SetCurrentLevel(pLevel);
    g_Game.m_nMode = kGameModePlayNoTutorial;
    FadeToState(&g_TimedGame);
    while (g_pCurState != &g_TimedGame || IsFading())
        Frame(false);
    std::printf("level %s (0x%08x), %u x %u, %u balls\n", pLevel->GetName(), levelID, g_dwScreenWidth,
                g_dwScreenHeight, g_Balls.GetCount());
    while (g_fStartCountdown > 0.0f)
        Frame(false);
    // Warm: the driver compiles its shader variants and uploads the textures
    // during the first frames of a level.
    const auto warm = Clock::now();
    while (Seconds(Clock::now() - warm) < 3.0)
        Frame(false);
    Shot("level-rest");

    const double rest = Measure("rest", measureSeconds, false);
    World_SetInput(&g_RollingMouse);
    const double rolling = Measure("rolling", measureSeconds, true);
    Shot("level-rolling");
    std::printf("target: at least 90 fps at rest (%s) and rolling (%s)\n", rest >= 90 ? "met" : "missed",
                rolling >= 90 ? "met" : "missed");
    if (gapSeconds > 0)
        MeasureGaps(gapSeconds);
    SampleMemory();
    std::printf("peak private memory in the level: %.1f MiB\n", g_nPeakPrivateKiB / 1024.0);

    // A replay of the level bot's run, shown with the timeline's speed label,
    // and its finish with the frame's echoes.
    if (!g_strShots.empty()) {
        World_SetInput(nullptr);
        Main_InstallWorldLinks();
        // The level's folder without "Levels\\" at its front.
        std::string folder = pLevel->GetDirectory();
        if (folder.rfind("Levels\\", 0) == 0)
            folder.erase(0, 7);
        std::string replayPath =
            std::string(ZENTHAR_SOURCE_DIR) + "/data/replays/" + folder + pLevel->GetName() + ".replay";
        for (char& c : replayPath)
            if (c == '\\')
                c = '/';
        std::ifstream in(replayPath, std::ios::binary);
        std::vector<uint8_t> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (blob.size() > 44) {
            // Stored under a key of its own (the bot's runs carry the tutorials' key).
            RecordKey key{levelID, 1, 2, 4, 0};
            std::memcpy(&key.dwTime, blob.data() + 20, 4);
            std::memcpy(blob.data() + 16, &key.dwDate, 4);
            pLevel->GetReplayDB().Add(key, blob.data(), static_cast<uint32_t>(blob.size()), 1);
            SetReplayRecord(&key);
            g_Game.m_nMode = kGameModeReplayNoTutorial;
            g_Game.StartLevel();
            std::printf("replay of %.3f s: %s\n", key.dwTime * 0.001, g_bWatchingReplay ? "shown" : "not shown");
            while (g_bWatchingReplay && g_fRunTime < key.dwTime * 0.0005f)
                Frame(false);
            Shot("replay");
            while (g_bWatchingReplay && !g_bRunOver)
                Frame(false);
            for (int i = 0; i < 12; ++i)
                Frame(false);
            Shot("replay-finish");
        } else {
            std::printf("no stored replay at %s\n", replayPath.c_str());
        }
        g_Game.m_nMode = kGameModePlayNoTutorial;
        g_Game.StartLevel();
        while (g_fStartCountdown > 0.0f)
            Frame(false);
    }

    // The pause pop-up over the level, for the pictures.
    if (!g_strShots.empty()) {
        Main_InstallWorldLinks();
        // Escape from the scripted keyboard opens the playing pop-up.
        InputScript_Enable(true);
        InputScript_SetKey(DIK_ESCAPE, true);
        Frame(false);
        InputScript_SetKey(DIK_ESCAPE, false);
        for (int i = 0; i < 40; ++i)
            Frame(false);
        Shot("level-paused");
    }
    ChangeState(nullptr);
    Frame(false);
    Frame(false);
    CDXBase::CleanUp();
    g_Input.Close();
    g_FileSystem.CloseAll();
    return 0;
}
