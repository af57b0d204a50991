// Test seams of the whole program, asked for through the environment so that a
// test or a benchmark can watch a real run: the back buffer written to picture
// files at chosen frames (ZENTHAR_SCREENSHOTS="frame:path,...", binary PPM, with
// the in-memory log beside it as path + ".log"), and the time of each state's
// first drawn frame (ZENTHAR_STATE_TIMES=path: lines "<monotonic ms> <state>").
// Thread: main.
#pragma once

// Called at the end of every drawn frame, inside the scene.
void Seams_AfterFrame();
// Test seam: a function run by Seams_AfterFrame while the frame's picture is
// still in the back buffer. Only test builds of the
// program set it; null runs nothing.
void Seams_SetFrameEndHookForTests(void (*pfnHook)());
// Writes the back buffer as a binary PPM; false without a device or when the
// back buffer cannot be read or the file written.
bool Seams_WriteBackBuffer(const char* szPath);
