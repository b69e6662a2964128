/*
 * Encodes 16-bit PCM to Ogg Vorbis, decodes it again, and can patch the last page of a finished
 * file, all in memory. In OggFile samples pass through the Vorbis analysis into packets, then
 * through an Ogg stream into pages that Append joins. OggDecode goes the other way, with
 * libvorbisfile reading the vector through the Memory callbacks. Failures to set up the encoder or
 * open the file show as an empty result.
 */
#include "kit/ogg_writer.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kit {
namespace {

void Append(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// A read position over bytes it does not own. MemoryRead and MemorySeek keep `at` between 0 and
// the size, so the subtraction in MemoryRead cannot wrap.
struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

size_t MemoryRead(void* buffer, size_t size, size_t count, void* source)
{
    auto* m = static_cast<Memory*>(source);
    size_t n = size * count;
    size_t left = m->bytes->size() - m->at;
    n = n < left ? n : left;
    std::memcpy(buffer, m->bytes->data() + m->at, n);
    m->at += n;
    // Returns whole items as fread does, and avoids dividing by a size of 0.
    return size ? n / size : 0;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(source);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->bytes->size());
    int64_t to = base + offset;
    // Seeking to exactly the end is allowed; a target outside the bytes fails and leaves the
    // position as it was.
    if (to < 0 || to > int64_t(m->bytes->size()))
        return -1;
    m->at = size_t(to);
    return 0;
}

long MemoryTell(void* source) { return long(static_cast<Memory*>(source)->at); }

} // namespace

std::vector<int16_t> OggTone(uint32_t frames, int channels)
{
    std::vector<int16_t> pcm;
    pcm.reserve(size_t(frames) * channels);
    // The two sines peak at 8000 + 3000 = 11000, within 16 bits. Channel 0 advances 0.04 radians a
    // frame, channel 1 0.055.
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            pcm.push_back(int16_t(8000 * std::sin(f * (0.04 + 0.015 * c)) + 3000 * std::sin(f * 0.003)));
    return pcm;
}

std::vector<uint8_t> OggFile(uint32_t rate, int channels, const std::vector<int16_t>& pcm, float quality)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, long(rate), quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 45); // a fixed serial number: the same bytes every run
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing puts out the header pages even when not full, so that audio starts on a fresh page,
    // as the Vorbis mapping demands.
    while (ogg_stream_flush(&stream, &page))
        Append(out, page);

    // Takes every block the analysis has ready through to packets and appends the pages that are
    // full. A partly filled page stays in the stream for later calls or the final flush.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    Append(out, page);
            }
        }
    };
    // Samples left over that do not make a whole frame are ignored.
    const size_t frames = pcm.size() / size_t(channels);
    for (size_t done = 0; done < frames;) {
        size_t n = frames - done < 1024 ? frames - done : 1024;
        float** buffer = vorbis_analysis_buffer(&dsp, int(n));
        // Splits the interleaved samples into one array a channel and scales them: -32768 becomes
        // -1.0.
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = pcm[(done + i) * size_t(channels) + size_t(c)] / 32768.0f;
        vorbis_analysis_wrote(&dsp, int(n));
        done += n;
        drain();
    }
    // Writing 0 samples marks the end of the input. The drain after it collects the last blocks,
    // and the flush writes the page still being filled.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page))
        Append(out, page);
    // Released in reverse order of setup: the block and the analysis state depend on `info`, which
    // therefore goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<uint8_t> OggWithLastGranule(std::vector<uint8_t> file, int64_t granule)
{
    // Pages: 27 bytes of header, a segment table, then the body the table adds up.
    size_t last = 0;
    // Steps from page to page by their sizes: a page with 2 segments of 255 and 10 bytes is 27 + 2
    // + 265 = 294 bytes long. `last` ends at the start of the last page whose header and table
    // fit.
    for (size_t at = 0; at + 27 <= file.size();) {
        size_t segments = file[at + 26], body = 0;
        if (at + 27 + segments > file.size())
            break;
        for (size_t i = 0; i < segments; ++i)
            body += file[at + 27 + i];
        last = at;
        at += 27 + segments + body;
    }
    if (file.size() < last + 27)
        return file;
    // The granule position is the 8 little-endian bytes from offset 6 of the page header.
    for (int i = 0; i < 8; ++i)
        file[last + 6 + size_t(i)] = uint8_t(uint64_t(granule) >> (8 * i));
    // The checksum covers the granule, so it must be computed again. The page points into `file`,
    // so the new value is written in place.
    ogg_page page;
    page.header = file.data() + last;
    page.header_len = 27 + file[last + 26];
    page.body = page.header + page.header_len;
    page.body_len = long(file.size() - last) - page.header_len;
    ogg_page_checksum_set(&page);
    return file;
}

std::vector<uint8_t> OggDecode(const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> pcm;
    Memory memory { &file };
    OggVorbis_File vf;
    // No close callback, because the bytes belong to the caller.
    ov_callbacks io { MemoryRead, MemorySeek, nullptr, MemoryTell };
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, io) < 0)
        return pcm;
    int section = 0;
    for (size_t done = 0;;) {
        // Keeps room for a full 4096-byte read beyond the `done` bytes already decoded.
        if (pcm.size() - done < 4096)
            pcm.resize(done + 65536);
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
        long n = ov_read(&vf, reinterpret_cast<char*>(pcm.data() + done), 4096, 0, 2, 1, &section);
        // Zero is the end and a negative value an error; either way the unused tail is cut off.
        if (n <= 0) {
            pcm.resize(done);
            break;
        }
        done += size_t(n);
    }
    ov_clear(&vf);
    return pcm;
}

} // namespace kit
