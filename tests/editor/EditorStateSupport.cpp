/*
 * Gives each editor test a private working folder, a recording device and a clock that moves by a
 * fixed step, then feeds scripted input to the running editor state. Setup builds these layers
 * from the folder and device up to input and GUI, and teardown closes the editor before it takes
 * them away. Every simulated action ends up in the same frame step, which advances time and passes
 * on the stored mouse position before the state draws. Button and key setters change input without
 * running a frame, so their effect waits for the next one.
 */
#include "EditorStateSupport.h"

#include "app/AppServices.h"
#include "app/StateMachine.h"
#include "editor/EditorCamera.h"
#include "editor/EditorLevel.h"
#include "editor/LevelEditor.h"
#include "foundation/Timer.h"
#include "graphics/MatrixStack.h"
#include "graphics/resources/Primitives.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "platform/input/PlatformInput.h"
#include "scene/Mesh.h"
#include "scene/WorldDraw.h"
#include "scene/WorldResources.h"
#include "world/Level.h"
#include "world/WorldHooks.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

constexpr uint64_t kFrameMicroseconds = 20000;  // 50 frames a second
uint64_t g_qwClock = 0;

// Time stands still between frames, since after setup the counter changes only in Frame(); slow
// test machines therefore cannot alter fades or physics steps.
uint64_t FakeClock()
{
    return g_qwClock;
}

const char* const kLevelPath = "Levels/Edited Levels/editor.lev";

}  // namespace

void EditorStateTest::SetUp()
{
    char szCwd[4096];
    ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
    m_PreviousFolder = szCwd;
    // mkdtemp replaces the six X characters in place, so the string needs a writable buffer and
    // afterwards holds the real folder name.
    std::string pattern = m_PreviousFolder + "/editor-state-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Folder = pattern;
    std::filesystem::create_directories(m_Folder + "/Levels/Edited Levels");
    // The level path is relative, so the working folder must change before the editor opens any
    // file.
    ASSERT_EQ(chdir(m_Folder.c_str()), 0);

    m_PreviousSink = RecordingTestDevice_Prepare();
    ErrorReport_SetSink([](const char*) {});  // no pack: textures and fonts are missing
    ASSERT_NO_FATAL_FAILURE(RecordingTestDevice_Create(m_pD3D, m_Window, 800, 600));
    g_dwScreenWidth = 800;
    g_dwScreenHeight = 600;
    CDXBase::m_BackBufferDesc.Width = 800;  // what the framework reads from a real device
    CDXBase::m_BackBufferDesc.Height = 600;
    InitMatrixStack(64);
    WorldMeshes_Install();
    WorldResources_Install();
    World_InstallDrawHooks();
    g_qwClock = 1000000;
    // The counter runs at 1000000 ticks a second, so a step of 20000 ticks is 0.02 s. It is
    // installed before TimerInit() so that the timer starts on the fake clock.
    Timer_SetCounter(FakeClock, 1000000);
    TimerInit();
    g_AppServices = AppServices_Defaults();
    g_AppServices.pfnGetGameTime = [] { return g_GameTime; };
    StateMachine_ResetForTests();
    InputScript_Enable(true);
    InputScript_SetFocus(true);
    ASSERT_EQ(g_Input.Init(nullptr, nullptr), 0);
    g_Input.Activate(1);
    GuiInit(800, 600);
    g_pfnGuiHasOsCapture = [] { return true; };
    std::snprintf(g_szEditorLevel, sizeof g_szEditorLevel, "%s", kLevelPath);
}

void EditorStateTest::TearDown()
{
    // A test may already have left the editor itself; closing it here covers those that end while
    // it is still open.
    if (g_nEditorState != kEditorStateClosed)
        LeaveEditor();
    GuiShutdown();
    g_Input.Close();
    uint32_t type = 0, value = 0;
    // Drains the queued events so that none reaches the next test through the global input object.
    while (g_Input.PopInputEvent(&type, &value)) {
    }
    InputScript_Enable(false);
    g_AppServices = AppServices_Defaults();
    StateMachine_ResetForTests();
    g_pCurState = nullptr;
    Timer_SetCounter(nullptr, 0);
    World_SetMesh(nullptr);
    World_SetDraw(nullptr);
    World_SetSound(nullptr);
    World_SetAssets(nullptr);
    ReleaseLevelMeshes();
    ClearLevel();
    FreeMatrixStack();
    RecordingTestDevice_Release(m_pD3D, "the editor kept a device object");
    ErrorReport_SetSink(m_PreviousSink);
    // Step out of the temporary folder before deleting it. The error_code overload keeps a failed
    // removal from throwing.
    ASSERT_EQ(chdir(m_PreviousFolder.c_str()), 0);
    std::error_code error;
    std::filesystem::remove_all(m_Folder, error);
}

