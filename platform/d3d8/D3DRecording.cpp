// The recording backend: a back buffer of CPU pixels, no rasterising, a log of
// every call and failures injected by tests; and the test API that drives it.
#include "platform/d3d8/D3DRecording.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d8/D3DLocal.h"

namespace
{
// The mutex is not recursive: code that holds it must not call Rec_Log, Rec_TakeFailure or another
// function here that locks it. The object id counter is atomic and is used without it.
std::mutex g_RecLock; // guards everything below
std::vector<std::string> g_aLog;
std::map<std::string, uint32_t> g_Failures;
std::map<std::string, HRESULT> g_FailureCodes;
D3DRecordingConfig g_Config = D3DRec_DefaultConfig();
std::atomic<uint32_t> g_nNextObjectId{1};
std::vector<D3DRecordingDraw> g_aDraws; // the last kMaxRecordedDraws draws, oldest first
constexpr size_t kMaxRecordedDraws = 1024;

// Init and Reset size one pixel buffer, which Clear, ReadBackBuffer and WriteBackBuffer then share
// in the back buffer's own format. Draw leaves the pixels alone and adds to g_aDraws, a list
// shared by all recording devices, which is why only Draw takes the lock.
class CRecordingBackend final : public CDeviceBackend
{
public:
    CRecordingBackend() = default;

    HRESULT Init(HWND /*hWnd*/, const D3DPRESENT_PARAMETERS& params) override
    {
        Resize(params);
        return D3D_OK;
    }

    HRESULT Reset(const D3DPRESENT_PARAMETERS& params) override
    {
        Resize(params);
        return D3D_OK;
    }

    HRESULT Present() override { return D3D_OK; }

    void Clear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float /*fZ*/,
               uint32_t /*dwStencil*/) override
    {
        // There is no depth or stencil buffer, so a clear without the target flag has nothing to
        // do.
        if (!(dwFlags & D3DCLEAR_TARGET))
            return;
        std::vector<uint8_t> aPixel(m_nBytes);
        ConvertRowFromArgb(m_Format, &color, aPixel.data(), 1);
        // Right and bottom are exclusive, and the rectangles must already lie inside the back
        // buffer, as nothing is clipped here. In an 800 pixel wide buffer with 2 bytes a pixel,
        // pixel (10, 2) starts at byte (2 * 800 + 10) * 2 = 3220.
        for (const RECT& rect : aRects)
            for (int32_t y = rect.top; y < rect.bottom; ++y)
                for (int32_t x = rect.left; x < rect.right; ++x)
                    std::memcpy(&m_aPixels[(static_cast<size_t>(y) * m_nWidth + x) * m_nBytes], aPixel.data(),
                                m_nBytes);
    }

    // Keeps what a non-indexed draw sends (the vertices as the device reads them);
    // an indexed draw is kept without vertices.
    void Draw(const SDeviceState& /*state*/, const SDrawCall& draw) override
    {
        D3DRecordingDraw record;
        record.type = draw.type;
        record.dwFvf = draw.dwFvf;
        record.dwStride = draw.dwStride;
        record.nVertexCount = draw.nVertexCount;
        if (!draw.bIndexed) {
            const size_t nBytes = static_cast<size_t>(draw.nVertexCount) * draw.dwStride;
            const uint8_t* pFirst = draw.pVertexMemory;
            // A vertex buffer takes precedence over user memory, and nFirstVertex applies only to
            // the buffer. With first vertex 4, stride 20 and 3 vertices, the 60 bytes from offset
            // 80 are copied. The copy keeps the record valid after the buffer is rewritten.
            if (draw.pVertexBuffer)
                pFirst = draw.pVertexBuffer->Data() + static_cast<size_t>(draw.nFirstVertex) * draw.dwStride;
            if (pFirst)
                record.aVertices.assign(pFirst, pFirst + nBytes);
        }
        std::scoped_lock lock(g_RecLock);
        // Drops the oldest draw once 1024 are held, so indices into the list shift in a long test.
        if (g_aDraws.size() >= kMaxRecordedDraws)
            g_aDraws.erase(g_aDraws.begin());
        g_aDraws.push_back(std::move(record));
    }

