// A music file through the streaming path the game plays music on: the file
// opened through the file system, the looping stream fed by the music's file
// procedure, decoded in the mix. About three quarters of a second is mixed, so
// that a short file loops (and seeks back to its start) at least once.
#include "tests/fuzz/FuzzTarget.h"

#include "tests/support/ScratchFolder.h"

#include "platform/audio/PlatformAudio.h"
#include "sound/Sound.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kBlockFrames = 4096;
constexpr int kBlocks = 8;

std::filesystem::path g_Folder;

void RemoveFolder()
{
    Scratch_RemoveFolder(g_Folder);
}

const std::string& MusicPath()
{
    static const std::string path = [] {
        g_Folder = Scratch_MakeFolder("zenthar_fuzz_music_", "/dev/shm");
        if (g_Folder.empty()) {
            std::fprintf(stderr, "no scratch folder could be made\n");
            std::abort();
        }
        std::atexit(RemoveFolder);
        return (g_Folder / "music.ogg").string();
    }();
    return path;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    static const bool bStarted = [] {
        if (!Audio_Init(kAudioDeviceNone, 44100))
            return false;
        SetMusicVolume(1.0f);
        return true;
    }();
    if (!bStarted)
        return 0;
    const std::string& path = MusicPath();
    if (FILE* pFile = std::fopen(path.c_str(), "wb")) {
        const bool bWritten = size == 0 || std::fwrite(data, 1, size, pFile) == size;
        if (std::fclose(pFile) != 0 || !bWritten)
            return 0;
    } else {
        return 0;
    }
    g_Music.Play(path.c_str(), 1);
    if (g_Music.m_hStream) {
        static int16_t s_Mix[kBlockFrames * 2];
        for (int block = 0; block < kBlocks; ++block)
            if (!Audio_Render(s_Mix, kBlockFrames))
                std::abort();
    }
    g_Music.Release();
    return 0;
}
