// ZAR movies for tests, from a readable description: the header's fields, and
// per frame a list of chunks {tag, sub-id, payload}, laid out as the format
// does (sizes with their 8-byte header, each chunk padded to 4 bytes with the
// pad count in its pad byte). Payloads are what a test gives: arbitrary bytes,
// JPEG frames, APC sound laid 32 frames ahead, pieces of an Ogg stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct ZarChunk {
    std::string tag; // two characters
    uint8_t subId = 0;
    std::vector<uint8_t> payload;
    // For broken or unusual files: the stored pad byte (by default the bytes
    // added to reach a multiple of 4) and the size the chunk claims.
    std::optional<uint8_t> padByte;
    std::optional<uint32_t> size;
};

struct ZarFrame {
    std::vector<ZarChunk> chunks;
    uint8_t highBits = 0; // the block word's top byte
    std::optional<uint32_t> length; // the length the block word claims (the body stays as laid)
};

struct ZarMovie {
    uint8_t colorOrder = 0; // 0 blue-green-red JPEG frames
    uint8_t trackCount = 0;
    uint8_t audio = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    std::optional<uint16_t> frameCount; // by default the frames given
    uint16_t period = 0; // in 1/200 s; 0 keeps the player's default rate
    std::vector<ZarFrame> frames;

    std::vector<uint8_t> Build() const;
};

// One chunk's bytes as the movie lays them.
std::vector<uint8_t> ZarChunkBytes(const ZarChunk& chunk);

// A frame's "JP" chunk: KitPicture(width, height, seed) as a JPEG.
ZarChunk ZarJpegChunk(uint32_t width, uint32_t height, uint32_t seed);

// APC sound over the frames (adding frames as needed): the first frame's
// `tag` chunk holds the 32-byte header and 32 frames' worth of data, each later
// frame one frame's worth (`bytesPerFrame`), until the data runs out.
void ZarLayApc(ZarMovie& movie, const std::vector<uint8_t>& header, const std::vector<uint8_t>& data,
    size_t bytesPerFrame, const std::string& tag = "AA", uint8_t track = 0);

// An Ogg stream laid page by page as the movie's sound runs 32 frames ahead of
// its picture (adding frames as needed): the first frame's "OG" chunk holds the
// stream's header pages and every page that ends within the first 32 frames'
// worth of samples (`samplesPerFrame` a frame), frame k the pages that end
// within frame k + 32's worth. A frame with no page to carry has no "OG" chunk.
void ZarLayOgg(
    ZarMovie& movie, const std::vector<uint8_t>& stream, uint32_t samplesPerFrame, uint8_t track = 0);

// The pages of an Ogg stream, in order: where each starts, its length and its
// granule position (-1 when no packet ends on it).
struct OggPageSpan {
    size_t offset;
    size_t length;
    int64_t granule;
};
std::vector<OggPageSpan> OggPages(const std::vector<uint8_t>& stream);

// Subtitle files from (start, end, text) rows, times in seconds: the SubRip
// layout (index, "HH:MM:SS,mmm --> HH:MM:SS,mmm", the text's lines, an empty
// line, all ending in CR LF; a line feed in a text starts a new line) and the
// brace layout ("{start}{end}text", a line feed in a text written as "|").
struct SubtitleRow {
    double start;
    double end;
    std::string text;
};
std::string SubRipFile(const std::vector<SubtitleRow>& rows);
std::string BraceSubtitleFile(const std::vector<SubtitleRow>& rows);

} // namespace kit
