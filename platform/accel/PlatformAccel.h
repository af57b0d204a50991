// The laptop accelerometer: the hard-disk protection driver's position file,
// a line of text "(x,y)" with two signed integers. The path can be changed
// (tests point it at a file of their own). Thread: main.
#pragma once

#include <cstdint>

constexpr const char* kAccelDefaultPath = "/sys/devices/platform/hdaps/position";

// Sets the position file's path for the next Accel_Open; null restores the default.
void Accel_SetPath(const char* szPath);
// Opens the position file for reading; false when it cannot be opened.
bool Accel_Open();
void Accel_Close();
bool Accel_IsOpen();
// Reads the current position from the start of the file. False when the device
// is not open, gave no bytes, or the text is not "(x,y)" with values in 16 bits.
bool Accel_ReadPosition(int16_t* pX, int16_t* pY);
// Parses "(x,y)" (blanks allowed around the numbers, a line end after it).
bool Accel_ParsePosition(const char* pText, int length, int16_t* pX, int16_t* pY);
