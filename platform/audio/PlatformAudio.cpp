// The mixer: samples decoded to 16-bit frames, voices and streams resampled by
// linear interpolation into a float mix, then scaled by the global volumes and
// clipped to 16-bit stereo. One lock guards every table; the SDL callback (or
// Audio_Render) mixes under it. Stream decoding runs inside the mix, so a
// stream's file procedure is called while the lock is held; it must not call
// back into the mixer.
#include "platform/audio/PlatformAudio.h"

#include "platform/audio/WavReader.h"

#include <SDL.h>
#include <dlfcn.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Plays decoded samples and Ogg Vorbis streams that are addressed by handles. Loading a sample or
// creating a stream does its decoding work before taking the lock, then enters the object in
// g_Mixer under a new handle. Channel calls look the handle up and change its ChannelState, which
// the next mix reads. A sample hands out voices through Audio_SampleGetChannel, whereas a stream
// is its own channel. Audio_Init must come first, and Audio_Free stops the output before it
// empties the tables.
constexpr int32_t kMinFrequency = 100;
constexpr int32_t kMaxFrequency = 200000;
// The limit is 67,108,864 frames, which is about 25 minutes at 44100 Hz and less at higher rates.
// It applies to Vorbis samples.
constexpr uint32_t kMaxVorbisFrames = 1u << 26;  // a sample longer than 25 minutes is refused
// Serves both as the most frames asked of one decode and as the amount that must be used up before
// MixStream trims its buffer.
constexpr size_t kStreamChunkFrames = 4096;

// The part that voices and streams have in common, so the channel calls work on either. Frequency
// is the playback rate in Hz, volume runs from 0 to 100, and pan from -100 (left) to 100 (right).
struct ChannelState {
    AudioHandle handle = 0;
    int nState = kAudioStopped;
    int32_t nFrequency = 44100;
    int32_t nVolume = 100;
    int32_t nPan = 0;
    uint64_t qwStartOrder = 0;  // when it last started from the beginning
};

struct Sample;

// One playback of a sample. The voices of a sample share its data and differ in position and
// channel settings.
struct Voice {
    ChannelState channel;
    double dPosition = 0.0;  // in the sample's frames
};

struct Sample {
    AudioHandle handle = 0;
    uint32_t dwFrequency = 0;
    uint32_t dwChannels = 0;
    uint32_t dwFlags = 0;
    std::vector<int16_t> aSamples;
    std::vector<Voice> aVoices;  // the voice slots; a slot with handle 0 is free

    // Counts frames, not values: six interleaved stereo values are three frames. dwChannels must
    // be nonzero.
    uint32_t Frames() const { return static_cast<uint32_t>(aSamples.size() / dwChannels); }
};

// Held by unique_ptr so that its address stays fixed: the Vorbis library keeps a pointer to it and
// passes that to the Stream callbacks.
struct Stream {
    ChannelState channel;
    OggVorbis_File vorbis{};
    // Set once the library has taken over the file; CloseStreamFile calls ov_clear only then.
    bool bOpen = false;
    bool bLoop = false;
    bool bEnded = false;          // the file ended (without loop)
    AudioFileProc pfnProc = nullptr;
    void* pUser = nullptr;
    uint64_t qwFilePosition = 0;  // the user file's read position
    uint32_t dwChannels = 0;
    uint32_t dwRate = 0;
    // Holds two values per frame whatever the file's channel count, since DecodeMore converts to
    // stereo.
    std::vector<float> aPending;  // decoded frames not yet consumed (interleaved)
    size_t nPendingFrames = 0;
    double dPosition = 0.0;       // in pending frames
};

struct Mixer {
    bool bStarted = false;
    SDL_AudioDeviceID device = 0;  // 0: no output (offline)
    uint32_t dwRate = 44100;
    uint32_t aConfig[3] = {100, 100, 100};  // sample, stream, music volumes
    // One counter numbers samples, streams and voices alike, so a handle from one group is not
    // mistaken for another.
    AudioHandle nextHandle = 1;
    uint64_t qwStartCounter = 0;
    std::map<AudioHandle, std::unique_ptr<Sample>> samples;
    std::map<AudioHandle, std::unique_ptr<Stream>> streams;
    std::vector<float> aMix;
};

std::recursive_mutex g_Lock;
Mixer g_Mixer;  // Guarded by g_Lock

AudioHandle NewHandle()
{
    AudioHandle handle = g_Mixer.nextHandle++;
    // 0 means "no handle" throughout, so the counter skips it when it wraps. The caller must hold
    // g_Lock.
    if (g_Mixer.nextHandle == 0)
        g_Mixer.nextHandle = 1;
    return handle;
}

