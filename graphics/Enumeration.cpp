// Builds the adapter, device and mode lists from the Direct3D object.
#include "graphics/Enumeration.h"

#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "graphics/DXBase.h"

#include <algorithm>
#include <cstdio>

// Asks Direct3D what the display adapters can show and turns the answers into a table of adapters,
// devices and modes, with a current choice at each level. BuildDeviceList has to run first: it
// collects the modes, tests their formats, finds matching depth formats through FindDSF and picks
// the starting mode. CurrentAdapter, CurrentDevice and CurrentMode then follow the stored indices
// into that table, and the display mode queries read from it. Findings go to the system report
// along the way, so a failed start can be traced from its text.
DXAdapterInfo m_Adapters[kMaxAdapters];
uint32_t m_dwNumAdapters = 0;
uint32_t m_dwCurrentAdapter = 0;
// Points into m_Adapters, so it goes stale in meaning when the table is rebuilt or another mode
// becomes current; whoever changes the mode has to update it.
DXModeInfo* m_pCurrentMode = nullptr;
bool g_bWindowedPossible = false;

namespace {

// The work lists of one enumeration run.
D3DDISPLAYMODE g_aCollectedModes[kMaxModes];
// The four format lists run in parallel: index f means the same format in each, and index 0 is the
// desktop's format.
D3DFORMAT g_aCollectedFormats[kMaxFormats];
bool g_abFormatConfirmed[kMaxFormats];
uint32_t g_adwFormatBehavior[kMaxFormats];
D3DFORMAT g_aFormatDepth[kMaxFormats];

void SysReport(const char* szText)
{
    (void)g_SysReport.AppendString(szText);  // a report short of memory only loses text
}


struct DepthCandidate {
    D3DFORMAT format;
    uint32_t maxDepth;  // the candidate needs d <= maxDepth
    uint32_t maxStencil;
    bool bNeedsNoStencil;
};

// The order is the preference, as FindDSF takes the first entry that passes. With 15 depth bits
// and no stencil wanted, D3DFMT_D16 is tried first; with 24 bits both 16-bit formats are passed
// over and D3DFMT_D24X8 leads.
constexpr DepthCandidate kDepthCandidates[] = {
    {D3DFMT_D16, 16, 0, true},      {D3DFMT_D15S1, 15, 1, false}, {D3DFMT_D24X8, 24, 0, true},
    {D3DFMT_D24S8, 24, 8, false},   {D3DFMT_D24X4S4, 24, 4, false}, {D3DFMT_D32, 32, 0, true},
};

}  // namespace

DXAdapterInfo& CurrentAdapter()
{
    return m_Adapters[m_dwCurrentAdapter];
}

// Returns a reference into the table, so writes through it, such as setting bWindowed, change the
// stored device. The result is meaningful once BuildDeviceList has found an adapter.
DXDeviceInfo& CurrentDevice()
{
    DXAdapterInfo& adapter = CurrentAdapter();
    return adapter.devices[adapter.dwCurrentDevice];
}

DXModeInfo& CurrentMode()
{
    DXDeviceInfo& device = CurrentDevice();
    return device.modes[device.dwCurrentMode];
}

// Orders modes by format value from high to low, then by width and height from low to high. Within
// one format 800 x 600 thus comes before 1024 x 768, and 0 means the two are equal apart from
// refresh rate, which is not compared.
int CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
{
    if (a.Format > b.Format)
        return -1;
    if (a.Format < b.Format)
        return 1;
    if (a.Width < b.Width)
        return -1;
    if (a.Width > b.Width)
        return 1;
    if (a.Height < b.Height)
        return -1;
    if (a.Height > b.Height)
        return 1;
    return 0;
}

