// The occluder: its depth level and pyramid, the rectangle test, the reduction
// of the rasteriser's depth surface, the slots of the processor classes, and
// the pipeline's object test and per-face pass against it.
#include "kit/db_meshes.h"
#include "kit/pipeline_meshes.h"
#include "kit/pixel_buffers.h"
#include "math3d/Camera.h"
#include "math3d/Transform.h"
#include "platform/Clock.h"
#include "render/occlusion/OcclusionBuffer.h"
#include "render/pipeline/Pipeline.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// 1/z whose depth value is exactly v.
float DepthOf(uint32_t v)
{
    // Dividing by a power of two changes just the exponent, so any v of up to 24 bits survives
    // without rounding and the buffer's scaling by 32768 gives back v itself. The tests on either
    // side of equality depend on this.
    return float(v) / 32768.0f;
}

// A buffer of side n over a screen of n x n pixels (scale 1).
struct Occluder {
    COcclusionBuffer buffer;

    // The side must be a power of two that the buffer accepts. Any other leaves it with a side of
    // 0 and no rows for the fill below to write, and n = 0 would also make n - 1 wrap round.
    explicit Occluder(uint32_t n, uint16_t fill = 0)
        : buffer(n)
    {
        buffer.SetScreenSize(n, n);
        Fill(0, 0, n - 1, n - 1, fill);
    }
    // Depths of the inclusive rectangle, then the pyramid again.
    void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint16_t depth)
    {
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t x = x0; x <= x1; ++x)
                buffer.DepthRow(y)[x] = depth;
        // Writing through DepthRow changes level 0 alone. The rectangle test decides from the
        // coarser levels too, so they must be rebuilt after each change or it would answer from
        // old depths.
        buffer.BuildPyramid();
    }
};

// The corners are screen coordinates and both ends belong to the rectangle. Greater depth values
// are nearer, so a rectangle is hidden when the depths stored under it are greater than D, and
// equality counts as visible.
struct VisibleCase {
    const char* what;
    float x0, y0, x1, y1;
    uint32_t depth; // the tested depth value D
    bool visible;
};

// --- The rectangle test -------------------------------------------------------------

TEST(OcclusionBuffer, OnePixelIsHiddenByAGreaterDepthOnly)
{
    Occluder o(16);
    o.Fill(5, 6, 5, 6, 1000);
    // The first row also covers truncation: 5.2 to 5.9 and 6.1 to 6.7 stay within pixel (5, 6). In
    // the last row the neighbour holds 0, which is not greater than D = 0, so even the farthest
    // depth is visible there.
    const VisibleCase cases[] = {
        { "pixel one above D", 5.2f, 6.1f, 5.9f, 6.7f, 999, false },
        { "pixel equal to D", 5.0f, 6.0f, 5.0f, 6.0f, 1000, true },
        { "pixel below D", 5.0f, 6.0f, 5.0f, 6.0f, 1001, true },
        { "neighbour pixel", 4.0f, 6.0f, 4.0f, 6.0f, 0, true },
    };
    for (const VisibleCase& c : cases)
        EXPECT_EQ(o.buffer.IsVisible(c.x0, c.y0, c.x1, c.y1, DepthOf(c.depth)), c.visible) << c.what;
}

TEST(OcclusionBuffer, AfterAClearEverythingIsVisible)
{
    // The buffer starts full of near depths with a matching pyramid, so a clear that did nothing,
    // or a pyramid that was not rebuilt, would show up as a hidden rectangle.
    Occluder o(16, 40000);
    o.buffer.Clear();
    o.buffer.BuildPyramid();
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(o.buffer.DepthRow(y)[x], 0) << x << "," << y;
    const float rects[][4] = { { 0, 0, 15, 15 }, { 3, 3, 3, 3 }, { 7, 7, 8, 8 }, { 0, 9, 4, 15 } };
    // A depth of 0 is infinitely far, the easiest thing to hide; it still passes because a cleared
    // pixel is equal to it, not greater.
    for (const auto& r : rects)
        EXPECT_TRUE(o.buffer.IsVisible(r[0], r[1], r[2], r[3], 0.0f)) << r[0] << "," << r[1];
}

