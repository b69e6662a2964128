// An optional occluder for the 3D pipeline: a square 16-bit depth buffer of
// side N, filled by reducing the rasteriser's depth surface, and a min/max
// pyramid over it. The pipeline asks whether a screen rectangle, at the depth
// of the nearest point of what it is about to draw, lies wholly behind what
// the buffer holds, and drops the object (or the face) when it does.
//
// Depths: larger is nearer, proportional to 1/z (1/z times 32768, or the
// upper 16 bits of a 32-bit depth); 0 is nothing drawn. A pyramid texel covers
// a 2 x 2 block of the level below: bits 0-15 the block's largest depth, bits
// 16-31 65535 minus its smallest, so that both halves merge upwards by taking
// the larger value. Depths are compared unsigned throughout.
//
// One use: Clear, draw the occluders, DownsampleDepth from the rasteriser's
// depth surface, BuildPyramid, then any number of IsVisible. Main thread only.
//
// Each operation but Create and SetScreenSize is reached through the slot of
// the processor class (the CPU feature word, read on every call). The portable
// body alone serves every class, so every slot holds it; a vector body may join
// a slot if it gives the same results, checked against the portable body.
#pragma once

#include "pixel/PixelBuffer.h"

#include <cstdint>
#include <span>

class COcclusionBuffer {
public:
    // Largest side: the level table holds the depth level and 15 pyramid levels.
    static constexpr uint32_t kMaxSide = 32768;
    static constexpr uint32_t kMaxLevels = 16;

    explicit COcclusionBuffer(uint32_t side);
    COcclusionBuffer(const COcclusionBuffer&) = delete;
    COcclusionBuffer& operator=(const COcclusionBuffer&) = delete;

    // Makes both surfaces for side N (a power of two up to kMaxSide) and the
    // level table over them. Any other side, or a failed allocation, leaves an
    // empty buffer (side 0) with an error line; it hides nothing.
    void Create(uint32_t side);
    // The scales from screen pixels to buffer pixels; needed before any test.
    void SetScreenSize(uint32_t width, uint32_t height);

    // Every depth of level 0 to 0 (nothing drawn); exactly the N x N level.
    void Clear();
    // Every pyramid level again from level 0.
    void BuildPyramid();
    // The screen rectangle (pixels, x0 <= x1, y0 <= y1) at the largest 1/z of
    // the thing tested: false when it is certainly hidden. Equal depth counts
    // as visible; the rectangle is clamped into the buffer.
    bool IsVisible(float x0, float y0, float x1, float y1, float depth) const;

    uint32_t Side() const { return m_side; }
    // Level 0, writable for the occluders (row y, N depths).
    uint16_t* DepthRow(uint32_t y) const
    {
        return reinterpret_cast<uint16_t*>(m_levelData[0]) + (size_t(y) << m_levelShift[0]);
    }
    // The texel (x, y) of pyramid level k >= 1.
    uint32_t Texel(uint32_t level, uint32_t x, uint32_t y) const
    {
        return reinterpret_cast<const uint32_t*>(m_levelData[level])[(size_t(y) << m_levelShift[level]) + x];
    }
    uint32_t PyramidLevels() const { return m_pyramidLevels; }
    CMemorySurface& DepthSurface() { return m_depth; }
    CMemorySurface& PyramidSurface() { return m_pyramid; }

    // Fields, in the order the bodies read them.
    float m_scaleX = 0.0f, m_scaleY = 0.0f; // N / screen width, N / screen height
    float m_limitX = 0.0f, m_limitY = 0.0f; // N - 1
    uint32_t m_side = 0;
    uint8_t* m_levelData[kMaxLevels] = {}; // level 0 the depths (u16), level k >= 1 the pyramid (u32)
    uint32_t m_levelPitch[kMaxLevels] = {}; // elements per row
    uint8_t m_levelShift[kMaxLevels] = {}; // a row starts at element (row << shift)

private:
    uint32_t m_pyramidLevels = 0;
    CMemorySurface m_depth; // N x N "z16"
    CMemorySurface m_pyramid; // N/2 x N/2 "a8r8g8b8", log2(N) levels in one block
};

// Reduces the rasteriser's depth surface (source, "d32" or "z32") into the
// occluder's ("z16"): each destination pixel takes the smallest (farthest)
// value of its block of (source width / destination width) x (source height /
// destination height) source pixels: "d32" as trunc(value x 32768) kept to 16
// bits, "z32" as its upper 16 bits. Any other pair of formats, and a source
// smaller than the destination, does nothing. Surfaces not locked are locked
// for the call.
void DownsampleDepth(CPixelBuffer& destination, CPixelBuffer& source);

// --- The bodies and the slots of the processor classes ----------------------------

using POcclusionClear = void (*)(COcclusionBuffer& buffer);
using POcclusionDownsample = void (*)(CPixelBuffer& destination, CPixelBuffer& source);
using POcclusionBuild = void (*)(COcclusionBuffer& buffer);
using POcclusionVisible
    = bool (*)(const COcclusionBuffer& buffer, float x0, float y0, float x1, float y1, float depth);

// The portable bodies.
void ClearOcclusionPortable(COcclusionBuffer& buffer);
void DownsampleDepthPortable(CPixelBuffer& destination, CPixelBuffer& source);
void BuildPyramidPortable(COcclusionBuffer& buffer);
bool IsVisiblePortable(const COcclusionBuffer& buffer, float x0, float y0, float x1, float y1, float depth);

// One processor class's slot of an operation: the feature bit it asks for (0
// for the portable slot, which is last), its name and its body.
template <class Body> struct COcclusionSlot {
    uint32_t feature;
    const char* name;
    Body body;
};

// The slots of each operation in the order they are chosen: the first whose
// feature bit the word has, else the portable one.
std::span<const COcclusionSlot<POcclusionClear>> OcclusionClearSlots();
std::span<const COcclusionSlot<POcclusionDownsample>> OcclusionDownsampleSlots();
std::span<const COcclusionSlot<POcclusionBuild>> OcclusionBuildSlots();
std::span<const COcclusionSlot<POcclusionVisible>> OcclusionVisibleSlots();

template <class Body>
const COcclusionSlot<Body>& ChooseOcclusionSlot(
    std::span<const COcclusionSlot<Body>> slots, uint32_t features)
{
    for (const COcclusionSlot<Body>& slot : slots)
        if (slot.feature == 0 || (features & slot.feature) != 0)
            return slot;
    return slots.back();
}
