// The format-converting blit: copies the top-left min(widths) x min(heights)
// pixels of one locked buffer into another, converting between pixel formats.
#pragma once

#include "pixel/PixelBuffer.h"

#include <cstdint>

// Both buffers (and the palette, when given) are locked by the caller. With the
// key on, source pixels equal to `key` (a raw source pixel, or a palette index)
// become 0 and every other pixel gets full alpha; see the converters for details.
void ConvertBlit(CPixelBuffer& dst, CPixelBuffer& src, CPixelBuffer* palette, bool keyOn, uint32_t key);

// Integer and floating-point depth conversions between two depth buffers.
void DepthConvert(CPixelBuffer& dst, CPixelBuffer& src);

// Per-channel transfer from one rgb format to another, worked out once per blit.
struct SChannelTransfer {
    uint32_t srcMask[4] = {}; // red, green, blue, alpha; 0 for a channel not transferred
    uint32_t right[4] = {};
    uint32_t left[4] = {};
    uint32_t dstMask[4] = {};
    uint32_t fill = 0; // ORed into every converted pixel (the destination's alpha when made opaque)
    bool keyTest = false; // a source pixel equal to key becomes 0
    uint32_t key = 0;

    // The rgb converters' rules for the pair of formats and the key.
    static SChannelTransfer ForRgb(
        const CPixelFormat& dst, const CPixelFormat& src, bool keyOn, uint32_t key);
    // Red, green and blue only, with `fill` ORed in.
    static SChannelTransfer Colours(const CPixelFormat& dst, const CPixelFormat& src, uint32_t fill);

    uint32_t Apply(uint32_t pixel) const
    {
        if (keyTest && pixel == key)
            return 0;
        uint32_t out = fill;
        for (int c = 0; c < 4; ++c)
            out |= (((pixel & srcMask[c]) >> right[c]) << left[c]) & dstMask[c];
        return out;
    }

private:
    void SetChannel(int c, uint32_t ms, uint32_t md);
};

// Raw row converters behind ConvertBlit, exposed for tests and benchmarks:
// `count` pixels of srcBytes each become pixels of dstBytes each.
void ConvertRowPortable(uint8_t* dst, uint32_t dstBytes, const uint8_t* src, uint32_t srcBytes,
    uint32_t count, const SChannelTransfer& transfer);
// The vectorised form for 16- and 32-bit pixels on both sides; same bits as the portable one.
void ConvertRowSse2(uint8_t* dst, uint32_t dstBytes, const uint8_t* src, uint32_t srcBytes, uint32_t count,
    const SChannelTransfer& transfer);
