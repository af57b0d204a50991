// Device enumeration from fake adapters: which modes a device gets, which mode is
// chosen, which depth formats are tried, and when full screen is forced.
#include "graphics/DXBase.h"
#include "graphics/Enumeration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These tests feed scripted adapters to BuildDeviceList and check the device records, the chosen
// mode and the report text that come out. A test fills in adapter data, Build wraps it in a fake
// Direct3D object, installs that as g_pD3D, sets the requested size, depth and buffer demands, and
// runs the enumeration. The results are read from globals: the adapter records, CurrentDevice,
// CurrentMode and g_SysReport. Enumeration also writes to the CDXBase settings it reads, so a test
// that enumerates again has to go through Build, which sets them afresh.
struct FakeAdapter {
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DFORMAT> displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    std::vector<D3DFORMAT> depthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    uint32_t dwCaps2 = D3DCAPS2_CANRENDERWINDOWED;
    uint32_t dwDevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
};

// Answers from the scripted adapters alone. Adapter and mode indices go straight into the vectors,
// so a caller must stay below the counts reported here.
class FakeD3D : public CD3D {
public:
    explicit FakeD3D(std::vector<FakeAdapter> adapters) : m_Adapters(std::move(adapters)) {}
    uint32_t AddRef() override { return ++m_nRefs; }
    // Only counts: the fixture's unique_ptr owns the object, so reaching zero deletes nothing.
    uint32_t Release() override { return --m_nRefs; }
    uint32_t GetAdapterCount() override { return static_cast<uint32_t>(m_Adapters.size()); }
    HRESULT GetAdapterIdentifier(uint32_t nAdapter, uint32_t, D3DADAPTER_IDENTIFIER8* pIdentifier) override
    {
        *pIdentifier = D3DADAPTER_IDENTIFIER8{};
        // The number is the adapter's place in the list given to Build, which lets a test tell
        // which adapter ended up in which record.
        std::snprintf(pIdentifier->Description, sizeof(pIdentifier->Description), "Fake %u", nAdapter);
        return D3D_OK;
    }
    uint32_t GetAdapterModeCount(uint32_t nAdapter) override
    {
        return static_cast<uint32_t>(m_Adapters[nAdapter].modes.size());
    }
    HRESULT EnumAdapterModes(uint32_t nAdapter, uint32_t nMode, D3DDISPLAYMODE* pMode) override
    {
        *pMode = m_Adapters[nAdapter].modes[nMode];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(uint32_t nAdapter, D3DDISPLAYMODE* pMode) override
    {
        *pMode = m_Adapters[nAdapter].desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(uint32_t nAdapter, D3DDEVTYPE, D3DFORMAT displayFormat, D3DFORMAT, int32_t) override
    {
        // Only the display format decides. The back-buffer format and the windowed flag are
        // ignored, so a list without the format fails both kinds of check.
        const auto& formats = m_Adapters[nAdapter].displayFormats;
        return std::find(formats.begin(), formats.end(), displayFormat) != formats.end() ? D3D_OK
                                                                                          : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(uint32_t nAdapter, D3DDEVTYPE, D3DFORMAT, uint32_t, D3DRESOURCETYPE,
                              D3DFORMAT checkFormat) override
    {
        // Usage and resource type are ignored: a format passes just when it is in depthFormats,
        // whatever it is wanted for.
        const auto& formats = m_Adapters[nAdapter].depthFormats;
        return std::find(formats.begin(), formats.end(), checkFormat) != formats.end() ? D3D_OK
                                                                                        : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(uint32_t, D3DDEVTYPE, D3DFORMAT, int32_t, D3DMULTISAMPLE_TYPE) override
    {
        return D3D_OK;
    }
    // Together with the multisample check this accepts everything, which leaves CheckDeviceFormat
    // as the one check that can turn down a depth format.
    HRESULT CheckDepthStencilMatch(uint32_t, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(uint32_t nAdapter, D3DDEVTYPE, D3DCAPS8* pCaps) override
    {
        *pCaps = D3DCAPS8{};
        pCaps->Caps2 = m_Adapters[nAdapter].dwCaps2;
        pCaps->DevCaps = m_Adapters[nAdapter].dwDevCaps;
        return D3D_OK;
    }
    HRESULT CreateDevice(uint32_t, D3DDEVTYPE, HWND, uint32_t, D3DPRESENT_PARAMETERS*, CD3DDevice**) override
    {
        return D3DERR_NOTAVAILABLE;
    }

private:
    std::vector<FakeAdapter> m_Adapters;
    uint32_t m_nRefs = 1;
};

// The format comes before the refresh rate here, while the structure stores the refresh rate
// third, so the two are swapped on the way in.
D3DDISPLAYMODE Mode(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t refresh = 60)
{
    return D3DDISPLAYMODE{width, height, refresh, format};
}

class EnumerationTest : public ::testing::Test {
protected:
    HRESULT Build(std::vector<FakeAdapter> adapters, uint32_t width = 800, uint32_t height = 600, uint32_t bpp = 32)
    {
        // The assignment destroys the fake of an earlier Build, so g_pD3D has to be pointed at the
        // new one before the enumeration runs.
        m_pFake = std::make_unique<FakeD3D>(std::move(adapters));
        g_pD3D = m_pFake.get();
        // A test may build several times. Clearing the report keeps searches, above all those for
        // text that must be absent, to the latest run.
        g_SysReport.Clear();
        CDXBase::m_dwCreateWidth = width;
        CDXBase::m_dwCreateHeight = height;
        CDXBase::m_dwCreateBpp = bpp;
        // Set on each call because a run can change them: a device list without windowed support
        // clears m_bWindowed, and finding D24S8 at once leaves m_dwMinDepthBits at 24.
        CDXBase::m_bWindowed = true;
        CDXBase::m_bUseDepthBuffer = true;
        CDXBase::m_dwMinDepthBits = 15;
        CDXBase::m_dwMinStencilBits = 1;
        return BuildDeviceList();
    }
    // The fake is destroyed with the fixture, after this call, so the global pointer is dropped
    // first.
    void TearDown() override { g_pD3D = nullptr; }

    static std::string Report() { return g_SysReport.GetText(); }

    std::unique_ptr<FakeD3D> m_pFake;
};

TEST_F(EnumerationTest, CollectsSortsAndChoosesModes)
{
    FakeAdapter adapter;
    // Of these eight modes, 640 x 480 is left out and the three refresh rates of 800 x 600 become
    // one, which leaves five.
    adapter.modes = {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_X8R8G8B8),
                     Mode(800, 600, D3DFMT_X8R8G8B8, 75), Mode(800, 600, D3DFMT_X8R8G8B8, 85),
                     Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_R5G6B5), Mode(1024, 600, D3DFMT_X8R8G8B8)};
    ASSERT_EQ(Build({adapter}), S_OK);
    ASSERT_EQ(m_dwNumAdapters, 1u);
    const DXDeviceInfo& device = CurrentDevice();
    // Refresh rates fold into one mode; format value descending (R5G6B5 is 23,
    // X8R8G8B8 22), then width, then height.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{800, 600}, {1024, 768}, {800, 600}, {1024, 600},
                                                                 {1024, 768}};
    ASSERT_EQ(device.dwNumModes, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(device.modes[i].Width, expected[i].first) << i;
        EXPECT_EQ(device.modes[i].Height, expected[i].second) << i;
        EXPECT_EQ(device.modes[i].Format, i < 2 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8) << i;
        EXPECT_EQ(device.modes[i].DepthStencilFormat, D3DFMT_D24S8);
        EXPECT_EQ(device.modes[i].dwBehavior, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    }
    // Entries 0 and 1 are the 16-bit modes, so index 2 is the first 32-bit one, 800 x 600, which
    // matches the request in size and depth.
    EXPECT_EQ(device.dwCurrentMode, 2u);
    EXPECT_NE(Report().find("modeset: 800x600 X8R8G8B8\n"), std::string::npos);
    EXPECT_TRUE(g_bWindowedPossible);
    EXPECT_TRUE(device.bCanRenderWindowed);
    EXPECT_TRUE(device.bWindowed);
    EXPECT_NE(Report().find("\nSelect: adapter=0 device=0\n"), std::string::npos);

    // 800 x 600 x 32 asked of a device that has 800 x 600 only in 16 bits: the second rule.
    FakeAdapter only16;
    only16.desktop = Mode(1024, 768, D3DFMT_R5G6B5);
    only16.modes = {Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_R5G6B5)};
    ASSERT_EQ(Build({only16}), S_OK);
    // The size outranks the depth: the 32-bit mode on offer is 1024 x 768, and the 16-bit one of
    // the right size wins.
    EXPECT_EQ(CurrentMode().Format, D3DFMT_R5G6B5);
    EXPECT_NE(Report().find("modeset2: 800x600 R5G6B5\n"), std::string::npos);

    // No mode of the asked size: mode 0 and the list in the report.
    ASSERT_EQ(Build({only16}, 1280, 1024, 32), S_OK);
    EXPECT_EQ(CurrentDevice().dwCurrentMode, 0u);
    EXPECT_NE(Report().find("NO MODE ERROR\ndwNumModes=2\n"), std::string::npos);
}

TEST_F(EnumerationTest, AdaptersWithoutUsableModesAreLeftOut)
{
    FakeAdapter small;
    // 800 x 480 is wide enough but too low, so the height must count as well as the width.
    small.modes = {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(800, 480, D3DFMT_X8R8G8B8)};
    EXPECT_EQ(Build({small}), CDXERR_NODEVICE);
    EXPECT_EQ(m_dwNumAdapters, 0u);

    FakeAdapter good;
    good.modes = {Mode(800, 600, D3DFMT_X8R8G8B8)};
    // The unusable adapter comes first, so record 0 describes adapter 1: a record's index need not
    // equal the adapter's number.
    ASSERT_EQ(Build({small, good}), S_OK);
    EXPECT_EQ(m_dwNumAdapters, 1u) << "the usable adapter takes the first record";
    EXPECT_STREQ(m_Adapters[0].d3dAdapterIdentifier.Description, "Fake 1");
}

TEST_F(EnumerationTest, NoWindowedDeviceForcesFullScreen)
{
    FakeAdapter adapter;
    adapter.modes = {Mode(800, 600, D3DFMT_X8R8G8B8)};
    adapter.dwCaps2 = 0;
    // The error comes with changed state: the windowed request is already off, so a caller can go
    // on in full screen.
    EXPECT_EQ(Build({adapter}), CDXERR_NOWINDOWED);
    EXPECT_FALSE(CDXBase::m_bWindowed);
    EXPECT_FALSE(g_bWindowedPossible);
    EXPECT_NE(Report().find("Force Full-Screen\n"), std::string::npos);
}

TEST_F(EnumerationTest, DepthFormatsAreTriedInOrder)
{
    struct Case {
        const char* szWhat;
        std::vector<D3DFORMAT> depthFormats;
        D3DFORMAT expected;
        // Later tries ask for some formats again, so repeats belong here. Order matters more than
        // depth: with D16 and D32 both available, D16 is taken because it is reached first.
        const char* szTried;  // the FindDSF lines, in order
        // Build asks for 15 bits. Only the immediate D24S8 match leaves 24 behind; the later
        // tries, and the failure, end at 15 again.
        uint32_t dwMinDepthAfter;
    };
    const Case cases[] = {
        {"D24S8 on the first try", {D3DFMT_D24S8}, D3DFMT_D24S8, "D24S8", 24},
        {"only D15S1: second try", {D3DFMT_D15S1}, D3DFMT_D15S1, "D24S8 D24X4S4 D15S1", 15},
        {"no stencil: third try", {D3DFMT_D16, D3DFMT_D32}, D3DFMT_D16,
         "D24S8 D24X4S4 D15S1 D24S8 D24X4S4 D16", 15},
        {"nothing: not confirmed", {}, D3DFMT_UNKNOWN,
         "D24S8 D24X4S4 D15S1 D24S8 D24X4S4 D16 D15S1 D24X8 D24S8 D24X4S4 D32", 15},
    };
    for (const Case& c : cases) {
        FakeAdapter adapter;
        adapter.modes = {Mode(800, 600, D3DFMT_X8R8G8B8)};
        adapter.displayFormats = {D3DFMT_X8R8G8B8};
        adapter.depthFormats = c.depthFormats;
        const HRESULT hr = Build({adapter});
        std::string tried;
        const std::string report = Report();
        // Collects the rest of each matching line, up to its newline, into one string joined by
        // spaces. Searching on from at + 1 keeps the same match from being found twice.
        for (size_t at = report.find("FindDSF D3DFMT_"); at != std::string::npos;
             at = report.find("FindDSF D3DFMT_", at + 1)) {
            const size_t start = at + std::strlen("FindDSF D3DFMT_");
            tried += (tried.empty() ? "" : " ") + report.substr(start, report.find('\n', start) - start);
        }
        EXPECT_EQ(tried, c.szTried) << c.szWhat;
        EXPECT_EQ(CDXBase::m_dwMinDepthBits, c.dwMinDepthAfter) << c.szWhat;
        EXPECT_EQ(CDXBase::m_dwMinStencilBits, 1u) << c.szWhat << ": the stencil demand is restored";
        // D3DFMT_UNKNOWN in the table stands for a device that is rejected, so there is no current
        // mode to look at.
        if (c.expected == D3DFMT_UNKNOWN) {
            EXPECT_EQ(hr, CDXERR_NODEVICE) << c.szWhat;
            EXPECT_NE(report.find("\tNODEPTHSTENCIL\n"), std::string::npos);
        } else {
            ASSERT_EQ(hr, S_OK) << c.szWhat;
            EXPECT_EQ(CurrentMode().DepthStencilFormat, c.expected) << c.szWhat;
        }
    }
}

TEST_F(EnumerationTest, FormatsThatAllFailAreForcedAndProcessingFollowsTheCaps)
{
    FakeAdapter adapter;
    adapter.modes = {Mode(800, 600, D3DFMT_X8R8G8B8)};
    // With no display format accepted, each CheckDeviceType call fails, yet the enumeration has to
    // succeed by forcing the formats.
    adapter.displayFormats = {};
    adapter.dwDevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    ASSERT_EQ(Build({adapter}), S_OK);
    EXPECT_NE(Report().find("CheckDeviceType failed() but FORCED to succeed\n"), std::string::npos);
    EXPECT_EQ(CurrentMode().dwBehavior, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);

    adapter.displayFormats = {D3DFMT_X8R8G8B8};
    // Without hardware transform the mode falls back to software vertex processing, and the
    // pure-device flag goes too.
    adapter.dwDevCaps = 0;
    ASSERT_EQ(Build({adapter}), S_OK);
    EXPECT_EQ(CurrentMode().dwBehavior, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_EQ(Report().find("FORCED"), std::string::npos);
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 0;
    EXPECT_EQ(GetDisplayModeCount(), 1u);
    GetDisplayModeInfo(0, &width, &height, &bpp);
    // Packs three results into one comparison: 800, 600 and 32 give 8000000 + 6000 + 2 = 8006002.
    EXPECT_EQ(width * 10000 + height * 10 + bpp / 16, 800u * 10000 + 600 * 10 + 2);
}

}  // namespace
