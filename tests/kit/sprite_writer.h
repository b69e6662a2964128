// Test data: SPR and SPW sprite files and their frames.
//
// Frames are laid out from readable pixels: raw bodies directly, run-length
// bodies through the engine's own frame encoder (its state set up with the file's
// colour form and any flag combination), LZSS-coded ones through the archive
// codec and JPEG-coded ones through the kit's four-channel JPEG writer. Files are
// magic, flags word, palettes, count, offset table and the records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

using Bytes = std::vector<uint8_t>;

// Pixels of a frame in a file's colour form: 16-bit 5-5-5, 32-bit 0x00RRGGBB,
// or palette indices (1 byte), row by row without padding.
struct SpriteImage {
    int width = 0, height = 0;
    int bytes = 2; // 1, 2 or 4
    std::vector<uint32_t> pixels;

    SpriteImage() = default;
    SpriteImage(int w, int h, int pixelBytes, uint32_t fill = 0)
        : width(w)
        , height(h)
        , bytes(pixelBytes)
        , pixels(size_t(w) * h, fill)
    {
    }
    uint32_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    Bytes Raw() const; // little-endian, `bytes` per pixel
};

// `image` enlarged by num / den (num >= den), each pixel repeated (nearest pixel):
// a sprite drawn for a smaller panorama face, laid out on a larger one.
SpriteImage Enlarged(const SpriteImage& image, int num, int den);

// 5-5-5 from 5-bit channels; 0x00RRGGBB from bytes.
inline uint32_t Rgb555(uint32_t r, uint32_t g, uint32_t b)
{
    return (r & 31) << 10 | (g & 31) << 5 | (b & 31);
}

// A frame header {width, height, hot x, hot y} (with the prefix first when given).
Bytes FrameHeader(int width, int height, int hotX, int hotY, const int* prefix = nullptr);

// A raw frame record: header then per pixel {level,} colour. levels: one per pixel or empty.
Bytes RawFrame(const SpriteImage& image, const std::vector<uint8_t>& levels, int hotX = 0, int hotY = 0);

// A bar of tabs, raw 16-bit frames of width x height: frame 0 all `rest`, frame k
// (1 to tabs) with its k-th of `tabs` equal parts `lit`, but 3 pixels along each
// side. The files the documentation's bars are drawn from.
Bytes TabStrip(int width, int height, int tabs, uint32_t rest, uint32_t lit, int hotX = 0, int hotY = 0);

// A raw panorama frame of a face of `face` pixels: `image`, drawn for a face of
// `drawn` pixels with its top left at (left, top), enlarged by face / drawn with
// its place, so that it covers the same part of the face.
Bytes FaceFrame(const SpriteImage& image, int left, int top, int drawn, int face);

// A run-length frame record written by the frame encoder: colours (in the image's
// form), coverage image of the same size (colours when null), the option flags
// (bits 4, 5, 7-8, 9, 11), for 8-bit frames the palette {blue, green, red, 0} x 256
// that the levels read. The hot spot is patched in afterwards. Empty when the
// encoder gives no frame.
Bytes EncodedFrame(const SpriteImage& colours, const SpriteImage* coverage, uint32_t flags, int hotX = 0,
    int hotY = 0, const uint8_t* palette = nullptr);

// An LZSS-coded SPW frame record: the 8-byte header, then the LZSS stream of the body.
Bytes LzssFrame(const Bytes& plainRecord);
// A JPEG-coded SPW frame record: {width, height, hot x, hot y}, the length and a
// four-channel JPEG stream whose decoded bytes are the pixels (4 bytes each).
Bytes JpegFrame(int width, int height, int hotX, int hotY, const std::vector<uint32_t>& pixels);

struct SpritePalettes {
    Bytes pal16; // 512 bytes or empty
    Bytes pal32; // 1024 bytes or empty
};

// An SPR file: the flags' palette bits are set from the palettes given.
Bytes SprFile(uint32_t flags, const std::vector<Bytes>& frames, const SpritePalettes& palettes = {},
    const char* magic = "SPRTARN ");
// An SPW file: each step has six face records (empty: no frame on that face).
Bytes SpwFile(uint32_t flags, const std::vector<std::array<Bytes, 6>>& steps,
    const SpritePalettes& palettes = {}, const char* magic = "SPWTARN ");

// Files in memory, read through the sprite library's file callbacks; reads of
// count 0 deliver the rest of the file. Install() sets the callbacks.
class MemorySpriteFiles {
public:
    void Add(const std::string& name, const Bytes& data);
    void Install();
    std::vector<uint32_t> readSizes; // every read's count as asked
    int opens = 0, closes = 0;

private:
    struct OpenFile {
        const Bytes* data;
        size_t position;
    };
    static uintptr_t Open(const char* name, void* context);
    static uint32_t Read(uintptr_t handle, void* buffer, uint32_t count, void* context);
    static void Close(uintptr_t handle, void* context);
    std::vector<std::pair<std::string, Bytes>> m_files;
    std::vector<OpenFile> m_open;
};

} // namespace kit
