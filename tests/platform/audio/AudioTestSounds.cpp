// WAV and Ogg Vorbis test files made in memory.
#include "tests/platform/audio/AudioTestSounds.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Builds sound files byte by byte in a vector that is returned to the caller. WAV samples become
// low-byte-first data bytes and a 44-byte header goes before them, whatever the byte order of the
// machine. Vorbis files take another path: frames go through the encoder block by block, its
// packets are gathered into Ogg pages, and the pages are appended as they come out.
void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Low half first keeps the whole number little-endian: 0x12345678 becomes the bytes 78 56 34
    // 12.
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* szTag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(szTag[i]));
}

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    // The page points into memory of the stream, so both parts are copied before the stream is
    // used again.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> MakeWavRaw(uint16_t format, uint16_t channels, uint32_t frequency, uint16_t bits,
                                const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // Counts what follows this field: three data bytes give 39, in a file of 47 bytes.
    PutU32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, format);
    PutU16(out, channels);
    PutU32(out, frequency);
    // Multiplied before dividing: 22050 Hz stereo at 16 bits gives 88200 bytes a second.
    PutU32(out, frequency * channels * bits / 8);
    PutU16(out, static_cast<uint16_t>(channels * bits / 8));
    PutU16(out, bits);
    PutTag(out, "data");
    PutU32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> MakeWav16(uint32_t frequency, uint16_t channels, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> data;
    for (int16_t sample : samples)
        PutU16(data, static_cast<uint16_t>(sample));
    return MakeWavRaw(1, channels, frequency, 16, data);
}

std::vector<float> MakeSine(uint32_t frames, uint32_t periods, float amplitude)
{
    // Zero frames give an empty vector. The last sample stops one step short of the full period,
    // so a repeat joins on without a doubled frame.
    std::vector<float> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * periods * i / frames));
    return samples;
}

std::vector<uint8_t> MakeOgg(uint32_t frequency, int channels, const std::vector<float>& samples)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(frequency), 0.6f) != 0)
        std::abort();
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing closes the page, because Vorbis audio must start on a page of its own after the
    // headers.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool bEnd = false;
    while (!bEnd) {
        // 2500 frames go in as 1024, 1024 and 452; the next pass gets 0, which tells the encoder
        // that the stream ends. Empty input gets there at once.
        const size_t chunk = std::min<size_t>(1024, frames - done);
        if (chunk == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** ppBuffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            // The encoder takes one array per channel, so the interleaved frames are split up
            // here.
            for (size_t i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    ppBuffer[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page))
                        bEnd = true;
                }
            }
        }
        if (chunk == 0)
            bEnd = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);
    ogg_stream_clear(&stream);
    // The encoder state refers to the info, so the info is cleared last.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
