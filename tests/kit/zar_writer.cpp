#include "kit/zar_writer.h"

#include "kit/jpeg_writer.h"
#include "os/bytes.h"

#include <cmath>
#include <cstdio>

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

void LayPieces(ZarMovie& movie, const std::vector<uint8_t>& data, size_t first, size_t each,
    const std::string& tag, uint8_t track, const std::vector<uint8_t>& lead)
{
    size_t at = 0;
    for (size_t frame = 0; at < data.size() || frame == 0; ++frame) {
        size_t n = std::min(frame == 0 ? first : each, data.size() - at);
        ZarChunk chunk { tag, track, frame == 0 ? lead : std::vector<uint8_t> {}, {}, {} };
        chunk.payload.insert(
            chunk.payload.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + n));
        FrameAt(movie, frame).chunks.push_back(std::move(chunk));
        at += n;
        if (each == 0)
            break;
    }
}
} // namespace

void ZarLayApc(ZarMovie& movie, const std::vector<uint8_t>& header, const std::vector<uint8_t>& data,
    size_t bytesPerFrame, const std::string& tag, uint8_t track)
{
    LayPieces(movie, data, 32 * bytesPerFrame, bytesPerFrame, tag, track, header);
}

void ZarLayOgg(ZarMovie& movie, const std::vector<uint8_t>& stream, size_t firstBytes, size_t bytesPerFrame,
    uint8_t track)
{
    LayPieces(movie, stream, firstBytes, bytesPerFrame, "OG", track, {});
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
        out += "{" + Number(row.start) + "}{" + Number(row.end) + "}" + text + "\n";
    }
    return out;
}

} // namespace kit
