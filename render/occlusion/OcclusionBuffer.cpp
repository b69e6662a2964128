/*
 * Answers whether a screen rectangle at a given 1/z could be seen past the occluders already held
 * in a square 16-bit depth buffer, where a larger value is nearer. Create lays out the depths and
 * a pyramid of their minima and maxima, and SetScreenSize then fixes the scale from screen to
 * buffer. For a frame, Clear comes first, then the depths are filled, then BuildPyramid runs, and
 * only then are rectangles tested, since the test reads the pyramid as last built. The public
 * calls pick a body from a slot table by processor features. A doubtful test answers visible, so
 * an object is dropped only when the buffer proves it hidden.
 */
#include "render/occlusion/OcclusionBuffer.h"

#include "log/Log.h"
#include "pixel/Fill.h"
#include "platform/Clock.h"
#include "raster/Raster.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <vector>

namespace {

// A 1/z of 1.0 is stored as 32768, so 16 bits hold values from 0 up to just below 2.0.
constexpr uint32_t kDepthScale = 32768;

// Bit length minus one: the shift of a row of `pitch` elements.
uint8_t RowShift(uint32_t pitch)
{
    // A pitch of 256 has bit width 9 and gives 8. Zero is handled apart because its bit width less
    // one would wrap to 255. The shift stands for the pitch exactly only when the pitch is a power
    // of two.
    return pitch ? uint8_t(std::bit_width(pitch) - 1) : uint8_t(0);
}

// A 1/z (or a buffer coordinate) times a scale, truncated toward zero; the
// product of two floats is exact in double precision.
int32_t Truncated(float value, float scale)
{
    return RasterTrunc(double(value) * double(scale));
}

} // namespace

COcclusionBuffer::COcclusionBuffer(uint32_t side)
{
    Create(side);
}

void COcclusionBuffer::Create(uint32_t side)
{
    // Everything is reset before the checks, so each failing return leaves side 0. The other
    // routines take that as an empty buffer: clearing and building do nothing, and every rectangle
    // is visible.
    m_side = 0;
    m_limitX = m_limitY = -1.0f;
    m_pyramidLevels = 0;
    std::fill(std::begin(m_levelData), std::end(m_levelData), nullptr);
    std::fill(std::begin(m_levelPitch), std::end(m_levelPitch), 0u);
    std::fill(std::begin(m_levelShift), std::end(m_levelShift), uint8_t(0));
    if (!std::has_single_bit(side) || side > kMaxSide) {
        Log("Erreur ( COcclusionBuffer \\ Create ) : cote %u, qui n'est pas une puissance de 2 jusqu'a %u",
            side, kMaxSide);
        m_depth.Release();
        m_pyramid.Release();
        return;
    }
    // The level count is log2 of the side: a side of 256 gives 8 pyramid levels, from 128 x 128
    // down to 1 x 1. Level 0 is the depth surface itself and is not counted.
    const uint32_t levels = uint32_t(std::countr_zero(side));
    const uint32_t half = side / 2;
    if (!m_depth.Create(side, side, PixelFormatFromId(PFID_Z16), 0, 1)
        || !m_pyramid.Create(half, half, PixelFormatFromId(PFID_A8R8G8B8), int32_t(half), levels)) {
        // The surfaces said why.
        m_depth.Release();
        m_pyramid.Release();
        return;
    }
    // The data pointers and pitches are read under the lock. The level table keeps them after the
    // unlock, so it holds good only while both surfaces keep their memory.
    m_depth.LockWithFlags(PB_LOCK_WRITE, 0);
    m_pyramid.LockWithFlags(PB_LOCK_WRITE, 0);
    m_levelData[0] = m_depth.m_data;
    m_levelPitch[0] = uint32_t(m_depth.m_pitch);
    m_levelData[1] = m_pyramid.m_data;
    m_levelPitch[1] = uint32_t(m_pyramid.m_pitch);
    for (uint32_t k = 2; k <= levels; ++k) {
        // The levels lie end to end in one surface. The pitch serves as both row length and row
        // count, at 4 bytes an element, so each level must be square without row padding: a level
        // of pitch 128 takes 65536 bytes, and the next starts there with pitch 64.
        m_levelData[k] = m_levelData[k - 1] + size_t(m_levelPitch[k - 1]) * m_levelPitch[k - 1] * 4;
        m_levelPitch[k] = m_levelPitch[k - 1] / 2;
    }
    for (uint32_t k = 0; k < kMaxLevels; ++k)
        m_levelShift[k] = RowShift(m_levelPitch[k]);
    m_depth.m_flags &= PB_KEEP_ON_UNLOCK;
    m_depth.Unlock();
    m_pyramid.m_flags &= PB_KEEP_ON_UNLOCK;
    m_pyramid.Unlock();
    // The side is set last, so a side other than 0 means that the level table is complete.
    m_side = side;
    m_pyramidLevels = levels;
    m_limitX = m_limitY = float(side) - 1.0f;
}

