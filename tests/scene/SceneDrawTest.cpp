// A frame of the world on the recording device for a small level: the
// stencil path with and without the mirror, the plain path (no stencil bits,
// low detail, the editor), the missing-ball digits, the frame's echoes and the
// HUD's frames and clicks; and the physics state stays untouched.
#include "tests/scene/MeshTestSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "graphics/DXBase.h"
#include "graphics/Lights.h"
#include "graphics/MatrixStack.h"
#include "graphics/resources/Image.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "scene/WorldResources.h"
#include "world/FieldObjects.h"
#include "world/Run.h"
#include "scene/WorldScene.h"

namespace {

// Draws frames on a recording device and judges them from what the device noted: its calls as text
// lines and its draws with their vertices. SetUp gives the globals the scene reads known values,
// builds a small level and clears the log, so a test sees its own calls. g_Hud links the tests and
// the scene's hooks: the hooks are lambdas without captures and so work on a global, whose flags a
// test sets before a draw and whose frames and clicks it reads afterwards. A test that draws again
// must clear the log first, or the earlier frame's lines and draws still count.
struct HudLog {
    // One entry for each frame drawn, as panel, x0, y0, x1, y1. The panel number is cast to float
    // so that the five fit one vector and can be compared in one go.
    std::vector<std::vector<float>> frames;
    // A running total since SetUp. No test resets it between draws, so the expected values add up.
    int clicks = 0;
    int bWatching = 0;
    int bTutorial = 0;
    int bEditor = 0;
};
HudLog g_Hud;

class SceneDraw : public MeshFixture {
protected:
    // The base runs first because the steps below already use the device. A failed ASSERT leaves
    // SetUp early and TearDown still runs, so TearDown has to cope with a half-built fixture.
    void SetUp() override
    {
        MeshFixture::SetUp();
        InitMatrixStack(64);
        ASSERT_EQ(m_TableQuad.Create(4, kTableVertexFvf, 32, 0, 1), S_OK);
        g_vbTableQuad = &m_TableQuad;
        // The balls need a texture to be drawn at all.
        ASSERT_EQ(g_pd3dDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pBallD3DTexture), D3D_OK);
        // The wrapper borrows the device texture. The reference belongs to m_pBallD3DTexture, and
        // TearDown gives it back once.
        m_BallTexture.m_pD3DTexture = m_pBallD3DTexture;
        g_pBallTexture = &m_BallTexture;
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        // Stencil bits, full detail and no editor together select the stencil path. The plain-path
        // test takes away one of the three at a time.
        g_dwStencilBits = 8;
        g_Options.fDetail = 1.0f;
        g_Options.bDrawMirror = 1;
        g_Options.nBallMode = 2;
        // An ordinary moment in mid-run: the countdown is over, the run is not, and 5 s is far
        // from the time warning, so no click is due.
        g_fRunTime = 5.0f;
        g_fStartCountdown = 0.0f;
        g_bRunOver = 0;
        g_bTimeout = 0;
        // The last tick carries over from frame to frame; a value left by another test would
        // change the number of clicks.
        g_nLastTick = 0;
        g_vCamEye = {-6.0f, -6.0f, 3.0f};
        g_vCamAt = {0.0f, 0.0f, 0.0f};
        g_vCamUp = {0.0f, 0.0f, 1.0f};
        g_fNearPlane = 2.0f;
        g_fFarPlane = 50.0f;
        g_Hud = HudLog{};
        WorldSceneHooks hooks;
        hooks.pfnIsEditor = [] { return g_Hud.bEditor; };
        hooks.pfnIsWatchingReplay = [] { return g_Hud.bWatching; };
        hooks.pfnIsTutorialDemo = [] { return g_Hud.bTutorial; };
        hooks.pfnDrawSkinFrame = [](int panel, float x0, float y0, float x1, float y1) {
            g_Hud.frames.push_back({static_cast<float>(panel), x0, y0, x1, y1});
        };
        hooks.pfnPlayClick = [] { ++g_Hud.clicks; };
        WorldScene_SetHooks(hooks);
        // Two balls make the sprite counts 2 or 4, and both have radius 0.3, which the shadow test
        // relies on. The finish's last number, 3, is the count of balls inside at which its digit
        // disappears.
        ParseLevelText("line -3 0 3 0\nball 1 1 0.3\nball -1 -2 0.3\nmushroom 2 -2 0.4 1\nfinish 0 3 0.5 3\n"
                       "hole -3 3 0.4\nmagnet 3 3 -1\n");
        BuildLevelGeometry();
        // Building the level may use the device too; from here on the log belongs to the test.
        D3DRec_ClearLog();
    }

