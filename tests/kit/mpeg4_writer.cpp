/*
 * Makes test pictures in memory and compresses picture sequences into MPEG-4 frames with xvidcore.
 * The pictures come from arithmetic on the coordinates alone, so equal arguments repeat them
 * exactly. PhotoLike sums octaves of hashed noise for each colour channel, while ColourBars takes
 * each column's colour from ColourBarAt. EncodeMpeg4 runs one encoder over the whole sequence,
 * since later frames may be coded against earlier ones.
 */
#include "kit/mpeg4_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <xvid.h>

namespace kit {

namespace {
constexpr uint32_t kBars[8]
    = { 0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000 };
}

namespace {

// Mixes the cell and seed with wrapping unsigned arithmetic, so negative coordinates cast to
// uint32_t work too.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Smooth noise in [0, 1): the hashed lattice values interpolated with a smooth step.
float ValueNoise(float x, float y, uint32_t seed)
{
    // floor rather than a plain cast keeps cells continuous below zero: -0.25 falls in cell -1
    // with a fraction of 0.75.
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const float fx = x - float(xi), fy = y - float(yi);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const auto at = [&](int dx, int dy) {
        // The 24 bits left after the shift fit a float exactly, so the quotient stays below 1.
        return float(Hash(uint32_t(xi + dx), uint32_t(yi + dy), seed) >> 8) / 16777216.0f;
    };
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
    const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// Six octaves from 160 pixels down to 5, each half as strong as the last.
float Octaves(float x, float y, uint32_t seed)
{
    float sum = 0, weight = 0.5f, scale = 1.0f / 160.0f;
    for (int octave = 0; octave < 6; ++octave) {
        // Adding the octave to the seed gives each octave a lattice of its own.
        sum += weight * ValueNoise(x * scale, y * scale, seed + uint32_t(octave));
        weight *= 0.5f;
        scale *= 2.0f;
    }
    // The weights 1/2 to 1/64 add up to 63/64; dividing by that brings the sum back to the full
    // range.
    return sum / (1.0f - 1.0f / 64.0f);
}

} // namespace

std::vector<uint8_t> PhotoLike(int width, int height, int pan)
{
    std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The pan is added before both noise and grain, and the light depends on y alone, so
            // column 0 at pan 3 equals column 3 at pan 0.
            const float sx = float(x + pan), sy = float(y);
            const float light = 0.55f + 0.45f * float(y) / float(height);
            const float grain = float(Hash(uint32_t(x + pan), uint32_t(y), 99) & 63) - 31.5f;
            uint8_t* p = &picture[(size_t(y) * size_t(width) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                // The channel seeds are 1, 18 and 35; with six octaves each, no two channels share
                // a lattice.
                const float v = 255.0f * light * Octaves(sx, sy, uint32_t(c) * 17 + 1) + grain;
                // Grain of up to 31.5 either way can push the value outside a byte.
                p[c] = uint8_t(std::clamp(v, 0.0f, 255.0f));
            }
            p[3] = 0;
        }
    return picture;
}

uint32_t ColourBarAt(int width, int x, int shift)
{
    // The second modulo brings negative remainders back into range: width 640, x 0, shift 10 gives
    // -10, then 630, then bar 7. The width must not be 0.
    int bar = ((x - shift) % width + width) % width * 8 / width;
    return kBars[bar];
}

std::vector<uint8_t> ColourBars(int width, int height, int shift)
{
    std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t c = ColourBarAt(width, x, shift);
            uint8_t* p = &picture[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            p[3] = 0;
        }
    return picture;
}

std::vector<std::vector<uint8_t>> EncodeMpeg4(
    const std::vector<std::vector<uint8_t>>& pictures, int width, int height, int quantiser)
{
    xvid_gbl_init_t init;
    memset(&init, 0, sizeof init);
    init.version = XVID_VERSION;
    // The library's global setup has to come before any encoder is created.
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);

    xvid_enc_create_t create;
    memset(&create, 0, sizeof create);
    create.version = XVID_VERSION;
    create.width = width;
    create.height = height;
    // A frame lasts 1/25 of a second.
    create.fincr = 1;
    create.fbase = 25;
    create.max_key_interval = 250;
    create.max_bframes = 0;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0)
        throw std::runtime_error("xvid encoder");

    std::vector<std::vector<uint8_t>> frames;
    // One output buffer serves every frame, sized well above the 4 bytes a pixel of the input.
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 6 + 4096);
    for (size_t i = 0; i < pictures.size(); ++i) {
        xvid_enc_frame_t frame;
        memset(&frame, 0, sizeof frame);
        frame.version = XVID_VERSION;
        frame.vop_flags = XVID_VOP_HALFPEL;
        frame.input.csp = XVID_CSP_BGRA;
        frame.input.plane[0] = const_cast<uint8_t*>(pictures[i].data());
        frame.input.stride[0] = width * 4;
        // The first frame has nothing to refer to, so it is forced to be a key frame; the encoder
        // chooses the type of the others.
        frame.type = i == 0 ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
        frame.quant = quantiser;
        frame.bitstream = out.data();
        frame.length = int(out.size());
        xvid_enc_stats_t stats;
        memset(&stats, 0, sizeof stats);
        stats.version = XVID_VERSION;
        int bytes = xvid_encore(create.handle, XVID_ENC_ENCODE, &frame, &stats);
        if (bytes < 0)
            throw std::runtime_error("xvid encode");
        // Copies just the bytes the encoder reported, because the next frame overwrites the
        // buffer.
        frames.emplace_back(out.begin(), out.begin() + bytes);
    }
    xvid_encore(create.handle, XVID_ENC_DESTROY, nullptr, nullptr);
    return frames;
}

} // namespace kit
