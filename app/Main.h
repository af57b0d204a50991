// The program's start and end.
#pragma once

// Runs the program with its command line; returns the process exit code.
int Main_Run(int argc, char** argv);
