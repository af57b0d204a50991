// A headless device on the gl backend (offscreen SDL window, llvmpipe) in
// g_pd3dDevice for the tests where the pixels are the point: the registry, the
// texture cache and the framework's report state reset around it, and a fatal
// device error reported as a test failure.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ErrorReport.h"
#include "platform/d3d8/D3D.h"

class GlTestDevice {
public:
    // Opens the window and creates the device of nWidth x nHeight; with
    // bTextureFormats it also takes the texture memory and formats the
    // framework reads from the device. Run under ASSERT_NO_FATAL_FAILURE.
    void Create(uint32_t nWidth, uint32_t nHeight, bool bTextureFormats);
    // Ends the scene, unbinds, releases the device (expecting the last
    // reference) and the window, and resets what Create reset.
    void Destroy();

    // The present parameters of the device, on its window.
    D3DPRESENT_PARAMETERS Params() const;
    // The framework's reset: end the scene, invalidate, reset, restore. The
    // caller begins its scene again. Run under ASSERT_NO_FATAL_FAILURE.
    void Reset();
    // The back buffer as top-down rows of 32-bit words.
    std::vector<uint32_t> ReadBack() const;
    // The colour of one read-back pixel without its alpha.
    uint32_t Rgb(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) const
    {
        return pixels[y * m_nWidth + x] & 0xFFFFFF;
    }

private:
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    HWND m_hWnd = nullptr;
    CD3D* m_pD3D = nullptr;
    ErrorReportSink m_PreviousSink = nullptr;
};
