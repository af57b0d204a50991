/*
 * Cuts two texture sheets into stretchable sprites and draws them, and the window panels, as grids
 * of nine cells. LoadGuiSkinSprites walks a table and sets up each CSkinFrame; Draw then picks a
 * state, works out four x and four y lines with their texture coordinates and hands them to
 * DrawGrid, which DrawPanel uses too. The grids share one vertex and one index buffer, refilled
 * for each draw. The sheets must be loaded before the sprites are set up, because a sprite copies
 * the sheet's pointer.
 */
#include "gui/Skin.h"

#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "gui/ClickSounds.h"
#include "gui/Screen.h"
#include "gui/Tooltip.h"
#include "gui/WindowManager.h"
#include "platform/d3d8/D3D.h"

#include <algorithm>
#include <cstring>

VertexBuffer* g_vbScreenQuad = nullptr;
IndexBuffer* g_ibScreenQuad = nullptr;
// The second colour of each vertex that DrawGrid writes. It stays in force for all later grids,
// panels included, until it is set again.
uint32_t g_dwSkinHighlight = 0xFF000000;

Texture* g_texGuiSkin = nullptr;
Texture* g_texGuiSkin2 = nullptr;
Texture* g_texRecordsIcon = nullptr;
Texture* g_texProductLogo = nullptr;
Texture* g_texMakerLogoSmall = nullptr;
Texture* g_texFolder = nullptr;
Texture* g_texFolderBack = nullptr;
Texture* g_texNetSync = nullptr;

CSkinFrame g_skinButton;
CSkinFrame g_skinItemSlot;
CSkinFrame g_skinListTrack;
CSkinFrame g_skinListThumb;
CSkinFrame g_skinBox;
CSkinFrame g_skinBoxHighlight;
CSkinFrame g_skinTrack;
CSkinFrame g_skinThumb;
CSkinFrame g_skinBarFill;
CSkinFrame g_skinGridLine;
CSkinFrame g_skinSeparator;
CSkinFrame g_skinFrame;
CSkinFrame g_skinChartTabShown;
CSkinFrame g_skinChartTabOther;
CSkinFrame g_skinChartRow;
CSkinFrame g_skinTooltip;
CSkinFrame g_skinTooltipPointer[2];
CSkinFrame g_skinFinishedMark;
CSkinFrame g_skinLabelArrow;
CSkinFrame g_skinTimelineBar;
CSkinFrame g_skinTimelineTick;
CSkinFrame g_skinTimelineFill;
CSkinFrame g_skinTimelineKnob;
CSkinFrame g_skinPanelFrame;
CSkinFrame g_skinTimePanel;
CSkinFrame g_skinNamePanel;
CSkinFrame g_skinNamePanelHighlight;
CSkinFrame g_skinTutorialTitle;
CSkinFrame g_skinMousePicture;
CSkinFrame g_skinTiltDot;

