// What the tests of the playing screen's windows share: the recording device,
// the world's links, the GUI with the playing state's real calls and pop-up
// menus, a stepped clock, frames of the playing state, and the enter click
// counted on the silent mixer. The data folder and the levels are the test's.
#pragma once

#include "foundation/ErrorReport.h"
#include "gamedata/Records.h"
#include "platform/d3d8/D3DWindowSetup.h"

#include <cstdint>
#include <string>

class CD3D;

class CPlayTestRig {
public:
    // Device 800 x 600, matrices, world links, GUI, the playing state's hooks
    // with the pop-ups, and the clock at 1 s.
    void SetUp();
    void TearDown();

    // Enters the playing state on the level as the state machine does.
    static void Enter(uint32_t levelID, int32_t mode);
    // Leaves it as the state machine does.
    static void Leave();
    // One frame of the playing state, ms after the last, with its drawing.
    static void Frame(uint32_t ms = 50);
    // Frames until the panel is fully open (at most limit); the frame count or -1.
    static int FramesUntilPopup(int limit);
    // Frames until the condition holds (at most limit); false when it never did.
    template <class TCondition>
    static bool FramesUntil(int limit, TCondition condition)
    {
        for (int i = 0; i < limit; ++i) {
            if (condition())
                return true;
            Frame();
        }
        return condition();
    }

    // The enter click loaded as a sound of four voices on the silent mixer, so
    // that each playing of it is a voice: how many play now.
    void LoadCountedEnterClick(const std::string& folder);
    static int EnterClicksPlaying();

private:
    WindowHandle m_Window{};
    CD3D* m_pD3D = nullptr;
    ErrorReportSink m_PreviousSink = nullptr;
    bool m_bAudio = false;
};

// A level text: one ball resting inside a finish circle for one ball.
std::string RestingLevelText(uint32_t levelID);
// A level text whose ball never reaches its finish circle.
std::string FarLevelText(uint32_t levelID);
std::string ReadSourceFile(const std::string& relative);