// The channel of a handle: a voice of a sample or a stream. pVoice/pStream tell which.
ChannelState* FindChannel(AudioHandle handle, Voice** ppVoice = nullptr, Stream** ppStream = nullptr)
{
    // Free voice slots carry handle 0, so a search for 0 would match one of them.
    if (handle == 0)
        return nullptr;
    auto streamIt = g_Mixer.streams.find(handle);
    if (streamIt != g_Mixer.streams.end()) {
        if (ppStream)
            *ppStream = streamIt->second.get();
        return &streamIt->second->channel;
    }
    // Voices have no index of their own and are searched sample by sample. A sample's own handle
    // is not a channel and ends in null.
    for (auto& [sampleHandle, pSample] : g_Mixer.samples)
        for (Voice& voice : pSample->aVoices)
            if (voice.channel.handle == handle) {
                if (ppVoice)
                    *ppVoice = &voice;
                return &voice.channel;
            }
    return nullptr;
}

// Turns down the side away from the pan and leaves the other at full level: 25 gives left 0.75 and
// right 1, and -100 gives left 1 and right 0. Pan must lie within -100 to 100.
void PanGains(int32_t pan, float* pLeft, float* pRight)
{
    *pLeft = pan > 0 ? 1.0f - static_cast<float>(pan) / 100.0f : 1.0f;
    *pRight = pan < 0 ? 1.0f + static_cast<float>(pan) / 100.0f : 1.0f;
}

// --- Ogg Vorbis over memory and over the user file -------------------------

struct MemoryFile {
    const uint8_t* pData;
    size_t size;
    // Stays between 0 and size, because MemoryRead advances by no more than what is left and
    // MemorySeek refuses other targets. The subtraction in MemoryRead therefore cannot wrap.
    size_t position;
};

size_t MemoryRead(void* pBuffer, size_t size, size_t count, void* pSource)
{
    auto* pFile = static_cast<MemoryFile*>(pSource);
    if (size == 0)
        return 0;
    const size_t wanted = size * count;
    const size_t left = pFile->size - pFile->position;
    const size_t bytes = std::min(wanted, left);
    std::memcpy(pBuffer, pFile->pData + pFile->position, bytes);
    pFile->position += bytes;
    // Returns whole items as fread does, and 0 at the end of the data.
    return bytes / size;
}

int MemorySeek(void* pSource, ogg_int64_t offset, int whence)
{
    auto* pFile = static_cast<MemoryFile*>(pSource);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(pFile->position);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(pFile->size);
    const ogg_int64_t target = base + offset;
    // A target equal to size is allowed, because the library seeks to the end to learn the length.
    if (target < 0 || target > static_cast<ogg_int64_t>(pFile->size))
        return -1;
    pFile->position = static_cast<size_t>(target);
    return 0;
}

long MemoryTell(void* pSource)
{
    return static_cast<long>(static_cast<MemoryFile*>(pSource)->position);
}

bool DecodeVorbisMemory(const uint8_t* pData, size_t size, WavSound& sound)
{
    MemoryFile file{pData, size, 0};
    // There is no close callback, as the memory belongs to the caller.
    const ov_callbacks callbacks{MemoryRead, MemorySeek, nullptr, MemoryTell};
    OggVorbis_File vorbis;
    if (ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks) != 0)
        return false;
    const vorbis_info* pInfo = ov_info(&vorbis, -1);
    // MixVoice handles mono and interleaved stereo, so other channel counts are refused.
    bool bOk = pInfo && pInfo->channels >= 1 && pInfo->channels <= 2 && pInfo->rate >= 1000 && pInfo->rate <= 192000;
    std::vector<int16_t> samples;
    if (bOk) {
        const uint32_t channels = static_cast<uint32_t>(pInfo->channels);
        char buffer[8192];
        int section = 0;
        for (;;) {
            // Asks for signed 16-bit little-endian values, already interleaved by channel.
            const long bytes = ov_read(&vorbis, buffer, sizeof(buffer), 0, 2, 1, &section);
            // A hole is a gap in the data, not the end; decoding continues behind it.
            if (bytes == OV_HOLE)
                continue;
            if (bytes < 0) {
                bOk = false;
                break;
            }
            if (bytes == 0)
                break;
            const vorbis_info* pSection = ov_info(&vorbis, section);
            if (!pSection || static_cast<uint32_t>(pSection->channels) != channels) {
                bOk = false;  // a chained file whose channel count changes
                break;
            }
            const size_t count = static_cast<size_t>(bytes) / 2;
            const size_t oldSize = samples.size();
            // Tested before the buffer grows, so an overlong file is given up without storing more
            // than the limit.
            if ((oldSize + count) / channels > kMaxVorbisFrames) {
                bOk = false;
                break;
            }
            samples.resize(oldSize + count);
            std::memcpy(samples.data() + oldSize, buffer, count * 2);
        }
        if (bOk) {
            sound.dwFrequency = static_cast<uint32_t>(pInfo->rate);
            sound.dwChannels = channels;
            // Drops an incomplete last frame: five stereo values become four.
            samples.resize(samples.size() / channels * channels);
            sound.aSamples = std::move(samples);
        }
    }
    // Reached on every path after a successful open. pInfo points into the decoder's data, so the
    // rate has to be read before this call.
    ov_clear(&vorbis);
    return bOk;
}

