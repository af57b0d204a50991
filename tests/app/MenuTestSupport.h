// What the menu and loading-screen tests share: the built game pack, a data
// folder of the test's own, the recording device with the 2D drawing restored,
// the frame driver's hooks, and a frame clock that the test steps.
#pragma once

#include "app/MainFrame.h"
#include "app/StateMachine.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Folders.h"
#include "foundation/Timer.h"
#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "graphics/resources/Draw2D.h"
#include "tests/support/RecordingTestDevice.h"

#include "tests/support/TestScratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The counter the frame timer reads, in ms; the test moves it.
inline std::atomic<uint64_t> g_nTestClockMs{0};

class MenuTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sDataDir = TestScratch_Make("zenthar-menu-").string();
        setenv("ZENTHAR_DATA_DIR", m_sDataDir.c_str(), 1);
        Folders_ResetForTests();
        m_pPack = g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler);
        ASSERT_NE(m_pPack, nullptr) << "the built Zenthar.dat does not mount";
        ResetConfig();
        StateMachine_ResetForTests();
        m_PreviousSink = RecordingTestDevice_Prepare();
        ASSERT_NO_FATAL_FAILURE(RecordingTestDevice_Create(m_pD3D, m_Window, 800, 600));
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        g_BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(Restore2D(), S_OK);
        Main_InstallHooks();
        g_bHasFocus = true;
        g_bActive = true;
        CDXBase::m_bWindowed = true;
        g_nTestClockMs = 1000;
        Timer_SetCounter([] { return g_nTestClockMs.load(); }, 1000);
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    }

    // After the test released what it made: the device, expecting its last reference.
    void ReleaseDevice(const char* szOutlived)
    {
        if (g_pd3dDevice) {
            (void)g_pd3dDevice->EndScene();
            (void)g_pd3dDevice->SetTexture(0, nullptr);
            (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
            (void)g_pd3dDevice->SetIndices(nullptr, 0);
        }
        Invalidate2D();
        TextureCache_ResetForTests();
        RecordingTestDevice_Release(m_pD3D, szOutlived);
        Resource_ResetRegistryForTests();
    }

    void TearDown() override
    {
        Timer_SetCounter(nullptr, 0);
        g_FileSystem.CloseAll();
        ErrorReport_SetSink(m_PreviousSink);
        unsetenv("ZENTHAR_DATA_DIR");
        Folders_ResetForTests();
        g_bHasFocus = false;
        g_bActive = false;
        TestScratch_Remove(m_sDataDir);
    }

    // One frame of the frame driver, ms after the last.
    void Frame(uint64_t ms = 16)
    {
        g_nTestClockMs += ms;
        (void)Main_Frame();
    }

    std::string m_sDataDir;
    void* m_pPack = nullptr;
    ErrorReportSink m_PreviousSink = nullptr;
    CD3D* m_pD3D = nullptr;
    WindowHandle m_Window{};
};