TEST(OcclusionBuffer, RectanglesOverBlocksAndLevels)
{
    // One rectangle of pixels written over the uniform buffer, with both corners included.
    struct Layout {
        const char* what;
        uint32_t x0, y0, x1, y1;
        uint16_t depth;
    };
    struct Case {
        const char* what;
        std::vector<Layout> layout; // over a buffer of 3000
        VisibleCase test;
    };
    // The rectangles are chosen by where they fall in the pyramid. Pixels 7 to 8 straddle the
    // middle of the 16 x 16 buffer, so small as the rectangle is, it touches all four quadrants.
    // In the clamping rows the corner pixel holds 5000 and the rest 3000: D = 4999 is hidden just
    // if the rectangle collapses onto that corner, since 3000 would leave it visible.
    const Case cases[] = {
        { "2 x 2 block above D", { { "block", 4, 4, 5, 5, 2000 } }, { "", 4, 4, 5, 5, 1999, false } },
        { "2 x 2 block, one pixel at D", { { "block", 4, 4, 5, 5, 2000 }, { "one", 5, 5, 5, 5, 1999 } },
            { "", 4, 4, 5, 5, 1999, true } },
        { "across the middle, all above D", {}, { "", 7, 7, 8, 8, 2999, false } },
        { "across the middle, one pixel below D", { { "one", 8, 7, 8, 7, 100 } },
            { "", 7, 7, 8, 8, 2999, true } },
        { "across the middle, untouched pixel below D", { { "one", 10, 10, 10, 10, 100 } },
            { "", 7, 7, 8, 8, 2999, false } },
        // Level 2 holds the pixel at 100 in the rectangle's texel; level 1 does not.
        { "descent that ends hidden", { { "one", 3, 3, 3, 3, 100 } }, { "", 0, 0, 2, 1, 2999, false } },
        // Level 1 undecided: level 0 is not consulted after a descent.
        { "descent to level 0 is visible", { { "one", 4, 4, 4, 4, 100 } }, { "", 4, 4, 5, 5, 2999, true } },
        { "left and above clamp to 0", { { "corner", 0, 0, 0, 0, 5000 } },
            { "", -40, -9, -3, -1, 4999, false } },
        { "right and below clamp to N - 1", { { "corner", 15, 15, 15, 15, 5000 } },
            { "", 100, 30, 200, 90, 4999, false } },
        { "clamped at N - 1, visible", { { "corner", 15, 15, 15, 15, 5000 } },
            { "", 100, 30, 200, 90, 5000, true } },
        { "the whole buffer and beyond", {}, { "", -50, -50, 500, 500, 2999, false } },
    };
    for (const Case& c : cases) {
        // A new buffer for each case; the layouts go in listed order, so the single pixel at 1999
        // overwrites part of the 2000 block written before it.
        Occluder o(16, 3000);
        for (const Layout& l : c.layout)
            o.Fill(l.x0, l.y0, l.x1, l.y1, l.depth);
        const VisibleCase& t = c.test;
        EXPECT_EQ(o.buffer.IsVisible(t.x0, t.y0, t.x1, t.y1, DepthOf(t.depth)), t.visible) << c.what;
    }
}

TEST(OcclusionBuffer, ScreenCoordinatesScaleAndTruncate)
{
    COcclusionBuffer buffer(16);
    // Each pixel of the buffer covers 40 x 30 screen pixels, so column 3 runs from x = 120 up to
    // but not including 160, and row 2 from y = 60 up to 90.
    buffer.SetScreenSize(640, 480); // 1/40 and 1/30
    for (uint32_t y = 0; y < 16; ++y)
        memset(buffer.DepthRow(y), 0, 32);
    // The one near pixel stands among zeros, so a rectangle that spills into any neighbour becomes
    // visible.
    buffer.DepthRow(2)[3] = 9000;
    buffer.BuildPyramid();
    // 159.9 / 40 = 3.99 and 89.9 / 30 = 2.99 truncate to column 3 and row 2. Rounding to nearest
    // would reach column 4 and fail here.
    EXPECT_FALSE(buffer.IsVisible(120.0f, 60.0f, 159.9f, 89.9f, DepthOf(8999)));
    EXPECT_TRUE(buffer.IsVisible(120.0f, 60.0f, 160.0f, 89.9f, DepthOf(8999))); // reaches column 4
    EXPECT_TRUE(buffer.IsVisible(119.9f, 60.0f, 159.9f, 89.9f, DepthOf(8999))); // reaches column 2
}

TEST(OcclusionBuffer, ADepthBeyondSixteenBitsIsNearerThanAnything)
{
    Occluder o(16, 65535);
    // 2.5 x 32768 = 81920 does not fit in 16 bits. Cut down to them it would become 16384 and be
    // hidden behind 65535, so the comparison has to use the wider value.
    EXPECT_TRUE(o.buffer.IsVisible(3, 3, 3, 3, 2.5f));
    // A negative 1/z gives a depth below every stored value and is hidden. Read as unsigned it
    // would be huge and count as visible.
    EXPECT_FALSE(o.buffer.IsVisible(3, 3, 3, 3, -1.0f));
}

TEST(OcclusionBuffer, ASideThatIsNoPowerOfTwoLeavesAnEmptyBufferThatHidesNothing)
{
    // 65536 is a power of two but is refused as well, so the side also has an upper bound. The
    // calls below must all cope with a buffer that has no storage.
    for (uint32_t side : { 0u, 12u, 65536u }) {
        COcclusionBuffer buffer(side);
        EXPECT_EQ(buffer.Side(), 0u) << side;
        buffer.SetScreenSize(640, 480);
        buffer.Clear();
        buffer.BuildPyramid();
        // With nothing stored the answer has to be visible: a wrong "hidden" would remove objects
        // from the picture, a wrong "visible" just costs drawing time.
        EXPECT_TRUE(buffer.IsVisible(0, 0, 10, 10, 0.0f)) << side;
    }
}

// --- The level table and the pyramid ------------------------------------------------