size_t StreamRead(void* pBuffer, size_t size, size_t count, void* pSource)
{
    auto* pStream = static_cast<Stream*>(pSource);
    if (size == 0 || count == 0)
        return 0;
    // The file procedure takes a 32-bit length, so a larger request is cut down and the library
    // gets a short read.
    const size_t wanted = std::min<size_t>(size * count, 0x7FFFFFFF);
    const uint32_t got = pStream->pfnProc(kAudioFileRead, static_cast<uint32_t>(wanted), pBuffer, pStream->pUser);
    // Limits the reported count to what was asked for, so qwFilePosition cannot run ahead on a
    // larger return value.
    const size_t bytes = std::min<size_t>(got, wanted);
    pStream->qwFilePosition += bytes;
    return bytes / size;
}

int StreamSeek(void* pSource, ogg_int64_t offset, int whence)
{
    auto* pStream = static_cast<Stream*>(pSource);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(pStream->qwFilePosition);
    else if (whence == SEEK_END)
        base = pStream->pfnProc(kAudioFileLength, 0, nullptr, pStream->pUser);
    const ogg_int64_t target = base + offset;
    // The procedure takes a 32-bit offset, so a target past 4 GiB is refused instead of being
    // truncated.
    if (target < 0 || target > 0xFFFFFFFFll)
        return -1;
    if (!pStream->pfnProc(kAudioFileSeek, static_cast<uint32_t>(target), nullptr, pStream->pUser))
        return -1;
    // Updated after the procedure has accepted the seek, so a refused one leaves StreamTell at the
    // old position.
    pStream->qwFilePosition = static_cast<uint64_t>(target);
    return 0;
}

int StreamClose(void* pSource)
{
    auto* pStream = static_cast<Stream*>(pSource);
    // Runs inside ov_clear, which makes that call the end of the caller's file once a stream is
    // open.
    pStream->pfnProc(kAudioFileClose, 0, nullptr, pStream->pUser);
    return 0;
}

long StreamTell(void* pSource)
{
    return static_cast<long>(static_cast<Stream*>(pSource)->qwFilePosition);
}

// Appends decoded frames to the stream's pending buffer; false at the end of
// the file (after a loop seek that failed, or without loop).
bool DecodeMore(Stream& stream)
{
    float** ppChannels = nullptr;
    int section = 0;
    // Holes and loop seeks use up attempts. The bound keeps a looping file that yields no frames
    // from holding the mix forever; running out of attempts counts as the end.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const long frames = ov_read_float(&stream.vorbis, &ppChannels, static_cast<int>(kStreamChunkFrames), &section);
        if (frames == OV_HOLE)
            continue;
        if (frames < 0)
            return false;
        if (frames == 0) {
            // The end: go on from the first frame, so the loop has no gap.
            if (!stream.bLoop || ov_pcm_seek(&stream.vorbis, 0) != 0)
                return false;
            continue;
        }
        // Looked up for each decoded block, because the channel count may change between the
        // sections of a chained file. Mono is copied to both sides, and channels past the second
        // are dropped.
        const vorbis_info* pInfo = ov_info(&stream.vorbis, section);
        const int channels = pInfo ? pInfo->channels : 0;
        if (channels < 1)
            return false;
        const size_t oldSize = stream.aPending.size();
        stream.aPending.resize(oldSize + static_cast<size_t>(frames) * 2);
        for (long i = 0; i < frames; ++i) {
            const float left = ppChannels[0][i];
            const float right = channels > 1 ? ppChannels[1][i] : left;
            stream.aPending[oldSize + static_cast<size_t>(i) * 2] = left;
            stream.aPending[oldSize + static_cast<size_t>(i) * 2 + 1] = right;
        }
        stream.nPendingFrames += static_cast<size_t>(frames);
        return true;
    }
    return false;
}

