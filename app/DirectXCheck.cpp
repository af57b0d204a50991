// A GL 2.1 context is what the device layer needs to offer the DirectX 8.1 device.
#include "app/DirectXCheck.h"

#include "platform/window/PlatformWindow.h"

#include <cstdio>

namespace {

// Turns the OpenGL version that can be had into a packed DirectX version for start-up to judge.
// Loading probes once and keeps the result in these variables; detection reads it from there while
// loaded and otherwise probes for itself without storing anything. Freeing only forgets the stored
// result.
int g_nTestGlMajor = -1;
int g_nTestGlMinor = 0;
bool g_bLoaded = false;
int g_nLoadedMajor = 0;  // the version found by the load, so detection needs no second probe
int g_nLoadedMinor = 0;

bool QueryGlVersion(int* pMajor, int* pMinor)
{
    // A test major of 0 still fills the outputs but reports failure, so callers use the numbers
    // only on success.
    if (g_nTestGlMajor >= 0) {
        *pMajor = g_nTestGlMajor;
        *pMinor = g_nTestGlMinor;
        return g_nTestGlMajor > 0;
    }
    return Window_ProbeOpenGL(pMajor, pMinor);
}

}  // namespace

int LoadDirectXLibraries()
{
    int major = 0;
    int minor = 0;
    g_bLoaded = QueryGlVersion(&major, &minor);
    // A failed load clears the numbers, so GetDetectedGlVersion cannot return those of an earlier
    // load.
    g_nLoadedMajor = g_bLoaded ? major : 0;
    g_nLoadedMinor = g_bLoaded ? minor : 0;
    return g_bLoaded ? 1 : 0;
}

void GetDetectedGlVersion(int* pMajor, int* pMinor)
{
    *pMajor = g_nLoadedMajor;
    *pMinor = g_nLoadedMinor;
}

void FreeDirectXLibraries()
{
    g_bLoaded = false;
    g_nLoadedMajor = 0;
    g_nLoadedMinor = 0;
}

uint32_t MakeDirectXVersion(uint32_t major, uint32_t minor, char letter, char* szText, size_t textSize)
{
    if (letter >= 'A' && letter <= 'Z')
        letter = static_cast<char>(letter - 'A' + 'a');
    const uint32_t letterValue = (letter >= 'a' && letter <= 'z') ? static_cast<uint32_t>(letter - 'a' + 1) : 0;
    if (szText && textSize > 0) {
        if (letterValue)
            std::snprintf(szText, textSize, "%d.%d%c", static_cast<int>(major), static_cast<int>(minor), letter);
        else
            std::snprintf(szText, textSize, "%d.%d", static_cast<int>(major), static_cast<int>(minor));
    }
    // 8, 1 and 'b' give 0x80102 and the text "8.1b". Nothing is masked, so minor must stay below
    // 256 or it runs into the major part.
    return (major << 16) | (minor << 8) | letterValue;
}

HRESULT DetectDirectXVersion(uint32_t* pVersion, char* szText, size_t textSize)
{
    int major = 0;
    int minor = 0;
    if (g_bLoaded) {
        major = g_nLoadedMajor;
        minor = g_nLoadedMinor;
    } else if (!QueryGlVersion(&major, &minor)) {
        return E_FAIL;  // the caller's preset stays
    }
    char text[32];
    // GL 2.1 or later carries the whole DirectX 8.1 device; anything older offers less than 8.0.
    const bool bEnough = major > 2 || (major == 2 && minor >= 1);
    // GL 2.1 or 3.0 gives 0x80100, which passes Main_Run's minimum of 0x80000; GL 2.0 gives
    // 0x70000, which does not.
    const uint32_t version = bEnough ? MakeDirectXVersion(8, 1, 0, text, sizeof(text))
                                     : MakeDirectXVersion(7, 0, 0, text, sizeof(text));
    if (pVersion)
        *pVersion = version;
    if (szText && textSize > 0)
        std::snprintf(szText, textSize, "%s", text);
    return S_OK;
}

int CompareVersion64(uint64_t a, uint64_t b)
{
    const auto aHigh = static_cast<uint32_t>(a >> 32);
    const auto bHigh = static_cast<uint32_t>(b >> 32);
    // The low halves count only when the high ones are equal: 0x100000000 against 0xFFFFFFFF gives
    // 1, since 1 beats 0 in the high half.
    if (aHigh != bHigh)
        return aHigh > bHigh ? 1 : -1;
    const auto aLow = static_cast<uint32_t>(a);
    const auto bLow = static_cast<uint32_t>(b);
    if (aLow != bLow)
        return aLow > bLow ? 1 : -1;
    return 0;
}

void DirectXCheck_SetGlVersionForTests(int major, int minor)
{
    g_nTestGlMajor = major;
    g_nTestGlMinor = minor;
}
