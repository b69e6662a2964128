#include "kit/zar_writer.h"

#include "kit/jpeg_writer.h"
#include "os/bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ogg/ogg.h>

namespace kit {

std::vector<uint8_t> ZarChunkBytes(const ZarChunk& chunk)
{
    const uint32_t size = uint32_t(8 + chunk.payload.size());
    const uint32_t aligned = (size + 3) & ~3u;
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U32(chunk.size.value_or(size));
    w.U8(uint8_t(chunk.tag.size() > 0 ? chunk.tag[0] : ' '));
    w.U8(uint8_t(chunk.tag.size() > 1 ? chunk.tag[1] : ' '));
    w.U8(chunk.subId);
    w.U8(chunk.padByte.value_or(uint8_t(aligned - size)));
    w.Bytes(chunk.payload.data(), chunk.payload.size());
    out.resize(aligned, 0);
    return out;
}

std::vector<uint8_t> ZarMovie::Build() const
{
    std::vector<uint8_t> out(64, 0);
    out[4] = colorOrder;
    out[5] = trackCount;
    out[6] = audio;
    StoreLe16(&out[8], width);
    StoreLe16(&out[10], height);
    StoreLe16(&out[16], frameCount.value_or(uint16_t(frames.size())));
    StoreLe16(&out[24], period);
    for (const ZarFrame& frame : frames) {
        std::vector<uint8_t> body;
        for (const ZarChunk& chunk : frame.chunks) {
            std::vector<uint8_t> bytes = ZarChunkBytes(chunk);
            body.insert(body.end(), bytes.begin(), bytes.end());
        }
        uint32_t length = frame.length.value_or(uint32_t(body.size() + 4));
        uint8_t word[4];
        StoreLe32(word, (length & 0xFFFFFF) | uint32_t(frame.highBits) << 24);
        out.insert(out.end(), word, word + 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

ZarChunk ZarJpegChunk(uint32_t width, uint32_t height, uint32_t seed)
{
    std::vector<uint8_t> rgb = KitPicture(width, height, seed);
    return { "JP", 0, KitEncodeJpeg(rgb.data(), width, height, 3), {}, {} };
}

namespace {
ZarFrame& FrameAt(ZarMovie& movie, size_t index)
{
    if (movie.frames.size() <= index)
        movie.frames.resize(index + 1);
    return movie.frames[index];
}

// Appends `bytes` to the frame's chunk of `tag` and `track`, making it as the frame's last chunk.
void Carry(
    ZarMovie& movie, size_t frame, const std::string& tag, uint8_t track, const uint8_t* bytes, size_t n)
{
    std::vector<ZarChunk>& chunks = FrameAt(movie, frame).chunks;
    auto it = std::find_if(
        chunks.begin(), chunks.end(), [&](const ZarChunk& c) { return c.tag == tag && c.subId == track; });
    if (it == chunks.end()) {
        chunks.push_back({ tag, track, {}, {}, {} });
        it = chunks.end() - 1;
    }
    it->payload.insert(it->payload.end(), bytes, bytes + n);
}
} // namespace

void ZarLayApc(ZarMovie& movie, const std::vector<uint8_t>& header, const std::vector<uint8_t>& data,
    size_t bytesPerFrame, const std::string& tag, uint8_t track)
{
    Carry(movie, 0, tag, track, header.data(), header.size());
    // Without a frame's worth, the first frame carries everything.
    size_t at = std::min(bytesPerFrame ? 32 * bytesPerFrame : data.size(), data.size());
    Carry(movie, 0, tag, track, data.data(), at);
    for (size_t frame = 1; at < data.size(); ++frame) {
        size_t n = std::min(bytesPerFrame, data.size() - at);
        Carry(movie, frame, tag, track, data.data() + at, n);
        at += n;
    }
}

std::vector<OggPageSpan> OggPages(const std::vector<uint8_t>& stream)
{
    std::vector<OggPageSpan> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(stream.size()));
    std::copy(stream.begin(), stream.end(), buffer);
    ogg_sync_wrote(&sync, long(stream.size()));
    ogg_page page;
    size_t offset = 0;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        size_t length = size_t(page.header_len + page.body_len);
        pages.push_back({ offset, length, ogg_page_granulepos(&page) });
        offset += length;
    }
    ogg_sync_clear(&sync);
    return pages;
}

void ZarLayOgg(ZarMovie& movie, const std::vector<uint8_t>& stream, uint32_t samplesPerFrame, uint8_t track)
{
    const std::vector<OggPageSpan> pages = OggPages(stream);
    FrameAt(movie, 0);
    for (size_t i = 0; i < pages.size(); ++i) {
        // A page on which no packet ends goes with the next page that ends one.
        int64_t end = -1;
        for (size_t j = i; j < pages.size() && end < 0; ++j)
            end = pages[j].granule;
        size_t frame = 0;
        if (end > 0 && samplesPerFrame > 0) {
            const int64_t frames = (end + samplesPerFrame - 1) / samplesPerFrame;
            frame = frames > 32 ? size_t(frames - 32) : 0;
        }
        Carry(movie, frame, "OG", track, stream.data() + pages[i].offset, pages[i].length);
    }
}

namespace {
std::string SubRipTime(double seconds)
{
    long millis = std::lround(seconds * 1000);
    char text[32];
    snprintf(text, sizeof text, "%02ld:%02ld:%02ld,%03ld", millis / 3600000, millis / 60000 % 60,
        millis / 1000 % 60, millis % 1000);
    return text;
}
std::string Number(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}
} // namespace

std::string SubRipFile(const std::vector<SubtitleRow>& rows)
{
    std::string out;
    int index = 1;
    for (const SubtitleRow& row : rows) {
        out += std::to_string(index++) + "\r\n";
        out += SubRipTime(row.start) + " --> " + SubRipTime(row.end) + "\r\n";
        std::string text = row.text;
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
            text.replace(at, 1, "\r\n");
        out += text + "\r\n\r\n";
    }
    return out;
}

std::string BraceSubtitleFile(const std::vector<SubtitleRow>& rows)
{
    std::string out;
    for (const SubtitleRow& row : rows) {
        std::string text = row.text;
        for (char& c : text)
            if (c == '\n')
                c = '|';
        out += '{';
        out += Number(row.start);
        out += "}{";
        out += Number(row.end);
        out += '}';
        out += text;
        out += '\n';
    }
    return out;
}

} // namespace kit
