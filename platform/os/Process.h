// Starting helper programs and small async-signal-safe output helpers.
#pragma once

#include <cstddef>
#include <string>

// Runs the program at szPath with the argument list (null-terminated, argv[0]
// first) and waits for it; its exit code, or -1 when it could not be started or
// did not exit normally. Async-signal-safe (fork, execv, waitpid).
int Process_RunAndWait(const char* szPath, const char* const* arguments);

// The folder that holds the running program ("." when unknown).
std::string Process_GetExecutableFolder();

// Writes text to standard error; async-signal-safe.
void Process_WriteStderr(const char* szText);

// Writes length bytes to the file, which is created with owner-only permissions
// when missing; bAppend adds them at its end, otherwise they replace what it held.
// Async-signal-safe; false on failure.
bool Process_WriteFile(const char* szPath, bool bAppend, const char* pText, size_t length);

// Creates or replaces the file (owner-only permissions) with length bytes;
// async-signal-safe; false on failure.
bool Process_WriteNewFile(const char* szPath, const char* pText, size_t length);

// Test seam: reports go to a file instead of a dialog (ZENTHAR_REPORT_MODE=file),
// so that nothing ever waits for a player in CI.
bool Process_ReportFileMode();
// Test seam: the report file named by ZENTHAR_REPORT_FILE; empty when none is named.
std::string Process_ReportFileOverride();
// Test seam: the back-buffer dumps asked for by ZENTHAR_SCREENSHOTS, a list of
// "frame:path" separated by commas; empty when the variable is not set.
std::string Process_ScreenshotRequests();
// Test seam: the file named by ZENTHAR_STATE_TIMES; empty when none is named.
std::string Process_StateTimesPath();
// Test seam: the game server's address given by ZENTHAR_SERVER ("host[:port]");
// empty when the variable is not set.
std::string Process_ServerOverride();