void EditorStateTest::WriteLevel(const std::string& text)
{
    // Binary mode keeps line endings exactly as the test wrote them, and opening replaces any
    // earlier content.
    std::ofstream out(m_Folder + "/" + kLevelPath, std::ios::binary);
    out << text;
}

std::string EditorStateTest::ReadLevel() const
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(m_Folder + "/" + kLevelPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool EditorStateTest::LevelExists() const
{
    return std::filesystem::exists(m_Folder + "/" + kLevelPath);
}

void EditorStateTest::EnterEditor()
{
    g_pCurState = &g_LevelEditor;
    ASSERT_EQ(g_LevelEditor.Init(), 0);
    // The limit of 100 frames, 2 s on the fake clock, turns a fade that never ends into a failed
    // assertion instead of a hang.
    for (int i = 0; i < 100 && IsFading(); ++i)
        Frame();
    ASSERT_FALSE(IsFading());
    Frame();
}

// With the current state cleared, later frames still advance the clock and the fade but draw no
// state.
void EditorStateTest::LeaveEditor()
{
    (void)g_LevelEditor.Close();
    g_pCurState = nullptr;
}

void EditorStateTest::Frame()
{
    g_qwClock += kFrameMicroseconds;
    g_Input.SetMousePosition(m_nMouseX, m_nMouseY);
    UpdateFade();
    if (g_pCurState)
        (void)g_pCurState->Render();
}

void EditorStateTest::MoveTo(int x, int y)
{
    m_nMouseX = x;
    m_nMouseY = y;
    Frame();
}

void EditorStateTest::PixelOf(float x, float y, int* pX, int* pY) const
{
    const Vec3 point{x, y, 0.0f};
    Vec3 screen{};
    // Rounding can put the pixel up to half a pixel from the exact point, so positions read back
    // from the mouse need a tolerance.
    ProjectToScreen(&screen, &point);
    *pX = static_cast<int>(std::lround(screen.x));
    *pY = static_cast<int>(std::lround(screen.y));
}

void EditorStateTest::MoveToTable(float x, float y)
{
    int px = 0, py = 0;
    PixelOf(x, y, &px, &py);
    MoveTo(px, py);
}

void EditorStateTest::SetLeft(bool bDown)
{
    InputScript_SetMouseButton(0, bDown);
}

void EditorStateTest::SetRight(bool bDown)
{
    InputScript_SetMouseButton(1, bDown);
}

// Press and release each get their own frame; set both before one frame and the editor would see
// no press.
void EditorStateTest::Click()
{
    SetLeft(true);
    Frame();
    SetLeft(false);
    Frame();
}

void EditorStateTest::ClickAt(int x, int y)
{
    MoveTo(x, y);  // the cursor of a frame is taken in its drawing
    Click();
}

void EditorStateTest::ClickTable(float x, float y)
{
    MoveToTable(x, y);
    Click();
}

void EditorStateTest::ClickWindow(const CWindow& window)
{
    ClickAt((window.m_rcScreen.x1 + window.m_rcScreen.x2) / 2, (window.m_rcScreen.y1 + window.m_rcScreen.y2) / 2);
}

void EditorStateTest::SetKey(int scanCode, bool bDown)
{
    InputScript_SetKey(static_cast<uint8_t>(scanCode), bDown);
}

void EditorStateTest::TapKey(int scanCode)
{
    SetKey(scanCode, true);
    Frame();
    SetKey(scanCode, false);
    Frame();
}

// Characters enter through the input object's event handler, not the scripted key state that
// SetKey() changes. Each gets a frame, so "20" takes two.
void EditorStateTest::TypeText(const char* szText)
{
    for (const char* p = szText; *p; ++p) {
        g_Input.OnChar(*p);
        Frame();
    }
}

void EditorStateTest::PressVirtualKey(int virtualKey)
{
    g_Input.OnKeyDown(static_cast<uint32_t>(virtualKey));
    Frame();
    g_Input.OnKeyUp(static_cast<uint32_t>(virtualKey));
    Frame();
}