namespace {

// Writes the four-by-four grid of screen vertices and the 18 triangles into
// the shared buffers and draws them with the texture on stage 0. The vertices
// take the current draw colour, so that fades and disabled looks reach the skin.
void DrawGrid(CD3DTexture* pTexture, const float (&x)[4], const float (&y)[4], const float (&u)[4],
              const float (&v)[4])
{
    CD3DDevice* pDevice = g_pd3dDevice;
    // The size checks protect the copies below, which write the full grid whatever the buffers
    // hold.
    if (!pDevice || !g_vbScreenQuad || !g_ibScreenQuad ||
        g_vbScreenQuad->m_nByteSize < kSkinVertexCount * sizeof(ScreenVertex) ||
        g_ibScreenQuad->m_nByteSize < kSkinIndexCount * sizeof(uint16_t))
        return;
    ScreenVertex vertices[kSkinVertexCount];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            vertices[row * 4 + col] = {x[col], y[row], 0.0f, 1.0f, g_DrawColor, g_dwSkinHighlight, u[col], v[row]};
    uint16_t indices[kSkinIndexCount];
    uint16_t* pOut = indices;
    // One band is a row of three cells, two triangles each, and r is its first vertex. Band 1 has
    // r = 4, so its first cell is 4, 8, 9 and 4, 9, 5. Cells of no width or height stay in the
    // list, which keeps the counts constant.
    for (uint16_t band = 0; band < 3; ++band) {
        const auto r = static_cast<uint16_t>(band * 4);
        const uint16_t triangles[18] = {
            r,
            static_cast<uint16_t>(r + 4),
            static_cast<uint16_t>(r + 5),
            r,
            static_cast<uint16_t>(r + 5),
            static_cast<uint16_t>(r + 1),
            static_cast<uint16_t>(r + 1),
            static_cast<uint16_t>(r + 5),
            static_cast<uint16_t>(r + 6),
            static_cast<uint16_t>(r + 1),
            static_cast<uint16_t>(r + 6),
            static_cast<uint16_t>(r + 2),
            static_cast<uint16_t>(r + 2),
            static_cast<uint16_t>(r + 6),
            static_cast<uint16_t>(r + 7),
            static_cast<uint16_t>(r + 2),
            static_cast<uint16_t>(r + 7),
            static_cast<uint16_t>(r + 3),
        };
        std::memcpy(pOut, triangles, sizeof triangles);
        pOut += 18;
    }
    void* pVertices = g_vbScreenQuad->Lock();
    if (!pVertices)
        return;
    std::memcpy(pVertices, vertices, sizeof vertices);
    g_vbScreenQuad->Unlock();
    void* pIndices = g_ibScreenQuad->Lock();
    if (!pIndices)
        return;
    std::memcpy(pIndices, indices, sizeof indices);
    g_ibScreenQuad->Unlock();
    if (FAILED(g_ibScreenQuad->SetIndices(0)))
        return;
    // The texture is taken off the stage again after the draw, so that the device keeps no
    // reference to it once it is released.
    g_vbScreenQuad->SetStream();
    (void)pDevice->SetTexture(0, pTexture);
    (void)pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kSkinVertexCount, 0, kSkinTriangleCount);
    (void)pDevice->SetTexture(0, nullptr);
}

GuiRect Moved(const GuiRect& r, int32_t dx, int32_t dy)
{
    return {r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy};
}

}  // namespace

// Each frame owns the next state, so deleting one frees the rest of the chain.
CSkinFrame::~CSkinFrame()
{
    delete m_pNextState;
}

// With all cuts 0 the last cell holds the whole source and the others have no source area. At the
// natural size that cell fills the rectangle; in a larger one it sits at the bottom right and the
// source's first column and row are smeared over the rest, so such sprites belong in DrawNatural.
void CSkinFrame::Init(Texture* texture, const GuiRect& source, int states, int vertical)
{
    InitFromRect(texture, source, 0, 0, 0, 0, states, vertical);
}

// All four cuts are distances from the source's left or top edge, the right and bottom ones too. A
// source 32 wide with cuts 9 and 28 keeps 9 px at the left and 32 - 28 = 4 px at the right; drawn
// from 0 to 100 its lines lie at 0, 9, 96 and 100.
void CSkinFrame::InitFromRect(Texture* texture, const GuiRect& source, int32_t cutLeft, int32_t cutRight,
                              int32_t cutTop, int32_t cutBottom, int states, int vertical)
{
    // Setting a frame up again must first free the states of the earlier setup.
    delete m_pNextState;
    m_pNextState = nullptr;
    m_pTexture = texture;
    m_rcSource = source;
    m_nWidth = source.x2 - source.x1;
    m_nHeight = source.y2 - source.y1;
    m_nCutLeft = cutLeft;
    m_nCutRight = cutRight;
    m_nCutTop = cutTop;
    m_nCutBottom = cutBottom;
    if (states > 1) {
        // States lie next to each other on the sheet, at equal size. The button starts at y 0 with
        // height 52 and 3 states, so the others start at 52 and 104.
        const GuiRect next = vertical ? Moved(source, 0, m_nHeight) : Moved(source, m_nWidth, 0);
        m_pNextState = new CSkinFrame;
        m_pNextState->InitFromRect(texture, next, cutLeft, cutRight, cutTop, cutBottom, states - 1, vertical);
    }
}

