/*
 * Marks the areas that will be drawn over as one 64-bit mask per pixel row, and copies just those
 * pixels out of the faces and back. The Add methods clip a shape to the map, set its bits and
 * widen the bounds. Clear and the saver's Walk visit only rows within those bounds, so a bit set
 * without widening them would be missed. Save and Restore share Walk, which yields the runs in a
 * fixed order, so the buffer holds bare pixels without positions. Maps and faces must therefore
 * stay unchanged from Save to Restore, and the maps be cleared only afterwards.
 */
#include "warp/DirtyBlocks.h"

#include "raster/Raster.h"

#include <algorithm>
#include <bit>
#include <cstring>

CDirtyBlockSaver g_DirtyBlockSaver;

namespace {

// The bits of blocks first to last (block 0 the most significant bit).
uint64_t BlockBits(uint32_t first, uint32_t last)
{
    // The signed shift copies the top bit downward, giving span + 1 ones, and the second shift
    // moves them to the first block. Blocks 2 to 4 have a span of 2 and end up as bits 61 to 59.
    // The caller must pass first <= last, or the unsigned span wraps.
    const uint32_t span = last - first;
    const uint64_t high = span >= 63 ? ~uint64_t(0) : uint64_t(int64_t(INT64_MIN) >> span);
    return high >> first;
}

} // namespace

void CDirtyBlockMap::Init(uint32_t width, uint32_t rows)
{
    m_rowMasks.assign(rows, 0);
    // The inverted extremes form an empty range, so the first Widen takes over its arguments
    // unchanged.
    m_top = INT32_MAX;
    m_bottom = INT32_MIN;
    m_right = INT32_MIN;
    m_left = INT32_MAX;
    m_dirty = 0;
    // A width of 640 gives n = 10, rounded up to blocks of 16 pixels, so 40 of the 64 blocks are
    // used. Under 64 pixels n is 0 and becomes 1, because a block width of 0 marks a map that was
    // not set up.
    const uint32_t n = width / m_blockCount;
    m_blockWidth = std::bit_ceil(n == 0 ? 1u : n);
    m_lastX = width - 1;
}

void CDirtyBlockMap::Clear()
{
    if (!m_dirty)
        return;
    if (!m_rowMasks.empty() && m_top <= m_bottom) {
        const int64_t first = std::max<int64_t>(m_top, 0);
        const int64_t last = std::min<int64_t>(m_bottom, int64_t(m_rowMasks.size()) - 1);
        for (int64_t y = first; y <= last; ++y)
            m_rowMasks[size_t(y)] = 0;
    }
    m_top = INT32_MAX;
    m_bottom = INT32_MIN;
    m_right = INT32_MIN;
    m_left = INT32_MAX;
    m_dirty = 0;
}

void CDirtyBlockMap::Widen(int32_t top, int32_t bottom, int32_t left, int32_t right)
{
    m_top = std::min(m_top, top);
    m_bottom = std::max(m_bottom, bottom);
    m_left = std::min(m_left, left);
    m_right = std::max(m_right, right);
    m_dirty = 1;
}

void CDirtyBlockMap::MarkRow(int32_t y, int32_t xl, int32_t xr)
{
    m_rowMasks[size_t(y)] |= BlockBits(uint32_t(xl) / m_blockWidth, uint32_t(xr) / m_blockWidth);
}

void CDirtyBlockMap::AddRect(const CScreenRect& rect)
{
    if (m_rowMasks.empty() || m_blockWidth == 0)
        return;
    // Only what lies inside the map is marked.
    const int32_t top = std::max(rect.top, 0);
    const int32_t bottom = int32_t(std::min<int64_t>(rect.bottom, int64_t(m_rowMasks.size()) - 1));
    const int32_t left = std::max(rect.left, 0);
    const int32_t right = int32_t(std::min<int64_t>(rect.right, m_lastX));
    if (top > bottom || left > right)
        return;
    Widen(top, bottom, left, right);
    // The rectangle covers the same columns in each row, so one mask serves them all.
    const uint64_t mask = BlockBits(uint32_t(left) / m_blockWidth, uint32_t(right) / m_blockWidth);
    for (int32_t y = top; y <= bottom; ++y)
        m_rowMasks[size_t(y)] |= mask;
}

void CDirtyBlockMap::AddPolygon(const C2DPoint* points, int count)
{
    AddMonotone(points, count, true);
}

void CDirtyBlockMap::AddConvexPolygon(const C2DPoint* points, int count)
{
    AddMonotone(points, count, false);
}

