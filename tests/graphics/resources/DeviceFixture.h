// A recording device in g_pd3dDevice for the resource tests, with the fatal
// error reports caught and the registry, the texture formats and the framework's
// report state reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ErrorReport.h"
#include "graphics/DXBase.h"
#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"
#include "platform/d3d8/D3DWindowSetup.h"
#include "tests/support/RecordingTestDevice.h"

class RecordingDeviceFixture : public ::testing::Test {
protected:
    static std::vector<std::string>& Reports()
    {
        static std::vector<std::string> reports;
        return reports;
    }

    void SetUp() override
    {
        Resource_ResetRegistryForTests();
        CDXBase::ResetForTests();
        ErrorReport_ResetForTests();
        Reports().clear();
        m_PreviousSink = ErrorReport_SetSink([](const char* szText) { Reports().push_back(szText); });
        D3D_SetBackend(ED3DBackend::Recording);
        D3DRec_SetConfig(Config());
        D3DRec_ClearFailures();
        CreateDevice();
        D3DRec_ClearLog();
    }

    void TearDown() override
    {
        D3DRec_ClearFailures();
        // Every resource of the test is gone by now, so the device's last
        // reference is this one.
        RecordingTestDevice_Release(m_pD3D, "a device object outlived its resource");
        Resource_ResetRegistryForTests();
        ErrorReport_SetSink(m_PreviousSink);
        ErrorReport_ResetForTests();
        CDXBase::ResetForTests();
        D3D_SetBackend(ED3DBackend::Gl);
    }

    // What the recording adapter reports; tests change it before CreateDevice.
    virtual D3DRecordingConfig Config() { return D3DRec_DefaultConfig(); }

    void CreateDevice(uint32_t nWidth = 800, uint32_t nHeight = 600)
    {
        RecordingTestDevice_Create(m_pD3D, m_Window, nWidth, nHeight);
    }

    // The framework's reset as it runs it: invalidate, reset, restore.
    void ResetDevice(uint32_t nWidth = 800, uint32_t nHeight = 600)
    {
        EXPECT_EQ(AllResourcesInvalidateDeviceObjects(), S_OK);
        D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(nWidth, nHeight);
        ASSERT_EQ(g_pd3dDevice->Reset(&params), D3D_OK) << "a default-pool object survived the invalidate pass";
        g_BackBufferFormat = params.BackBufferFormat;
        g_dwScreenWidth = params.BackBufferWidth;
        g_dwScreenHeight = params.BackBufferHeight;
        EXPECT_EQ(AllResourcesRestoreDeviceObjects(), S_OK);
    }

    WindowHandle m_Window; // the recording backend needs no real window
    CD3D* m_pD3D = nullptr;
    ErrorReportSink m_PreviousSink = nullptr;
};