    void TearDown() override
    {
        // The scene lets go of its hooks and of the fixture's buffer and texture before these are
        // released, so no global is left pointing at a dead object.
        WorldScene_SetHooks(WorldSceneHooks{});
        g_vbTableQuad = nullptr;
        m_TableQuad.Release();
        g_pBallTexture = nullptr;
        m_BallTexture.m_pD3DTexture = nullptr;
        // Still null when SetUp stopped before the texture was created.
        if (m_pBallD3DTexture)
            m_pBallD3DTexture->Release();
        FreeMatrixStack();
        g_dwStencilBits = 0;
        g_dwScreenWidth = 0;
        g_dwScreenHeight = 0;
        g_fRunTime = 0.0f;
        g_bRunOver = 0;
        g_nLastTick = 0;
        MeshFixture::TearDown();
    }

    static std::vector<std::string> Log() { return D3DRec_GetLog(); }
    static bool Has(const std::string& line)
    {
        // The whole line has to match, arguments included. Log() returns a copy, which lives until
        // the loop ends.
        for (const std::string& l : Log())
            if (l == line)
                return true;
        return false;
    }
    static int Count(const std::string& prefix)
    {
        int n = 0;
        for (const std::string& l : Log())
            if (l.rfind(prefix, 0) == 0)
                ++n;
        return n;
    }
    // Draws of screen vertices: the ball sprites (no font is loaded here).
    static int SpriteDraws()
    {
        int n = 0;
        for (const D3DRecordingDraw& d : D3DRec_GetDraws())
            if (d.dwFvf == kScreenVertexFvf)
                ++n;
        return n;
    }
    // Table-vertex squares whose first corner is at (x, y, z).
    static std::vector<TableVertex> QuadAt(float x, float y, float z)
    {
        for (const D3DRecordingDraw& d : D3DRec_GetDraws()) {
            // Other formats and draws of more or fewer than four vertices are skipped, so the copy
            // below fills exactly the four elements of v.
            if (d.dwFvf != kTableVertexFvf || d.aVertices.size() != 4 * sizeof(TableVertex))
                continue;
            std::vector<TableVertex> v(4);
            std::memcpy(v.data(), d.aVertices.data(), d.aVertices.size());
            // Only the first corner is compared, with a tolerance for rounding, and the first
            // match wins. A test that cares about size also checks the opposite corner, v[3].
            if (std::fabs(v[0].x - x) < 1e-4f && std::fabs(v[0].y - y) < 1e-4f && std::fabs(v[0].z - z) < 1e-4f)
                return v;
        }
        // Empty means that no such square was drawn; the tests use this for both presence and
        // absence.
        return {};
    }

    VertexBuffer m_TableQuad;
    Texture m_BallTexture;
    CD3DTexture* m_pBallD3DTexture = nullptr;
};

// Compared as raw bytes by SameBalls, so it should hold plain values without padding.
struct BallState {
    Vec3 pos, vel;
};

std::vector<BallState> Balls()
{
    std::vector<BallState> s;
    for (uint32_t i = 0; i < g_Balls.GetCount(); ++i)
        s.push_back({g_Balls[i]->vPos, g_Balls[i]->vVel});
    return s;
}