void COcclusionBuffer::SetScreenSize(uint32_t width, uint32_t height)
{
    // With a side of 256 and a width of 640 the scale is 0.4. The side must already be set, and
    // Create leaves the scales alone, so a new side needs this call again. Neither dimension may
    // be zero.
    m_scaleX = float(double(m_side) / double(width));
    m_scaleY = float(double(m_side) / double(height));
}

void COcclusionBuffer::Clear()
{
    ChooseOcclusionSlot(OcclusionClearSlots(), CPUFeatures).body(*this);
}

void COcclusionBuffer::BuildPyramid()
{
    ChooseOcclusionSlot(OcclusionBuildSlots(), CPUFeatures).body(*this);
}

// The corners are in screen pixels and both are inclusive. The depth is a 1/z and should be that
// of the object's nearest point, as a smaller one could hide a visible part.
bool COcclusionBuffer::IsVisible(float x0, float y0, float x1, float y1, float depth) const
{
    return ChooseOcclusionSlot(OcclusionVisibleSlots(), CPUFeatures).body(*this, x0, y0, x1, y1, depth);
}

void DownsampleDepth(CPixelBuffer& destination, CPixelBuffer& source)
{
    ChooseOcclusionSlot(OcclusionDownsampleSlots(), CPUFeatures).body(destination, source);
}

// --- Portable bodies --------------------------------------------------------------

void ClearOcclusionPortable(COcclusionBuffer& buffer)
{
    // Depth 0 is infinitely far, so a cleared pixel hides nothing. The pyramid keeps its old
    // contents until it is built again.
    if (buffer.Side() != 0)
        ClearSurface(buffer.DepthSurface(), CColor::FromValue(0));
}

