// Devices for the drawing tests: a recording device, or a gl device on a hidden
// window, installed as the framework's device with the back-buffer size and the
// caps the drawing code reads from it.
#pragma once

#include "graphics/DXBase.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"
#include "platform/d3d8/D3DWindowSetup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class DrawingDevice {
public:
    // Makes the device of the backend the framework's device; check Ok() after.
    DrawingDevice(ED3DBackend backend, uint32_t width, uint32_t height, uint32_t rasterCaps = D3DPRASTERCAPS_FOGTABLE)
        : m_Backend(backend)
    {
        D3D_SetBackend(backend);
        if (backend == ED3DBackend::Recording) {
            D3DRec_SetConfig(D3DRec_DefaultConfig());
            D3DRec_ClearFailures();
            m_hWnd = &m_RecordingWindow;
        } else {
            m_hWnd = D3DWindow_CreateTestWindow(width, height);
            if (!m_hWnd)
                return;
        }
        m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
        if (!m_pD3D)
            return;
        D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(width, height);
        params.hDeviceWindow = m_hWnd;
        if (FAILED(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, m_hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                        &m_pDevice)))
            return;
        g_pd3dDevice = m_pDevice;
        g_dwScreenWidth = width;
        g_dwScreenHeight = height;
        CDXBase::m_BackBufferDesc = {};
        CDXBase::m_BackBufferDesc.Width = width;
        CDXBase::m_BackBufferDesc.Height = height;
        CDXBase::m_d3dCaps = {};
        CDXBase::m_d3dCaps.RasterCaps = rasterCaps;
        if (backend == ED3DBackend::Recording)
            D3DRec_ClearLog();
    }

    ~DrawingDevice()
    {
        g_pd3dDevice = nullptr;
        CDXBase::m_BackBufferDesc = {};
        CDXBase::m_d3dCaps = {};
        if (m_pDevice) {
            EXPECT_EQ(m_pDevice->Release(), 0u) << "the drawing code keeps no device object";
        }
        if (m_pD3D)
            m_pD3D->Release();
        if (m_Backend == ED3DBackend::Gl) {
            if (m_hWnd)
                D3DWindow_DestroyTestWindow(m_hWnd);
        } else {
            D3DRec_ClearFailures();
        }
        D3D_SetBackend(ED3DBackend::Gl);
    }

    DrawingDevice(const DrawingDevice&) = delete;
    DrawingDevice& operator=(const DrawingDevice&) = delete;

    bool Ok() const { return m_pDevice != nullptr; }
    CD3DDevice* Device() const { return m_pDevice; }

    // The back buffer as top-down rows of A8R8G8B8 words (gl backend).
    std::vector<uint32_t> ReadBack(uint32_t* pWidth) const
    {
        std::vector<uint32_t> pixels;
        CD3DSurface* pBackBuffer = nullptr;
        if (FAILED(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)))
            return pixels;
        D3DSURFACE_DESC desc;
        (void)pBackBuffer->GetDesc(&desc);
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
            for (uint32_t y = 0; y < desc.Height; ++y) {
                const auto* pRow = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
                for (uint32_t x = 0; x < desc.Width; ++x) {
                    uint32_t texel;
                    std::memcpy(&texel, pRow + x * 4, 4);
                    pixels[static_cast<size_t>(y) * desc.Width + x] = texel;
                }
            }
            (void)pBackBuffer->UnlockRect();
        }
        pBackBuffer->Release();
        *pWidth = desc.Width;
        return pixels;
    }

private:
    ED3DBackend m_Backend;
    WindowHandle m_RecordingWindow;  // the recording backend needs no real window
    HWND m_hWnd = nullptr;
    CD3D* m_pD3D = nullptr;
    CD3DDevice* m_pDevice = nullptr;
};

// The log lines from the first one starting with szFrom on (all lines when it is null).
inline std::vector<std::string> LogFrom(const char* szFrom = nullptr)
{
    std::vector<std::string> log = D3DRec_GetLog();
    if (!szFrom)
        return log;
    const int at = D3DRec_FindInLog(szFrom);
    if (at < 0)
        return {};
    return {log.begin() + at, log.end()};
}
