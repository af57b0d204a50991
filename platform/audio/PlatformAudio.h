// The sound mixer: samples held in memory and played on a limited number of
// voices each, channels with frequency, volume and pan, looping streams fed
// by a user file, and global volumes, mixed to 44100 Hz 16-bit stereo on SDL's
// audio output. The device kAudioDeviceNone opens no output: the mix is then
// made only by Audio_Render (tests, headless runs). Every call may be made from
// any thread; failures are quiet (0 or false) and a mixer that is not started
// refuses everything.
#pragma once

#include <cstddef>
#include <cstdint>

using AudioHandle = uint32_t;  // 0 = none

constexpr int32_t kAudioDeviceDefault = -1;
constexpr int32_t kAudioDeviceNone = 0;

// Global configuration options, each 0-100.
constexpr uint32_t kAudioConfigSampleVolume = 4;
constexpr uint32_t kAudioConfigStreamVolume = 5;
constexpr uint32_t kAudioConfigMusicVolume = 6;

// Sample flags: when every voice is busy, the quietest one is taken over (the
// oldest among equals), or the one started longest ago (the first when both).
constexpr uint32_t kAudioSampleOverVolume = 0x10000;
constexpr uint32_t kAudioSampleOverOldest = 0x20000;
// Stream flags.
constexpr uint32_t kAudioStreamLoop = 4;

// Channel states.
constexpr int kAudioStopped = 0;
constexpr int kAudioPlaying = 1;
constexpr int kAudioStalled = 2;
constexpr int kAudioPaused = 3;

// Starts the mixer on a device at the output rate (Hz). False when it runs already
// or the device cannot be opened.
[[nodiscard]] bool Audio_Init(int32_t device, uint32_t dwFrequency);
// Stops the output and frees every sample and stream.
void Audio_Free();
bool Audio_IsStarted();

bool Audio_SetConfig(uint32_t option, uint32_t value);
uint32_t Audio_GetConfig(uint32_t option);

// A sample from a WAV (PCM 8/16-bit, 32-bit float) or Ogg Vorbis file in memory,
// mono or stereo, with maxPlaybacks voices (1..65535). 0 when the data is not
// a sound this mixer reads.
AudioHandle Audio_SampleLoad(const void* pData, size_t length, uint32_t maxPlaybacks, uint32_t flags);
struct AudioSampleInfo {
    uint32_t dwFrequency;  // the sample's own rate, Hz
    uint32_t dwChannels;
    uint32_t dwFrames;
    uint32_t dwMaxPlaybacks;
};
bool Audio_SampleGetInfo(AudioHandle sample, AudioSampleInfo* pInfo);
// A voice of the sample, stopped, with the sample's rate, volume 100 and pan 0.
// A free voice is used first; when none is free, a busy voice is taken over by
// the sample's take-over flag (its handle dies), else 0.
AudioHandle Audio_SampleGetChannel(AudioHandle sample);
// The number of the sample's voices that play or are paused; when pChannels is
// given it receives their handles (room for the count is the caller's).
int Audio_SampleGetChannels(AudioHandle sample, AudioHandle* pChannels);
bool Audio_SampleFree(AudioHandle sample);

// Channel calls work on sample voices and on streams alike.
bool Audio_ChannelPlay(AudioHandle channel, bool bRestart);
bool Audio_ChannelPause(AudioHandle channel);
bool Audio_ChannelStop(AudioHandle channel);
// Frequency in Hz (100..200000), volume 0-100, pan -100 (left) .. 100 (right).
bool Audio_ChannelSetAttributes(AudioHandle channel, int32_t frequency, int32_t volume, int32_t pan);
bool Audio_ChannelGetAttributes(AudioHandle channel, int32_t* pFrequency, int32_t* pVolume, int32_t* pPan);
// kAudioStopped for an unknown handle.
int Audio_ChannelGetState(AudioHandle channel);

// A user file feeds a stream: the procedure is called with the action and its
// parameters and returns the action's result.
constexpr uint32_t kAudioFileClose = 0;   // -> 1
constexpr uint32_t kAudioFileRead = 1;    // param1 bytes into param2 -> bytes read
constexpr uint32_t kAudioFileLength = 3;  // -> the file's length
constexpr uint32_t kAudioFileSeek = 4;    // to the absolute position param1 -> 1 on success
using AudioFileProc = uint32_t (*)(uint32_t action, uint32_t param1, void* param2, void* pUser);

// An Ogg Vorbis stream over a user file; 0 when the file is not one. The file is
// closed (kAudioFileClose) when the stream is freed, or at once when creation fails.
// Decoding runs in the mix, so the procedure is called on the audio thread.
AudioHandle Audio_StreamCreateFileUser(uint32_t buffered, uint32_t flags, AudioFileProc pfnProc, void* pUser);
bool Audio_StreamFree(AudioHandle stream);

// Mixes frames of interleaved stereo into pOut. Only with kAudioDeviceNone;
// false otherwise.
bool Audio_Render(int16_t* pOut, uint32_t frames);
