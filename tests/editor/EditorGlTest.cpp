// The editor drawn on the gl backend with the built game pack: the edit view
// of a shipped level with its windows, a selected object with its handles and
// panel, and a play-test frame. Each frame's back buffer is kept as a picture
// in the test's folder (editor-*.tga) for a look by eye; the checks are the
// coarse ones that a broken camera, clear or window layout would fail.
#include "tests/support/GlTestDevice.h"

#include "app/AppServices.h"
#include "app/StateMachine.h"
#include "editor/EditorLevel.h"
#include "editor/EditorObjects.h"
#include "editor/EditorToolbar.h"
#include "editor/LevelEditor.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/MatrixStack.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/VertexBuffer.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "platform/input/PlatformInput.h"
#include "scene/Mesh.h"
#include "scene/WorldDraw.h"
#include "scene/WorldResources.h"
#include "world/Level.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the level editor on a scripted clock and scripted input, and compares single pixels of the
// frames it draws. The fixture works in a fresh folder with its own copy of a level, and fills in
// the globals that the editor, timer, input and drawing code share; its teardown resets or
// releases them. Each step of the test goes through Frame, which moves the clock, places the
// mouse, renders and hands back the pixels. The size set here is shared by the device, the globals
// and the picture writer, so they must agree.
constexpr uint32_t kWidth = 800;
constexpr uint32_t kHeight = 600;

// Writes an uncompressed 24-bit TGA. The header always carries kWidth and kHeight, so the pixels
// must be one full frame of that size, top row first.
void WritePicture(const std::string& path, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    // Sizes are stored low byte first: 800 is 0x320 and gives 0x20, 0x03; 600 is 0x258 and gives
    // 0x58, 0x02.
    out[12] = kWidth & 0xFF;
    out[13] = kWidth >> 8;
    out[14] = kHeight & 0xFF;
    out[15] = kHeight >> 8;
    out[16] = 24;
    out[17] = 0x20;  // rows top first
    // The lowest byte goes first, which gives TGA's order of blue, green, red. The top byte is
    // dropped.
    for (uint32_t p : pixels) {
        out.push_back(static_cast<uint8_t>(p));
        out.push_back(static_cast<uint8_t>(p >> 8));
        out.push_back(static_cast<uint8_t>(p >> 16));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                static_cast<std::streamsize>(out.size()));
}

// Global because the counter lambda that reads it captures nothing.
uint64_t g_qwClock = 0;

class EditorGl : public ::testing::Test {
protected:
    // A failed ASSERT leaves this method at once; googletest then skips the test body but still
    // runs TearDown.
    void SetUp() override
    {
        char szCwd[4096];
        ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
        // Kept for the way back, and because the pictures are written there: the work folder is
        // deleted at the end.
        m_Previous = szCwd;
        m_Work = m_Previous + "/editor-gl-work";
        // Clears what an interrupted run may have left behind.
        std::filesystem::remove_all(m_Work);
        std::filesystem::create_directories(m_Work + "/Levels/Edited Levels");
        // ZENTHAR_SOURCE_DIR must be set in the environment. The level is read before the change
        // of folder, so a relative path still resolves, and the editor gets a copy, not the source
        // level.
        std::ifstream in(std::string(std::getenv("ZENTHAR_SOURCE_DIR")) + "/data/levels/Master/08 Zenith.lev",
                         std::ios::binary);
        std::ofstream(m_Work + "/Levels/Edited Levels/editor.lev", std::ios::binary)
            << std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(chdir(m_Work.c_str()), 0);
        ASSERT_NE(g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler), nullptr);
        // Create reports its failures through assertions of its own, which would not stop this
        // method without the wrapper.
        ASSERT_NO_FATAL_FAILURE(m_Device.Create(kWidth, kHeight, true));
        ErrorReport_SetSink([](const char*) {});  // the levels' collision sounds are not loaded
        g_dwScreenWidth = kWidth;
        g_dwScreenHeight = kHeight;
        CDXBase::m_BackBufferDesc.Width = kWidth;
        CDXBase::m_BackBufferDesc.Height = kHeight;
        CDXBase::m_BackBufferDesc.Format = m_Device.Params().BackBufferFormat;
        g_BackBufferFormat = m_Device.Params().BackBufferFormat;
        InitMatrixStack(64);
        WorldMeshes_Install();
        WorldResources_Install();
        World_InstallDrawHooks();
        // A fixed start gives every run the same times. The counter has to be in place before
        // TimerInit, so that the timer starts from this clock and not the real one.
        g_qwClock = 1000000;
        Timer_SetCounter([] { return g_qwClock; }, 1000000);
        TimerInit();
        g_AppServices = AppServices_Defaults();
        // Must follow the defaults, which would otherwise overwrite it.
        g_AppServices.pfnGetGameTime = [] { return g_GameTime; };
        StateMachine_ResetForTests();
        LoadGameResources();
        LoadGuiSkin();
        // The loading screen's shared quad buffers, which the window frames draw with.
        ASSERT_EQ(Restore2D(), S_OK);
        ASSERT_EQ(m_Vertices.Create(kSkinVertexCount, kScreenVertexFvf, sizeof(ScreenVertex), 0, 1), S_OK);
        ASSERT_EQ(m_Indices.Create(256, D3DFMT_INDEX16, 0, 1), S_OK);
        // The globals only borrow the fixture's buffers; TearDown clears them before the buffers
        // are released.
        g_vbScreenQuad = &m_Vertices;
        g_ibScreenQuad = &m_Indices;
        InputScript_Enable(true);
        InputScript_SetFocus(true);
        ASSERT_EQ(g_Input.Init(nullptr, nullptr), 0);
        g_Input.Activate(1);
        g_pfnGuiHasOsCapture = [] { return true; };
        // Relative to the work folder entered above, and set before the test calls Init.
        std::snprintf(g_szEditorLevel, sizeof g_szEditorLevel, "%s", "Levels/Edited Levels/editor.lev");
    }
    // Works from the users down to what they use: the editor closes first, then the resources are
    // released, and only then is the device destroyed and the pack closed.
    void TearDown() override
    {
        (void)g_LevelEditor.Close();
        g_pCurState = nullptr;
        g_Input.Close();
        InputScript_Enable(false);
        ReleaseGuiSkin();
        ReleaseWorldResources();
        g_FontSmall.Release();  // the loading screen's fonts are the program's to the end
        g_FontTip.Release();
        g_FontTipSnap.Release();
        g_vbScreenQuad = nullptr;
        g_ibScreenQuad = nullptr;
        m_Vertices.Release();
        m_Indices.Release();
        Invalidate2D();
        GuiShutdown();
        ReleaseLevelMeshes();
        ClearLevel();
        FreeMatrixStack();
        Timer_SetCounter(nullptr, 0);
        g_AppServices = AppServices_Defaults();
        StateMachine_ResetForTests();
        World_SetMesh(nullptr);
        World_SetDraw(nullptr);
        World_SetSound(nullptr);
        World_SetAssets(nullptr);
        m_Device.Destroy();
        g_FileSystem.CloseAll();
        // The folder is left before it is deleted, and the next test starts where this one did.
        ASSERT_EQ(chdir(m_Previous.c_str()), 0);
        std::filesystem::remove_all(m_Work);
    }
    // Draws one frame 20000 clock counts after the last. It returns a value, so it checks with
    // EXPECT; ASSERT works only in functions returning void.
    std::vector<uint32_t> Frame(int mouseX, int mouseY)
    {
        g_qwClock += 20000;
        g_Input.SetMousePosition(mouseX, mouseY);
        UpdateFade();
        EXPECT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        (void)g_LevelEditor.Render();
        // Read before Present, after which the back buffer's contents need not survive.
        std::vector<uint32_t> pixels = m_Device.ReadBack();
        EXPECT_EQ(g_pd3dDevice->EndScene(), D3D_OK);
        (void)g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
        return pixels;
    }
    uint32_t Rgb(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) const
    {
        return m_Device.Rgb(pixels, x, y);
    }
    GlTestDevice m_Device;
    VertexBuffer m_Vertices;
    IndexBuffer m_Indices;
    std::string m_Previous;
    std::string m_Work;
};

}  // namespace

