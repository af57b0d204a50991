// Sound effects and music over the platform mixer.
#include "sound/Sound.h"

#include "foundation/FileSystem.h"
#include "foundation/Memory.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

CMusic g_Music;
float g_fSoundVolume = 0.0f;
float g_fMusicVolume = 0.0f;

namespace {

uint32_t VolumePercent(float v)
{
    const int32_t percent = static_cast<int32_t>(v * 100.0f);  // integer part
    return percent < 0 ? 0 : (percent > 100 ? 100 : static_cast<uint32_t>(percent));
}

bool MusicPlaying(AudioHandle stream)
{
    const int state = Audio_ChannelGetState(stream);
    return stream && (state == kAudioPlaying || state == kAudioStalled);
}

}  // namespace

int32_t SoundInit(HWND /*hWnd*/)
{
    return Audio_Init(kAudioDeviceDefault, 44100) ? 0 : kSoundInitFailed;
}

void SoundFree()
{
    // The stream belongs to the mixer: the music's own release at program end
    // would come after the mixer is gone.
    g_Music.Release();
    g_Music.m_szName[0] = '\0';
    Audio_Free();
}

void SetSoundVolume(float v)
{
    g_fSoundVolume = v;
    Audio_SetConfig(kAudioConfigSampleVolume, VolumePercent(v));
}

void SetMusicVolume(float v)
{
    g_fMusicVolume = v;
    Audio_SetConfig(kAudioConfigMusicVolume, VolumePercent(v));
    Audio_SetConfig(kAudioConfigStreamVolume, VolumePercent(v));
    const AudioHandle stream = g_Music.m_hStream;
    const bool bPlaying = MusicPlaying(stream);
    if (v == 0.0f) {
        if (bPlaying)
            Audio_ChannelPause(stream);
        return;
    }
    if (stream && !bPlaying) {
        if (Audio_ChannelGetState(stream) == kAudioPaused)
            Audio_ChannelPlay(stream, false);
        else
            Audio_ChannelPlay(stream, true);
    }
}

void ApplyVolumes()
{
    Audio_SetConfig(kAudioConfigSampleVolume, VolumePercent(g_fSoundVolume));
    SetMusicVolume(g_fMusicVolume);
}

void CSound::Load(const char* szName, int maxPlaybacks, ESoundTakeOver takeOver)
{
    size_t size = 0;
    void* pData = memLoadFile(szName, &size);
    if (!pData)
        return;
    const uint32_t max = maxPlaybacks < 1 ? 1u : static_cast<uint32_t>(maxPlaybacks);
    const uint32_t flags = takeOver == ESoundTakeOver::Oldest ? kAudioSampleOverOldest : kAudioSampleOverVolume;
    m_hSample = Audio_SampleLoad(pData, size, max, flags);
    memFree(pData);
    AudioSampleInfo info{};
    if (m_hSample && Audio_SampleGetInfo(m_hSample, &info))
        m_nFrequency = static_cast<int32_t>(info.dwFrequency);
}

void CSound::Play()
{
    if (!m_hSample)
        return;
    const AudioHandle channel = Audio_SampleGetChannel(m_hSample);
    if (!channel)
        return;
    Audio_ChannelPause(channel);
    Audio_ChannelSetAttributes(channel, m_nFrequency, m_nVolume, m_nPan);
    Audio_ChannelPlay(channel, true);
}

void CSound::StopAll()
{
    if (!m_hSample)
        return;
    const int count = Audio_SampleGetChannels(m_hSample, nullptr);
    if (count <= 0 || count > kMaxStopChannels)
        return;
    AudioHandle channels[kMaxStopChannels];
    // A voice may end between the two calls; the second count is what was written.
    const int got = Audio_SampleGetChannels(m_hSample, channels);
    for (int i = 0; i < got && i < kMaxStopChannels; ++i)
        Audio_ChannelStop(channels[i]);
}

void CSound::SetVolume(float v)
{
    m_nVolume = static_cast<int32_t>(v * 100.0f);
}

void CSound::Free()
{
    StopAll();
    if (m_hSample)
        Audio_SampleFree(m_hSample);
    m_hSample = 0;
}

CMusic::~CMusic()
{
    Release();
}

void CMusic::Release()
{
    if (m_hStream) {
        Audio_ChannelStop(m_hStream);
        Audio_StreamFree(m_hStream);  // closes the file through MusicFileProc
        m_hStream = 0;
    }
    if (m_pFile) {
        g_FileSystem.Close(m_pFile);
        m_pFile = nullptr;
    }
}

void CMusic::Play(const char* szName, int bForce)
{
    if (!szName)
        szName = "";
    if (!bForce && strcasecmp(szName, m_szName) == 0)
        return;
    Release();
    std::snprintf(m_szName, sizeof(m_szName), "%s", szName);
    m_pFile = g_FileSystem.Open(m_szName, "rb");
    if (!m_pFile)
        return;
    m_hStream = Audio_StreamCreateFileUser(1, kAudioStreamLoop, MusicFileProc, this);
    if (m_hStream && g_fMusicVolume > 0.0f)
        Audio_ChannelPlay(m_hStream, true);
}

uint32_t MusicFileProc(uint32_t action, uint32_t param1, void* param2, void* pMusic)
{
    auto* pOwner = static_cast<CMusic*>(pMusic);
    CFile* pFile = pOwner ? pOwner->m_pFile : nullptr;
    switch (action) {
    case kAudioFileClose:
        if (pFile)
            g_FileSystem.Close(pFile);
        if (pOwner)
            pOwner->m_pFile = nullptr;
        return 1;
    case kAudioFileRead:
        return pFile ? pFile->Read(param2, param1) : 0;
    case kAudioFileLength: {
        if (!pFile)
            return 0;
        const uint32_t position = pFile->Tell();
        const uint32_t size = pFile->Size();
        pFile->Seek(position, 0);
        return size;
    }
    case kAudioFileSeek:
        return pFile && pFile->Seek(param1, 0) == 0 ? 1 : 0;
    default:
        return 0;
    }
}