namespace {

// Folds one source row into the running minima of its blocks, `width` source
// values a block.
template <uint32_t Width, class Source> void FoldRow(const Source* row, Source* lowest, uint32_t blocks)
{
    for (uint32_t bx = 0; bx < blocks; ++bx) {
        Source m = lowest[bx];
        for (uint32_t k = 0; k < Width; ++k)
            m = row[bx * Width + k] < m ? row[bx * Width + k] : m;
        lowest[bx] = m;
    }
}

// The fourth argument selects this overload, for block widths other than the fixed 2 and 4.
template <class Source> void FoldRow(const Source* row, Source* lowest, uint32_t blocks, uint32_t width)
{
    for (uint32_t bx = 0; bx < blocks; ++bx) {
        Source m = lowest[bx];
        for (uint32_t k = 0; k < width; ++k)
            m = row[size_t(bx) * width + k] < m ? row[size_t(bx) * width + k] : m;
        lowest[bx] = m;
    }
}

// Each destination pixel from the smallest source value of its block, as
// `pixel` turns the running minimum into a depth. The source is read row by
// row, each row folded into the minima of one row of blocks.
template <class Source, class Pixel>
void Downsample(CPixelBuffer& destination, const CPixelBuffer& source, uint32_t bw, uint32_t bh, Source start,
    Pixel pixel)
{
    // The block sizes are whole quotients, so source pixels past the last full block are not read:
    // 1000 columns reduced to 256 give blocks of 3 and use the first 768.
    const uint32_t blocks = destination.m_width;
    std::vector<Source> lowest(blocks);
    for (uint32_t by = 0; by < destination.m_height; ++by) {
        // The start must be the greatest value of the source type, so that the first pixel of a
        // block replaces it. The smallest 1/z is the farthest point, so a reduced pixel never
        // claims more cover than its whole block gives.
        std::fill(lowest.begin(), lowest.end(), start);
        for (uint32_t y = by * bh; y < (by + 1) * bh; ++y) {
            const Source* row = reinterpret_cast<const Source*>(source.Row(y));
            if (bw == 4)
                FoldRow<4>(row, lowest.data(), blocks);
            else if (bw == 2)
                FoldRow<2>(row, lowest.data(), blocks);
            else
                FoldRow(row, lowest.data(), blocks, bw);
        }
        uint16_t* out = reinterpret_cast<uint16_t*>(destination.Row(by));
        for (uint32_t bx = 0; bx < blocks; ++bx)
            out[bx] = pixel(lowest[bx]);
    }
}

} // namespace

void DownsampleDepthPortable(CPixelBuffer& destination, CPixelBuffer& source)
{
    // Only a 32-bit float or 32-bit integer source into a 16-bit destination is reduced. With
    // other formats the destination is left untouched.
    const bool floats = source.m_format == PixelFormatFromId(PFID_D32);
    const bool integers = source.m_format == PixelFormatFromId(PFID_Z32);
    if (destination.m_format != PixelFormatFromId(PFID_Z16) || !(floats || integers))
        return;
    CPixelBufferLock write(&destination, PB_LOCK_WRITE);
    CPixelBufferLock read(&source, PB_LOCK_READ);
    // The data pointers are tested after the locks are taken, and the zero sizes before the
    // divisions below. The lock objects release both surfaces on every return.
    if (destination.m_width == 0 || destination.m_height == 0 || !destination.m_data || !source.m_data)
        return;
    // A source smaller than the destination has blocks of no pixel: nothing to reduce.
    const uint32_t bw = source.m_width / destination.m_width;
    const uint32_t bh = source.m_height / destination.m_height;
    if (bw == 0 || bh == 0)
        return;
    // Both cases reach the same scale: a float minimum of 0.5 becomes 16384, and an integer
    // minimum of 0x40000000 keeps its upper half, also 16384.
    if (floats)
        Downsample(destination, source, bw, bh, FLT_MAX,
            [](float lowest) { return uint16_t(Truncated(lowest, float(kDepthScale))); });
    else
        Downsample(
            destination, source, bw, bh, UINT32_MAX, [](uint32_t lowest) { return uint16_t(lowest >> 16); });
}