// Finds a depth-stencil format that has at least m_dwMinDepthBits and m_dwMinStencilBits and works
// with the given display format. Returns 1 and writes the result, or returns 0 and leaves the
// output as it was. The minimums are shared state that BuildDeviceList changes between calls to
// loosen the search.
int FindDSF(uint32_t adapter, D3DDEVTYPE deviceType, D3DFORMAT format, D3DFORMAT* pDepthStencilFormat)
{
    const uint32_t d = CDXBase::m_dwMinDepthBits;
    const uint32_t s = CDXBase::m_dwMinStencilBits;
    for (const DepthCandidate& candidate : kDepthCandidates) {
        // Formats without stencil qualify just when none is asked for. With a minimum of 8,
        // D3DFMT_D24S8 passes (8 <= 8) and D3DFMT_D24X4S4 does not (8 > 4).
        const bool bStencilOk = candidate.bNeedsNoStencil ? s == 0 : s <= candidate.maxStencil;
        if (d > candidate.maxDepth || !bStencilOk)
            continue;
        char line[64];
        std::snprintf(line, sizeof(line), "\t\tFindDSF D3DFMT_%s\n", DXFormatName(candidate.format));
        SysReport(line);
        if (FAILED(g_pD3D->CheckDeviceFormat(adapter, deviceType, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                             candidate.format))) {
            SysReport("\t\tFailed\n");
            continue;
        }
        // A format can exist on the device and still not work with this render target, so the
        // pairing is tested separately. The same format is passed for display and render target
        // because the back buffer uses the display's format.
        if (FAILED(g_pD3D->CheckDepthStencilMatch(adapter, deviceType, format, format, candidate.format))) {
            SysReport("\t\tDepthFailed\n");
            continue;
        }
        *pDepthStencilFormat = candidate.format;
        return 1;
    }
    SysReport("\t\tFindDSF FAILED\n");
    return 0;
}