void RestartStream(Stream& stream)
{
    // Frames decoded before the restart belong to the old position and must not be heard after it.
    stream.aPending.clear();
    stream.nPendingFrames = 0;
    stream.dPosition = 0.0;
    stream.bEnded = false;
    // If the seek fails, the stream counts as ended with nothing pending, so the next mix stops
    // its channel.
    if (ov_pcm_seek(&stream.vorbis, 0) != 0)
        stream.bEnded = true;
}

// --- Mixing ------------------------------------------------------------------

void MixVoice(Sample& sample, Voice& voice, float* pMix, uint32_t frames, float globalGain)
{
    const uint32_t sampleFrames = sample.Frames();
    // Without this check the loop would still stop the voice, but the decision is made here before
    // any gain is worked out.
    if (sampleFrames == 0) {
        voice.channel.nState = kAudioStopped;
        return;
    }
    // Sample frames advanced per output frame: a 22050 Hz voice in a 44100 Hz mix moves by 0.5, so
    // each source frame spans two output frames. Raising nFrequency therefore raises the pitch
    // too.
    const double step = static_cast<double>(voice.channel.nFrequency) / g_Mixer.dwRate;
    const float gain = globalGain * static_cast<float>(voice.channel.nVolume) / 100.0f;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    PanGains(voice.channel.nPan, &leftGain, &rightGain);
    const int16_t* pData = sample.aSamples.data();
    const uint32_t channels = sample.dwChannels;
    for (uint32_t i = 0; i < frames; ++i) {
        // The position stays past the end when the voice stops; Audio_ChannelPlay sets it back to
        // 0 because the state is then kAudioStopped.
        if (voice.dPosition >= sampleFrames) {
            voice.channel.nState = kAudioStopped;
            return;
        }
        const uint32_t index = static_cast<uint32_t>(voice.dPosition);
        const float fraction = static_cast<float>(voice.dPosition - index);
        // The last frame has no successor and is blended with itself, which avoids a read past the
        // data.
        const uint32_t next = index + 1 < sampleFrames ? index + 1 : index;
        // Blends two neighbouring frames: at position 2.25, with values 100 and 200 in frames 2
        // and 3, the result is 125.
        float left = pData[index * channels] + (pData[next * channels] - pData[index * channels]) * fraction;
        float right = left;
        if (channels == 2)
            right = pData[index * 2 + 1] + (pData[next * 2 + 1] - pData[index * 2 + 1]) * fraction;
        pMix[i * 2] += left * gain * leftGain;
        pMix[i * 2 + 1] += right * gain * rightGain;
        voice.dPosition += step;
    }
}

void MixStream(Stream& stream, float* pMix, uint32_t frames, float globalGain)
{
    const double step = static_cast<double>(stream.channel.nFrequency) / g_Mixer.dwRate;
    // Decoded Vorbis values lie around -1 to 1. The factor 32767 brings them to the scale of the
    // 16-bit samples that share the mix.
    const float gain = globalGain * static_cast<float>(stream.channel.nVolume) / 100.0f * 32767.0f;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    PanGains(stream.channel.nPan, &leftGain, &rightGain);
    for (uint32_t i = 0; i < frames; ++i) {
        // Interpolation needs the frame after the current one.
        while (!stream.bEnded && static_cast<size_t>(stream.dPosition) + 1 >= stream.nPendingFrames) {
            // Setting bEnded leaves this loop but does not stop the channel: the frames already
            // pending are still played.
            if (!DecodeMore(stream))
                stream.bEnded = true;
        }
        const size_t index = static_cast<size_t>(stream.dPosition);
        // Reached when the stream has ended and its last pending frame is used up. The rest of the
        // block gets nothing from this stream.
        if (index >= stream.nPendingFrames) {
            stream.channel.nState = kAudioStopped;
            return;
        }
        const size_t next = index + 1 < stream.nPendingFrames ? index + 1 : index;
        const float fraction = static_cast<float>(stream.dPosition - index);
        const float* p = stream.aPending.data();
        const float left = p[index * 2] + (p[next * 2] - p[index * 2]) * fraction;
        const float right = p[index * 2 + 1] + (p[next * 2 + 1] - p[index * 2 + 1]) * fraction;
        pMix[i * 2] += left * gain * leftGain;
        pMix[i * 2 + 1] += right * gain * rightGain;
        stream.dPosition += step;
    }
    // Drop what was consumed, keeping the current frame for the next interpolation.
    const size_t consumed = std::min(static_cast<size_t>(stream.dPosition), stream.nPendingFrames);
    // Erasing moves the remaining data forward, so it waits until more than 4096 frames are used
    // up. The position drops by the same amount and keeps its fraction: 5000.25 with 5000 frames
    // consumed becomes 0.25.
    if (consumed > kStreamChunkFrames) {
        stream.aPending.erase(stream.aPending.begin(), stream.aPending.begin() + static_cast<ptrdiff_t>(consumed * 2));
        stream.nPendingFrames -= consumed;
        stream.dPosition -= static_cast<double>(consumed);
    }
}