    // Copies row by row without converting the format, because nPitch may differ from the row
    // length. The offset is computed as a signed value, so a negative pitch fills the destination
    // upwards.
    void ReadBackBuffer(const RECT& rect, uint8_t* pDest, int32_t nPitch) override
    {
        const size_t nRowBytes = static_cast<size_t>(rect.right - rect.left) * m_nBytes;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            std::memcpy(pDest + static_cast<ptrdiff_t>(y - rect.top) * nPitch,
                        &m_aPixels[(static_cast<size_t>(y) * m_nWidth + rect.left) * m_nBytes], nRowBytes);
    }

    void WriteBackBuffer(const RECT& rect, const uint8_t* pSource, int32_t nPitch) override
    {
        const size_t nRowBytes = static_cast<size_t>(rect.right - rect.left) * m_nBytes;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            std::memcpy(&m_aPixels[(static_cast<size_t>(y) * m_nWidth + rect.left) * m_nBytes],
                        pSource + static_cast<ptrdiff_t>(y - rect.top) * nPitch, nRowBytes);
    }

    void SetCursorImage(uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*) override {}
    void ShowCursor(bool) override {}
    uint64_t QueryFreeTextureMemory() override { return 0; }

    // Falls back to 800x600 when there is no native window or SDL reports an empty size, so tests
    // without a window get a fixed result.
    void GetClientSize(HWND hWnd, uint32_t& nWidth, uint32_t& nHeight) override
    {
        nWidth = 800;
        nHeight = 600;
        if (hWnd && hWnd->pNativeWindow)
        {
            int w = 0;
            int h = 0;
            SDL_GetWindowSize(static_cast<SDL_Window*>(hWnd->pNativeWindow), &w, &h);
            if (w > 0 && h > 0)
            {
                nWidth = static_cast<uint32_t>(w);
                nHeight = static_cast<uint32_t>(h);
            }
        }
    }

    void DeleteObjects(const std::vector<uint32_t>&, const std::vector<uint32_t>&) override {}
    uint32_t MaxTextureSize() override { return 4096; }

private:
    void Resize(const D3DPRESENT_PARAMETERS& params)
    {
        m_nWidth = params.BackBufferWidth;
        m_nHeight = params.BackBufferHeight;
        m_Format = params.BackBufferFormat;
        // Keeps the pixel size at 1 or more even if FormatBytes gives 0, so the buffer offsets
        // still tell pixels apart.
        m_nBytes = std::max(1u, FormatBytes(m_Format));
        // Widens to size_t before multiplying so that the product does not wrap at 32 bits.
        // Assigning also zeroes old contents, so nothing drawn before a Reset survives it.
        m_aPixels.assign(static_cast<size_t>(m_nWidth) * m_nHeight * m_nBytes, 0);
    }

    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    uint32_t m_nBytes = 4;
    D3DFORMAT m_Format = D3DFMT_X8R8G8B8;
    std::vector<uint8_t> m_aPixels;
};
} // namespace

std::unique_ptr<CDeviceBackend> CreateRecordingBackend(CDevice& /*device*/)
{
    return std::make_unique<CRecordingBackend>();
}

namespace
{
// Cuts a line at 511 characters. The text is formatted before the lock is taken, so the lock
// covers only the append.
void LogLine(const char* szFormat, va_list args)
{
    char szLine[512];
    std::vsnprintf(szLine, sizeof szLine, szFormat, args);
    std::scoped_lock lock(g_RecLock);
    g_aLog.emplace_back(szLine);
}
} // namespace

void Rec_Log(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    LogLine(szFormat, args);
    va_end(args);
}

// Logs first and looks for a failure second, so a call made to fail still leaves its line. Returns
// true when the caller must stop and return hr; otherwise hr is left as it was.
bool Rec_LogCall(const char* szOperation, HRESULT& hr, const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    LogLine(szFormat, args);
    va_end(args);
    return Rec_TakeFailure(szOperation, hr);
}

// Uses up one pending failure per call: after D3DRec_FailNext("Lock", hr, 2) two calls return true
// and the third returns false. The name must match exactly.
bool Rec_TakeFailure(const char* szOperation, HRESULT& hr)
{
    std::scoped_lock lock(g_RecLock);
    auto it = g_Failures.find(szOperation);
    if (it == g_Failures.end() || it->second == 0)
        return false;
    --it->second;
    hr = g_FailureCodes[szOperation];
    return true;
}

