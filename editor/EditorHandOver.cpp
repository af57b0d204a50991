// The editor's hand-over to the state machine and to the game's run.
#include "editor/EditorHandOver.h"

#include "app/StateMachine.h"
#include "app/states/Game.h"
#include "app/screens/Menu.h"
#include "graphics/resources/Image.h"
#include "scene/Mesh.h"
#include "scene/WorldResources.h"
#include "scene/WorldScene.h"
#include "world/Run.h"

void Editor_RequestMenuState()
{
    FadeToStateWithClick(&g_Menu);
}

float Editor_GetFadeLevel()
{
    return GetFadeLevel();
}

int Editor_IsFading()
{
    return IsFading();
}

void BuildPlayTestGeometry()
{
    // The whole level build, springs' rings and the table frame included; it
    // gives back an earlier build first.
    BuildLevelGeometry();
}

void FreePlayTestGeometry()
{
    ReleaseLevelMeshes();
}

void EditorPlayTest_Begin()
{
    if (g_pBackground)
        (void)g_pBackground->RestoreDeviceObjects();  // a failure leaves the run without its picture
    BuildPlayTestGeometry();
    ResumeSimulation();
}

void EditorPlayTest_Frame()
{
    UpdateWorldFrame();
}

void EditorPlayTest_Draw()
{
    DrawWorld();
}

void EditorPlayTest_End()
{
    if (g_pBackground)
        (void)g_pBackground->InvalidateDeviceObjects();
    FreePlayTestGeometry();
}
