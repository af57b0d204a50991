// The few settings that start-up and the frame driver read and write. They are held
// here until the settings file joins the build; then they become g_Options.
#pragma once

#include <cstdint>

struct AppOptions {
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwBpp;
    uint32_t bFullscreen;
    int32_t rcWindow[4];  // left, top, right, bottom of the window's outer rectangle
    uint32_t nStarts;
    float fSoundVolume;
    float fMusicVolume;
    uint32_t bDrawMirror;
};

extern AppOptions g_AppOptions;

// Loads the settings (defaults when there are none).
void AppOptions_Load();
// Saves the settings; false when they could not be written.
bool AppOptions_Save();
// Saves a copy (at most 5 deep).
void AppOptions_Push();
// Commit 1: keep the changes and save; 0: go back to the copy.
void AppOptions_Pop(int commit);
