// The application's side of the frame and of the device's life: the hooks the
// device framework calls. Thread: main.
#pragma once

#include <cstdint>

int32_t Main_Init();
int32_t Main_Frame();
int32_t Main_RenderPaused();
void Main_PAUSE();
void Main_Resume();
int32_t Main_RestoreDeviceObjects();
int32_t Main_InvalidateDeviceObjects();
int32_t Main_Close();

// The GUI's end at program close: its windows, skin sheets, icons and sprites.
void Main_ResetGui();

// Fills the framework's hook table and the service table with the real calls.
void Main_InstallHooks();

// Test seam: called at the start of every frame of the frame driver (null: none).
void Main_SetFrameHookForTests(void (*pfnHook)());