void CDirtyBlockMap::AddMonotone(const C2DPoint* points, int count, bool splitWhenNotMonotone)
{
    if (!points || count < 1 || m_rowMasks.empty() || m_blockWidth == 0)
        return;
    int top = 0;
    int32_t minX = points[0].x, maxX = points[0].x, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        if (points[i].y < points[top].y)
            top = i;
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        maxY = std::max(maxY, points[i].y);
    }
    const int32_t topY = points[top].y;
    const int64_t rows = int64_t(m_rowMasks.size());
    if (topY >= rows || minX >= int64_t(m_lastX) || maxY < 1 || maxX < 1)
        return;

    if (splitWhenNotMonotone && count > 3) {
        // Walked round from its topmost point, a polygon monotone in y goes down once and up once,
        // which is one change; horizontal edges do not count. Heights 0, 10, 5, 10 go down, up,
        // down, up: three changes, so the polygon is cut into a fan of triangles.
        int changes = 0, previous = 0;
        for (int k = 0; k < count; ++k) {
            const C2DPoint& a = points[(top + k) % count];
            const C2DPoint& b = points[(top + k + 1) % count];
            const int direction = (b.y > a.y) - (b.y < a.y);
            if (direction == 0)
                continue;
            if (previous != 0 && direction != previous)
                ++changes;
            previous = direction;
        }
        if (changes > 1) {
            for (int i = 1; i + 1 < count; ++i) {
                const C2DPoint triangle[3] = { points[0], points[i], points[i + 1] };
                // Three points are too few to enter this branch again, so the recursion stops
                // after one level.
                AddMonotone(triangle, 3, true);
            }
            return;
        }
    }

    m_dirty = 1;
    // A polygon monotone in y meets each row in one run: from the leftmost to the
    // rightmost crossing of its edges.
    const int64_t last = std::min<int64_t>(maxY, rows - 1);
    for (int64_t y = std::max<int64_t>(topY, 0); y <= last; ++y) {
        double xl = 0, xr = 0;
        bool any = false;
        for (int i = 0; i < count; ++i) {
            const C2DPoint& a = points[i];
            const C2DPoint& b = points[(i + 1) % count];
            // Both end rows belong to an edge, so a horizontal edge brings in its whole length.
            if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y))
                continue;
            double x0 = a.x, x1 = b.x;
            // On an edge from (10, 0) to (20, 10), row 5 gives x = 15. A horizontal edge keeps
            // both its ends, as the division would be by zero.
            if (a.y != b.y)
                x0 = x1 = a.x + double(y - a.y) * double(b.x - a.x) / double(b.y - a.y);
            // The first edge sets the run; starting from the zeros above would stretch it to
            // column 0.
            if (!any)
                xl = std::min(x0, x1), xr = std::max(x0, x1);
            xl = std::min({ xl, x0, x1 });
            xr = std::max({ xr, x0, x1 });
            any = true;
        }
        // Dropping rows wholly beside the map also keeps the clamped left end from passing the
        // right one, as BlockBits requires.
        if (!any || xr < 0 || xl > double(m_lastX))
            continue;
        MarkRow(int32_t(y), int32_t(std::max(xl, 0.0)), int32_t(std::min(xr, double(m_lastX))));
    }
    Widen(std::max(topY, 0), int32_t(last), std::max(minX, 0), int32_t(std::min<int64_t>(maxX, m_lastX)));
}

template <class Copy>
void CDirtyBlockSaver::Walk(const CDirtyBlockMap* maps, Copy copy)
{
    size_t offset = 0;
    for (int f = 0; f < WARP_FACE_COUNT; ++f) {
        const CDirtyBlockMap& map = maps[f];
        CPixelBuffer* face = m_faces[f];
        if (!map.m_dirty || !face || !face->m_data || map.m_blockWidth == 0)
            continue;
        const size_t bytesPerPixel = face->BytesPerPixel();
        // Only rows and columns inside both the map and the face are touched.
        const int64_t lastRow = std::min<int64_t>({ map.m_bottom, int64_t(map.m_rowMasks.size()) - 1,
            int64_t(face->m_height) - 1 });
        for (int64_t r = std::max(map.m_top, 0); r <= lastRow; ++r) {
            const uint64_t m = map.m_rowMasks[size_t(r)];
            // Runs of set bits from the least significant one up.
            for (uint32_t p = 0; p < 64 && (m >> p);) {
                p += uint32_t(std::countr_zero(m >> p));
                const uint32_t n = uint32_t(std::countr_one(m >> p));
                // Block 0 is the top bit, so the leftmost block follows from the run's upper end.
                // Blocks 2 to 4 give p = 59 and n = 3, and 64 - 3 - 59 = 2; with blocks of 16
                // pixels the run starts at x = 32.
                const uint64_t x = uint64_t(map.m_blockCount - n - p) * map.m_blockWidth;
                if (x < face->m_width) {
                    // The last block can reach past the face: at 600 pixels and blocks of 16,
                    // block 37 starts at 592 and only 8 pixels are copied.
                    const uint64_t pixels = std::min<uint64_t>(uint64_t(n) * map.m_blockWidth, face->m_width - x);
                    const size_t bytes = size_t(pixels * bytesPerPixel);
                    copy(face->Row(uint32_t(r)) + x * bytesPerPixel, bytes, offset);
                    offset += bytes;
                }
                // The bit above the run is known to be clear, so it is skipped as well.
                p += n + 1;
            }
        }
    }
}

// Each Save fills the one buffer from its start, so a second Save overwrites the first and saves
// cannot be nested.
void CDirtyBlockSaver::Save(const CDirtyBlockMap* maps)
{
    if (m_buffer.empty())
        m_buffer.resize(4096);
    Walk(maps, [this](uint8_t* pixels, size_t bytes, size_t offset) {
        // Grows in steps of 4096 bytes: a need of 5000 raises 4096 to 8192. Resizing keeps the
        // runs already copied but may move them, so data() is read afterwards.
        if (offset + bytes > m_buffer.size())
            m_buffer.resize(m_buffer.size() + ((((offset + bytes - m_buffer.size()) >> 12) + 1) << 12));
        memcpy(m_buffer.data() + offset, pixels, bytes);
    });
}

void CDirtyBlockSaver::Restore(const CDirtyBlockMap* maps)
{
    if (m_buffer.empty())
        return;
    Walk(maps, [this](uint8_t* pixels, size_t bytes, size_t offset) {
        // Maps changed since the matching Save could ask for more than was saved.
        if (offset + bytes <= m_buffer.size())
            memcpy(pixels, m_buffer.data() + offset, bytes);
    });
}

void CDirtyBlockSaver::Reset()
{
    for (auto& face : m_faces)
        face = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(m_buffer);
}
