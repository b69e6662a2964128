// Dirty blocks of the panorama faces: which blocks of which rows the sprites will
// draw over, and the saver that copies the pixels of exactly those blocks away and back.
#pragma once

#include "gfx2d/Draw.h"
#include "pixel/PixelBuffer.h"
#include "pixel/SoftBlit.h"

#include <cstdint>
#include <vector>

class CDirtyBlockMap {
public:
    std::vector<uint64_t> m_rowMasks; // bit (63 - b) set: block b of the row is dirty
    int32_t m_top = INT32_MAX;
    int32_t m_bottom = INT32_MIN;
    int32_t m_right = INT32_MIN;
    int32_t m_left = INT32_MAX;
    uint32_t m_blockWidth = 0;
    uint32_t m_lastX = 0;
    uint32_t m_blockCount = 64;
    uint8_t m_dirty = 0;

    // `rows` clean rows of 64 blocks covering `width` pixels (blocks of a power of two).
    void Init(uint32_t width, uint32_t rows);
    // Zeroes the marked rows and forgets the bounds; nothing when clean.
    void Clear();
    // Marks the blocks under an inclusive rectangle, clipped to the map.
    void AddRect(const CScreenRect& rect);
    // Marks the blocks under a polygon (split into triangles when it is not monotone in y).
    void AddPolygon(const C2DPoint* points, int count);
    void AddConvexPolygon(const C2DPoint* points, int count);

private:
    void AddMonotone(const C2DPoint* points, int count, bool splitWhenNotMonotone);
    void MarkRow(int32_t y, int32_t xl, int32_t xr);
    void Widen(int32_t top, int32_t bottom, int32_t left, int32_t right);
};

constexpr int WARP_FACE_COUNT = 6;

class CDirtyBlockSaver {
public:
    CPixelBuffer* m_faces[WARP_FACE_COUNT] = {};
    std::vector<uint8_t> m_buffer; // only grows

    // `maps` is the first of six maps, map i belonging to face i.
    void Save(const CDirtyBlockMap* maps);
    void Restore(const CDirtyBlockMap* maps);
    // Tests: no faces, no buffer.
    void Reset();

private:
    template <class Copy>
    void Walk(const CDirtyBlockMap* maps, Copy copy);
};

extern CDirtyBlockSaver g_DirtyBlockSaver;