bool SameBalls(const std::vector<BallState>& a, const std::vector<BallState>& b)
{
    // The sizes come first, since the byte count is taken from a alone. The comparison is bit for
    // bit: even a change in the last digit of a float counts as a moved ball.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(BallState)) == 0;
}

TEST_F(SceneDraw, StencilPathMarksTheTableThenDrawsTheMirrorInsideIt)
{
    // Copies taken before the draw; afterwards the globals must still equal them.
    const std::vector<BallState> before = Balls();
    const Matrix4 table = g_matTable;
    DrawWorld();
    EXPECT_EQ(g_bWorldMeshStyle, 1);
    // The flag must be down again when the frame ends, whatever the mirror did with it in between.
    EXPECT_EQ(g_bMirrorPass, 0);
    EXPECT_TRUE(SameBalls(before, Balls())) << "drawing changed a ball";
    EXPECT_EQ(std::memcmp(&table, &g_matTable, sizeof table), 0);

    // Depth and stencil cleared, the colour too (no background).
    EXPECT_TRUE(Has("Clear(0, 7, 0xff000000, 1, 0)"));
    // The mark: always 1, replace; then the mirror: equal 1, keep, culled the other way round.
    const int mark = D3DRec_FindInLog("SetRenderState(57, 1)");
    // In Direct3D 8, state 57 is the stencil reference, 55 the operation on pass (3 replaces, 2
    // writes zero), 56 the comparison (3 is equal, 8 is always) and 22 the cull mode (3 is
    // counter-clockwise).
    const int replace = D3DRec_FindInLog("SetRenderState(55, 3)");
    const int equal = D3DRec_FindInLog("SetRenderState(56, 3)");
    const int ccw = D3DRec_FindInLog("SetRenderState(22, 3)");
    // A negative index means the line was not found. With mark known to be 0 or more, the strict
    // chain below proves that the other three were found as well.
    ASSERT_GE(mark, 0);
    EXPECT_LT(mark, replace);
    EXPECT_LT(replace, ccw);
    EXPECT_LT(ccw, equal);
    EXPECT_TRUE(Has("SetRenderState(56, 8)"));
    EXPECT_TRUE(Has("SetRenderState(58, 255)"));
    EXPECT_TRUE(Has("SetRenderState(59, 255)"));
    // The shadows clear their mark (zero on pass).
    EXPECT_TRUE(Has("SetRenderState(55, 2)"));
    // Two balls, each drawn in the mirror and over the table.
    EXPECT_EQ(SpriteDraws(), 4);
    // Stencil is off at the end of the frame.
    int lastStencil = -1;
    // One copy of the log for the whole search, so that the index found still fits when the line
    // is read. The prefix leaves out the value, so the last call counts whether it switched
    // stencil on or off.
    const std::vector<std::string> log = Log();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("SetRenderState(52, ", 0) == 0)
            lastStencil = int(i);
    ASSERT_GE(lastStencil, 0);
    EXPECT_EQ(log[size_t(lastStencil)], "SetRenderState(52, 0)");
    // The model stack is back where the frame found it.
    Matrix4 identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    // Bit for bit as well: undoing a transform by multiplying with its inverse could leave
    // rounding behind and fail here.
    EXPECT_EQ(std::memcmp(&identity, &g_CurrentMatrix, sizeof identity), 0);
}

TEST_F(SceneDraw, WithoutTheMirrorEachBallIsDrawnOnce)
{
    g_Options.bDrawMirror = 0;
    DrawWorld();
    EXPECT_EQ(g_bWorldMeshStyle, 1);
    EXPECT_EQ(SpriteDraws(), 2);
    EXPECT_FALSE(Has("SetRenderState(22, 3)"));
    // The reference value is still set: leaving out the mirror removes the flipped culling and the
    // second sprite of each ball, not the stencil path.
    EXPECT_TRUE(Has("SetRenderState(57, 1)"));
}