void BuildPyramidPortable(COcclusionBuffer& buffer)
{
    // A side of 1 has no 2 x 2 block and so no level to build.
    if (buffer.Side() < 2)
        return;
    CPixelBufferLock depth(&buffer.DepthSurface(), PB_LOCK_WRITE);
    CPixelBufferLock pyramid(&buffer.PyramidSurface(), PB_LOCK_WRITE);
    // Level 1 from the depths: (65535 - min) << 16 | max of each 2 x 2 block,
    // the two rows of a block first taken together column by column. Every
    // pointer and row length is read into a local first: the stores could
    // otherwise reach the level table.
    const uint32_t side = buffer.Side(), side1 = side / 2;
    const uint16_t* depths = reinterpret_cast<const uint16_t*>(buffer.m_levelData[0]);
    const size_t depthPitch = buffer.m_levelPitch[0];
    uint32_t* level1 = reinterpret_cast<uint32_t*>(buffer.m_levelData[1]);
    const size_t pitch1 = buffer.m_levelPitch[1];
    // One allocation holds two rows of the full side, the column minima first and the maxima after
    // them. It is reused for every row of blocks.
    std::vector<uint16_t> columns(2 * size_t(side));
    uint16_t* const columnLow = columns.data();
    uint16_t* const columnHigh = columnLow + side;
    for (uint32_t y = 0; y < side1; ++y) {
        const uint16_t* upper = depths + 2 * y * depthPitch;
        const uint16_t* lower = upper + depthPitch;
        for (uint32_t x = 0; x < side; ++x) {
            columnLow[x] = std::min(upper[x], lower[x]);
            columnHigh[x] = std::max(upper[x], lower[x]);
        }
        uint32_t* out = level1 + y * pitch1;
        for (uint32_t x = 0; x < side1; ++x) {
            const uint32_t lowest = std::min(columnLow[2 * x], columnLow[2 * x + 1]);
            const uint32_t highest = std::max(columnHigh[2 * x], columnHigh[2 * x + 1]);
            // Storing the minimum inverted lets the higher levels take the maximum of both halves.
            // Depths 100, 200, 300 and 400 give 65435 in the upper half and 400 in the lower.
            out[x] = ((65535u - lowest) << 16) | highest;
        }
    }
    // Level k from k - 1: each half the larger of the four.
    for (uint32_t k = 2; k <= buffer.PyramidLevels(); ++k) {
        const uint32_t* below = reinterpret_cast<const uint32_t*>(buffer.m_levelData[k - 1]);
        const size_t belowPitch = buffer.m_levelPitch[k - 1];
        uint32_t* level = reinterpret_cast<uint32_t*>(buffer.m_levelData[k]);
        const size_t pitch = buffer.m_levelPitch[k];
        const uint32_t count = side >> k;
        for (uint32_t y = 0; y < count; ++y) {
            const uint32_t* upper = below + 2 * y * belowPitch;
            const uint32_t* lower = upper + belowPitch;
            uint32_t* out = level + y * pitch;
            for (uint32_t x = 0; x < count; ++x) {
                const uint32_t a = upper[2 * x], b = upper[2 * x + 1], c = lower[2 * x], d = lower[2 * x + 1];
                const uint32_t low
                    = std::max(std::max(a & 0xFFFF, b & 0xFFFF), std::max(c & 0xFFFF, d & 0xFFFF));
                // The largest inverted value belongs to the smallest minimum: 65435 and 65485
                // stand for 100 and 50, and keeping 65485 keeps 50.
                const uint32_t high = std::max(std::max(a >> 16, b >> 16), std::max(c >> 16, d >> 16));
                out[x] = (high << 16) | low;
            }
        }
    }
}

