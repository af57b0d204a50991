// The program's test seams: screenshots and state frame times.
#include "app/ProgramSeams.h"

#include "app/StateMachine.h"
#include "platform/os/Clock.h"

#include "foundation/Log.h"
#include "graphics/DXBase.h"
#include "graphics/SurfaceFormat.h"
#include "platform/os/Process.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// At the end of a drawn frame, Seams_AfterFrame notes a newly current state in the times file,
// runs the test hook, and then saves the back buffer for the requests whose frame number has come.
// Both environment settings are read once, on first use, and kept in function statics, so later
// changes to them have no effect. Frames are counted only while requests exist, and a picture and
// its log share one base path.
struct Request {
    long nFrame;
    std::string sPath;
};

// Splits the text at commas and each item at its first colon, so a path may hold colons but no
// commas. "3:C:/a.ppm,10:b.ppm" gives frame 3 with "C:/a.ppm" and frame 10 with "b.ppm". Items
// without a colon, or starting with one, are dropped; a number that cannot be read becomes 0,
// which no frame matches.
std::vector<Request> ParseRequests(const std::string& text)
{
    std::vector<Request> requests;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t colon = item.find(':');
        if (colon != std::string::npos && colon > 0)
            requests.push_back({std::strtol(item.c_str(), nullptr, 10), item.substr(colon + 1)});
        start = end + 1;
    }
    return requests;
}

void WriteLogBeside(const std::string& path)
{
    std::vector<char> text(8192);
    const size_t length = Log_CopyForReport(text.data(), text.size());
    if (FILE* file = std::fopen((path + ".log").c_str(), "wb")) {
        (void)std::fwrite(text.data(), 1, length, file);  // a short log file only shortens the evidence
        (void)std::fclose(file);
    }
}

}  // namespace

bool Seams_WriteBackBuffer(const char* szPath)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice || !szPath)
        return false;
    CD3DSurface* pBackBuffer = nullptr;
    if (FAILED(pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)) || !pBackBuffer)
        return false;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    const FormatInfo* pInfo = nullptr;
    // The order matters: the description must be filled before its format is looked up, and the
    // lock comes last. A true bOk therefore means the lock is held, and the unlock below pairs
    // with it.
    bool bOk = SUCCEEDED(pBackBuffer->GetDesc(&desc)) &&
               (pInfo = GetFormatInfo(static_cast<uint32_t>(desc.Format))) != nullptr &&
               (pInfo->dwBpp == 16 || pInfo->dwBpp == 32) &&
               SUCCEEDED(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    std::vector<uint8_t> pixels;
    if (bOk) {
        pixels.reserve(static_cast<size_t>(desc.Width) * desc.Height * 3);
        for (uint32_t y = 0; y < desc.Height; ++y) {
            // Rows are stepped by the pitch, which may be larger than the width times the pixel
            // size.
            const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            for (uint32_t x = 0; x < desc.Width; ++x) {
                uint32_t raw = 0;
                // Joins the bytes lowest first: 10 20 30 FF becomes 0xFF302010. The top byte is
                // made unsigned before the shift, as 0x80 or more would overflow an int.
                if (pInfo->dwBpp == 32)
                    raw = row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16) | (static_cast<uint32_t>(row[x * 4 + 3]) << 24);
                else
                    raw = row[x * 2] | (row[x * 2 + 1] << 8);
                const uint32_t argb = UnpackColor(raw, pInfo);
                pixels.push_back(static_cast<uint8_t>(argb >> 16));
                pixels.push_back(static_cast<uint8_t>(argb >> 8));
                pixels.push_back(static_cast<uint8_t>(argb));
            }
        }
        (void)pBackBuffer->UnlockRect();  // a read-only lock gives nothing back
    }
    // GetBackBuffer added a reference, given back on success and failure alike; one left over
    // would make a later device reset fail.
    pBackBuffer->Release();
    if (!bOk)
        return false;
    FILE* file = std::fopen(szPath, "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%u %u\n255\n", desc.Width, desc.Height);
    const bool bWritten = std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    // Closing comes first in the test so that the file is closed even after a short write, and a
    // failed final flush also counts as failure.
    return std::fclose(file) == 0 && bWritten;
}

namespace {

void NoteStateFrame()
{
    static const std::string s_sPath = Process_StateTimesPath();
    static const gsState* s_pLastState = nullptr;
    if (s_sPath.empty() || !g_pCurState || g_pCurState == s_pLastState)
        return;
    // Remembered before the file is opened, so a failed open is not tried again every frame. Going
    // from A to B and back to A still writes three lines.
    s_pLastState = g_pCurState;
    if (FILE* file = std::fopen(s_sPath.c_str(), "a")) {
        std::fprintf(file, "%llu %s\n", static_cast<unsigned long long>(Os_MonotonicMilliseconds()),
                     typeid(*g_pCurState).name());
        (void)std::fclose(file);  // a lost line only loses a measurement
    }
}

}  // namespace

namespace {

void (*g_pfnFrameEndHook)() = nullptr;

}  // namespace

void Seams_SetFrameEndHookForTests(void (*pfnHook)())
{
    g_pfnFrameEndHook = pfnHook;
}

void Seams_AfterFrame()
{
    NoteStateFrame();
    if (g_pfnFrameEndHook)
        g_pfnFrameEndHook();
    static const std::vector<Request> s_aRequests = ParseRequests(Process_ScreenshotRequests());
    static long s_nFrame = 0;
    if (s_aRequests.empty())
        return;
    // Counting starts at 1 for the first drawn frame; the frame driver skips this call while
    // paused, so those frames do not count.
    ++s_nFrame;
    for (const Request& request : s_aRequests) {
        if (request.nFrame != s_nFrame)
            continue;
        if (!Seams_WriteBackBuffer(request.sPath.c_str()))
            LogPrintf("Screenshot: %s could not be written\n", request.sPath.c_str());
        // Written even when the picture failed.
        WriteLogBeside(request.sPath);
    }
}