TEST_F(SceneDraw, PlainPathWhenTheDeviceHasNoStencilTheDetailIsLowOrTheEditorDraws)
{
    struct Case {
        const char* name;
        uint32_t stencil;
        float detail;
        // Each case spoils one condition and keeps the other two at the values of the stencil
        // path, so a failure names the condition that was ignored.
        int editor;
    } cases[] = {{"no stencil", 0, 1.0f, 0}, {"low detail", 8, 0.2f, 0}, {"editor", 8, 1.0f, 1}};
    for (const Case& c : cases) {
        g_dwStencilBits = c.stencil;
        g_Options.fDetail = c.detail;
        g_Hud.bEditor = c.editor;
        D3DRec_ClearLog();
        DrawWorld();
        EXPECT_EQ(g_bWorldMeshStyle, 0) << c.name;
        EXPECT_EQ(Count("SetRenderState(52, 1)"), 0) << c.name << ": stencil used";
        EXPECT_EQ(Count("SetRenderState(22, 3)"), 0) << c.name << ": mirror drawn";
        EXPECT_EQ(SpriteDraws(), 2) << c.name;
        // The clear flags add up from 1 for colour, 2 for depth and 4 for stencil: 7 when the
        // device has stencil bits, even if the path does not use them, and 3 when it has none.
        EXPECT_TRUE(Has(c.stencil ? "Clear(0, 7, 0xff000000, 1, 0)" : "Clear(0, 3, 0xff000000, 1, 0)")) << c.name;
    }
}

TEST_F(SceneDraw, LowDetailDrawsSquareBallShadowsInsteadOfDiscs)
{
    const CBall* ball = g_Balls[0];
    // Half the side of the square: 1.3 * 0.3 = 0.39, so the ball at (1, 1) has its first corner at
    // (0.61, 0.61) and the opposite one at (1.39, 1.39). Taken from the first ball and used for
    // both, which holds only while their radii are equal.
    const float h = 1.3f * ball->R;
    DrawWorld();
    // At full detail no square may start at that corner; without this check the test would also
    // pass if squares were drawn at every detail.
    EXPECT_TRUE(QuadAt(ball->vPos.x - h, ball->vPos.y - h, 0.0f).empty());

    g_Options.fDetail = 0.2f;
    D3DRec_ClearLog();
    DrawWorld();
    for (uint32_t i = 0; i < g_Balls.GetCount(); ++i) {
        const CBall* b = g_Balls[i];
        const std::vector<TableVertex> quad = QuadAt(b->vPos.x - h, b->vPos.y - h, 0.0f);
        // Stops here when no square was found, since the lines below index into it.
        ASSERT_EQ(quad.size(), 4u) << i;
        EXPECT_EQ(quad[0].diffuse, 0xFFFFFF00u);
        EXPECT_NEAR(quad[3].x, b->vPos.x + h, 1e-5f);
        EXPECT_NEAR(quad[3].y, b->vPos.y + h, 1e-5f);
    }
}

TEST_F(SceneDraw, MissingBallsShowOverTheFinishCircleAndFade)
{
    CFinish* finish = g_Finishes[0];
    // One ball inside where three are needed, so a digit is due.
    finish->nInside = 1;
    finish->fChangeTime = g_fRunTime;  // just changed: larger, higher, opaque
    DrawWorld();
    // Just after a change the half side is 0.4 * 1.2 = 0.48. With the finish at (0, 3) the first
    // corner is (-0.48, 2.52), 1.3 above the finish.
    const float grown = 0.4f * 1.2f;
    std::vector<TableVertex> quad = QuadAt(finish->vPos.x - grown, finish->vPos.y - grown, finish->vPos.z + 1.3f);
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_EQ(quad[0].diffuse, 0xFFFFFFFFu);

    finish->fChangeTime = g_fRunTime - 1.0f;  // settled: alpha 0.6
    D3DRec_ClearLog();
    DrawWorld();
    // One second later the half side is 0.4 and the height 1.2, and alpha is 0.6 * 255 = 153,
    // which is 0x99.
    quad = QuadAt(finish->vPos.x - 0.4f, finish->vPos.y - 0.4f, finish->vPos.z + 1.2f);
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_EQ(quad[0].diffuse, 0x99FFFFFFu);

    // Enough balls are inside. The change time stays one second back, so a digit drawn by mistake
    // would sit at the settled place, where the last line looks for it.
    finish->nInside = 3;
    D3DRec_ClearLog();
    DrawWorld();
    EXPECT_TRUE(QuadAt(finish->vPos.x - 0.4f, finish->vPos.y - 0.4f, finish->vPos.z + 1.2f).empty());
}