// A state beyond the last gives the last one, and zero or less gives the first, so the result is
// never null.
const CSkinFrame* CSkinFrame::State(int state) const
{
    const CSkinFrame* pFrame = this;
    for (int i = 0; i < state && pFrame->m_pNextState; ++i)
        pFrame = pFrame->m_pNextState;
    return pFrame;
}

void CSkinFrame::Draw(float x1, float y1, float x2, float y2, int state) const
{
    const CSkinFrame& f = *State(state);
    const Texture* pTexture = f.m_pTexture;
    // A sheet without a device texture has no size to divide by.
    if (!pTexture || !pTexture->m_pD3DTexture || pTexture->m_nWidth == 0 || pTexture->m_nHeight == 0)
        return;
    const auto w = static_cast<float>(f.m_nWidth);
    const auto h = static_cast<float>(f.m_nHeight);
    // A rectangle smaller than the source grows to the right and down. This keeps x2 - w at or
    // beyond x1, so the grid lines stay in order as long as the left cut is not beyond the right
    // one.
    x2 = std::max(x2, x1 + w);
    y2 = std::max(y2, y1 + h);
    const float x[4] = {x1, x1 + static_cast<float>(f.m_nCutLeft), x2 - w + static_cast<float>(f.m_nCutRight), x2};
    const float y[4] = {y1, y1 + static_cast<float>(f.m_nCutTop), y2 - h + static_cast<float>(f.m_nCutBottom), y2};
    const auto tw = static_cast<float>(pTexture->m_nWidth);
    const auto th = static_cast<float>(pTexture->m_nHeight);
    const GuiRect& s = f.m_rcSource;
    const int32_t cols[4] = {s.x1, s.x1 + f.m_nCutLeft, s.x1 + f.m_nCutRight, s.x2};
    const int32_t rows[4] = {s.y1, s.y1 + f.m_nCutTop, s.y1 + f.m_nCutBottom, s.y2};
    float u[4], v[4];
    for (int i = 0; i < 4; ++i) {
        // Direct3D 8 puts pixel centres at whole screen coordinates but texel centres at halves,
        // so the half texel makes unstretched parts come out sharp. Source x 160 on a sheet 256
        // wide becomes 160.5 / 256.
        u[i] = static_cast<float>(cols[i]) / tw + 0.5f / tw;
        v[i] = static_cast<float>(rows[i]) / th + 0.5f / th;
    }
    DrawGrid(pTexture->m_pD3DTexture, x, y, u, v);
}

void CSkinFrame::DrawNatural(float x, float y, int state) const
{
    const CSkinFrame& f = *State(state);
    Draw(x, y, x + static_cast<float>(f.m_nWidth), y + static_cast<float>(f.m_nHeight), state);
}

void DrawPanel(const GuiRect& rect, Texture* texture, float border, uint32_t /*colour*/, Texture* shadow,
               float shadowOffset)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!texture || !pDevice)
        return;
    const float offset = (shadow && shadowOffset > 0.0f) ? shadowOffset : 0.0f;
    const bool bWinEdge = texture == g_texWinEdge;
    const auto x1 = static_cast<float>(rect.x1), y1 = static_cast<float>(rect.y1);
    const auto x2 = static_cast<float>(rect.x2), y2 = static_cast<float>(rect.y2);
    const float e = border;
    float x[4] = {x1, x1 + e, x2 - e, x2};
    // The window edge is split unevenly: 1.4 borders on top and 0.6 below match its texture split
    // at 0.7. With a border of 10 that is 14 px for 70% of the texture and 6 px for 30%, the same
    // scale in both.
    float y[4] = {y1, bWinEdge ? y1 + 1.4f * e : y1 + e, bWinEdge ? y2 - 0.6f * e : y2 - e, y2};
    const float u[4] = {0.0f, 0.5f, 0.5f, 1.0f};
    const float v[4] = {0.0f, bWinEdge ? 0.7f : 0.5f, bWinEdge ? 0.7f : 0.5f, 1.0f};
    (void)pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    // The shadow goes first so that the panel covers it. With the depth test off, neither can hide
    // the other by depth.
    if (offset > 0.0f) {
        float sx[4], sy[4];
        for (int i = 0; i < 4; ++i) {
            sx[i] = x[i] + offset;
            sy[i] = y[i] + offset;
        }
        DrawGrid(shadow->m_pD3DTexture, sx, sy, u, v);
    }
    DrawGrid(texture->m_pD3DTexture, x, y, u, v);
    (void)pDevice->SetRenderState(D3DRS_ZENABLE, 1);
}

