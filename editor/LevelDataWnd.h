// The Level data window: what belongs to the level as a whole. A name box and
// three buttons that pick the table's material, the ball texture and the
// background from files; it also owns the file list through which the
// toolbar's Load button picks a level file, and loads it when confirmed.
// Thread: main.
#pragma once

#include "editor/EditBox.h"
#include "gui/Button.h"
#include "gui/Window.h"

class CLevelDataWnd : public CWindow {
public:
    void OnCreate() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;

    // The Load button's list of level files.
    void OpenLevelList();

    // What a confirmed choice does; each returns 1 when it changed the level.
    // A level path of more than 63 characters or one that does not exist is
    // refused; a texture or background that does not load leaves none.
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
};

extern CLevelDataWnd g_LevelDataWnd;