void MixLocked(int16_t* pOut, uint32_t frames)
{
    std::vector<float>& mix = g_Mixer.aMix;
    // The buffer is a member so that its memory is reused from one callback to the next. It must
    // start at zero, because voices and streams add to it.
    mix.assign(static_cast<size_t>(frames) * 2, 0.0f);
    const float sampleGain = static_cast<float>(g_Mixer.aConfig[0]) / 100.0f;
    const float streamGain = static_cast<float>(g_Mixer.aConfig[1]) / 100.0f;
    for (auto& [handle, pSample] : g_Mixer.samples)
        for (Voice& voice : pSample->aVoices)
            if (voice.channel.handle && voice.channel.nState == kAudioPlaying)
                MixVoice(*pSample, voice, mix.data(), frames, sampleGain);
    for (auto& [handle, pStream] : g_Mixer.streams)
        if (pStream->channel.nState == kAudioPlaying)
            MixStream(*pStream, mix.data(), frames, streamGain);
    for (size_t i = 0; i < mix.size(); ++i) {
        // Clipping comes after everything is summed: two voices at 30000 make 60000, which becomes
        // 32767. Clipping each voice alone would not keep the sum in range.
        const float value = std::clamp(mix[i], -32768.0f, 32767.0f);
        pOut[i] = static_cast<int16_t>(std::lrint(value));
    }
}

void SDLCALL AudioCallback(void* /*pUser*/, Uint8* pStream, int length)
{
    std::scoped_lock lock(g_Lock);
    // SDL gives the length in bytes. A stereo frame of 16-bit values takes 4, so 4096 bytes are
    // 1024 frames.
    MixLocked(reinterpret_cast<int16_t*>(pStream), static_cast<uint32_t>(length) / 4);
}

void CloseStreamFile(std::unique_ptr<Stream> pStream)
{
    if (pStream && pStream->bOpen)
        ov_clear(&pStream->vorbis);  // calls the close action
}

// ALSA writes every failed probe (no sound card, no default device) to the
// terminal, a dozen lines at each start. Without a device the mixer runs
// silent anyway, so its library's error output is turned off before SDL opens
// it. The library stays loaded for the process: SDL takes the same copy.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    // Set before the attempt, so a missing library is not looked for again at the next start.
    // Audio_Init calls this with g_Lock held, which also guards the flag.
    s_bDone = true;
    void* pLibrary = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary)
        return;  // no ALSA: nothing to quieten
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(ErrorHandler);
    if (auto pfnSet = reinterpret_cast<SetHandler>(dlsym(pLibrary, "snd_lib_error_set_handler")))
        (void)pfnSet(SilentAlsaError);  // a refusal only leaves the messages on
}

}  // namespace