TEST(OcclusionBuffer, TheLevelTableLaysTheLevelsOneAfterTheOther)
{
    COcclusionBuffer buffer(64);
    // A side of 64 halves six times, 32, 16, 8, 4, 2 and 1; level 0, the depth itself, is not
    // counted.
    EXPECT_EQ(buffer.PyramidLevels(), 6u);
    // The clamping limit is the last valid index, kept as a float because coordinates are clamped
    // before they become integers.
    EXPECT_EQ(buffer.m_limitX, 63.0f);
    EXPECT_EQ(buffer.m_levelPitch[0], 64u);
    EXPECT_EQ(buffer.m_levelShift[0], 6u);
    for (uint32_t k = 1; k <= 6; ++k) {
        EXPECT_EQ(buffer.m_levelPitch[k], 64u >> k) << k;
        // The shift is the base-2 logarithm of the pitch, so a texel's row offset can be had by
        // shifting in place of multiplying.
        EXPECT_EQ(buffer.m_levelShift[k], 6u - k) << k;
    }
    // The distance is in bytes, four to a texel: level 2 starts 32 x 32 x 4 = 4096 bytes after
    // level 1. The loop starts at 2 because level 0 lives in a separate surface with 16-bit
    // pixels.
    for (uint32_t k = 2; k <= 6; ++k)
        EXPECT_EQ(buffer.m_levelData[k] - buffer.m_levelData[k - 1],
            ptrdiff_t(buffer.m_levelPitch[k - 1]) * buffer.m_levelPitch[k - 1] * 4)
            << k;
    // The last level ends inside the pyramid surface's block.
    const CMemorySurface& pyramid = buffer.PyramidSurface();
    // The last level is a single texel of 4 bytes, so its end must not pass the end of the block.
    EXPECT_LE(buffer.m_levelData[6] + 4, pyramid.Block() + pyramid.BlockSize());
}

