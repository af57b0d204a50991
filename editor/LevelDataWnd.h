// The Level data window: what belongs to the level as a whole. A name box and
// three buttons that pick the table's material, the ball texture and the
// background from files; it also owns the file list through which the
// toolbar's Load button picks a level file, and loads it when confirmed.
// Thread: main.
#pragma once

#include "editor/EditBox.h"
#include "gui/Button.h"
#include "gui/FileList.h"
#include "gui/Window.h"

#include <cstddef>
#include <cstdint>

// The longest path a choice may have: the editor's level name, the texture
// cache and the pictures hold names of at most 63 characters.
constexpr size_t kMaxChosenPath = 63;

class CLevelDataWnd : public CWindow {
public:
    void OnCreate() override;
    // A click on one of the three texture buttons opens its file list; a list
    // confirmed with a file chosen applies that file (below).
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;

    // The Load button's list of level files ("Levels\\Edited Levels", "*.lev").
    void OpenLevelList();
    // The pickers' lists of pictures ("*.jpg;*.tga;*.bmp") in
    // "Textures\\Materials", "Textures\\Balls" and "Textures\\Backgrounds".
    void OpenMaterialList();
    void OpenBallList();
    void OpenBackgroundList();

    // What a confirmed choice does; each returns 1 when it changed the level.
    // A path of more than 63 characters is refused and changes nothing, as is
    // a level path that does not exist; a texture or background that does not
    // load leaves none.
    int ApplyLevel(const char* szPath);
    int ApplyMaterial(const char* szPath);
    int ApplyBall(const char* szPath);
    int ApplyBackground(const char* szPath);

    CLabel m_NameLabel;
    CEditBox m_Name;
    CLabel m_MaterialLabel;
    CButton m_Material;
    CLabel m_BallLabel;
    CButton m_Ball;
    CLabel m_BackgroundLabel;
    CButton m_Background;
    // Windows only while open, as children of this window.
    CFileList m_MaterialList;
    CFileList m_BallList;
    CFileList m_BackgroundList;
    CFileList m_LevelList;
};

extern CLevelDataWnd g_LevelDataWnd;