void DrawGuiPanel(int texture, const GuiRect* rect, int border, int shadowOffset)
{
    if (!rect)
        return;
    // Built on each call, so that it holds the textures loaded at that moment.
    Texture* const textures[3] = {g_texWinEdge, g_texWinEdgeSh, g_texClientEdge};
    if (texture < 0 || texture > 2)
        return;
    Texture* shadow = shadowOffset > 0 ? g_texWinEdgeSh : nullptr;
    DrawPanel(*rect, textures[texture], static_cast<float>(border), 0xFFFFFFFF, shadow,
              static_cast<float>(shadowOffset));
}

namespace {

struct IconFile {
    Texture** ppTexture;
    const char* szName;
};

constexpr IconFile kIcons[] = {
    {&g_texRecordsIcon, "tmap/GUIRecordsIcon.tga"}, {&g_texProductLogo, "tmap/zentharLogo.tga"},
    {&g_texMakerLogoSmall, "tmap/smallneruxlogo.tga"}, {&g_texFolder, "tmap/folder.tga"},
    {&g_texFolderBack, "tmap/folderBack.tga"},      {&g_texNetSync, "tmap/netsync.tga"},
};

void Tick()
{
    if (g_pfnGuiLoadingTick)
        g_pfnGuiLoadingTick();
}

// Every sprite with its sheet, source and cuts (none: a frame without cuts).
struct SpriteCut {
    CSkinFrame* pFrame;
    // The address of the sheet pointer, not its value: the table is built at program start, and
    // the sheet is looked up when the sprites are set up.
    Texture** ppSheet;
    GuiRect source;
    bool bCuts;
    int32_t left, right, top, bottom;
    int states;
};

// Equal cuts leave a middle of no source width, which stretches a single column: a button drawn
// from 0 to 120 has lines at 0, 21, 120 - 52 + 21 = 89 and 120, with the column at 181 filling 21
// to 89. Cuts of 0 and the full size, as the item slot's 0 and 48, scale the whole height instead.
const SpriteCut kSprites[] = {
    {&g_skinButton, &g_texGuiSkin, {160, 0, 212, 52}, true, 21, 21, 21, 21, 3},
    {&g_skinItemSlot, &g_texGuiSkin, {160, 156, 220, 204}, true, 30, 30, 0, 48, 1},
    {&g_skinListTrack, &g_texGuiSkin, {226, 100, 256, 180}, true, 0, 0, 40, 40, 1},
    {&g_skinListThumb, &g_texGuiSkin, {226, 180, 256, 244}, true, 0, 0, 32, 32, 1},
    {&g_skinBox, &g_texGuiSkin, {148, 204, 180, 256}, true, 9, 28, 2, 44, 1},
    {&g_skinBoxHighlight, &g_texGuiSkin, {180, 204, 212, 256}, true, 9, 28, 2, 44, 1},
    {&g_skinTrack, &g_texGuiSkin, {0, 230, 28, 256}, true, 14, 14, 13, 13, 1},
    {&g_skinThumb, &g_texGuiSkin, {28, 230, 48, 256}, true, 10, 10, 13, 13, 1},
    {&g_skinBarFill, &g_texGuiSkin, {70, 230, 88, 248}, true, 9, 9, 9, 9, 1},
    {&g_skinGridLine, &g_texGuiSkin, {50, 230, 54, 246}, true, 0, 0, 8, 8, 1},
    {&g_skinSeparator, &g_texGuiSkin, {54, 230, 70, 234}, true, 8, 8, 0, 0, 1},
    {&g_skinFrame, &g_texGuiSkin2, {0, 0, 72, 72}, true, 33, 33, 33, 33, 1},
    {&g_skinChartTabShown, &g_texGuiSkin2, {72, 16, 136, 66}, true, 32, 32, 32, 32, 1},
    {&g_skinChartTabOther, &g_texGuiSkin2, {136, 16, 200, 66}, true, 32, 32, 32, 32, 1},
    {&g_skinChartRow, &g_texGuiSkin2, {200, 16, 232, 48}, true, 16, 16, 0, 0, 1},
    {&g_skinTooltip, &g_texGuiSkin2, {148, 66, 180, 98}, true, 16, 16, 16, 16, 1},
    {&g_skinTooltipPointer[0], &g_texGuiSkin2, {180, 66, 212, 98}, false, 0, 0, 0, 0, 1},
    {&g_skinTooltipPointer[1], &g_texGuiSkin2, {212, 66, 244, 98}, false, 0, 0, 0, 0, 1},
    {&g_skinFinishedMark, &g_texGuiSkin2, {176, 98, 204, 126}, false, 0, 0, 0, 0, 1},
    {&g_skinLabelArrow, &g_texGuiSkin2, {204, 98, 226, 126}, false, 0, 0, 0, 0, 1},
    {&g_skinTimelineBar, &g_texGuiSkin2, {72, 0, 104, 16}, true, 16, 16, 8, 8, 1},
    {&g_skinTimelineTick, &g_texGuiSkin2, {104, 0, 107, 10}, false, 0, 0, 0, 0, 1},
    {&g_skinTimelineFill, &g_texGuiSkin2, {107, 0, 115, 10}, true, 4, 4, 5, 5, 1},
    {&g_skinTimelineKnob, &g_texGuiSkin2, {115, 0, 150, 15}, false, 0, 0, 0, 0, 1},
    {&g_skinPanelFrame, &g_texGuiSkin2, {32, 72, 116, 130}, true, 42, 42, 27, 27, 1},
    {&g_skinTimePanel, &g_texGuiSkin2, {32, 72, 74, 130}, true, 41, 41, 0, 0, 1},
    {&g_skinNamePanel, &g_texGuiSkin2, {74, 72, 116, 130}, true, 1, 1, 0, 0, 1},
    {&g_skinNamePanelHighlight, &g_texGuiSkin2, {116, 66, 148, 139}, true, 31, 31, 0, 0, 1},
    {&g_skinTutorialTitle, &g_texGuiSkin2, {0, 146, 16, 194}, true, 8, 8, 0, 0, 1},
    {&g_skinMousePicture, &g_texGuiSkin2, {16, 146, 196, 226}, false, 0, 0, 0, 0, 1},
    {&g_skinTiltDot, &g_texGuiSkin2, {200, 146, 228, 200}, false, 0, 0, 0, 0, 1},
};

}  // namespace