TEST_F(SceneDraw, FrameEchoesRiseThreeTimesAfterTheFinish)
{
    DrawCompletionEcho();
    // The run is not over yet, so this is the number of draws for the frame alone. It must not be
    // 0, or the comparison with 3 * plain would say little.
    const int plain = Count("DrawIndexedPrimitive(");
    ASSERT_GT(plain, 0);

    g_bRunOver = 1;
    g_fFinalTime = 10.0f;
    g_fRunEndDelay = 1.0f;
    // Half a second after the finish at 10.0. The frame itself plus three echoes of equal cost
    // would be 4 * plain; the test asks only for more than 3 * plain.
    g_fRunTime = 10.5f;
    D3DRec_ClearLog();
    DrawCompletionEcho();
    const int echoes = Count("DrawIndexedPrimitive(");
    EXPECT_GT(echoes, 3 * plain);
    // The rim meshes are shared globals. If an echo left its faded alpha in their material, the
    // next draw of the frame would be translucent.
    EXPECT_FLOAT_EQ(g_TableRimMesh.material.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(g_TableRimCapMesh.material.Diffuse.a, 1.0f);

    // Long after the finish every echo has faded out.
    g_fRunTime = 20.0f;
    D3DRec_ClearLog();
    DrawCompletionEcho();
    EXPECT_EQ(Count("DrawIndexedPrimitive("), plain);
    g_bRunOver = 0;
}

TEST_F(SceneDraw, HudFramesAndTheTimeWarningClicks)
{
    DrawWorld();
    ASSERT_EQ(g_Hud.frames.size(), 2u);
    EXPECT_EQ(g_Hud.frames[0][0], static_cast<float>(kHudNamePanel));
    // The time panel is 240 wide and ends at the right edge of the 800 wide screen.
    EXPECT_EQ(g_Hud.frames[1], (std::vector<float>{static_cast<float>(kHudTimePanel), 560.0f, 0.0f, 800.0f, 0.0f}));
    EXPECT_EQ(g_Hud.clicks, 0);

    // Once a second after 570 s, a click for each new value and one when the run ends.
    const float times[] = {571.2f, 571.7f, 572.1f, 572.3f};
    // Running totals: 571.2 brings tick 571 and a click, 571.7 is the same tick, 572.1 brings 572
    // and the second click, 572.3 adds none.
    const int clicks[] = {1, 1, 2, 2};
    for (size_t i = 0; i < 4; ++i) {
        g_fRunTime = times[i];
        DrawWorld();
        EXPECT_EQ(g_Hud.clicks, clicks[i]) << times[i];
    }
    EXPECT_EQ(g_nLastTick, 572);
    // With the run over the tick falls back to 0. That differs from 572, hence one last click, and
    // 0 is stored.
    g_bRunOver = 1;
    g_fFinalTime = 572.3f;
    DrawWorld();
    EXPECT_EQ(g_Hud.clicks, 3);
    EXPECT_EQ(g_nLastTick, 0);

    // A tutorial's demonstration shows neither the name nor the time.
    g_Hud.frames.clear();
    g_Hud.bWatching = 1;
    g_Hud.bTutorial = 1;
    DrawWorld();
    EXPECT_TRUE(g_Hud.frames.empty());
    // Watching a replay alone still shows both panels; the tutorial flag is needed to hide them.
    g_Hud.bTutorial = 0;
    DrawWorld();
    EXPECT_EQ(g_Hud.frames.size(), 2u);
}

TEST_F(SceneDraw, ThumbnailIsWrittenFromTheBackBuffer)
{
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zenthar_scene_" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    // The thumbnail gets a relative name, so the working folder decides where it lands. That
    // folder belongs to the whole process and has to be put back at the end.
    std::filesystem::current_path(root);

    // Without the screen image nothing is written.
    EXPECT_FALSE(CaptureLevelThumbnail("levelIcon.tga"));
    EXPECT_FALSE(std::filesystem::exists(root / "levelIcon.tga"));

    g_pScreenImage = new Image;
    ASSERT_EQ(g_pScreenImage->Create(800, 600, 0, 0, static_cast<uint32_t>(D3DFMT_X8R8G8B8)), S_OK);
    // One colour over the whole target, so averaging pixels cannot change it and every stored
    // pixel must be red 0x33, green 0x66, blue 0x99.
    ASSERT_EQ(g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(CaptureLevelThumbnail("levelIcon.tga"));
    std::ifstream in(root / "levelIcon.tga", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is settled first because the checks below index up to the last byte.
    ASSERT_EQ(bytes.size(), size_t(kThumbTgaSize));
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[16], 24);
    // Pixels follow the 18-byte header in the order blue, green, red; the file's last byte is
    // therefore the red of the last pixel.
    EXPECT_EQ(bytes[18], 0x99);
    EXPECT_EQ(bytes[19], 0x66);
    EXPECT_EQ(bytes[20], 0x33);
    EXPECT_EQ(bytes[kThumbTgaSize - 1], 0x33);

    delete g_pScreenImage;
    g_pScreenImage = nullptr;
    std::filesystem::current_path(oldCwd);
    // With an error code remove_all reports a failure instead of throwing, so a leftover folder
    // does not fail the test.
    std::error_code error;
    std::filesystem::remove_all(root, error);
}

TEST_F(SceneDraw, LevelSceneSetsCameraLightAndTheCollisionSoundsOnce)
{
    for (int pass = 0; pass < 2; ++pass) {
        // Zeroed in both passes, so the 2 and 50 below must come from this call of InitLevelScene.
        g_fNearPlane = 0.0f;
        g_fFarPlane = 0.0f;
        D3DRec_ClearLog();
        InitLevelScene();
        EXPECT_FLOAT_EQ(g_fNearPlane, 2.0f);
        EXPECT_FLOAT_EQ(g_fFarPlane, 50.0f);
        // The direction (0.3, -0.6, -0.6) has length sqrt(0.81) = 0.9, so the stored unit vector
        // is about (0.333, -0.667, -0.667).
        const float len = std::sqrt(0.3f * 0.3f + 0.6f * 0.6f + 0.6f * 0.6f);
        EXPECT_NEAR(g_vLightDir.x, 0.3f / len, 1e-6f);
        EXPECT_NEAR(g_vLightDir.y, -0.6f / len, 1e-6f);
        EXPECT_NEAR(g_vLightDir.z, -0.6f / len, 1e-6f);
        EXPECT_FLOAT_EQ(g_Lights[0].Ambient.g, 0.85f);
        EXPECT_FLOAT_EQ(g_Lights[0].Diffuse.r, 0.9f);
        // State 139 is the ambient colour; 4278190080 is 0xFF000000, opaque black.
        EXPECT_TRUE(Has("SetRenderState(139, 4278190080)"));
        // A second start replaces the samples instead of adding to them.
        EXPECT_EQ(g_SpringSounds.GetCount(), 1u) << pass;
        EXPECT_EQ(g_WallSounds.GetCount(), 3u) << pass;
        EXPECT_EQ(g_BallSounds.GetCount(), 6u) << pass;
    }
    // The scene start filled these global lists, and the fixture's own TearDown does not empty
    // them.
    DeleteSoundList(g_SpringSounds);
    DeleteSoundList(g_WallSounds);
    DeleteSoundList(g_BallSounds);
}

}  // namespace
