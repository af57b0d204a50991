// Decodes arbitrary bytes as a WAVE file and loads them as a mixer sample
// (which also tries Ogg Vorbis), then plays a little of what loaded.
#include "tests/fuzz/FuzzTarget.h"

#include "platform/audio/PlatformAudio.h"
#include "platform/audio/WavReader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

int FuzzOneInput(const uint8_t* data, size_t size)
{
    static const bool bStarted = Audio_Init(kAudioDeviceNone, 44100);
    WavSound sound;
    if (Wav_Decode(data, size, sound)) {
        if (sound.dwChannels < 1 || sound.dwChannels > 2 || sound.aSamples.size() % sound.dwChannels != 0)
            std::abort();
    }
    if (!bStarted)
        return 0;
    const AudioHandle sample = Audio_SampleLoad(data, size, 2, kAudioSampleOverVolume);
    if (sample) {
        const AudioHandle channel = Audio_SampleGetChannel(sample);
        if (!Audio_ChannelSetAttributes(channel, 96000, 100, -30) || !Audio_ChannelPlay(channel, true))
            std::abort();
        int16_t out[512 * 2];
        if (!Audio_Render(out, 512))
            std::abort();
        Audio_SampleFree(sample);
    }
    return 0;
}
