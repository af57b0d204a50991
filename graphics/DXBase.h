// The window and device framework: creates the window and the device, runs the
// message loop, renders a frame whenever the loop is idle, survives device loss and
// turns fatal device errors into the error report. Module state and free functions.
// Thread: main.
#pragma once

#include "foundation/Buffer.h"

// The system-report text that the error reports include; the framework and the
// enumeration append to it.
extern DataBuffer g_SysReport;
