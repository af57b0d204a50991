// Sound effects from samples held in memory and one piece of looping background
// music streamed from the game's file system, with the two global volumes
// (effects and music) that the frame applies. Thread: main, except that the
// loader thread loads samples and the audio thread reads the music's file.
#pragma once

#include "foundation/File.h"
#include "platform/audio/PlatformAudio.h"
#include "platform/window/WindowHandle.h"

#include <cstdint>

constexpr int32_t kSoundInitFailed = static_cast<int32_t>(0x80004005);
constexpr int kMaxStopChannels = 32;  // StopAll leaves a sample with more channels alone

// Which playback a new one takes over when all of a sample's playbacks are busy.
enum class ESoundTakeOver {
    Quietest,  // the quietest, the oldest among equals
    Oldest,    // the one that has played longest
};

class CSound {
public:
    CSound() = default;
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Loads the file through the file system as a sample with maxPlaybacks
    // voices, taking one over by the rule when all are busy; a missing or
    // unreadable file leaves the sound empty.
    void Load(const char* szName, int maxPlaybacks, ESoundTakeOver takeOver = ESoundTakeOver::Quietest);
    // Plays once from the start with this sound's volume, frequency and pan.
    void Play();
    // Stops every channel of the sample (none when more than 32 play).
    void StopAll();
    // Volume = integer part of v x 100; used by the next Play.
    void SetVolume(float v);
    void Free();

    AudioHandle m_hSample = 0;
    int32_t m_nVolume = 100;      // 0-100
    int32_t m_nFrequency = -1;    // Hz; the sample's own rate once loaded
    int32_t m_nPan = 0;           // -100..100
};

class CMusic {
public:
    CMusic() = default;
    ~CMusic();
    CMusic(const CMusic&) = delete;
    CMusic& operator=(const CMusic&) = delete;

    // Switches to the named music (looped); nothing when it is the current name
    // (letter case ignored) unless bForce. A missing file leaves no music.
    void Play(const char* szName, int bForce);
    // Stops and frees the stream and closes its file.
    void Release();

    AudioHandle m_hStream = 0;
    char m_szName[260] = {};
    CFile* m_pFile = nullptr;  // read by the audio thread through MusicFileProc
};

extern CMusic g_Music;
extern float g_fSoundVolume;  // 0..1, the last value given to SetSoundVolume
extern float g_fMusicVolume;  // 0..1, the last value given to SetMusicVolume

// Starts the mixer on the default output at 44100 Hz; 0, or kSoundInitFailed
// (the game then runs silent).
int32_t SoundInit(HWND hWnd);
// Releases the music (stream and file; its name is forgotten), then stops the
// mixer (after every sample was freed).
void SoundFree();
void SetSoundVolume(float v);
// Sets the music and stream volumes; 0 pauses the music, a volume above 0
// resumes or starts it.
void SetMusicVolume(float v);
// Sets both volumes again from the last values (on resume after focus loss).
void ApplyVolumes();
// The music stream's user file: close, read, length and seek on g_Music's file.
uint32_t MusicFileProc(uint32_t action, uint32_t param1, void* param2, void* pMusic);