bool Audio_Init(int32_t device, uint32_t dwFrequency)
{
    std::unique_lock lock(g_Lock);
    if (g_Mixer.bStarted || dwFrequency < 8000 || dwFrequency > 192000)
        return false;
    // Starts from a fresh state: volumes return to 100 and handles count from 1 again, so handles
    // kept from an earlier start must not be used.
    g_Mixer = Mixer{};
    g_Mixer.dwRate = dwFrequency;
    if (device != kAudioDeviceNone) {
        QuietAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(dwFrequency);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        // The number of frames per callback, about 23 ms at 44100 Hz. A change to a channel is
        // heard from the next block on.
        wanted.samples = 1024;
        wanted.callback = AudioCallback;
        SDL_AudioSpec obtained{};
        // SDL converts to whatever the hardware takes; the mix stays at dwFrequency.
        const char* szName = nullptr;
        // Device numbers count from 1 and SDL's indexes from 0. Other values leave the name null,
        // which asks SDL for its default device.
        if (device > 0)
            szName = SDL_GetAudioDeviceName(device - 1, 0);
        g_Mixer.device = SDL_OpenAudioDevice(szName, 0, &wanted, &obtained, 0);
        if (g_Mixer.device == 0) {
            // Balances the SDL_InitSubSystem call above, since Audio_Free does nothing when the
            // mixer has not started.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    g_Mixer.bStarted = true;
    if (g_Mixer.device) {
        // Copied because g_Mixer may not be read once the lock is released. SDL holds its device
        // lock while the callback waits for g_Lock, and pausing needs that device lock, so keeping
        // g_Lock here could block both threads.
        const SDL_AudioDeviceID id = g_Mixer.device;
        lock.unlock();  // the callback takes the lock
        SDL_PauseAudioDevice(id, 0);
    }
    return true;
}

void Audio_Free()
{
    SDL_AudioDeviceID device = 0;
    std::map<AudioHandle, std::unique_ptr<Stream>> streams;
    {
        std::scoped_lock lock(g_Lock);
        if (!g_Mixer.bStarted)
            return;
        device = g_Mixer.device;
        g_Mixer.device = 0;
        // Cleared first, so a load or stream creation still under way on another thread finds the
        // mixer stopped when it takes the lock and adds nothing.
        g_Mixer.bStarted = false;
    }
    if (device) {
        // Done without g_Lock: the callback needs that lock to finish, and this call waits for the
        // callback.
        SDL_CloseAudioDevice(device);  // waits for a running callback
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    {
        std::scoped_lock lock(g_Lock);
        // Streams are moved out so that their file procedures run without the lock. Samples have
        // no caller code to run and are cleared in place.
        streams.swap(g_Mixer.streams);
        g_Mixer.samples.clear();
    }
    for (auto& [handle, pStream] : streams)
        CloseStreamFile(std::move(pStream));
}

bool Audio_IsStarted()
{
    std::scoped_lock lock(g_Lock);
    return g_Mixer.bStarted;
}

bool Audio_SetConfig(uint32_t option, uint32_t value)
{
    std::scoped_lock lock(g_Lock);
    if (!g_Mixer.bStarted || option < kAudioConfigSampleVolume || option > kAudioConfigMusicVolume || value > 100)
        return false;
    g_Mixer.aConfig[option - kAudioConfigSampleVolume] = value;
    return true;
}

uint32_t Audio_GetConfig(uint32_t option)
{
    std::scoped_lock lock(g_Lock);
    // Unlike Audio_SetConfig, this does not need a started mixer; before the first start it
    // reports the default of 100.
    if (option < kAudioConfigSampleVolume || option > kAudioConfigMusicVolume)
        return 0;
    return g_Mixer.aConfig[option - kAudioConfigSampleVolume];
}

AudioHandle Audio_SampleLoad(const void* pData, size_t length, uint32_t maxPlaybacks, uint32_t flags)
{
    if (!Audio_IsStarted() || !pData || maxPlaybacks < 1 || maxPlaybacks > 65535)
        return 0;
    // Decoding happens outside the lock: a loader thread may load while the mix runs.
    WavSound sound;
    const auto* pBytes = static_cast<const uint8_t*>(pData);
    // The content decides the decoder: data that Wav_IsWave does not recognise is tried as Ogg
    // Vorbis.
    const bool bDecoded = Wav_IsWave(pBytes, length) ? Wav_Decode(pBytes, length, sound)
                                                      : DecodeVorbisMemory(pBytes, length, sound);
    if (!bDecoded || sound.aSamples.empty())
        return 0;
    auto pSample = std::make_unique<Sample>();
    pSample->dwFrequency = sound.dwFrequency;
    pSample->dwChannels = sound.dwChannels;
    pSample->dwFlags = flags;
    pSample->aSamples = std::move(sound.aSamples);
    // All voice slots are created here and their number does not change later, so maxPlaybacks is
    // the limit of simultaneous playbacks.
    pSample->aVoices.resize(maxPlaybacks);
    std::scoped_lock lock(g_Lock);
    // Checked again because Audio_Free may have run while the data was being decoded.
    if (!g_Mixer.bStarted)
        return 0;
    pSample->handle = NewHandle();
    const AudioHandle handle = pSample->handle;
    g_Mixer.samples[handle] = std::move(pSample);
    return handle;
}

bool Audio_SampleGetInfo(AudioHandle sample, AudioSampleInfo* pInfo)
{
    std::scoped_lock lock(g_Lock);
    auto it = g_Mixer.samples.find(sample);
    if (it == g_Mixer.samples.end() || !pInfo)
        return false;
    pInfo->dwFrequency = it->second->dwFrequency;
    pInfo->dwChannels = it->second->dwChannels;
    pInfo->dwFrames = it->second->Frames();
    pInfo->dwMaxPlaybacks = static_cast<uint32_t>(it->second->aVoices.size());
    return true;
}

AudioHandle Audio_SampleGetChannel(AudioHandle sample)
{
    std::scoped_lock lock(g_Lock);
    auto it = g_Mixer.samples.find(sample);
    if (it == g_Mixer.samples.end())
        return 0;
    Sample& owner = *it->second;
    Voice* pSlot = nullptr;
    // A voice that was handed out but not yet played counts as stopped too. Play a channel before
    // requesting the next one, or the same slot may be given out again and the earlier handle
    // stops working.
    for (Voice& voice : owner.aVoices)
        if (voice.channel.handle == 0 || voice.channel.nState == kAudioStopped) {
            pSlot = &voice;
            break;
        }
    // If both flags are set, this rule wins over the volume rule. With neither flag, a sample
    // whose voices are all busy yields 0.
    if (!pSlot && (owner.dwFlags & kAudioSampleOverOldest)) {
        // Every voice is busy: take over the one started longest ago.
        for (Voice& voice : owner.aVoices)
            if (!pSlot || voice.channel.qwStartOrder < pSlot->channel.qwStartOrder)
                pSlot = &voice;
    } else if (!pSlot && (owner.dwFlags & kAudioSampleOverVolume)) {
        // Every voice is busy: take over the quietest, the oldest among equals.
        for (Voice& voice : owner.aVoices)
            if (!pSlot || voice.channel.nVolume < pSlot->channel.nVolume ||
                (voice.channel.nVolume == pSlot->channel.nVolume &&
                 voice.channel.qwStartOrder < pSlot->channel.qwStartOrder))
                pSlot = &voice;
    }
    if (!pSlot)
        return 0;
    *pSlot = Voice{};
    // The slot gets a new handle even when it is taken over, so whoever holds the old one finds no
    // channel instead of controlling the new sound.
    pSlot->channel.handle = NewHandle();
    pSlot->channel.nFrequency = static_cast<int32_t>(owner.dwFrequency);
    pSlot->channel.nState = kAudioStopped;
    return pSlot->channel.handle;
}

int Audio_SampleGetChannels(AudioHandle sample, AudioHandle* pChannels)
{
    std::scoped_lock lock(g_Lock);
    auto it = g_Mixer.samples.find(sample);
    if (it == g_Mixer.samples.end())
        return 0;
    int count = 0;
    for (const Voice& voice : it->second->aVoices)
        if (voice.channel.handle &&
            (voice.channel.nState == kAudioPlaying || voice.channel.nState == kAudioPaused)) {
            // With a null array the function just counts. Otherwise the array needs room for as
            // many handles as the sample has voices.
            if (pChannels)
                pChannels[count] = voice.channel.handle;
            ++count;
        }
    return count;
}

bool Audio_SampleFree(AudioHandle sample)
{
    std::scoped_lock lock(g_Lock);
    // Destroys the voices along with the data, so their channel handles become unknown. The lock
    // keeps this from happening in the middle of a mix.
    return g_Mixer.samples.erase(sample) != 0;
}

bool Audio_ChannelPlay(AudioHandle channel, bool bRestart)
{
    std::scoped_lock lock(g_Lock);
    Voice* pVoice = nullptr;
    Stream* pStream = nullptr;
    ChannelState* pChannel = FindChannel(channel, &pVoice, &pStream);
    if (!pChannel)
        return false;
    // bEnded means the file has been decoded to its end, so such a stream starts over, even if it
    // was paused with some frames still pending.
    const bool bFromStart = bRestart || pChannel->nState == kAudioStopped || (pStream && pStream->bEnded);
    if (pVoice && bFromStart)
        pVoice->dPosition = 0.0;
    // Seeks through the caller's file procedure while g_Lock is held, so the rule against calling
    // back into the mixer applies here too.
    if (pStream && bFromStart)
        RestartStream(*pStream);
    pChannel->nState = kAudioPlaying;
    // A resumed channel keeps its age: it has played since its start.
    if (bFromStart)
        pChannel->qwStartOrder = ++g_Mixer.qwStartCounter;
    return true;
}

bool Audio_ChannelPause(AudioHandle channel)
{
    std::scoped_lock lock(g_Lock);
    ChannelState* pChannel = FindChannel(channel);
    if (!pChannel || pChannel->nState != kAudioPlaying)
        return false;
    pChannel->nState = kAudioPaused;
    return true;
}

bool Audio_ChannelStop(AudioHandle channel)
{
    std::scoped_lock lock(g_Lock);
    ChannelState* pChannel = FindChannel(channel);
    if (!pChannel)
        return false;
    // The position is left alone; the stopped state itself makes the next Audio_ChannelPlay begin
    // at the start.
    pChannel->nState = kAudioStopped;
    return true;
}

bool Audio_ChannelSetAttributes(AudioHandle channel, int32_t frequency, int32_t volume, int32_t pan)
{
    std::scoped_lock lock(g_Lock);
    ChannelState* pChannel = FindChannel(channel);
    if (!pChannel)
        return false;
    // Values out of range are moved to the nearest limit, not refused: a frequency of 500000
    // becomes 200000 and a volume of -5 becomes 0.
    pChannel->nFrequency = std::clamp(frequency, kMinFrequency, kMaxFrequency);
    pChannel->nVolume = std::clamp(volume, 0, 100);
    pChannel->nPan = std::clamp(pan, -100, 100);
    return true;
}

bool Audio_ChannelGetAttributes(AudioHandle channel, int32_t* pFrequency, int32_t* pVolume, int32_t* pPan)
{
    std::scoped_lock lock(g_Lock);
    const ChannelState* pChannel = FindChannel(channel);
    if (!pChannel)
        return false;
    if (pFrequency)
        *pFrequency = pChannel->nFrequency;
    if (pVolume)
        *pVolume = pChannel->nVolume;
    if (pPan)
        *pPan = pChannel->nPan;
    return true;
}

int Audio_ChannelGetState(AudioHandle channel)
{
    std::scoped_lock lock(g_Lock);
    const ChannelState* pChannel = FindChannel(channel);
    // An unknown or replaced handle reads as stopped, the same as a sound that has finished.
    return pChannel ? pChannel->nState : kAudioStopped;
}

AudioHandle Audio_StreamCreateFileUser(uint32_t /*buffered*/, uint32_t flags, AudioFileProc pfnProc, void* pUser)
{
    if (!pfnProc)
        return 0;
    // From here on the file is this function's to close: each failure below ends in one
    // kAudioFileClose, so the caller must not close it again.
    if (!Audio_IsStarted()) {
        pfnProc(kAudioFileClose, 0, nullptr, pUser);
        return 0;
    }
    auto pStream = std::make_unique<Stream>();
    pStream->pfnProc = pfnProc;
    pStream->pUser = pUser;
    pStream->bLoop = (flags & kAudioStreamLoop) != 0;
    const ov_callbacks callbacks{StreamRead, StreamSeek, StreamClose, StreamTell};
    // The header is read here, on the caller's thread, before the mix can see the stream.
    // A failed open leaves the file to the caller, so it is closed here.
    if (ov_open_callbacks(pStream.get(), &pStream->vorbis, nullptr, 0, callbacks) != 0) {
        pfnProc(kAudioFileClose, 0, nullptr, pUser);
        return 0;
    }
    // The library now owns the closing. Later failures go through CloseStreamFile, and calling the
    // procedure directly as well would close the file twice.
    pStream->bOpen = true;
    const vorbis_info* pInfo = ov_info(&pStream->vorbis, -1);
    // More than two channels are accepted here, unlike for samples, because DecodeMore keeps the
    // first two.
    if (!pInfo || pInfo->channels < 1 || pInfo->rate < 1000 || pInfo->rate > 192000) {
        CloseStreamFile(std::move(pStream));
        return 0;
    }
    pStream->dwChannels = static_cast<uint32_t>(pInfo->channels);
    pStream->dwRate = static_cast<uint32_t>(pInfo->rate);
    pStream->channel.nFrequency = static_cast<int32_t>(pStream->dwRate);
    std::unique_lock lock(g_Lock);
    if (!g_Mixer.bStarted) {
        // Released before closing, because the close action runs the caller's procedure.
        lock.unlock();
        CloseStreamFile(std::move(pStream));
        return 0;
    }
    pStream->channel.handle = NewHandle();
    const AudioHandle handle = pStream->channel.handle;
    g_Mixer.streams[handle] = std::move(pStream);
    return handle;
}

bool Audio_StreamFree(AudioHandle stream)
{
    // Declared outside the block so that the stream outlives the lock. Once it is out of the
    // table, no mix can reach it.
    std::unique_ptr<Stream> pStream;
    {
        std::scoped_lock lock(g_Lock);
        auto it = g_Mixer.streams.find(stream);
        if (it == g_Mixer.streams.end())
            return false;
        pStream = std::move(it->second);
        g_Mixer.streams.erase(it);
    }
    // The file is closed outside the lock: its procedure is the caller's code.
    CloseStreamFile(std::move(pStream));
    return true;
}

bool Audio_Render(int16_t* pOut, uint32_t frames)
{
    std::scoped_lock lock(g_Lock);
    // Works just for a mixer started without a device. With one, the callback advances the same
    // positions, and this call would take frames away from the output. pOut needs room for two
    // values per frame.
    if (!g_Mixer.bStarted || g_Mixer.device != 0 || !pOut)
        return false;
    MixLocked(pOut, frames);
    return true;
}
