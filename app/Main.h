// The program's start and end.
#pragma once

// Runs the program with its command line; returns the process exit code.
int Main_Run(int argc, char** argv);

// Ties the layers together through their hooks: replays, meshes, the world's
// sounds and textures, the loading steps, the GUI skin, icons, the frame driver
// and the drawing primitives. Start-up calls it before the window exists.
void Main_InstallLayers();
