// Panorama files for tests: the three layouts, each face a JPEG made with
// libjpeg-turbo, with optional alpha and depth chunks in the chunked layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct KitZu6Face {
    std::vector<uint8_t> jpeg; // the face's JPEG file
    std::vector<uint8_t> alphaRuns; // "AL" payload; empty: no alpha chunk
    std::vector<uint8_t> depth; // "ZBF" payload; empty: none
};

// Writes faces in file order (entry i, or offset i in the oldest layout).
// Layout 0x10000: 40-byte header of six offsets; 0x20000: face entries, each
// face a JPEG file; 0x20001: face entries, each face a "JPG" chunk, then the
// "ZBF" and "AL" chunks present.
std::vector<uint8_t> KitWriteZu6(
    uint32_t version, uint16_t width, uint16_t height, const std::array<KitZu6Face, 6>& faces);

// Alpha runs (n, v) for a row-major alpha image.
std::vector<uint8_t> KitAlphaRuns(const uint8_t* alpha, size_t count);

// Six faces of size x size, face i the picture KitPicture(size, size, i),
// with an alpha image of their own when asked (alpha of pixel x, y on face i:
// ((x / 4) * 28 + y * 3 + i * 40) & 0xff, in runs of four).
struct KitZu6Set {
    std::array<std::vector<uint8_t>, 6> rgb;
    std::array<std::vector<uint8_t>, 6> alpha;
    std::vector<uint8_t> file;
};
KitZu6Set KitMakeZu6(uint32_t version, uint32_t size, bool withAlpha, int quality = 90);