void LoadGuiSkin()
{
    GuiInit(g_dwScreenWidth, g_dwScreenHeight);
    LoadGuiSkinSprites();
}

void LoadGuiSkinSprites()
{
    // The window code reaches the skin through these pointers and has to cope with null until this
    // has run.
    g_pfnGuiDrawPanel = DrawGuiPanel;
    g_pfnGuiResetTooltips = ResetTooltipTimer;
    for (const IconFile& icon : kIcons) {
        if (!*icon.ppTexture)  // a second load keeps the references it holds
            *icon.ppTexture = GetTexture(icon.szName);
        Tick();
    }
    // Running this again gives the sprites the current sheet pointers, which is needed after a
    // sheet was loaded anew. The last argument stacks the states downwards.
    for (const SpriteCut& s : kSprites) {
        if (s.bCuts)
            s.pFrame->InitFromRect(*s.ppSheet, s.source, s.left, s.right, s.top, s.bottom, s.states, 1);
        else
            s.pFrame->Init(*s.ppSheet, s.source, s.states, 1);
    }
    Tick();
}

void ReleaseGuiSkin()
{
    for (const IconFile& icon : kIcons) {
        if (*icon.ppTexture)
            ReleaseTexture(*icon.ppTexture);
        *icon.ppTexture = nullptr;
    }
    // The sprites would otherwise keep pointers to sheets that may be released. With a null
    // texture Draw returns early, and the extra button states are freed here.
    for (const SpriteCut& s : kSprites)
        s.pFrame->Init(nullptr, {0, 0, 0, 0}, 1, 1);
}
