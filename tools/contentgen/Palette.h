// The game's colours, shared by every generated picture: deep teal panels,
// a warm orange accent and soft off-white text.
#pragma once

#include <cstdint>

constexpr uint32_t kNight = 0x0A1E2C;    // darkest background
constexpr uint32_t kDeep = 0x004872;     // menu background (the menu's clear colour)
constexpr uint32_t kTeal = 0x1F6F8B;
constexpr uint32_t kSky = 0x6090AC;      // secondary text
constexpr uint32_t kMist = 0xBFD8E2;
constexpr uint32_t kCream = 0xF4F1EA;
constexpr uint32_t kOrange = 0xED9D54;   // accent (the loading screen's colour)
constexpr uint32_t kGold = 0xF2C14E;
constexpr uint32_t kRed = 0xD9534F;
constexpr uint32_t kBlue = 0x4A90D9;
constexpr uint32_t kGreen = 0x5DBB63;