TEST(OcclusionBuffer, PyramidTexelsHoldMaxAndComplementedMinAboveSignedRange)
{
    // N = 4: level 1 is 2 x 2, level 2 one texel.
    const uint16_t depths[4][4] = {
        { 0x9000, 0x8001, 0x0010, 0xFFFF },
        { 0x7FFF, 0xF000, 0x8000, 0x8000 },
        { 0x0000, 0x0001, 0xC000, 0xC001 },
        { 0x0002, 0x0003, 0xBFFF, 0xC002 },
    };
    // The values lie on both sides of 0x8000 within one block. A signed 16-bit comparison would
    // order 0x9000 below 0x7FFF and put the wrong minimum and maximum in the texel.
    COcclusionBuffer buffer(4);
    buffer.SetScreenSize(4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            buffer.DepthRow(y)[x] = depths[y][x];
    buffer.BuildPyramid();
    // The upper half is 65535 minus the smallest depth, the lower half the greatest. The first
    // block holds 0x9000, 0x8001, 0x7FFF and 0xF000, so its texel is 0x8000F000. With the minimum
    // complemented, both halves of the next level are found by taking maxima.
    const uint32_t level1[2][2] = {
        { uint32_t(65535 - 0x7FFF) << 16 | 0xF000, uint32_t(65535 - 0x0010) << 16 | 0xFFFF },
        { uint32_t(65535 - 0x0000) << 16 | 0x0003, uint32_t(65535 - 0xBFFF) << 16 | 0xC002 },
    };
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            EXPECT_EQ(buffer.Texel(1, x, y), level1[y][x]) << x << "," << y;
    // The whole buffer has the minimum 0 and the maximum 0xFFFF; the complement of 0 is 0xFFFF, so
    // all bits are set.
    EXPECT_EQ(buffer.Texel(2, 0, 0), 0xFFFFFFFFu);
    // A pixel above 0x7FFF still hides what lies behind it.
    EXPECT_FALSE(buffer.IsVisible(1, 1, 1, 1, DepthOf(0xEFFF)));
    // The block's smallest depth is 0xBFFF. It is greater than 0xBFFE, so that depth is hidden;
    // against 0xBFFF itself it is merely equal, and the rectangle is visible.
    EXPECT_FALSE(buffer.IsVisible(2, 2, 3, 3, DepthOf(0xBFFE)));
    EXPECT_TRUE(buffer.IsVisible(2, 2, 3, 3, DepthOf(0xBFFF)));
}

// --- The reduction of the rasteriser's depth ----------------------------------------

TEST(OcclusionBuffer, DownsampleTakesEachBlocksSmallestValue)
{
    struct Case {
        const char* what;
        uint32_t sourceFormat;
        uint32_t smallest; // bit pattern of the block's smallest value
        uint16_t want;
    };
    // A floating-point depth is scaled by 32768 and truncated, an integer one loses its lower 16
    // bits. In the last row a signed comparison would take the surrounding 0xFFFF0000 for a
    // negative number, hence smaller than 0x7FFFFFFF, and give 0xFFFF.
    const Case cases[] = {
        { "d32: 0.5", PFID_D32, std::bit_cast<uint32_t>(0.5f), 16384 },
        { "d32: 3.99 / 32768 truncates", PFID_D32, std::bit_cast<uint32_t>(3.99f / 32768.0f), 3 },
        { "z32: the upper 16 bits", PFID_Z32, 0x89ABCDEF, 0x89AB },
        { "z32: unsigned compare", PFID_Z32, 0x7FFFFFFF, 0x7FFF },
    };
    for (const Case& c : cases) {
        // 8 x 8 into 4 x 4: blocks of 2 x 2. Every source value is larger than
        // the smallest but for one pixel of block (1, 2).
        CMemPixelBuffer source(8, 8, PixelFormatFromId(c.sourceFormat));
        const uint32_t larger = c.sourceFormat == PFID_D32 ? 0x3F400000 : 0xFFFF0000;
        FillPixels(source, larger);
        // Pixel (3, 5) halves to block (1, 2). Taking the smallest value keeps the occluder
        // cautious: a block hides no more than its farthest pixel would.
        SetPixel(source, 3, 5, c.smallest);
        CMemPixelBuffer destination(4, 4, PixelFormatFromId(PFID_Z16));
        // The destination starts with a value no case expects, so a pixel the reduction skips is
        // noticed.
        FillPixels(destination, 0x1111);
        DownsampleDepth(destination, source);
        // The filler 0x3F400000 is 0.75 as a float, and 0.75 x 32768 = 24576; the integer filler
        // keeps its upper half, 0xFFFF.
        const uint16_t others = c.sourceFormat == PFID_D32 ? 24576 : 0xFFFF;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(GetPixel(destination, x, y), (x == 1 && y == 2) ? c.want : others)
                    << c.what << " " << x << "," << y;
    }
}

TEST(OcclusionBuffer, DownsampleLeavesTheDestinationForOtherPairsAndSmallerSources)
{
    struct Case {
        const char* what;
        uint32_t sourceFormat, destinationFormat;
        uint32_t sourceSide;
    };
    // The first three rows have a large enough source but a pair of formats that is not handled;
    // the last two have a handled pair but a source narrower than the 4 x 4 destination, which
    // would give blocks of no pixels.
    const Case cases[] = {
        { "32-bit colour source", PFID_A8R8G8B8, PFID_Z16, 8 },
        { "z16 source", PFID_Z16, PFID_Z16, 8 },
        { "d32 into z32", PFID_D32, PFID_Z32, 8 },
        { "smaller d32 source", PFID_D32, PFID_Z16, 2 },
        { "smaller z32 source", PFID_Z32, PFID_Z16, 3 },
    };
    for (const Case& c : cases) {
        CMemPixelBuffer source(c.sourceSide, c.sourceSide, PixelFormatFromId(c.sourceFormat));
        // A source of zeros would write 0 into the destination, so the surviving 0x1111 proves
        // that nothing was written.
        FillPixels(source, 0);
        CMemPixelBuffer destination(4, 4, PixelFormatFromId(c.destinationFormat));
        FillPixels(destination, 0x1111);
        DownsampleDepth(destination, source);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(GetPixel(destination, x, y), 0x1111u) << c.what;
    }
}

TEST(OcclusionBuffer, DownsampleLocksWhatIsNotLocked)
{
    CCountingBuffer source(8, 8, PFID_Z32);
    CCountingBuffer destination(4, 4, PFID_Z16);
    // Neither buffer is locked yet, so the reduction takes both locks itself, the source for
    // reading and the destination for writing, and must release them before it returns.
    DownsampleDepth(destination, source);
    EXPECT_EQ(source.locks, 1);
    EXPECT_EQ(source.unlocks, 1);
    EXPECT_EQ(source.flagsAtLock & PB_LOCK_BITS, PB_LOCK_READ);
    EXPECT_EQ(destination.flagsAtLock & PB_LOCK_BITS, PB_LOCK_WRITE);
    EXPECT_EQ(destination.m_flags & PB_LOCK_BITS, 0u);
    // An outer lock is used as it stands.
    destination.m_flags |= PB_LOCK_WRITE;
    DownsampleDepth(destination, source);
    // The count is still 1 from the first call: with the lock bit already set the second call
    // neither locks again nor takes over the caller's lock.
    EXPECT_EQ(destination.locks, 1);
}

// --- The slots of the processor classes ---------------------------------------------

class CpuWord {
public:
    explicit CpuWord(uint32_t word)
        : m_saved(CPUFeatures)
    {
        CPUFeatures = word;
    }
    ~CpuWord() { CPUFeatures = m_saved; }

private:
    uint32_t m_saved;
};

TEST(OcclusionSlots, EachClassReachesItsSlot)
{
    struct Case {
        uint32_t word;
        const char *clear, *downsample, *build, *visible;
    };
    // The four operations are chosen independently of each other, so one word can mix families.
    // The K6-2 word shares the 3DNow! rectangle test with the Athlon but lacks its 0x400000 bit,
    // and so gets the plain Clear and the Mmx forms of the other two. The Pentium III word has its
    // own clear and rectangle test, yet shares the MmxExt reduction and pyramid with the Athlon.
    const Case cases[] = {
        { 0, "Clear", "DownsampleDepth", "BuildPyramid", "IsVisible" },
        { 0x00808000, "Clear", "DownsampleDepthMmx", "BuildPyramidMmx", "IsVisibleCmov" }, // Pentium II
        { 0x80C08000, "ClearMmxExt", "DownsampleDepthMmxExt", "BuildPyramidMmxExt",
            "IsVisible3DNow" }, // Athlon
        { 0x80800000, "Clear", "DownsampleDepthMmx", "BuildPyramidMmx", "IsVisible3DNow" }, // K6-2
        { 0x02C08000, "ClearSse", "DownsampleDepthMmxExt", "BuildPyramidMmxExt",
            "IsVisibleSse" }, // Pentium III
    };
    for (const Case& c : cases) {
        // The names are compared as text, since two equal string literals need not share an
        // address.
        EXPECT_STREQ(ChooseOcclusionSlot(OcclusionClearSlots(), c.word).name, c.clear) << std::hex << c.word;
        EXPECT_STREQ(ChooseOcclusionSlot(OcclusionDownsampleSlots(), c.word).name, c.downsample)
            << std::hex << c.word;
        EXPECT_STREQ(ChooseOcclusionSlot(OcclusionBuildSlots(), c.word).name, c.build) << std::hex << c.word;
        EXPECT_STREQ(ChooseOcclusionSlot(OcclusionVisibleSlots(), c.word).name, c.visible)
            << std::hex << c.word;
    }
}

// Every slot holds the portable body, which alone serves every class: the slots are
// there for the choice by feature word. A vector body that joins a slot replaces this
// check with a comparison against the portable body on random depths and rectangles.
TEST(OcclusionSlots, EverySlotHoldsThePortableBody)
{
    for (const auto& slot : OcclusionClearSlots())
        EXPECT_EQ(slot.body, &ClearOcclusionPortable) << slot.name;
    for (const auto& slot : OcclusionDownsampleSlots())
        EXPECT_EQ(slot.body, &DownsampleDepthPortable) << slot.name;
    for (const auto& slot : OcclusionBuildSlots())
        EXPECT_EQ(slot.body, &BuildPyramidPortable) << slot.name;
    for (const auto& slot : OcclusionVisibleSlots())
        EXPECT_EQ(slot.body, &IsVisiblePortable) << slot.name;
}

// --- The pipeline's tests -------------------------------------------------------------

constexpr uint32_t kObjectFlags = PIPE_TRANSFORM | PIPE_BOX_TEST | PIPE_LIGHTING;

// Feature words: none, x87 (this machine), 3DNow!, SSE.
constexpr uint32_t kPortableWord = 0;
// These three are the Pentium II, Athlon and Pentium III words of the slot table above.
constexpr uint32_t kCmovWord = 0x00808000;
constexpr uint32_t k3DNowWord = 0x80C08000;
constexpr uint32_t kSseWord = 0x02C08000;

// The fixture joins a perspective camera, a 16 x 16 occluder over a 640 x 480 screen and a
// pipeline that points at that occluder. A test writes the depths first, then runs the pipeline
// and reads its clip codes and face codes.
class PipelineOcclusion : public ::testing::Test {
protected:
    PipelineOcclusion()
    {
        C3DFrame::ResetWorld();
        KitPipelineCamera(m_camera, CAMERA_PERSPECTIVE);
        m_occluder.SetScreenSize(640, 480);
        // The pipeline is given the address of a fixture member. That member is declared before
        // the pipeline and so outlives it, and a test may set the pointer to null to switch
        // occlusion off.
        m_pipe.m_occluder = &m_occluder;
    }
    // The occluder's depth: `left` over the left half of the screen, `right` over the right.
    void Occluders(uint16_t left, uint16_t right)
    {
        // Column 8 of 16 starts at screen x = 320, the middle, so the halves of the buffer match
        // the halves of the screen.
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                m_occluder.DepthRow(y)[x] = x < 8 ? left : right;
        m_occluder.BuildPyramid();
    }
    // Marks the first clip codes with a value that the vertex stage would overwrite. If it is
    // still there after a transform, the object was rejected before any vertex was processed.
    void Poison()
    {
        for (uint32_t i = 0; i < 8; ++i)
            m_pipe.m_clipCodes[i] = 0x7F;
    }

    C3DCamera m_camera;
    COcclusionBuffer m_occluder { 16 };
    C3DPipeline m_pipe { 2048, 2048, 16 };
};

// 1/z = 1/2 is 16384: an occluder at z = 2 hides a cube around z = 10.
constexpr uint16_t kAtTwo = 16384;

TEST_F(PipelineOcclusion, AHiddenBoxRejectsTheObjectBeforeAnyVertex)
{
    const C3DMesh cube = KitRenderMesh(KitDbCube(false));
    C3DFrame frame(nullptr, C3DVector(0, 0, 10));
    struct Case {
        const char* what;
        uint16_t depth;
        uint32_t flags;
        bool rejected;
    };
    // The cube's nearest corners lie at z = 9, a depth of 3640. 16384 is greater and hides them,
    // 100 is far behind them and does not. The last two rows keep the hiding occluder but show
    // that a missing occlusion flag, or vertices already in camera space, leaves the test out.
    const Case cases[] = {
        { "hidden", kAtTwo, kObjectFlags | PIPE_OCCLUSION, true },
        { "behind the cube", 100, kObjectFlags | PIPE_OCCLUSION, false },
        { "no occlusion flag", kAtTwo, kObjectFlags, false },
        { "camera space", kAtTwo, kObjectFlags | PIPE_OCCLUSION | PIPE_CAMERA_SPACE, false },
    };
    // The feature word selects another transform routine, and each of them has to make the same
    // early decision.
    for (uint32_t word : { kPortableWord, kCmovWord, k3DNowWord, kSseWord }) {
        m_pipe.SetCpuFeatures(word);
        for (const Case& c : cases) {
            Occluders(c.depth, c.depth);
            Poison();
            m_pipe.TransformVertices(m_camera, frame, cube, c.flags);
            SCOPED_TRACE(testing::Message() << c.what << " word " << std::hex << word);
            // A rejected object is reported as if all its vertices lay outside every plane, so
            // callers need no separate signal for occlusion.
            EXPECT_EQ(m_pipe.m_clipIntersection == CLIP_PLANES, c.rejected);
            EXPECT_EQ(m_pipe.m_clipCodes[0] == 0x7F, c.rejected);
        }
    }
    m_pipe.m_occluder = nullptr;
    // The depths would hide the cube, and the flags ask for the test; the null pointer alone keeps
    // the object.
    Occluders(kAtTwo, kAtTwo);
    m_pipe.TransformVertices(m_camera, frame, cube, kObjectFlags | PIPE_OCCLUSION);
    EXPECT_NE(m_pipe.m_clipIntersection, uint32_t(CLIP_PLANES)) << "no occluder";
}

// The cube of side 2 seen through a transform that places its centre.
struct BoxCase {
    const char* what;
    C3DVector centre;
    bool portable, cmov, amd3DNow, sse;
};

// Four versions of the box test are run on the same boxes. They agree in ordinary cases and differ
// at the near distance and off the viewport, and the table records each one's answer, so a change
// to one version must keep its own column.
TEST_F(PipelineOcclusion, TheFormsOfTheFamiliesDifferWhereTheirKernelsDo)
{
    const C3DBox box(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1, 1, 1);
    // The greatest depth everywhere makes the occluder hide whatever is compared with it, so a
    // false comes from the way a form treats the box itself.
    Occluders(65535, 65535);
    // The box reaches one unit to each side of its centre. At z = 1.5 its nearest corners are at
    // 0.5, in front of the near distance; at z = 2 they lie on it, at 1, which the x87 form alone
    // accepts. At x = -60 the box ends at -59 / 11 x 100 + 320 = -216, left of the screen, and
    // just the portable form calls that hidden.
    const BoxCase cases[] = {
        { "in view, hidden", C3DVector(0, 0, 10), true, true, true, true },
        { "a corner nearer than near", C3DVector(0, 0, 1.5f), false, false, false, false },
        { "corners at the near distance", C3DVector(0, 0, 2), false, true, false, false },
        { "misses the viewport", C3DVector(-60, 0, 10), true, false, false, false },
    };
    for (const BoxCase& c : cases) {
        C3DTransform transform;
        transform.translation = c.centre;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_pipe.IsBoxOccluded(m_camera, transform, box), c.portable);
        EXPECT_EQ(m_pipe.IsBoxOccludedCmov(m_camera, transform, box), c.cmov);
        EXPECT_EQ(m_pipe.IsBoxOccluded3DNow(m_camera, transform, box), c.amd3DNow);
        EXPECT_EQ(m_pipe.IsBoxOccludedSse(m_camera, transform, box), c.sse);
        const std::pair<uint32_t, bool> families[] = { { kPortableWord, c.portable }, { kCmovWord, c.cmov },
            { k3DNowWord, c.amd3DNow }, { kSseWord, c.sse } };
        // The same answers must come back through the choice by feature word, which ties each word
        // to its form.
        for (const auto& [word, want] : families) {
            m_pipe.SetCpuFeatures(word);
            EXPECT_EQ(m_pipe.IsBoxOccludedByFamily(m_camera, transform, box), want) << std::hex << word;
        }
    }
}

