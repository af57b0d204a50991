// The shared rig of the playing screen's window tests.
#include "tests/app/PlayTestSupport.h"
#include "tests/platform/audio/AudioTestSounds.h"
#include "tests/support/RecordingTestDevice.h"

#include "app/MainFrame.h"
#include "app/StateMachine.h"
#include "app/WorldLinks.h"
#include "app/screens/PopupMenus.h"
#include "app/states/Game.h"
#include "foundation/Timer.h"
#include "gamedata/Level.h"
#include "gamedata/Replay.h"
#include "gamedata/WorldLink.h"
#include "graphics/MatrixStack.h"
#include "graphics/resources/Draw2D.h"
#include "gui/ClickSounds.h"
#include "gui/Screen.h"
#include "gui/WindowManager.h"
#include "platform/audio/PlatformAudio.h"
#include "scene/Mesh.h"
#include "sound/Sound.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Tests drive the playing state through this rig instead of the program's main loop. SetUp builds
// the device, the GUI and the world links, Enter makes g_Game the current state, and each Frame
// advances the clock, moves the state and draws it. Time stands still between frames, because the
// timer reads this microsecond counter. Nearly everything touched is a program global, so TearDown
// must put it back before another test sets up.
uint64_t g_qwClockUs = 0;

uint64_t StepClock()
{
    return g_qwClockUs;
}

}  // namespace

void CPlayTestRig::SetUp()
{
    m_PreviousSink = RecordingTestDevice_Prepare();
    // The levels' collision sounds and textures are not in the tests' packs.
    ErrorReport_SetSink([](const char*) {});
    RecordingTestDevice_Create(m_pD3D, m_Window, 800, 600);
    g_dwScreenWidth = 800;
    g_dwScreenHeight = 600;
    ASSERT_EQ(Restore2D(), S_OK);
    InitMatrixStack(64);
    GameData_InstallReplayHook();
    Main_InstallWorldLinks();
    WorldMeshes_Install();
    g_qwClockUs = 1000000;
    // A rate of one million counts a second makes the starting value of 1000000 one second.
    Timer_SetCounter(StepClock, 1000000);
    TimerInit();
    StateMachine_ResetForTests();
    GuiInit(800, 600);
    Game_InstallHooks();
    PopupMenus_Install();
    g_fSimSpeed = 1.0f;
    g_bShowCongratulations = false;
    g_nLocalChartPos = g_nGlobalChartPos = -1;
    ClearGuiSound();
}

void CPlayTestRig::TearDown()
{
    // The state is closed first, while the device, the GUI and the world links it was started with
    // still exist.
    Leave();
    ResetGui();
    GuiShutdown();
    Game_SetGuiCalls(GameGuiCalls{});
    SetReplayRecord(nullptr);
    g_bWatchingReplay = false;
    g_bShowCongratulations = false;
    Timer_SetCounter(nullptr, 0);
    World_SetInput(nullptr);
    World_SetOptions(nullptr);
    World_SetGame(nullptr);
    World_SetReplay(nullptr);
    World_SetMesh(nullptr);
    ReleaseLevelMeshes();
    ClearLevel();
    FreeMatrixStack();
    // Only LoadCountedEnterClick starts the audio. The click is freed before the sound layer that
    // holds it.
    if (m_bAudio) {
        g_sndClickEnter.Free();
        SoundFree();
    }
    StateMachine_ResetForTests();
    Invalidate2D();
    TextureCache_ResetForTests();
    // Comes after the 2D objects and cached textures are dropped, since a device reference still
    // held here is reported as a failure.
    RecordingTestDevice_Release(m_pD3D, "a device object outlived the test");
    ErrorReport_SetSink(m_PreviousSink);
    ErrorReport_ResetForTests();
    g_dwScreenWidth = g_dwScreenHeight = 0;
}

void CPlayTestRig::Enter(uint32_t levelID, int32_t mode)
{
    // Init takes no arguments, so the level, the mode and the current state are set before it.
    SetCurrentLevel(FindLevelByID(levelID));
    g_Game.m_nMode = mode;
    g_pCurState = &g_Game;
    ASSERT_EQ(g_Game.Init(), 0);
}

void CPlayTestRig::Leave()
{
    // TearDown calls this even when a test has already left; the null state pointer then prevents
    // a second Close.
    if (g_pCurState == &g_Game)
        (void)g_Game.Close();
    g_pCurState = nullptr;
    SwitchScreen(nullptr);
    SetPanel(nullptr);
    SetPanelOpen(0);
}

void CPlayTestRig::Frame(uint32_t ms)
{
    // Widened before multiplying, so that a long step does not overflow 32 bits. The default 50 ms
    // adds 50000 counts.
    g_qwClockUs += static_cast<uint64_t>(ms) * 1000;
    (void)g_Game.FrameMove();
    if (SUCCEEDED(g_pd3dDevice->BeginScene())) {
        (void)g_Game.Render();
        (void)g_pd3dDevice->EndScene();
    }
}

int CPlayTestRig::FramesUntilPopup(int limit)
{
    for (int frame = 0; frame < limit; ++frame) {
        Frame();
        // Checked after the frame, so the count starts at 1: a panel that opens during the third
        // frame gives 3.
        if (GetPanelState() == kPanelOpen)
            return frame + 1;
    }
    return -1;
}

void CPlayTestRig::LoadCountedEnterClick(const std::string& folder)
{
    ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
    // Set before the later assertions, so TearDown shuts the audio down even if one fails.
    m_bAudio = true;
    SetSoundVolume(1.0f);
    // A second of tone: every playing is still heard when the test counts.
    std::vector<int16_t> samples(44100);
    // A square wave, 50 samples high and 50 low: 441 cycles in the second.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i % 100) < 50 ? 8000 : -8000);
    const std::vector<uint8_t> wav = MakeWav16(44100, 1, samples);
    const std::string path = folder + "/click.wav";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                static_cast<std::streamsize>(wav.size()));
    g_sndClickEnter.Load(path.c_str(), 4);
    ASSERT_NE(g_sndClickEnter.m_hSample, 0u);
}

int CPlayTestRig::EnterClicksPlaying()
{
    return g_sndClickEnter.m_hSample ? Audio_SampleGetChannels(g_sndClickEnter.m_hSample, nullptr) : 0;
}

std::string RestingLevelText(uint32_t levelID)
{
    char szText[128];
    std::snprintf(szText, sizeof szText, "levelID 0x%08x\nball 0 0 0.3\nfinish 0 0 1 1\n", levelID);
    return szText;
}

std::string FarLevelText(uint32_t levelID)
{
    char szText[128];
    // The two centres are about 8.5 apart, against sizes of 0.3 and 0.5.
    std::snprintf(szText, sizeof szText, "levelID 0x%08x\nball -3 -3 0.3\nfinish 3 3 0.5 1\n", levelID);
    return szText;
}

std::string ReadSourceFile(const std::string& relative)
{
    // Without the variable the path is relative to the working directory. A file that does not
    // open gives an empty string.
    const char* szRoot = std::getenv("ZENTHAR_SOURCE_DIR");
    std::ifstream in(std::string(szRoot ? szRoot : ".") + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
