// A controller plug-in for the tests, built in several variants by the
// definitions PLUGIN_NAME_ID (which name below), PLUGIN_START (Start's result),
// PLUGIN_BUTTONS (exports ReadButtons) and PLUGIN_CENTER (exports Center).
#include <cstdint>

namespace {

constexpr const char* kNames[] = {
    "Twin",
    "Broken",
    // Bytes outside 0x20..0x7F and more than 16 characters.
    "\xE9Tilt\x01\x42oard\xFF Deluxe 2000 XL",
    "TestTilt",
};

int g_nPlays = 0;
int g_nReads = 0;
bool g_bStarted = false;
[[maybe_unused]] constexpr unsigned kButtonSequence[] = {1, 3, 2, 2, 0};  // read only with ReadButtons

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char* GetZentharControllerName()
{
    return kNames[PLUGIN_NAME_ID];
}

__attribute__((visibility("default"))) int IsAvailable()
{
    return PLUGIN_START;
}

__attribute__((visibility("default"))) int Start()
{
    g_bStarted = PLUGIN_START != 0;
    g_nPlays = 0;
    g_nReads = 0;
    return PLUGIN_START;
}

__attribute__((visibility("default"))) void Stop()
{
    g_bStarted = false;
}

__attribute__((visibility("default"))) void Play()
{
    ++g_nPlays;
}

// x tells how many runs were started, y is fixed.
__attribute__((visibility("default"))) int Read(float* pX, float* pY)
{
    if (!g_bStarted)
        return 0;
    *pX = 0.25f * static_cast<float>(g_nPlays);
    *pY = -0.5f;
    return 1;
}

#if PLUGIN_BUTTONS
__attribute__((visibility("default"))) int ReadButtons(unsigned* pBits)
{
    if (!g_bStarted)
        return 0;
    *pBits = kButtonSequence[g_nReads % 5];
    ++g_nReads;
    return 1;
}
#endif

#if PLUGIN_CENTER
__attribute__((visibility("default"))) void Center() {}
#endif
}