TEST_F(PipelineOcclusion, TheBoxIsTestedAtItsNearestDepthOverItsScreenRectangle)
{
    const C3DBox box(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1, 1, 1);
    C3DTransform transform;
    transform.translation = C3DVector(-3, 0, 10); // x from -4/9 to -2/11 x 100 + 320: left half
    // The nearest corners lie at z = 9: 1/9 x 32768 = 3640.9.
    Occluders(3641, 0);
    EXPECT_TRUE(m_pipe.IsBoxOccluded(m_camera, transform, box));
    Occluders(3640, 0);
    EXPECT_FALSE(m_pipe.IsBoxOccluded(m_camera, transform, box));
    // The nearest possible depth on the right half changes nothing, because the box's columns, 6
    // and 7, are both on the left.
    Occluders(0, 65535);
    EXPECT_FALSE(m_pipe.IsBoxOccluded(m_camera, transform, box));
}

TEST_F(PipelineOcclusion, TheFacePassHidesTheFacesTheOccluderCovers)
{
    // Two faces at z = 10 facing the camera, one on each half of the screen,
    // and one crossing the near plane.
    const C3DMesh mesh = KitRenderMesh(KitDbFacingTriangles({
        C3DVector(-20, -5, 10), C3DVector(-15, -5, 10), C3DVector(-20, 0, 10), // left
        C3DVector(15, -5, 10), C3DVector(20, -5, 10), C3DVector(15, 0, 10), // right
        C3DVector(-1, -1, 0.5f), C3DVector(1, -1, 5), C3DVector(0, 1, 5), // near
    }));
    C3DFrame frame(nullptr, C3DVector());
    m_pipe.SetCpuFeatures(kPortableWord); // the kernels' kept faces carry CLIP_USED
    // The flags leave out the occlusion bit, so the transform fills in the face codes without
    // consulting the occluder and the pass can be run by hand afterwards.
    m_pipe.TransformVertices(m_camera, frame, mesh, kObjectFlags);
    // These assertions fix the starting point: the first two faces need no clipping and the third
    // crosses the near plane. Without them the checks after the pass could succeed for the wrong
    // reason.
    ASSERT_EQ(m_pipe.m_currentFaceCodes[0], 0);
    ASSERT_EQ(m_pipe.m_currentFaceCodes[1], 0);
    ASSERT_EQ(m_pipe.m_currentFaceCodes[2] & CLIP_NEAR, CLIP_NEAR);
    // The whole code is saved, not just the near bit, to show that the pass leaves such a face
    // exactly as it found it. A corner in front of the near plane has no usable screen position to
    // test.
    const uint8_t nearCode = m_pipe.m_currentFaceCodes[2];
    Occluders(65535, 0);
    m_pipe.CullFacesByOcclusion(m_camera, mesh);
    // The left face covers x = 120 to 170 at depth 3276, below the 65535 stored there; the right
    // one lies over zeros and stays.
    EXPECT_EQ(m_pipe.m_currentFaceCodes[0], FACE_HIDDEN);
    EXPECT_EQ(m_pipe.m_currentFaceCodes[1], 0);
    EXPECT_EQ(m_pipe.m_currentFaceCodes[2], nearCode);

    // With the object crossing a side, a face inside the clip window's margin
    // but off the viewport is hidden even with nothing in the occluder.
    const C3DMesh wide = KitRenderMesh(KitDbFacingTriangles({
        C3DVector(-32.09f, 0, 10), C3DVector(-32.01f, 0, 10), C3DVector(-32.09f, 0.08f, 10), // screen x < 0
        C3DVector(5, -5, 10), C3DVector(40, -5, 10), C3DVector(5, 5, 10), // crosses the right side
    }));
    m_pipe.TransformVertices(m_camera, frame, wide, kObjectFlags);
    // At z = 10 the small face spans x = -0.9 to -0.1, less than a pixel off the screen, and the
    // clipping margin still gives it code 0. The second face reaches x = 720, which makes the
    // object as a whole cross the right side.
    ASSERT_EQ(m_pipe.m_currentFaceCodes[0], 0);
    ASSERT_EQ(m_pipe.m_currentFaceCodes[1] & CLIP_RIGHT, CLIP_RIGHT);
    const uint8_t crossing = m_pipe.m_currentFaceCodes[1];
    // With zeros throughout, no depth can hide a face, so the first one can be hidden just for
    // lying off the viewport.
    Occluders(0, 0);
    m_pipe.CullFacesByOcclusion(m_camera, wide);
    EXPECT_EQ(m_pipe.m_currentFaceCodes[0], FACE_HIDDEN);
    EXPECT_EQ(m_pipe.m_currentFaceCodes[1], crossing);
}

} // namespace