// Fills the table from scratch and selects the starting adapter, device and mode. Returns 0 when a
// device for windowed use was found, CDXERR_NODEVICE when no adapter has a usable mode, and
// CDXERR_NOWINDOWED when no window is possible. It reads the creation size and depth from CDXBase,
// so these must be set before the call.
HRESULT BuildDeviceList()
{
    SysReport("---------- BuildDeviceList() ----------\n");
    m_dwNumAdapters = 0;
    m_dwCurrentAdapter = 0;
    bool bHALIsWindowedCompatible = false;
    bool bHALIsDesktopCompatible = false;
    const uint32_t maxAdapters = std::min(g_pD3D->GetAdapterCount(), kMaxAdapters);
    (void)TextPrintf(g_SysReport, "maxAdapters=%i\n", static_cast<int>(maxAdapters));

    for (uint32_t ordinal = 0; ordinal < maxAdapters; ++ordinal) {
        // The slot is the next free one, not the ordinal. An adapter that ends up without devices
        // does not advance m_dwNumAdapters, so the next adapter clears and reuses its slot.
        DXAdapterInfo& adapter = m_Adapters[m_dwNumAdapters];
        adapter = DXAdapterInfo{};
        (void)TextPrintf(g_SysReport, "Adapter [%i]\n", static_cast<int>(ordinal));
        (void)g_pD3D->GetAdapterIdentifier(ordinal, 0, &adapter.d3dAdapterIdentifier);
        (void)g_pD3D->GetAdapterDisplayMode(ordinal, &adapter.d3ddmDesktop);
        adapter.dwNumDevices = 0;
        adapter.dwCurrentDevice = 0;
        const uint32_t adapterModes = g_pD3D->GetAdapterModeCount(ordinal);
        (void)TextPrintf(g_SysReport, "desc=%s\n", adapter.d3dAdapterIdentifier.Description);
        (void)TextPrintf(g_SysReport, "dwNumAdapterModes=%i\n", static_cast<int>(adapterModes));

        // Collect the modes of at least 800 x 600; refresh rates are not kept.
        uint32_t numModes = 0;
        uint32_t numFormats = 0;
        // The desktop's format goes in first, even if no collected mode uses it; the windowed
        // checks below rely on it being index 0.
        g_aCollectedFormats[numFormats++] = adapter.d3ddmDesktop.Format;
        for (uint32_t index = 0; index < adapterModes; ++index) {
            D3DDISPLAYMODE mode{};
            if (FAILED(g_pD3D->EnumAdapterModes(ordinal, index, &mode)))
                continue;
            if (mode.Width < 800 || mode.Height < 600)
                continue;
            // Entries that differ in refresh rate alone count as one: 1024 x 768 at 60 Hz and at
            // 75 Hz in the same format leave a single mode, stored with rate 0.
            bool bListed = false;
            for (uint32_t m = 0; m < numModes && !bListed; ++m)
                bListed = g_aCollectedModes[m].Width == mode.Width && g_aCollectedModes[m].Height == mode.Height &&
                          g_aCollectedModes[m].Format == mode.Format;
            // Once the list is full, further modes are dropped rather than written past its end.
            if (bListed || numModes >= kMaxModes)
                continue;
            g_aCollectedModes[numModes++] = D3DDISPLAYMODE{mode.Width, mode.Height, 0, mode.Format};
            bool bFormatListed = false;
            for (uint32_t f = 0; f < numFormats && !bFormatListed; ++f)
                bFormatListed = g_aCollectedFormats[f] == mode.Format;
            if (!bFormatListed && numFormats < kMaxFormats)
                g_aCollectedFormats[numFormats++] = mode.Format;
        }
        if (numModes >= 2)
            std::stable_sort(g_aCollectedModes, g_aCollectedModes + numModes,
                             [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
                                 // Turns the three-way result into the strict "comes before" test
                                 // that the sort requires; equal modes must give false.
                                 return CompareDisplayModes(a, b) < 0;
                             });
        SysReport("collected Modes:\n");
        for (uint32_t m = 0; m < numModes; ++m)
            (void)TextPrintf(g_SysReport, "\t[%i] %ix%i %s\n", static_cast<int>(m),
                             static_cast<int>(g_aCollectedModes[m].Width),
                             static_cast<int>(g_aCollectedModes[m].Height), DXFormatName(g_aCollectedModes[m].Format));
        SysReport("collected Formats:\n");
        for (uint32_t f = 0; f < numFormats; ++f)
            (void)TextPrintf(g_SysReport, "\t[%i] %s\n", static_cast<int>(f), DXFormatName(g_aCollectedFormats[f]));

        // The hardware device.
        DXDeviceInfo& device = adapter.devices[adapter.dwNumDevices];
        device = DXDeviceInfo{};
        device.DeviceType = D3DDEVTYPE_HAL;
        (void)g_pD3D->GetDeviceCaps(ordinal, D3DDEVTYPE_HAL, &device.d3dCaps);
        device.strDesc = "HAL";
        device.MultiSampleType = D3DMULTISAMPLE_NONE;
        SysReport("D3DCAPS:\n");
        const auto* pCapsBytes = reinterpret_cast<const uint8_t*>(&device.d3dCaps);
        // Writes the capabilities as hex, 16 bytes to a line. The line ends after bytes 15, 31 and
        // so on, and after the last byte.
        for (size_t i = 0; i < sizeof(D3DCAPS8); ++i)
            (void)TextPrintf(g_SysReport, (i % 16 == 15 || i + 1 == sizeof(D3DCAPS8)) ? "%02x\n" : "%02x",
                             pCapsBytes[i]);
        SysReport("\n");

        // Check each format; when all fail, the pass runs again and forces them through.
        for (int pass = 0; pass < 2; ++pass) {
            bool bAnyPassed = false;
            for (uint32_t f = 0; f < numFormats; ++f) {
                g_abFormatConfirmed[f] = false;
                g_adwFormatBehavior[f] = 0;
                g_aFormatDepth[f] = D3DFMT_UNKNOWN;
                (void)TextPrintf(g_SysReport, "format: %s\n", DXFormatName(g_aCollectedFormats[f]));
                if (FAILED(g_pD3D->CheckDeviceType(ordinal, device.DeviceType, g_aCollectedFormats[f],
                                                   g_aCollectedFormats[f], 0))) {
                    if (pass == 0) {
                        SysReport("CheckDeviceType failed()\n");
                        continue;
                    }
                    SysReport("CheckDeviceType failed() but FORCED to succeed\n");
                }
                // Set before the depth search, so a format that passes here but finds no depth
                // format does not bring on the forced second pass.
                bAnyPassed = true;
                if (device.d3dCaps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) {
                    if (!bHALIsWindowedCompatible)
                        SysReport("\tbHALIsWindowedCompatible\n");
                    bHALIsWindowedCompatible = true;
                    if (f == 0) {
                        bHALIsDesktopCompatible = true;
                        SysReport("\tbHALIsDesktopCompatible\n");
                    }
                }
                // The best vertex processing the hardware offers is stored per format and later
                // becomes the behaviour flags for CreateDevice. A pure device is considered just
                // where the hardware transforms and lights vertices.
                if (device.d3dCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
                    if (device.d3dCaps.DevCaps & D3DDEVCAPS_PUREDEVICE) {
                        g_adwFormatBehavior[f] = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
                        SysReport("\tPUREDEVICE\n");
                    } else {
                        g_adwFormatBehavior[f] = D3DCREATE_HARDWARE_VERTEXPROCESSING;
                        SysReport("\tHARDWARE_VERTEXPROCESSING\n");
                    }
                } else {
                    g_adwFormatBehavior[f] = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
                    SysReport("\tSOFTWARE_VERTEXPROCESSING\n");
                }
                g_abFormatConfirmed[f] = true;
                if (CDXBase::m_bUseDepthBuffer) {
                    D3DFORMAT depth = D3DFMT_UNKNOWN;
                    // The search is loosened in steps: 24 depth bits with the wanted stencil, then
                    // 15 bits, then 15 bits without stencil. The minimum is set again for each
                    // format, so one that needed 15 bits does not lower the start for the next.
                    CDXBase::m_dwMinDepthBits = 24;
                    SysReport("\tZBuf=24\n");
                    int found = FindDSF(ordinal, device.DeviceType, g_aCollectedFormats[f], &depth);
                    if (!found) {
                        CDXBase::m_dwMinDepthBits = 15;
                        SysReport("\tZBuf=15\n");
                        found = FindDSF(ordinal, device.DeviceType, g_aCollectedFormats[f], &depth);
                    }
                    if (!found) {
                        // The wanted stencil depth is put back after the last attempt; otherwise
                        // the remaining formats would be searched as if no stencil had been
                        // requested.
                        const uint32_t savedStencil = CDXBase::m_dwMinStencilBits;
                        CDXBase::m_dwMinStencilBits = 0;
                        SysReport("\tZBuf=s0\n");
                        found = FindDSF(ordinal, device.DeviceType, g_aCollectedFormats[f], &depth);
                        CDXBase::m_dwMinStencilBits = savedStencil;
                    }
                    if (!found) {
                        // Takes back the confirmation given above, which keeps every mode of this
                        // format out of the device's list.
                        g_abFormatConfirmed[f] = false;
                        SysReport("\tNODEPTHSTENCIL\n");
                    }
                    g_aFormatDepth[f] = depth;
                }
            }
            if (bAnyPassed || numFormats == 0)
                break;
        }

        // The device's modes: the collected modes whose format was confirmed.
        for (uint32_t m = 0; m < numModes; ++m) {
            for (uint32_t f = 0; f < numFormats; ++f) {
                if (g_aCollectedFormats[f] == g_aCollectedModes[m].Format && g_abFormatConfirmed[f]) {
                    DXModeInfo& mode = device.modes[device.dwNumModes++];
                    mode = DXModeInfo{g_aCollectedModes[m].Width, g_aCollectedModes[m].Height,
                                      g_aCollectedModes[m].Format, g_adwFormatBehavior[f], g_aFormatDepth[f]};
                    // Stopping at the first match gives a collected mode at most one entry, so the
                    // device's list cannot grow longer than the collected one. It also keeps the
                    // sorted order.
                    break;
                }
            }
        }

        // The current mode: the requested size and depth, else that size with at
        // least 16 bits, else the first mode.
        bool bChosen = false;
        for (uint32_t m = 0; m < device.dwNumModes && !bChosen; ++m) {
            const DXModeInfo& mode = device.modes[m];
            if (mode.Width == CDXBase::m_dwCreateWidth && mode.Height == CDXBase::m_dwCreateHeight &&
                DXFormatBits(mode.Format) == CDXBase::m_dwCreateBpp) {
                device.dwCurrentMode = m;
                bChosen = true;
                (void)TextPrintf(g_SysReport, "modeset: %ix%i %s\n", static_cast<int>(mode.Width),
                                 static_cast<int>(mode.Height), DXFormatName(mode.Format));
            }
        }
        for (uint32_t m = 0; m < device.dwNumModes && !bChosen; ++m) {
            const DXModeInfo& mode = device.modes[m];
            if (mode.Width == CDXBase::m_dwCreateWidth && mode.Height == CDXBase::m_dwCreateHeight &&
                DXFormatBits(mode.Format) >= 16) {
                device.dwCurrentMode = m;
                bChosen = true;
                (void)TextPrintf(g_SysReport, "modeset2: %ix%i %s\n", static_cast<int>(mode.Width),
                                 static_cast<int>(mode.Height), DXFormatName(mode.Format));
            }
        }
        // Falls back to index 0 even when the list is empty; such a device is not counted further
        // down. The full list goes to the report to show what the request was compared with.
        if (!bChosen) {
            device.dwCurrentMode = 0;
            SysReport("NO MODE ERROR\n");
            (void)TextPrintf(g_SysReport, "dwNumModes=%i\n", static_cast<int>(device.dwNumModes));
            for (uint32_t m = 0; m < device.dwNumModes; ++m) {
                const DXModeInfo& mode = device.modes[m];
                (void)TextPrintf(g_SysReport, "\t[%i] %ix%i 0x%08x 0x%08x 0x%08x %s\n", static_cast<int>(m),
                                 static_cast<int>(mode.Width), static_cast<int>(mode.Height),
                                 static_cast<unsigned>(mode.Format), static_cast<unsigned>(mode.DepthStencilFormat),
                                 static_cast<unsigned>(mode.dwBehavior), DXFormatName(mode.Format));
            }
        }

        // A window draws in the desktop's format, so the device qualifies if that format, index 0,
        // was confirmed. For now bWindowed marks a candidate for the selection at the end; it
        // takes the real window state there.
        if (numFormats > 0 && g_abFormatConfirmed[0] && (device.d3dCaps.Caps2 & D3DCAPS2_CANRENDERWINDOWED)) {
            device.bCanRenderWindowed = true;
            device.bWindowed = true;
            SysReport("D3DCAPS2_CANRENDERWINDOWED\n");
        }
        // A device without modes is left uncounted, and an adapter without devices likewise, so
        // CurrentMode has at least one entry to refer to for whatever is counted.
        if (device.dwNumModes > 0)
            ++adapter.dwNumDevices;
        if (adapter.dwNumDevices > 0)
            ++m_dwNumAdapters;
    }

    (void)TextPrintf(g_SysReport, "m_dwNumAdapters=%i\n", static_cast<int>(m_dwNumAdapters));
    if (m_dwNumAdapters == 0)
        return CDXERR_NODEVICE;
    g_bWindowedPossible = bHALIsDesktopCompatible;
    (void)TextPrintf(g_SysReport, "g_bWindowedPossible: %i\n", g_bWindowedPossible ? 1 : 0);
    // The first adapter and device are selected for full screen before the error code is returned,
    // so the table is usable in spite of the code.
    if (!g_bWindowedPossible) {
        SysReport("Force Full-Screen\n");
        CDXBase::m_bWindowed = false;
        m_dwCurrentAdapter = 0;
        m_Adapters[0].dwCurrentDevice = 0;
        m_Adapters[0].devices[0].bWindowed = false;
        return CDXERR_NOWINDOWED;
    }
    for (uint32_t a = 0; a < m_dwNumAdapters; ++a) {
        DXAdapterInfo& adapter = m_Adapters[a];
        (void)TextPrintf(g_SysReport, "ADAPTER Description : %s\n", adapter.d3dAdapterIdentifier.Description);
        (void)TextPrintf(g_SysReport, "ADAPTER Driver : %s\n", adapter.d3dAdapterIdentifier.Driver);
        for (uint32_t d = 0; d < adapter.dwNumDevices; ++d) {
            DXDeviceInfo& device = adapter.devices[d];
            (void)TextPrintf(g_SysReport, "\t[%i] DEVICE Description : %s\n", static_cast<int>(d), device.strDesc);
            SysReport("----- Supported display modes -----\n");
            for (uint32_t m = 0; m < device.dwNumModes; ++m)
                (void)TextPrintf(g_SysReport, "(%ix%i)\t%8s %8s\n", static_cast<int>(device.modes[m].Width),
                                 static_cast<int>(device.modes[m].Height), DXFormatName(device.modes[m].Format),
                                 DXFormatName(device.modes[m].DepthStencilFormat));
            (void)TextPrintf(g_SysReport, "\t\tbWindowed = %s\n", BoolText(device.bWindowed));
        }
    }
    // Selects the first candidate in table order; later ones are not compared with it.
    for (uint32_t a = 0; a < m_dwNumAdapters; ++a) {
        DXAdapterInfo& adapter = m_Adapters[a];
        for (uint32_t d = 0; d < adapter.dwNumDevices; ++d) {
            DXDeviceInfo& device = adapter.devices[d];
            if (!device.bWindowed)
                continue;
            (void)TextPrintf(g_SysReport, "\nSelect: adapter=%i device=%i\n", static_cast<int>(a),
                             static_cast<int>(d));
            adapter.dwCurrentDevice = d;
            m_dwCurrentAdapter = a;
            // From here the flag stops meaning "could run in a window" and states whether the
            // device does, as ToggleFullscreen and SetFullScreen keep it.
            device.bWindowed = CDXBase::m_bWindowed;
            return 0;
        }
    }
    // Reached when the desktop's format passed the device check but no device stayed a candidate,
    // for example because that format had no matching depth format.
    return CDXERR_NOWINDOWED;
}

// Counts the modes of the current device, not of the whole table. It gives 0 before enumeration or
// after one that found no adapter.
uint32_t GetDisplayModeCount()
{
    return m_dwNumAdapters > 0 ? CurrentDevice().dwNumModes : 0;
}

// Reads one mode of the current device; valid indices run from 0 to GetDisplayModeCount() - 1. For
// any other index the outputs are not written, so callers should set them beforehand. A null
// pointer skips that value.
void GetDisplayModeInfo(uint32_t index, uint32_t* pWidth, uint32_t* pHeight, uint32_t* pBpp)
{
    if (m_dwNumAdapters == 0 || index >= CurrentDevice().dwNumModes)
        return;
    const DXModeInfo& mode = CurrentDevice().modes[index];
    if (pWidth)
        *pWidth = mode.Width;
    if (pHeight)
        *pHeight = mode.Height;
    if (pBpp)
        *pBpp = DXFormatBits(mode.Format);
}
