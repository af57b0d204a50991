// Device enumeration: the adapters, the hardware device of each, its full-screen
// display modes with vertex processing and depth-stencil format, and whether a
// device can render in a window. Every step goes into the system report. Thread: main.
#pragma once

#include "platform/d3d8/D3D.h"

#include <cstdint>

constexpr uint32_t kMaxAdapters = 10;
constexpr uint32_t kMaxDevicesPerAdapter = 5;
constexpr uint32_t kMaxModes = 400;
constexpr uint32_t kMaxFormats = 200;

struct DXModeInfo {
    uint32_t Width;
    uint32_t Height;
    D3DFORMAT Format;
    uint32_t dwBehavior;
    D3DFORMAT DepthStencilFormat;
};

struct DXDeviceInfo {
    D3DDEVTYPE DeviceType;
    D3DCAPS8 d3dCaps;
    const char* strDesc;
    bool bCanRenderWindowed;
    uint32_t dwNumModes;
    DXModeInfo modes[kMaxModes];
    uint32_t dwCurrentMode;
    bool bWindowed;
    D3DMULTISAMPLE_TYPE MultiSampleType;
};

struct DXAdapterInfo {
    D3DADAPTER_IDENTIFIER8 d3dAdapterIdentifier;
    D3DDISPLAYMODE d3ddmDesktop;
    uint32_t dwNumDevices;
    DXDeviceInfo devices[kMaxDevicesPerAdapter];
    uint32_t dwCurrentDevice;
};

extern DXAdapterInfo m_Adapters[kMaxAdapters];
extern uint32_t m_dwNumAdapters;
extern uint32_t m_dwCurrentAdapter;
extern DXModeInfo* m_pCurrentMode;
extern bool g_bWindowedPossible;

// 0, CDXERR_NODEVICE or CDXERR_NOWINDOWED (the framework then starts full screen).
HRESULT BuildDeviceList();
// 1 and the first depth-stencil format that passes the checks, or 0.
int FindDSF(uint32_t adapter, D3DDEVTYPE deviceType, D3DFORMAT format, D3DFORMAT* pDepthStencilFormat);
// Sort order of the collected modes: format descending, then width, then height ascending.
int CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b);
uint32_t GetDisplayModeCount();
void GetDisplayModeInfo(uint32_t index, uint32_t* pWidth, uint32_t* pHeight, uint32_t* pBpp);

// The current adapter, its current device, and that device's current mode.
DXAdapterInfo& CurrentAdapter();
DXDeviceInfo& CurrentDevice();
DXModeInfo& CurrentMode();
