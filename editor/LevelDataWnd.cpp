// The Level data window.
#include "editor/LevelDataWnd.h"

#include "editor/EditorLevel.h"
#include "foundation/Log.h"
#include "foundation/Path.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Image.h"
#include "graphics/resources/Texture.h"
#include "scene/Mesh.h"
#include "scene/WorldResources.h"
#include "world/Level.h"

#include <cstdio>
#include <cstring>

// Lays out the Level data controls and applies the files picked through them. A button click opens
// the matching file list as a child window; once that list is confirmed, its GM_DIALOGOK comes
// back to OnMessage, which reads the chosen path and hands it to one of the Apply methods. For the
// textures and the background these give up the old resource, load the new one into the level's
// globals and store its name. A level file is left entirely to Editor_LoadLevelFile.
CLevelDataWnd g_LevelDataWnd;

namespace {

constexpr uint32_t kLabelStyle = 2;
constexpr uint32_t kNameStyle = 0x200402;
constexpr uint32_t kButtonStyle = 0x10002;
constexpr GuiRect kListRect = {100, 20, 540, 460};
constexpr const char* kPictureFilter = "*.jpg;*.tga;*.bmp";

// The name a level file keeps for a texture: the bare file name.
void KeepBareName(char* szOut, const char* szPath)
{
    // szName moves behind each slash of either kind, so "Textures\\Balls\\red.tga" ends up as
    // "red.tga"; a path without a slash is kept whole.
    const char* szName = szPath;
    for (const char* p = szPath; *p; ++p)
        if (*p == '\\' || *p == '/')
            szName = p + 1;
    std::snprintf(szOut, kAssetNameSize, "%s", szName);
}

// A chosen path the level's names cannot hold is refused before anything of
// the level is given up.
bool FitsChosenPath(const char* szPath, const char* szWhat)
{
    // A path of exactly 63 characters still passes, as it fills 64 bytes with its terminator. A
    // null path is refused with the same log line.
    if (szPath && std::strlen(szPath) <= kMaxChosenPath)
        return true;
    LogPrintf("Editor: %s path too long, not taken\n", szWhat);
    return false;
}

}  // namespace

void CLevelDataWnd::OnCreate()
{
    // Label and box pairs repeat every 36 pixels, with the boxes at 16, 52, 88 and 124. Each label
    // starts 19 pixels above its box and is 23 high, so it reaches 4 pixels into it.
    const int32_t w = m_rcClient.x2 - m_rcClient.x1;
    m_NameLabel.Create(0, -3, 40, 20, this, kLabelStyle);
    m_NameLabel.SetText("Name:");
    m_Name.Create(0, 16, w, 36, this, kNameStyle);
    m_Name.SetText("Majic Circles");
    m_MaterialLabel.Create(0, 33, 40, 56, this, kLabelStyle);
    m_MaterialLabel.SetText("Material:");
    m_Material.Create(0, 52, w, 72, this, kButtonStyle);
    m_Material.SetText("<default>");
    m_BallLabel.Create(0, 69, 40, 92, this, kLabelStyle);
    m_BallLabel.SetText("Ball:");
    m_Ball.Create(0, 88, w, 108, this, kButtonStyle);
    m_Ball.SetText("<default>");
    m_BackgroundLabel.Create(0, 105, 40, 128, this, kLabelStyle);
    m_BackgroundLabel.SetText("Background:");
    m_Background.Create(0, 124, w, 144, this, kButtonStyle);
    m_Background.SetText("<default>");
}

void CLevelDataWnd::OpenLevelList()
{
    // With this window as the parent, the confirmation arrives in OnMessage here and not at the
    // toolbar whose button opened the list.
    m_LevelList.Open(this, kListRect, "Load Level", "Levels\\Edited Levels", "*.lev");
}

void CLevelDataWnd::OpenMaterialList()
{
    m_MaterialList.Open(this, kListRect, "Select Material", "Textures\\Materials", kPictureFilter);
}

void CLevelDataWnd::OpenBallList()
{
    m_BallList.Open(this, kListRect, "Select Ball", "Textures\\Balls", kPictureFilter);
}

void CLevelDataWnd::OpenBackgroundList()
{
    m_BackgroundList.Open(this, kListRect, "Select Background", "Textures\\Backgrounds", kPictureFilter);
}

int CLevelDataWnd::OnMessage(uint32_t message, uint32_t p1, uint32_t /*p2*/)
{
    if (message == GM_CHILDCLICKED) {
        // p1 is the address of the sender, both for a clicked button here and for a confirmed list
        // below.
        if (p1 == GuiParam(&m_Material))
            OpenMaterialList();
        else if (p1 == GuiParam(&m_Ball))
            OpenBallList();
        else if (p1 == GuiParam(&m_Background))
            OpenBackgroundList();
        return 1;
    }
    if (message != GM_DIALOGOK)
        return 0;
    // The list has closed; what it chose stays readable. A list confirmed
    // without a chosen file changes nothing.
    if (p1 == GuiParam(&m_LevelList)) {
        if (const char* szPath = m_LevelList.GetChosenName())
            (void)ApplyLevel(szPath);
    } else if (p1 == GuiParam(&m_MaterialList)) {
        if (const char* szPath = m_MaterialList.GetChosenName())
            (void)ApplyMaterial(szPath);
    } else if (p1 == GuiParam(&m_BallList)) {
        if (const char* szPath = m_BallList.GetChosenName())
            (void)ApplyBall(szPath);
    } else if (p1 == GuiParam(&m_BackgroundList)) {
        if (const char* szPath = m_BackgroundList.GetChosenName())
            (void)ApplyBackground(szPath);
    }
    return 1;
}

int CLevelDataWnd::ApplyLevel(const char* szPath)
{
    // The load refuses a path that g_szEditorLevel cannot hold or that does
    // not exist, and leaves the level and its history as they were.
    return Editor_LoadLevelFile(szPath);
}

int CLevelDataWnd::ApplyMaterial(const char* szPath)
{
    if (!FitsChosenPath(szPath, "material"))
        return 0;
    // pGround is overwritten below, so the old texture must be released first or the level's hold
    // on it would be lost.
    if (pGround)
        ReleaseTexture(pGround);
    pGround = GetTexture(szPath);
    KeepBareName(g_szGroundTexture, szPath);
    return 1;
}

int CLevelDataWnd::ApplyBall(const char* szPath)
{
    if (!FitsChosenPath(szPath, "ball texture"))
        return 0;
    if (g_pBallTexture)
        ReleaseTexture(g_pBallTexture);
    g_pBallTexture = GetTexture(szPath);
    KeepBareName(g_szBallTexture, szPath);
    return 1;
}

int CLevelDataWnd::ApplyBackground(const char* szPath)
{
    if (!FitsChosenPath(szPath, "background"))
        return 0;
    // Deleting null does nothing, so a level without a background needs no test.
    delete g_pBackground;
    g_pBackground = new Image();
    g_pBackground->SetScreenSized(1);
    if (FAILED(g_pBackground->Load(szPath, 0, 1, static_cast<uint32_t>(g_BackBufferFormat)))) {
        LogPrintf("Editor: '%s' is no background picture\n", szPath);
        // The pointer and the name are cleared together, so that neither refers to a picture that
        // did not load.
        delete g_pBackground;
        g_pBackground = nullptr;
        g_szBackground[0] = '\0';
        return 0;
    }
    // The background keeps its path as chosen, folder included, while the material and the ball
    // texture keep only the bare file name.
    std::snprintf(g_szBackground, kAssetNameSize, "%s", szPath);
    return 1;
}
