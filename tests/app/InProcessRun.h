// The whole program run in this process on the recording device: the test's
// data folder, the game folder as working folder, scripted input with the
// window's focus, a frame clock and a frame hook of the test's own, and the
// program's start-up state reset between runs.
#pragma once

#include "app/Main.h"
#include "app/MainFrame.h"
#include "app/StateMachine.h"
#include "app/screens/Menu.h"
#include "app/states/Intro.h"
#include "foundation/Folders.h"
#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/Resource.h"
#include "graphics/resources/Texture.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"
#include "platform/input/PlatformInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// Everything set up for a run; the working folder before it in `sOldCwd`. A
// fatal failure where the working folder cannot be read or changed.
inline void InProcessRun_SetUp(const std::string& sDataDir, std::string& sOldCwd, TimerCounter clock,
                               void (*pfnFrameHook)())
{
    setenv("ZENTHAR_DATA_DIR", sDataDir.c_str(), 1);
    Folders_ResetForTests();
    char szCwd[4096] = {};
    ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
    sOldCwd = szCwd;
    ASSERT_EQ(chdir(ZENTHAR_GAME_DIR), 0);
    D3D_SetBackend(ED3DBackend::Recording);
    D3DRec_SetConfig(D3DRec_DefaultConfig());
    InputScript_Enable(true);
    InputScript_SetFocus(true);
    Timer_SetCounter(clock, 1000);
    Main_SetFrameHookForTests(pfnFrameHook);
}

// The hooks, input and device back as they were, the working folder `sOldCwd`.
inline void InProcessRun_TearDown(const std::string& sOldCwd)
{
    Main_SetFrameHookForTests(nullptr);
    Timer_SetCounter(nullptr, 0);
    InputScript_SetMouseButton(0, false);
    InputScript_Enable(false);
    D3D_SetBackend(ED3DBackend::Gl);
    EXPECT_EQ(chdir(sOldCwd.c_str()), 0);
    unsetenv("ZENTHAR_DATA_DIR");
    Folders_ResetForTests();
}

// The whole program, as started with "/w"; what Main_Run returned.
inline int InProcessRun_Main()
{
    CDXBase::ResetForTests();
    StateMachine_ResetForTests();
    Intro_ResetForTests();
    TextureCache_ResetForTests();
    Resource_ResetRegistryForTests();
    g_bAutoSyncCheckPending = true;
    char szName[] = "zenthar";
    char szWindowed[] = "/w";
    char* argv[] = {szName, szWindowed, nullptr};
    return Main_Run(2, argv);
}
