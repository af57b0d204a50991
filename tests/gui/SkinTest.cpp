// The skin on the recording device with the sheets of the built game pack: the
// nine-slice grid's screen and texture positions for small, exact and large
// targets, state chains, the frame panels each window kind asks for, and that
// loading and releasing the skin give back every texture reference.
#include "gui/Skin.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/VertexBuffer.h"
#include "gui/ClickSounds.h"
#include "gui/WindowManager.h"
#include "tests/gui/SkinTestDevice.h"
#include "tests/support/RecordingTestDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sums the reference counts over the whole texture cache. Comparing the sum before a load and
// after the release shows a kept reference without naming the texture that holds it.
uint32_t CacheReferences()
{
    uint32_t total = 0;
    for (const Texture& t : g_TextureCache)
        total += t.m_nRefCount;
    return total;
}

// Global because the loading hook is a plain function pointer, so the lambda installed in SetUp
// cannot capture a fixture member.
int g_nTicks = 0;

// The pack is mounted once for the suite, while the device, the buffers and the two sheets are
// made anew for each test. The tests draw through the global skin code and then read back the
// device log or the fixture's vertex and index buffers.
class Skin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pPack = g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler);
    }
    static void TearDownTestSuite()
    {
        g_FileSystem.CloseAll();
        s_pPack = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_pPack, nullptr) << "the built Zenthar.dat does not mount";
        // A fatal failure inside a helper only returns from that helper. The wrapper makes SetUp
        // stop as well, so the lines below do not run without a device.
        ASSERT_NO_FATAL_FAILURE(SkinTestDevice_Create(m_Vertices, m_Indices, m_pD3D, m_Window, m_PreviousSink));
        // The fixture holds one reference to each sheet for the length of a test and gives them
        // back in TearDown. They must be loaded before any frame is cut from them.
        g_texGuiSkin = GetTexture("tmap/GUIbk.tga");
        g_texGuiSkin2 = GetTexture("tmap/GUIbk2.tga");
        ASSERT_NE(g_texGuiSkin, nullptr);
        ASSERT_NE(g_texGuiSkin2, nullptr);
        ASSERT_NE(g_texGuiSkin->m_pD3DTexture, nullptr);
        g_nTicks = 0;
        g_pfnGuiLoadingTick = [] { ++g_nTicks; };
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        D3DRec_ClearLog();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed, so the device and both sheets may be null here.
        if (g_pd3dDevice)
            (void)g_pd3dDevice->EndScene();
        // Order matters: the skin's textures, the GUI and the sheets go first and the device last,
        // because the final step reports any device object that is still alive.
        ReleaseGuiSkin();
        GuiShutdown();
        // LoadGuiSkin installs this hook, so it is cleared to keep it from reaching into the next
        // test.
        g_pfnGuiDrawPanel = nullptr;
        g_pfnGuiLoadingTick = nullptr;
        if (g_texGuiSkin)
            ReleaseTexture(g_texGuiSkin);
        if (g_texGuiSkin2)
            ReleaseTexture(g_texGuiSkin2);
        g_texGuiSkin = g_texGuiSkin2 = nullptr;
        SkinTestDevice_Release(m_Vertices, m_Indices, m_pD3D, "a device object outlived the skin", m_PreviousSink);
    }

    // The 16 vertices last written into the shared buffer.
    std::array<ScreenVertex, 16> Vertices()
    {
        // Zeroed first, so a failed lock yields a grid of zeros and failing comparisons rather
        // than random values.
        std::array<ScreenVertex, 16> out{};
        const void* p = m_Vertices.Lock();
        EXPECT_NE(p, nullptr);
        if (p)
            std::memcpy(out.data(), p, sizeof out);
        m_Vertices.Unlock();
        return out;
    }
    static std::vector<std::string> TextureSets()
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. It keeps the calls for texture stage 0, in call order.
        for (const std::string& line : D3DRec_GetLog())
            if (line.rfind("SetTexture(0", 0) == 0)
                out.push_back(line);
        return out;
    }
    static std::string SetOf(const Texture* t)
    {
        return "SetTexture(0, #" + std::to_string(D3DRec_GetObjectId(t->m_pD3DTexture)) + ")";
    }

    static inline void* s_pPack = nullptr;
    ErrorReportSink m_PreviousSink = nullptr;
    CD3D* m_pD3D = nullptr;
    WindowHandle m_Window{};
    VertexBuffer m_Vertices;
    IndexBuffer m_Indices;
};

