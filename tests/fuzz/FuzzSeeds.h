// The seed generator's pieces: each writes the seeds of a few fuzz targets,
// made with the program's own writers and encoders, below the output folder
// (one folder per target, named as the target).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CSeedWriter {
public:
    CSeedWriter(std::filesystem::path outFolder, std::filesystem::path sourceFolder)
        : m_Out(std::move(outFolder)), m_Source(std::move(sourceFolder))
    {
    }

    // Writes one seed of the target; false (and a message) when it cannot be written.
    bool Write(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes);
    bool Write(const std::string& target, const std::string& name, const std::string& bytes);

    // The repository's own folder (the shipped levels and replays are read from there).
    const std::filesystem::path& Source() const { return m_Source; }
    size_t GetCount() const { return m_nWritten; }
    bool HasFailed() const { return m_bFailed; }
    void Fail(const std::string& why);

private:
    std::filesystem::path m_Out;
    std::filesystem::path m_Source;
    size_t m_nWritten = 0;
    bool m_bFailed = false;
};

// A file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadSeedSource(const std::filesystem::path& path);

// Levels, their editor-written form, level ids, the shipped replays, their
// playback and the LZHUF blocks of them all.
void WriteLevelSeeds(CSeedWriter& out);
// Packs, settings files and payloads, part files of downloads, HTTP headers.
void WriteFileSeeds(CSeedWriter& out, const std::filesystem::path& scratch);
// Ogg Vorbis and WAVE files, and JPEG pictures of every layout the decoder reads.
void WriteMediaSeeds(CSeedWriter& out);
// Server replies of every chunk type, from the test server's answers to the
// client's own requests along a whole synchronisation.
void WriteReplySeeds(CSeedWriter& out, const std::filesystem::path& scratch);
