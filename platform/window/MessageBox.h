// Plain message boxes: a system dialog when a display is there, else standard error.
#pragma once

#include <cstdint>

constexpr uint32_t kMessageBoxError = 0x10;    // stop icon
constexpr uint32_t kMessageBoxWarning = 0x30;
constexpr uint32_t kMessageBoxInfo = 0x40;

// Shows the text with its caption and waits until it is closed. In the test mode
// (ZENTHAR_REPORT_MODE=file) and without a display it writes to standard error.
void Os_MessageBox(const char* szText, const char* szCaption, uint32_t dwFlags);