TEST_F(Skin, NineSliceGridForSmallExactAndLargeTargets)
{
    struct Case {
        const char* szWhat;
        GuiRect source;
        // All four cuts are measured from the left or top edge of the source, not inwards from the
        // right or bottom. With source x 148 to 180 and cuts 9 and 28, the columns lie at 148,
        // 157, 176 and 180, so the right slice is 4 pixels wide.
        int32_t cuts[4];  // left, right, top, bottom
        float target[4];
        float x[4], y[4];
        int32_t u[4], v[4];  // sheet pixels
    };
    // The outer slices keep their pixel size and the middle takes the rest: for the stretched
    // button the right slice is 52 - 21 = 31 wide, so it starts at 210 - 31 = 179. A target
    // smaller than the source grows to the source size from its top left corner: 30 x 30 at (10,
    // 20) ends at 10 + 52 = 62 and 20 + 52 = 72. The separator's zero height becomes 4 in the same
    // way, so it ends at y 9.
    const Case kCases[] = {
        {"button into 30 x 30 takes its own size", {160, 0, 212, 52}, {21, 21, 21, 21}, {10, 20, 40, 50},
         {10, 31, 31, 62}, {20, 41, 41, 72}, {160, 181, 181, 212}, {0, 21, 21, 52}},
        {"button at its exact size", {160, 0, 212, 52}, {21, 21, 21, 21}, {0, 0, 52, 52},
         {0, 21, 21, 52}, {0, 21, 21, 52}, {160, 181, 181, 212}, {0, 21, 21, 52}},
        {"button stretched", {160, 0, 212, 52}, {21, 21, 21, 21}, {10, 20, 210, 120},
         {10, 31, 179, 210}, {20, 41, 89, 120}, {160, 181, 181, 212}, {0, 21, 21, 52}},
        {"box with unequal cuts", {148, 204, 180, 256}, {9, 28, 2, 44}, {100, 100, 300, 200},
         {100, 109, 296, 300}, {100, 102, 192, 200}, {148, 157, 176, 180}, {204, 206, 248, 256}},
        {"separator in a zero-height rectangle", {54, 230, 70, 234}, {8, 8, 0, 0}, {5, 5, 100, 5},
         {5, 13, 92, 100}, {5, 5, 5, 9}, {54, 62, 62, 70}, {230, 230, 230, 234}},
    };
    const auto tw = static_cast<float>(g_texGuiSkin->m_nWidth);
    const auto th = static_cast<float>(g_texGuiSkin->m_nHeight);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szWhat);
        CSkinFrame frame;
        frame.InitFromRect(g_texGuiSkin, c.source, c.cuts[0], c.cuts[1], c.cuts[2], c.cuts[3], 1, 1);
        D3DRec_ClearLog();
        frame.Draw(c.target[0], c.target[1], c.target[2], c.target[3], 0);
        const std::vector<D3DRecordingDraw> draws = D3DRec_GetDraws();
        // The nine slices go out as one indexed draw over a shared 4 x 4 grid, not as nine draws.
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
        EXPECT_EQ(draws[0].dwFvf, kScreenVertexFvf);
        const auto v = Vertices();
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                const ScreenVertex& p = v[row * 4 + col];
                EXPECT_FLOAT_EQ(p.x, c.x[col]) << row << "," << col;
                EXPECT_FLOAT_EQ(p.y, c.y[row]) << row << "," << col;
                // Half a pixel is added before dividing by the sheet size, so a coordinate points
                // at the centre of a sheet pixel. Sheet column 160 becomes 160.5 / width.
                EXPECT_FLOAT_EQ(p.u, (static_cast<float>(c.u[col]) + 0.5f) / tw) << row << "," << col;
                EXPECT_FLOAT_EQ(p.v, (static_cast<float>(c.v[row]) + 0.5f) / th) << row << "," << col;
                EXPECT_EQ(p.z, 0.0f);
                EXPECT_EQ(p.rhw, 1.0f);
                EXPECT_EQ(p.diffuse, 0xFFFFFFFFu);
                EXPECT_EQ(p.specular, 0xFF000000u);
            }
        // Exactly two texture calls per draw: the sheet is set, then stage 0 goes back to #0, so
        // the sheet does not stay bound for whatever draws next.
        EXPECT_EQ(TextureSets(), (std::vector<std::string>{SetOf(g_texGuiSkin), "SetTexture(0, #0)"}));
    }
}