bool IsVisiblePortable(const COcclusionBuffer& buffer, float x0, float y0, float x1, float y1, float depth)
{
    const int32_t side = int32_t(buffer.Side());
    if (side == 0)
        return true;
    // Every corner into the buffer, so that nothing is read outside it.
    const auto clamp = [side](int32_t v) { return std::clamp(v, 0, side - 1); };
    // A rectangle reaching off the screen is drawn in to the edge pixels. At a scale of 0.4, x =
    // 639 gives 255.6 and so column 255.
    int32_t X0 = clamp(Truncated(x0, buffer.m_scaleX)), Y0 = clamp(Truncated(y0, buffer.m_scaleY));
    int32_t X1 = clamp(Truncated(x1, buffer.m_scaleX)), Y1 = clamp(Truncated(y1, buffer.m_scaleY));
    // A 1/z beyond what 16 bits hold is nearer than anything the buffer holds.
    const uint32_t D = uint32_t(std::clamp(Truncated(depth, float(kDepthScale)), 0, 65535));

    // The smallest level at which the rectangle lies in one element.
    uint32_t level = 0;
    // Columns 5 and 6 become 2 and 3, then 1 and 1, so level 2 is chosen, whose element 1 covers
    // columns 4 to 7. Coordinates lie below the side, so they meet at the top level at the latest.
    for (int32_t a = X0, b = X1, c = Y0, d = Y1; a != b || c != d; a /= 2, b /= 2, c /= 2, d /= 2)
        ++level;
    // A rectangle within one pixel is compared with the stored depth directly. Equal depths count
    // as visible.
    if (level == 0)
        return buffer.DepthRow(uint32_t(Y0))[X0] <= D;

    // Each pass tests the whole rectangle at one level. One undecided element sends the entire
    // rectangle to the next finer level, not just that element's part.
    for (;;) {
        bool descend = false;
        for (int32_t y = Y0 >> level; y <= (Y1 >> level) && !descend; ++y) {
            for (int32_t x = X0 >> level; x <= (X1 >> level); ++x) {
                const uint32_t texel = buffer.Texel(level, uint32_t(x), uint32_t(y));
                const uint32_t lowest = 65535u - (texel >> 16), highest = texel & 0xFFFF;
                if (lowest > D)
                    continue; // this part is hidden
                // Nothing in this element is nearer than the rectangle, which covers at least one
                // of its pixels, so one such element settles the answer.
                if (highest <= D)
                    return true;
                // The depth falls between the two bounds, as 300 does between 100 and 400, so only
                // smaller elements can decide. If level 1 is still undecided the rectangle counts
                // as visible.
                descend = true;
                break;
            }
        }
        // Every element the rectangle touches was wholly nearer than it, so no part can show.
        if (!descend)
            return false;
        // The full-resolution level is not consulted after a descent.
        if (--level == 0)
            return true;
    }
}

// --- Slots ------------------------------------------------------------------------

namespace {

// Every class's slot holds the portable body until its vector body joins.
constexpr COcclusionSlot<POcclusionClear> kClearSlots[] = {
    { CPU_FEATURE_SSE, "ClearSse", ClearOcclusionPortable },
    { CPU_FEATURE_MMXEXT, "ClearMmxExt", ClearOcclusionPortable },
    { 0, "Clear", ClearOcclusionPortable },
};
constexpr COcclusionSlot<POcclusionDownsample> kDownsampleSlots[] = {
    { CPU_FEATURE_MMXEXT, "DownsampleDepthMmxExt", DownsampleDepthPortable },
    { CPU_FEATURE_MMX, "DownsampleDepthMmx", DownsampleDepthPortable },
    { 0, "DownsampleDepth", DownsampleDepthPortable },
};
constexpr COcclusionSlot<POcclusionBuild> kBuildSlots[] = {
    { CPU_FEATURE_MMXEXT, "BuildPyramidMmxExt", BuildPyramidPortable },
    { CPU_FEATURE_MMX, "BuildPyramidMmx", BuildPyramidPortable },
    { 0, "BuildPyramid", BuildPyramidPortable },
};
// The last row of each table asks for no processor feature, so it suits any processor. A body put
// into a row here must keep answering visible when in doubt, since callers cannot tell which row
// ran.
constexpr COcclusionSlot<POcclusionVisible> kVisibleSlots[] = {
    { CPU_FEATURE_SSE, "IsVisibleSse", IsVisiblePortable },
    { CPU_FEATURE_3DNOW, "IsVisible3DNow", IsVisiblePortable },
    { CPU_FEATURE_CMOV, "IsVisibleCmov", IsVisiblePortable },
    { 0, "IsVisible", IsVisiblePortable },
};

} // namespace

// The spans refer to constant arrays of static lifetime, so a caller may keep them.
std::span<const COcclusionSlot<POcclusionClear>> OcclusionClearSlots()
{
    return kClearSlots;
}

std::span<const COcclusionSlot<POcclusionDownsample>> OcclusionDownsampleSlots()
{
    return kDownsampleSlots;
}

std::span<const COcclusionSlot<POcclusionBuild>> OcclusionBuildSlots()
{
    return kBuildSlots;
}

std::span<const COcclusionSlot<POcclusionVisible>> OcclusionVisibleSlots()
{
    return kVisibleSlots;
}
