// The editor state driven frame by frame on the recording device with the
// platform's scripted keyboard and mouse and a stepped clock, in a working
// folder of its own that holds the edited level on disk.
#pragma once

#include "tests/support/RecordingTestDevice.h"

#include "foundation/Vector.h"

#include <gtest/gtest.h>

#include <string>

class CWindow;

class EditorStateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes text as the edited level (Levels/Edited Levels/editor.lev).
    void WriteLevel(const std::string& text);
    std::string ReadLevel() const;
    bool LevelExists() const;

    // Enters the editor state and runs frames until its fade-in is over.
    void EnterEditor();
    void LeaveEditor();

    // One frame of the state machine's driver: the clock, the fade, the state.
    void Frame();
    // The mouse at pixel (x, y) for one frame, buttons as they are.
    void MoveTo(int x, int y);
    // The pixel that shows the table point (x, y) under the current camera.
    void PixelOf(float x, float y, int* pX, int* pY) const;
    void MoveToTable(float x, float y);
    // A left click at the mouse's place: a frame with the button down, one up.
    void Click();
    void ClickAt(int x, int y);
    void ClickTable(float x, float y);
    // A left click on a window's centre.
    void ClickWindow(const CWindow& window);
    // A key held over one frame and let go on the next.
    void TapKey(int scanCode);
    void SetKey(int scanCode, bool bDown);
    void SetLeft(bool bDown);
    void SetRight(bool bDown);
    // Types a character and a key into the focused window (through the input queue).
    void TypeText(const char* szText);
    void PressVirtualKey(int virtualKey);

    std::string m_Folder;
    std::string m_PreviousFolder;
    CD3D* m_pD3D = nullptr;
    WindowHandle m_Window{};
    ErrorReportSink m_PreviousSink = nullptr;
    int m_nMouseX = 400;
    int m_nMouseY = 300;
};
