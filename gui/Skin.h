// The GUI's skin: sprites cut from the two skin sheets and drawn as nine-slice
// panels stretched over any rectangle, and the plain window-frame panels drawn
// from a whole edge texture. Both draw one indexed list of 18 triangles over 16
// screen vertices from the two shared screen-quad buffers, in the current draw
// colour (g_DrawColor, alpha included). Thread: main.
#pragma once

#include "gui/Window.h"

#include <cstdint>

class Texture;
class VertexBuffer;
class IndexBuffer;

constexpr uint32_t kSkinVertexCount = 16;
constexpr uint32_t kSkinIndexCount = 54;  // 18 triangles
constexpr uint32_t kSkinTriangleCount = 18;

// The shared screen-quad buffers (16 screen vertices, 256 16-bit indices), made
// by the loading screen; without them the skin draws nothing.
extern VertexBuffer* g_vbScreenQuad;
extern IndexBuffer* g_ibScreenQuad;
// The specular colour of the skin's vertices (a widget's highlight; 0xFF000000 else).
extern uint32_t g_dwSkinHighlight;

// A sprite of a skin sheet: a source rectangle with two vertical and two
// horizontal cut lines, each measured from the source's left or top edge, and
// an owned chain of further states (hover, pressed).
class CSkinFrame {
public:
    CSkinFrame() = default;
    ~CSkinFrame();
    CSkinFrame(const CSkinFrame&) = delete;
    CSkinFrame& operator=(const CSkinFrame&) = delete;

    // A frame without cuts; with states > 1 a chain of states - 1 further
    // frames follows, each cut from the rectangle moved by its own height
    // (vertical 1) or width (vertical 0). A frame set up again drops its old chain.
    void Init(Texture* texture, const GuiRect& source, int states, int vertical);
    // The same with the four cuts, shared by every state.
    void InitFromRect(Texture* texture, const GuiRect& source, int32_t cutLeft, int32_t cutRight, int32_t cutTop,
                      int32_t cutBottom, int states, int vertical);
    // The state (the last when the chain is shorter) stretched over the
    // rectangle, which is at least the sprite's own size.
    void Draw(float x1, float y1, float x2, float y2, int state) const;
    // The state at its own size with its top-left corner at (x, y).
    void DrawNatural(float x, float y, int state) const;
    // The frame of that state along the chain (the last when it is shorter).
    const CSkinFrame* State(int state) const;

    Texture* m_pTexture = nullptr;  // null draws nothing
    GuiRect m_rcSource = {0, 0, 0, 0};
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nCutLeft = 0;
    int32_t m_nCutRight = 0;
    int32_t m_nCutTop = 0;
    int32_t m_nCutBottom = 0;
    CSkinFrame* m_pNextState = nullptr;  // owned
};

// A plain frame panel: the texture split at its middle (0.7 of its height for
// g_texWinEdge, whose rows sit at 1.4 and 0.6 borders) over the rectangle with
// border size e; with a shadow texture and an offset above 0 the shadow is
// drawn first, moved right and down by the offset. The colour argument is not
// used (the draw colour is).
// A null texture draws nothing.
void DrawPanel(const GuiRect& rect, Texture* texture, float border, uint32_t colour, Texture* shadow,
               float shadowOffset);

// The skin sheets, loaded by the loading screen.
extern Texture* g_texGuiSkin;   // "tmap/GUIbk.tga"
extern Texture* g_texGuiSkin2;  // "tmap/GUIbk2.tga"

// The icon textures loaded by LoadGuiSkin.
extern Texture* g_texRecordsIcon;      // "tmap/GUIRecordsIcon.tga"
extern Texture* g_texProductLogo;      // "tmap/zentharLogo.tga"
extern Texture* g_texMakerLogoSmall;   // "tmap/smallneruxlogo.tga"
extern Texture* g_texFolder;           // "tmap/folder.tga"
extern Texture* g_texFolderBack;       // "tmap/folderBack.tga"
extern Texture* g_texNetSync;          // "tmap/netsync.tga"

// The sprites of GUIbk.
extern CSkinFrame g_skinButton;  // three states stacked: normal, hover, pressed
extern CSkinFrame g_skinItemSlot;
extern CSkinFrame g_skinListTrack;
extern CSkinFrame g_skinListThumb;
extern CSkinFrame g_skinBox;
extern CSkinFrame g_skinBoxHighlight;
extern CSkinFrame g_skinTrack;
extern CSkinFrame g_skinThumb;
extern CSkinFrame g_skinBarFill;
extern CSkinFrame g_skinGridLine;
extern CSkinFrame g_skinSeparator;
// The sprites of GUIbk2.
extern CSkinFrame g_skinFrame;
extern CSkinFrame g_skinChartTabShown;
extern CSkinFrame g_skinChartTabOther;
extern CSkinFrame g_skinChartRow;
extern CSkinFrame g_skinTooltip;
extern CSkinFrame g_skinTooltipPointer[2];
extern CSkinFrame g_skinFinishedMark;
extern CSkinFrame g_skinLabelArrow;
extern CSkinFrame g_skinTimelineBar;
extern CSkinFrame g_skinTimelineTick;
extern CSkinFrame g_skinTimelineFill;
extern CSkinFrame g_skinTimelineKnob;
extern CSkinFrame g_skinPanelFrame;
extern CSkinFrame g_skinTimePanel;
extern CSkinFrame g_skinNamePanel;
extern CSkinFrame g_skinNamePanelHighlight;
extern CSkinFrame g_skinTutorialTitle;
extern CSkinFrame g_skinMousePicture;
extern CSkinFrame g_skinTiltDot;

// GuiInit, the icon textures with one loading step each, the sprites cut from
// the two sheets and one more step. Also installs the windows' panel hook and
// the screen manager's tooltip reset.
void LoadGuiSkin();
// LoadGuiSkin without GuiInit (which touches the window's mouse capture): what
// a loader thread runs once the main thread has started the GUI.
void LoadGuiSkinSprites();
// Gives back the icon textures and empties every sprite (the sheets and the
// edge textures are their loaders' to give back).
void ReleaseGuiSkin();
// The windows' frame panels (0 window edge, 1 its shadow, 2 client edge), with
// the window edge's shadow at the offset when it is above 0.
void DrawGuiPanel(int texture, const GuiRect* rect, int border, int shadowOffset);