TEST_F(Skin, TheEighteenTrianglesCoverTheGridBandByBand)
{
    CSkinFrame frame;
    frame.InitFromRect(g_texGuiSkin, {160, 0, 212, 52}, 21, 21, 21, 21, 1, 1);
    frame.Draw(0, 0, 100, 100, 0);
    uint16_t indices[kSkinIndexCount];
    const void* p = m_Indices.Lock();
    ASSERT_NE(p, nullptr);
    std::memcpy(indices, p, sizeof indices);
    m_Indices.Unlock();
    for (int band = 0; band < 3; ++band) {
        const int r = band * 4;
        // A band has three quads of two triangles each, and the vertices run row by row, so the
        // one below vertex r is r + 4. Band 1 starts at r = 4 and its first quad is 4, 8, 9 and 4,
        // 9, 5.
        const int expected[18] = {r,     r + 4, r + 5, r,     r + 5, r + 1, r + 1, r + 5, r + 6,
                                  r + 1, r + 6, r + 2, r + 2, r + 6, r + 7, r + 2, r + 7, r + 3};
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(indices[band * 18 + i], expected[i]) << "band " << band << " index " << i;
    }
    // Type 4 is the triangle list; 16 vertices and 18 triangles use 3 x 18 = 54 indices from index
    // 0 on.
    EXPECT_GE(D3DRec_FindInLog("DrawIndexedPrimitive(4, 0, 16, 0, 18)"), 0);
}

TEST_F(Skin, StatesFollowTheChainAndStopAtTheLast)
{
    CSkinFrame button;
    // The last two arguments are the number of states and the direction. Three states make this
    // frame plus two chained ones, and direction 1 places each state one source height further
    // down the sheet.
    button.InitFromRect(g_texGuiSkin, {160, 0, 212, 52}, 21, 21, 21, 21, 3, 1);
    ASSERT_NE(button.m_pNextState, nullptr);
    ASSERT_NE(button.m_pNextState->m_pNextState, nullptr);
    EXPECT_EQ(button.m_pNextState->m_pNextState->m_pNextState, nullptr);
    const float th = static_cast<float>(g_texGuiSkin->m_nHeight);
    // The tops are multiples of the height 52. State 5 is past the end of the chain and gives the
    // last state, so its top is 104 as for state 2.
    for (const auto& [state, top] : {std::pair{0, 0}, {1, 52}, {2, 104}, {5, 104}}) {
        SCOPED_TRACE(state);
        button.Draw(0, 0, 52, 52, state);
        EXPECT_FLOAT_EQ(Vertices()[0].v, (static_cast<float>(top) + 0.5f) / th);
        EXPECT_EQ(button.State(state)->m_nCutBottom, 21);
    }
    CSkinFrame sideways;
    // Direction 0 steps to the right instead: the source is 20 wide, so x 10 to 30 becomes 30 to
    // 50 while y stays.
    sideways.Init(g_texGuiSkin2, {10, 20, 30, 25}, 2, 0);
    ASSERT_NE(sideways.m_pNextState, nullptr);
    const GuiRect& next = sideways.m_pNextState->m_rcSource;
    EXPECT_EQ((std::array<int32_t, 4>{next.x1, next.y1, next.x2, next.y2}), (std::array<int32_t, 4>{30, 20, 50, 25}));
    sideways.DrawNatural(7, 9, 1);
    const auto v = Vertices();
    // Vertex 15 is the bottom right corner. At natural size it lies at 7 + 20 = 27 and 9 + 5 = 14.
    EXPECT_FLOAT_EQ(v[15].x, 27.0f);
    EXPECT_FLOAT_EQ(v[15].y, 14.0f);
    // Set up again with one state, the old chain goes.
    button.Init(g_texGuiSkin, {0, 0, 8, 8}, 1, 1);
    EXPECT_EQ(button.m_pNextState, nullptr);
}

