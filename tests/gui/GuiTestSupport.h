// A window that records the messages it handles, its paints and its updates
// into one shared log, and a fixture that gives every test a fresh root window.
#pragma once

#include "gui/Window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Windows append these entries to one shared log as messages arrive, so a test can compare the
// exact order across several windows; the fixture empties the log before each test.
struct GuiEvent {
    std::string window;
    uint32_t message;
    uint32_t p1;
    uint32_t p2;
    bool operator==(const GuiEvent&) const = default;
};

inline std::vector<GuiEvent> g_GuiLog;

class CLogWindow : public CWindow {
public:
    explicit CLogWindow(std::string name, int keepFocus = 0) : m_Name(std::move(name)), m_nKeepFocus(keepFocus) {}
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override
    {
        g_GuiLog.push_back({m_Name, message, p1, p2});
        return 1;
    }
    // A paint is logged as message 0 with zero parameters, which keeps its place among the real
    // messages.
    void Paint() override { g_GuiLog.push_back({m_Name, 0, 0, 0}); }
    void Update() override { ++m_nUpdates; }
    // The base class still does its focus work; only its result is replaced by the value the test
    // chose.
    int SetFocus(int flag) override
    {
        CWindow::SetFocus(flag);
        return m_nKeepFocus;
    }
    std::string m_Name;
    int m_nKeepFocus;
    int m_nUpdates = 0;
};

class CTestDesktop : public CWindow {
public:
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override
    {
        g_GuiLog.push_back({"root", message, p1, p2});
        return 1;
    }
};

class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GuiLog.clear();
        desktopWnd = &m_Root;
        m_Root.Create(0, 0, 640, 480, nullptr, 0);
    }
    void TearDown() override
    {
        m_Root.Destroy();
        desktopWnd = nullptr;
        // These globals outlive the fixture, so they are cleared to keep the next test from
        // following pointers to dead windows.
        modalWnd = keyFocusWnd = hoverWnd = captureWnd = nullptr;
        EXPECT_EQ(g_GuiObjects.GetCount(), 0u);
    }
    static std::vector<std::string> Names(const CWindow& parent)
    {
        std::vector<std::string> out;
        // The cast is unchecked: each child must be a CLogWindow.
        for (CWindow* w : parent.m_Children)
            out.push_back(static_cast<CLogWindow*>(w)->m_Name);
        return out;
    }
    CTestDesktop m_Root;
};