TEST_F(EditorGl, EditViewPlayTestAndBack)
{
    g_pCurState = &g_LevelEditor;
    ASSERT_EQ(g_LevelEditor.Init(), 0);
    std::vector<uint32_t> pixels;
    // 40 frames move the clock by 800000 counts, and only the last one is kept and checked.
    for (int i = 0; i < 40; ++i)
        pixels = Frame(600, 560);
    WritePicture(m_Previous + "/editor-edit.tga", pixels);
    // The clear colour beside the table, the toolbar's frame over it.
    EXPECT_EQ(Rgb(pixels, 120, 580), 0x004872u);
    EXPECT_NE(Rgb(pixels, 50, 200), 0x004872u);
    EXPECT_NE(Rgb(pixels, 720, 80), 0x004872u);  // the Cursor window

    // A click on a wall selects it: handles, red outline and its panel.
    CLevelObject* wall = nullptr;
    // There is no break, so the last object that matches is taken.
    for (CLevelObject* obj : g_EditorObjects)
        if (!obj->bBorder && obj->GetType() <= kObjectCircle)
            wall = obj;
    ASSERT_NE(wall, nullptr);
    // The flag is set directly and no mouse button is involved; the frames after it draw the
    // selection.
    wall->bSelected = 1;
    for (int i = 0; i < 3; ++i)
        pixels = Frame(600, 560);
    WritePicture(m_Previous + "/editor-selected.tga", pixels);

    InputScript_SetMouseButton(0, false);
    const GuiRect& play = g_PlayTestButton.m_rcScreen;
    const int px = (play.x1 + play.x2) / 2, py = (play.y1 + play.y2) / 2;
    // One frame with the button up puts the pointer over the play button first, so the next frame
    // sees a new press there.
    pixels = Frame(px, py);
    InputScript_SetMouseButton(0, true);
    pixels = Frame(px, py);
    InputScript_SetMouseButton(0, false);
    // An ASSERT, because the checks that follow mean nothing in another state.
    ASSERT_EQ(g_nEditorState, kEditorStatePlayTest);
    for (int i = 0; i < 100; ++i)
        pixels = Frame(px, py);
    WritePicture(m_Previous + "/editor-playtest.tga", pixels);
    // The middle of the 800 by 600 picture must be covered by the table.
    EXPECT_NE(Rgb(pixels, 400, 300), 0x004872u);
    // A second press at the same point leaves the play-test. The button was released before the
    // 100 frames, so this counts as a new press.
    InputScript_SetMouseButton(0, true);
    pixels = Frame(px, py);
    InputScript_SetMouseButton(0, false);
    ASSERT_EQ(g_nEditorState, kEditorStateEdit);
    for (int i = 0; i < 3; ++i)
        pixels = Frame(600, 560);
    // The same point as in the first check shows the clear colour again, so the edit view is back
    // as it was there.
    EXPECT_EQ(Rgb(pixels, 120, 580), 0x004872u);
}