TEST_F(Skin, SpritesAndPanelsTakeTheDrawColour)
{
    LoadGuiSkin();
    SetDrawColor(0x5FFFFFFF, 0xFF000000);  // a disabled or fading look
    g_skinButton.Draw(0, 0, 100, 60, 0);
    for (const ScreenVertex& v : Vertices())
        EXPECT_EQ(v.diffuse, 0x5FFFFFFFu);
    DrawPanel({0, 0, 50, 50}, g_texClientEdge, 6, 0xFF123456, nullptr, 0);
    for (const ScreenVertex& v : Vertices())
        EXPECT_EQ(v.diffuse, 0x5FFFFFFFu) << "the colour argument is not used";
    // The draw colour is global and holds for all later draws until it is set again, so the test
    // puts opaque white back before it ends.
    SetDrawColor(0xFFFFFFFF, 0xFF000000);
    g_skinButton.Draw(0, 0, 100, 60, 0);
    EXPECT_EQ(Vertices()[0].diffuse, 0xFFFFFFFFu);
}

TEST_F(Skin, FramesWithoutATextureOrBuffersDrawNothing)
{
    CSkinFrame empty;
    empty.Draw(0, 0, 100, 100, 0);
    DrawPanel({0, 0, 50, 50}, nullptr, 6, 0, nullptr, 0);
    CSkinFrame frame;
    frame.Init(g_texGuiSkin, {0, 0, 8, 8}, 1, 1);
    // Only the global pointer is cleared. The buffer itself stays in the fixture, so TearDown can
    // still release it.
    g_vbScreenQuad = nullptr;
    frame.Draw(0, 0, 100, 100, 0);
    // One check covers all three calls, as nothing has cleared the log since SetUp.
    EXPECT_TRUE(D3DRec_GetDraws().empty());
}

TEST_F(Skin, PanelsSplitTheEdgeTextureAndDrawTheShadowFirst)
{
    LoadGuiSkin();
    ASSERT_NE(g_texClientEdge, nullptr);
    // A plain edge: split at the middle; no shadow with offset 0.
    DrawPanel({10, 20, 110, 220}, g_texClientEdge, 6, 0xFF000000, g_texWinEdgeSh, 0);
    auto v = Vertices();
    for (int i = 0; i < 4; ++i) {
        // The border of 6 gives 10 + 6 = 16 and 110 - 6 = 104 across, 26 and 214 down. In the loop
        // v[i] walks the top row for the columns and v[i * 4] walks the left column for the rows.
        const float xs[4] = {10, 16, 104, 110}, ys[4] = {20, 26, 214, 220}, ts[4] = {0, 0.5f, 0.5f, 1};
        EXPECT_FLOAT_EQ(v[i].x, xs[i]);
        EXPECT_FLOAT_EQ(v[i * 4].y, ys[i]);
        EXPECT_FLOAT_EQ(v[i].u, ts[i]);
        EXPECT_FLOAT_EQ(v[i * 4].v, ts[i]);
    }
    // A shadow texture was passed, yet offset 0 leaves a single draw.
    EXPECT_EQ(D3DRec_GetDraws().size(), 1u);
    EXPECT_EQ(TextureSets(), (std::vector<std::string>{SetOf(g_texClientEdge), "SetTexture(0, #0)"}));
    EXPECT_GE(D3DRec_FindInLog("SetRenderState(7, 0)"), 0) << "the depth test is turned off";
    EXPECT_GE(D3DRec_FindInLog("SetRenderState(7, 1)"), 0) << "the depth test is back on";

    // The window edge: rows at 1.4 and 0.6 borders, texture rows at 0.7; the
    // shadow 8 pixels down and right, drawn first.
    D3DRec_ClearLog();
    DrawPanel({10, 20, 110, 220}, g_texWinEdge, 10, 0, g_texWinEdgeSh, 8);
    // The buffer holds only the last grid written. The shadow is drawn first, so this reads the
    // panel.
    v = Vertices();
    // With a border of 10 the top row is 14 high (20 to 34) and the bottom row 6 high (214 to
    // 220).
    const float ys[4] = {20, 34, 214, 220}, ts[4] = {0, 0.7f, 0.7f, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i * 4].y, ys[i]) << "the panel itself is not moved";
        EXPECT_FLOAT_EQ(v[i * 4].v, ts[i]);
    }
    EXPECT_EQ(D3DRec_GetDraws().size(), 2u);
    EXPECT_EQ(TextureSets(), (std::vector<std::string>{SetOf(g_texWinEdgeSh), "SetTexture(0, #0)", SetOf(g_texWinEdge),
                                                      "SetTexture(0, #0)"}));
}