// Ids start at 1, which leaves 0 for null. Clearing the log does not restart them, so tests should
// ask D3DRec_GetObjectId instead of assuming a number.
uint32_t Rec_NewObjectId()
{
    return g_nNextObjectId.fetch_add(1);
}

// Also runs while g_Config is being initialised at program start, so neither this nor
// GlBackendCaps may rely on globals of other files that are set up at run time. The modes are
// grouped by format: mode 4 is 800x600 in R5G6B5.
D3DRecordingConfig D3DRec_DefaultConfig()
{
    D3DRecordingAdapter adapter;
    const uint32_t aSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& size : aSizes)
            adapter.aModes.push_back({size[0], size[1], 60, format});
    adapter.caps = GlBackendCaps(0);
    adapter.aDisplayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    adapter.aTextureFormats = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                               D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
    adapter.aDepthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    D3DRecordingConfig config;
    config.aAdapters.push_back(adapter);
    return config;
}

void D3DRec_SetConfig(const D3DRecordingConfig& config)
{
    std::scoped_lock lock(g_RecLock);
    g_Config = config;
}

D3DRecordingConfig Rec_CopyConfig()
{
    std::scoped_lock lock(g_RecLock);
    return g_Config;
}

// The latest code replaces the earlier one for every failure still pending under that name: two
// with one code plus one with another give three failures with the second code.
void D3DRec_FailNext(const char* szOperation, HRESULT hr, uint32_t nTimes)
{
    std::scoped_lock lock(g_RecLock);
    g_Failures[szOperation] += nTimes;
    g_FailureCodes[szOperation] = hr;
}

void D3DRec_ClearFailures()
{
    std::scoped_lock lock(g_RecLock);
    g_Failures.clear();
    g_FailureCodes.clear();
}

std::vector<std::string> D3DRec_GetLog()
{
    std::scoped_lock lock(g_RecLock);
    return g_aLog;
}

// Pending failures and the configuration stay in place; they have calls of their own.
void D3DRec_ClearLog()
{
    std::scoped_lock lock(g_RecLock);
    g_aLog.clear();
    g_aDraws.clear();
}

std::vector<D3DRecordingDraw> D3DRec_GetDraws()
{
    std::scoped_lock lock(g_RecLock);
    return g_aDraws;
}

// A negative nFrom counts as 0; pass the last result plus 1 to find the next match. Include the
// bracket in the prefix, since "SetTexture" also matches a line starting with
// "SetTextureStageState(".
int D3DRec_FindInLog(const char* szPrefix, int nFrom)
{
    std::scoped_lock lock(g_RecLock);
    const size_t nLength = std::strlen(szPrefix);
    for (size_t i = static_cast<size_t>(std::max(nFrom, 0)); i < g_aLog.size(); ++i)
        if (g_aLog[i].compare(0, nLength, szPrefix) == 0)
            return static_cast<int>(i);
    return -1;
}

// Tries each concrete class in turn, so a new kind of object needs a branch here. Without one it
// gets 0, the same as null.
uint32_t D3DRec_GetObjectId(CD3DUnknown* pObject)
{
    if (!pObject)
        return 0;
    if (auto* p = dynamic_cast<CTextureImpl*>(pObject))
        return p->Id();
    if (auto* p = dynamic_cast<CSurfaceImpl*>(pObject))
        return p->Id();
    if (auto* p = dynamic_cast<CVertexBufferImpl*>(pObject))
        return p->Id();
    if (auto* p = dynamic_cast<CIndexBufferImpl*>(pObject))
        return p->Id();
    if (auto* p = dynamic_cast<CDevice*>(pObject))
        return p->Id();
    if (auto* p = dynamic_cast<CD3DObject*>(pObject))
        return p->Id();
    return 0;
}

uint32_t D3DRec_GetDefaultPoolCount(CD3DDevice* pDevice)
{
    // The cast gives null for a null pointer or another kind of device, and the count is then 0.
    auto* p = dynamic_cast<CDevice*>(pDevice);
    return p ? p->DefaultPoolCount() : 0;
}
