// The crash and error reports: builds the report text (exception, game and system
// sections) and hands it to the reporter program, which shows the dialog and can
// send it; in the test mode the report goes to a file and no window opens.
#pragma once

#include <cstddef>

// Installs the crash handler and makes ErrorReport build the real report. First
// step of start-up; also gathers the facts the report needs later.
void InstallCrashHandler();

// The server address handed to the reporter program (host and port on its
// command line), copied from the current setting; again after the setting is loaded.
void BugReport_UpdateServerAddress();

// The DirectX line of the system section, from the start-up check.
void BugReport_SetDirectXVersion(int bDetected, unsigned int dwVersion, const char* szVersion);
// The display lines of the system section ("Display[%i]:\t%s"), from the window layer.
void BugReport_GatherDisplays();

// Test seam: more player lines for the game section, after the local profiles.
using BugReportPlayerWriter = void (*)(void (*pfnLine)(unsigned int playerUid, const char* szName));
void BugReport_SetPlayerWriter(BugReportPlayerWriter writer);

// Builds the error report for the message into out (for tests); the length written.
size_t BugReport_BuildErrorReport(const char* szMessage, char* out, size_t capacity);