TEST_F(Skin, EachWindowPanelKindDrawsItsEdgeTexture)
{
    LoadGuiSkin();
    ASSERT_EQ(g_pfnGuiDrawPanel, &DrawGuiPanel);
    // Indexed by panel kind. Kind 1 draws the shadow texture as a panel of its own.
    const Texture* const kExpected[3] = {g_texWinEdge, g_texWinEdgeSh, g_texClientEdge};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        D3DRec_ClearLog();
        const GuiRect r = {0, 0, 64, 64};
        g_pfnGuiDrawPanel(kind, &r, 6, 0);
        EXPECT_EQ(TextureSets(), (std::vector<std::string>{SetOf(kExpected[kind]), "SetTexture(0, #0)"}));
    }
    // A window's edge with its shadow: one panel, the shadow first on the same grid.
    D3DRec_ClearLog();
    const GuiRect r = {10, 20, 110, 220};
    g_pfnGuiDrawPanel(0, &r, 16, 8);
    EXPECT_EQ(TextureSets(), (std::vector<std::string>{SetOf(g_texWinEdgeSh), "SetTexture(0, #0)", SetOf(g_texWinEdge),
                                                      "SetTexture(0, #0)"}));
    // Vertex 5 is row 1, column 1, the inner corner of the border: 10 + 16 = 26. If the shadow's
    // offset of 8 had moved the panel, it would be 34.
    EXPECT_FLOAT_EQ(Vertices()[5].x, 26.0f) << "the panel keeps its 16-pixel border";
    D3DRec_ClearLog();
    // Kinds run from 0 to 2, so kind 3 must draw nothing, and neither may a null rectangle.
    g_pfnGuiDrawPanel(3, &r, 6, 0);
    g_pfnGuiDrawPanel(0, nullptr, 6, 0);
    EXPECT_TRUE(D3DRec_GetDraws().empty());
}

TEST_F(Skin, LoadCutsEverySpriteAndReleaseGivesBackItsReferences)
{
    // Taken with the fixture's own sheet references already counted, so only what LoadGuiSkin adds
    // has to disappear again.
    const uint32_t before = CacheReferences();
    LoadGuiSkin();
    EXPECT_EQ(g_nTicks, 12) << "five edge textures, six icons and the sprites";
    for (const Texture* t : {g_texRecordsIcon, g_texProductLogo, g_texMakerLogoSmall, g_texFolder, g_texFolderBack,
                             g_texNetSync})
        EXPECT_NE(t, nullptr) << "an icon did not load";
    EXPECT_EQ(g_skinButton.m_pTexture, g_texGuiSkin);
    EXPECT_EQ(g_skinButton.m_nWidth, 52);
    EXPECT_NE(g_skinButton.State(2), &g_skinButton);
    // State 2 lies two button heights down the sheet: 2 x 52 = 104.
    EXPECT_EQ(g_skinButton.State(2)->m_rcSource.y1, 104);
    EXPECT_EQ(g_skinFrame.m_pTexture, g_texGuiSkin2);
    EXPECT_EQ(g_skinFrame.m_nCutRight, 33);
    EXPECT_EQ(g_skinTiltDot.m_nCutLeft, 0);
    EXPECT_EQ(g_skinTiltDot.m_nHeight, 54);
    EXPECT_EQ(g_skinTooltipPointer[1].m_rcSource.x1, 212);
    // The time panel drawn into a zero-height rectangle takes its own height.
    D3DRec_ClearLog();
    g_skinTimePanel.Draw(0, 500, 120, 500, 0);
    // Its own height is 58, so the bottom row lands at 500 + 58 = 558.
    EXPECT_FLOAT_EQ(Vertices()[15].y, 558.0f);

    // TearDown makes the same two calls again, so both have to put up with running when nothing is
    // loaded.
    ReleaseGuiSkin();
    GuiShutdown();
    EXPECT_EQ(CacheReferences(), before) << "a texture reference was kept";
    EXPECT_EQ(g_skinButton.m_pTexture, nullptr);
    EXPECT_EQ(g_skinButton.m_pNextState, nullptr);
    // A second load after a release takes the same references again.
    LoadGuiSkin();
    ReleaseGuiSkin();
    GuiShutdown();
    EXPECT_EQ(CacheReferences(), before);
}

}  // namespace