// The per-face pass of each family on one face whose screen rectangle, face code and
// object clip union are set by hand: the forms differ in the codes they skip, in the
// viewport test and in what becomes of a face that misses the viewport.
TEST_F(PipelineOcclusion, TheFacePassFormsDifferWhereTheirKernelsDo)
{
    // The triangle's position hardly matters, as its screen corners are replaced below; it is
    // there so that the pipeline sets up one face and its code.
    const C3DMesh mesh = KitRenderMesh(
        KitDbFacingTriangles({ C3DVector(-1, -1, 10), C3DVector(1, -1, 10), C3DVector(-1, 1, 10) }));
    C3DFrame frame(nullptr, C3DVector());
    m_pipe.SetCpuFeatures(kPortableWord);
    constexpr uint8_t kHidden = FACE_HIDDEN;
    // The rectangle, face code and clip union are the inputs of the pass; the last three fields
    // are the code each form must leave behind.
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        uint8_t code;
        uint32_t clipUnion;
        uint16_t occluder;
        uint8_t portable, cmov, sse;
    };
    // The far-corner rows show that the x87 form alone tests a face with CLIP_FAR set. A face left
    // of the viewport is hidden by the portable and x87 forms even with an empty occluder, while
    // the SSE form keeps it even behind a full one. Starting on column 639 or row 479 counts as a
    // miss too, but ending on column 0 still touches the viewport, so there the SSE form consults
    // the occluder and hides the face.
    const Case cases[] = {
        { "in view, behind the occluder", 100, 100, 110, 110, 0, 0, 65535, kHidden, kHidden, kHidden },
        { "in view, in front of it", 100, 100, 110, 110, 0, 0, 0, 0, 0, 0 },
        { "a far corner", 100, 100, 110, 110, CLIP_FAR, CLIP_FAR, 65535, CLIP_FAR, kHidden, CLIP_FAR },
        { "a near corner", 100, 100, 110, 110, CLIP_NEAR, CLIP_NEAR, 65535, CLIP_NEAR, CLIP_NEAR, CLIP_NEAR },
        { "left of the viewport, the object crossing a side", -30, 100, -20, 110, 0, CLIP_LEFT, 0, kHidden, kHidden,
            0 },
        { "left of the viewport, behind the occluder", -30, 100, -20, 110, 0, CLIP_LEFT, 65535, kHidden, kHidden, 0 },
        { "starting on the right column", 639, 100, 650, 110, 0, CLIP_RIGHT, 65535, kHidden, kHidden, 0 },
        { "starting on the bottom row", 100, 479, 110, 490, 0, CLIP_BOTTOM, 65535, kHidden, kHidden, 0 },
        { "ending on the left column", -10, 100, 0, 110, 0, CLIP_LEFT, 65535, kHidden, kHidden, kHidden },
    };
    // Pointers to members pair each pass with the column of expected codes and the feature word
    // that should select it, so one loop serves all the forms. 3DNow! has no pass of its own and
    // reuses the portable one.
    const struct {
        const char* name;
        void (C3DPipeline::*pass)(const C3DCamera&, const C3DMesh&);
        uint8_t Case::*want;
        uint32_t word;
    } forms[] = {
        { "portable", &C3DPipeline::CullFacesByOcclusion, &Case::portable, kPortableWord },
        { "x87", &C3DPipeline::CullFacesByOcclusionCmov, &Case::cmov, kCmovWord },
        { "SSE", &C3DPipeline::CullFacesByOcclusionSse, &Case::sse, kSseWord },
        { "3DNow! (the portable form)", &C3DPipeline::CullFacesByOcclusion, &Case::portable, k3DNowWord },
    };
    for (const Case& c : cases)
        for (const auto& form : forms)
            for (const bool byFamily : { false, true }) {
                // The transform runs with the portable word each time, so that the forms start
                // from the same state whichever word the previous round left behind.
                m_pipe.SetCpuFeatures(kPortableWord);
                m_pipe.TransformVertices(m_camera, frame, mesh, kObjectFlags);
                ASSERT_NE(m_pipe.m_currentFaceCodes, nullptr);
                const float w = 0.1f; // 1/z at z = 10: 3276 against the occluder's depths
                // The three corners span the rectangle: its upper left, upper right and lower left
                // points. The last component holds 1/z, which the pass turns into the depth to
                // test.
                m_pipe.m_screen[0] = C3DVector4(c.x0, c.y0, 0.5f, w);
                m_pipe.m_screen[1] = C3DVector4(c.x1, c.y0, 0.5f, w);
                m_pipe.m_screen[2] = C3DVector4(c.x0, c.y1, 0.5f, w);
                m_pipe.m_currentFaceCodes[0] = c.code;
                // Code, union and corners are written after the transform, which would otherwise
                // replace them with the triangle's own values.
                m_pipe.m_clipUnion = c.clipUnion;
                Occluders(c.occluder, c.occluder);
                if (byFamily) {
                    m_pipe.SetCpuFeatures(form.word);
                    m_pipe.CullFacesByOcclusionByFamily(m_camera, mesh);
                } else {
                    (m_pipe.*form.pass)(m_camera, mesh);
                }
                // The codes are bytes, which a stream would print as characters; converting to int
                // makes a failure show numbers.
                EXPECT_EQ(int(m_pipe.m_currentFaceCodes[0]), int(c.*form.want))
                    << c.what << ", " << form.name << (byFamily ? " by the feature word" : "");
            }
    // Without an occluder no form touches a code.
    m_pipe.m_occluder = nullptr;
    for (const auto& form : forms) {
        m_pipe.m_currentFaceCodes[0] = 0;
        // With an occluder, this face left of the viewport and this union would be hidden by the
        // portable and x87 forms, even over zeros. The code staying 0 shows that a null pointer
        // stops the viewport test as well as the depth test.
        m_pipe.m_clipUnion = CLIP_LEFT;
        m_pipe.m_screen[0] = m_pipe.m_screen[1] = m_pipe.m_screen[2] = C3DVector4(-30, 100, 0.5f, 0.1f);
        (m_pipe.*form.pass)(m_camera, mesh);
        EXPECT_EQ(m_pipe.m_currentFaceCodes[0], 0) << form.name;
    }
}
