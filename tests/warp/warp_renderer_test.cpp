/*
 * Checks how CWarpRenderer turns CPU features, bound buffers and request flags into a chain of
 * raster routines, and which setup values it publishes for them. Results are read from the
 * renderer's m_kind and m_state and from globals such as g_pfnRasterSpan; the tests compare
 * pointers and numbers and call none of the selected routines. The globals outlive each renderer,
 * so order counts: the class is settled before a texture is bound, and the buffers are bound
 * before SelectRoutine runs.
 */
#include "../raster/raster_fixture.h"
#include "kit/pixel_buffers.h"
#include "warp/WarpLoops.h"
#include "warp/WarpRenderer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using WarpRenderer = RasterTest;

// The class depends on combinations of bits, not on single ones. 0x00808001 gives 8, adding
// 0x04000000 gives 128, yet 0x04800001 stays at 4 because 0x8000 is absent. Bit 0x02000000 changes
// nothing: 0x02808001 is still 8. With the top bit set, 0x8000 decides between 16 and 64.
TEST_F(WarpRenderer, ClassesFromTheFeatureWord)
{
    struct {
        uint32_t features, cls;
    } cases[] = {
        { 0x80000000u, 16 }, { 0x80808001u, 64 }, { 0x80008000u, 64 }, { 0x00000000, 1 }, { 0x00000001, 2 },
        { 0x00008001, 2 }, { 0x00800001, 4 }, { 0x04800001, 4 }, { 0x00808001, 8 }, { 0x02808001, 8 },
        { 0x04808001, 128 }, { 0x06808001, 128 },
    };
    for (const auto& c : cases) {
        // Must precede the declaration below, because the class is already in m_kind once the
        // constructor returns.
        CPUFeatures = c.features;
        CWarpRenderer r;
        // Compares the whole word, so a new renderer must also have no depth bits set above the
        // class byte.
        EXPECT_EQ(r.m_kind, c.cls) << std::hex << c.features;
        EXPECT_EQ(g_nRasterCachedState, 0xFFFFFFFFu);
    }
}

namespace {
// Flags private to the table below, unrelated to the bit values in m_state. The loop takes the
// target and depth buffer from each row's pointers, and uses these flags to choose textures, the
// dirty map and the copy request.
enum : uint32_t { T16 = 1, T32 = 2, TARGET = 4, Z = 8, DEPTH32 = 16, DIRTY = 32, COPY = 64, WIDE = 128 };
}

TEST_F(WarpRenderer, SelectionTable)
{
    CCountingBuffer target16(8, 8, PFID_R5G6B5), target32(8, 8, PFID_A8R8G8B8), target24(8, 8, PFID_R8G8B8);
    CCountingBuffer face16(8, 8, PFID_R5G6B5), face32(8, 8, PFID_A8R8G8B8), z32(8, 8, PFID_Z32), z16(8, 8, PFID_Z16);
    // One texel past 1024, in width for one face and in height for the other, so either side alone
    // must force the portable chain. At 2097152 units per texel, the larger scale checked in the
    // next test, 1025 texels come to 2149580800, above the signed 32-bit maximum of 2147483647.
    CCountingBuffer wide16(1025, 4, PFID_R5G6B5), wide32(8, 1025, PFID_A8R8G8B8);
    CDirtyBlockMap dirty;
    dirty.Init(64, 8);
    dirty.AddRect(CScreenRect(0, 0, 7, 7));
    struct {
        // Replaces the class byte chosen by the constructor, so each row runs the same on every
        // CPU. The 0x20 row is a class the feature test never yields, and it must fall back to the
        // portable chain.
        uint32_t cls;
        uint32_t bound;
        CPixelBuffer* target;
        CPixelBuffer* z;
        bool bf;
        const char* name; // null: no chain
        RasterProc span;
        RasterProc setup;
        RasterProc edge;
    } cases[] = {
        { 1, T16 | TARGET, &target16, nullptr, false, "warpC", warpSpan16C, warpSetupC, warpEdgeC },
        { 1, T16 | TARGET, &target16, nullptr, true, "warpC", warpSpan16BFC, warpSetupC, warpEdgeC },
        { 0x20, T16 | TARGET, &target16, nullptr, false, "warpC", warpSpan16C, warpSetupC, warpEdgeC },
        { 1, T32 | TARGET, &target32, nullptr, false, "warp32C", warpSpan32C, warpSetupC, warpEdgeC },
        { 1, T32 | TARGET, &target24, nullptr, true, "warp24BFC", warpSpan24BFC, warpSetupC, warpEdgeC },
        { 1, DEPTH32 | Z, nullptr, &z32, false, "warpZC", warpSpanZ32C, warpSetupC, warpEdgeC },
        { 1, DEPTH32 | Z | DIRTY, nullptr, &z32, false, "warpZC", warpSpanZ32C, warpSetupC, warpEdgeC },
        { 2, DEPTH32 | Z, nullptr, &z16, false, "warpZC", warpSpanZ16C, warpSetupC, warpEdgeC },
        { 2, T16 | TARGET, &target16, nullptr, true, "warpP5", warpSpanP5, warpSetupFPU, warpEdgeFPU },
        { 2, T32 | TARGET, &target32, nullptr, true, "warp32BFC", warpSpan32BFC, warpSetupC, warpEdgeC },
        { 4, T16 | TARGET, &target16, nullptr, true, "warpMMX", warpSpan16MMX, warpSetupFPU, warpEdgeFPU },
        { 4, DEPTH32 | Z, nullptr, &z32, false, "warpZMMX", warpSpanZ32MMX, warpSetupFPU, warpEdgeFPU },
        { 4, DEPTH32 | Z | DIRTY, nullptr, &z16, false, "warpZMMX", warpSpanZ16MMX, warpSetupFPU, warpEdgeMaskedFPU },
        { 4, T32 | TARGET, &target32, nullptr, false, nullptr, nullptr, nullptr, nullptr },
        { 8, T16 | TARGET, &target16, nullptr, false, "warp16PII", warpSpan16MMX, warpSetupPII, warpEdgePII },
        { 8, T16 | TARGET, &target16, nullptr, true, "warp16BFPII", warpSpan16BFMMX, warpSetupPII, warpEdgePII },
        { 8, DEPTH32 | Z, nullptr, &z16, false, "warpZPII", warpSpanZ16MMX, warpSetupPII, warpEdgePII },
        { 8, DEPTH32 | Z | COPY, nullptr, &z32, false, "warpZPII", warpSpanZ32CopyMMX, warpSetupPII, warpEdgePII },
        { 8, DEPTH32 | Z | DIRTY, nullptr, &z32, false, "warpZPII", warpSpanZ32MMX, warpSetupPII, warpEdgeMaskedPII },
        { 8, T32 | TARGET, &target24, nullptr, false, "warp24PII", warpSpan24MMX, warpSetupPII, warpEdgePII },
        { 8, T16 | TARGET | DIRTY, &target16, nullptr, false, "warp16PII", warpSpan16MMX, warpSetupPII, warpEdgePII },
        { 16, T16 | TARGET, &target16, nullptr, true, "warpK63D", warpSpan16K63D, warpSetupK63D, warpEdgeK63D },
        { 16, T32 | TARGET, &target32, nullptr, true, "warp32K63D", warpSpan32K63D, warpSetupK63D, warpEdgeK63D },
        { 16, T32 | TARGET, &target24, nullptr, false, "warp24K63D", warpSpan24K63D, warpSetupK63D, warpEdgeK63D },
        { 16, DEPTH32 | Z, nullptr, &z32, false, "warpZK63D", warpSpanZ32K63D, warpSetupK63D, warpEdgeK63D },
        { 16, DEPTH32 | Z | DIRTY, nullptr, &z16, false, "warpZK63D", warpSpanZ16K63D, warpSetupK63D,
          warpEdgeMaskedK63D },
        { 64, T16 | TARGET, &target16, nullptr, false, "warpK63D", warpSpan16K63D, warpSetupK63D, warpEdgeK63D },
        { 64, T16 | TARGET, &target16, nullptr, true, "warpBFPII(OnK7)", warpSpan16BFMMX, warpSetupPII, warpEdgePII },
        { 64, T32 | TARGET, &target24, nullptr, true, "warp24BFPII", warpSpan24BFMMX, warpSetupPII, warpEdgePII },
        { 64, T32 | TARGET, &target32, nullptr, false, "warp32K63D", warpSpan32K63D, warpSetupK63D, warpEdgeK63D },
        { 128, T16 | TARGET, &target16, nullptr, false, "warpPII", warpSpan16MMX, warpSetupPII, warpEdgePII },
        { 128, T16 | TARGET, &target16, nullptr, true, "warpBFPII", warpSpan16BFMMX, warpSetupPII, warpEdgePII },
        { 128, DEPTH32 | Z, nullptr, &z32, false, "warpZPII", warpSpanZ32MMX, warpSetupPII, warpEdgePII },
        { 128, DEPTH32 | Z | COPY, nullptr, &z32, false, "warpZPII", warpSpanZ32CopyMMX, warpSetupPII, warpEdgePII },
        { 128, DEPTH32 | Z, nullptr, &z16, false, "warpZPIV", warpSpanZ16SSE2, warpSetupPII, warpEdgePII },
        { 128, DEPTH32 | Z | COPY, nullptr, &z16, false, "warpZPIV", warpSpanZ16SSE2, warpSetupPII, warpEdgePII },
        { 128, T32 | TARGET, &target32, nullptr, true, "warp32BFPII", warpSpan32BFMMX, warpSetupPII, warpEdgePII },
        { 128, T32 | TARGET, &target32, nullptr, false, "warp32PII", warpSpan32MMX, warpSetupPII, warpEdgePII },
        { 128, T32 | TARGET, &target24, nullptr, false, "warp24PII", warpSpan24MMX, warpSetupPII, warpEdgePII },
        // Faces the coordinate words cannot address: the portable chain under the same name.
        { 128, T16 | TARGET | WIDE, &target16, nullptr, false, "warpPII", warpSpan16C, warpSetupPortableScales,
          warpEdgeC },
        { 128, T32 | TARGET | WIDE, &target24, nullptr, true, "warp24BFPII", warpSpan24BFC, warpSetupPortableScales,
          warpEdgeC },
        { 16, T16 | TARGET | WIDE, &target16, nullptr, false, "warpK63D", warpSpan16C, warpSetupPortableScales,
          warpEdgeC },
        { 128, T16 | TARGET | Z, &target16, &z32, false, nullptr, nullptr, nullptr, nullptr }, // state 0x2E
        { 128, 0, nullptr, nullptr, false, nullptr, nullptr, nullptr, nullptr },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        CWarpRenderer r;
        // Swaps only the low byte and keeps the higher bits. It comes before SetTexture because
        // the scales computed there depend on the class.
        r.m_kind = (r.m_kind & ~0xFFu) | c.cls;
        r.SetRenderTarget(c.target);
        r.SetZBuffer(c.z);
        // The flag test binds tighter than the conditional. A row with T32, TARGET and WIDE has 2
        // + 4 + 128 = 134, so it takes wide32; a row with neither texture flag lands on face16,
        // but SetTexture then receives null.
        CPixelBuffer* colour = c.bound & WIDE ? (c.bound & T16 ? &wide16 : &wide32) : &face16;
        if (c.bound & T32 && !(c.bound & WIDE))
            colour = &face32;
        r.SetTexture(c.bound & (T16 | T32) ? colour : nullptr);
        r.SetDepthTexture(c.bound & DEPTH32 ? &face32 : nullptr);
        if (c.bound & DIRTY)
            r.SetDirtyMap(dirty);
        // Known starting values keep an earlier row from satisfying this one. A rejected selection
        // must leave the name at "before". The triangle pointer is not reset here, so after a
        // successful row its null has to come from this row's own calls.
        g_pszRasterRoutineName = "before";
        g_pfnRasterSpan = nullptr;
        r.SelectRoutine(WARP_PANORAMA_REQUEST | (c.bf ? WARP_BILINEAR : 0) | (c.bound & COPY ? WARP_Z32_COPY : 0));
        if (!c.name) {
            EXPECT_EQ(g_pfnRasterTriangle, nullptr) << i;
            EXPECT_STREQ(g_pszRasterRoutineName, "before") << i;
            continue;
        }
        EXPECT_STREQ(g_pszRasterRoutineName, c.name) << i;
        EXPECT_EQ(g_pfnRasterSpan, c.span) << i;
        EXPECT_EQ(g_pfnRasterTriangle, c.setup) << i;
        EXPECT_EQ(g_pfnRasterEdge, c.edge) << i;
        // A successful selection records the state and kind it was made for, so both cache words
        // must equal the renderer's own.
        EXPECT_EQ(g_nRasterCachedState, r.m_state) << i;
        EXPECT_EQ(g_nRasterCachedKind, r.m_kind) << i;
    }
}

TEST_F(WarpRenderer, FaceScalesWeightsAndTargets)
{
    CMemPixelBuffer face(100, 60, PixelFormatFromId(PFID_R5G6B5));
    // Differs from the width of 100, so using the width where the pitch belongs would show up in
    // the weights and the last row start.
    face.m_pitch = 132;
    // Classes 1 and 2 expect 256 units per texel, so a width of 100 gives 25600; classes 4 and 128
    // expect 2097152, giving 209715200. These are small integers times powers of two, exact in a
    // float, so plain equality works.
    struct {
        uint32_t cls;
        float uscale, vscale;
    } cases[] = { { 1, 100 * 256.0f, 60 * 256.0f }, { 2, 100 * 256.0f, 60 * 256.0f },
        { 128, 100 * 2097152.0f, 60 * 2097152.0f }, { 4, 100 * 2097152.0f, 60 * 2097152.0f } };
    for (const auto& c : cases) {
        CWarpRenderer r;
        r.m_kind = c.cls;
        r.SetTexture(&face);
        EXPECT_EQ(g_fRasterUScale, c.uscale) << c.cls;
        EXPECT_EQ(g_fRasterVScale, c.vscale) << c.cls;
        // Stays at 25600 whatever the class, unlike g_fRasterUScale.
        EXPECT_EQ(g_fWarpPortableUScale, 100 * 256.0f);
        // The low word weights the column by 1 and the high word weights the row by the pitch. The
        // last row starts at 59 * 132 = 7788.
        EXPECT_EQ(g_qWarpIndexWeights, RasterTwice(132u << 16 | 1));
        EXPECT_EQ(g_nWarpLastRowStart, 59 * 132);
        EXPECT_EQ(g_nRasterTexPitch, 132);
        EXPECT_EQ(r.m_state, 0x8u);
    }

    // A 16-bit target that differs from r5g6b5 in any word is 15-bit.
    struct {
        CPixelFormat format;
        // The two values vary independently. The last two rows have the r5g6b5 colour masks and so
        // keep aux 11, but an extra flag or a nonzero final word still moves their depth to 0x200.
        uint32_t depth, aux;
    } targets[] = {
        { PixelFormatFromId(PFID_R5G6B5), 0x400, 11 },
        { PixelFormatFromId(PFID_R5G5B5), 0x200, 10 },
        { CPixelFormat::Words(PF_RGB | PF_ALPHA, 16, 0, 0xF800, 0x7E0, 0x1F, 0), 0x200, 11 },
        { CPixelFormat::Words(PF_RGB, 16, 0, 0xF800, 0x7E0, 0x1F, 0x1), 0x200, 11 },
    };
    for (const auto& t : targets) {
        CWarpRenderer r;
        CMemPixelBuffer target(4, 4, t.format);
        r.SetRenderTarget(&target);
        // Masks off the class byte, which this test leaves as the constructor chose it.
        EXPECT_EQ(r.m_kind & 0xFF00, t.depth);
        EXPECT_EQ(r.m_state, 0x20u);
        EXPECT_EQ(g_qRasterAuxMask, t.aux);
        // Green is doubled in the upper half and blue in the lower; for r5g6b5 that is
        // 0x07E007E0001F001F. The cast widens the green pair before the shift by 32, which would
        // not fit in 32 bits.
        EXPECT_EQ(g_qRasterSplitMask, uint64_t(t.format.gMask << 16 | t.format.gMask) << 32
                | (t.format.bMask << 16 | t.format.bMask));
        // Null keeps the depth bits.
        r.SetRenderTarget(nullptr);
        EXPECT_EQ(r.m_kind & 0xFF00, t.depth);
        EXPECT_EQ(r.m_state, 0u);
    }

    // SetViewport after SetDirtyMap turns the masked walkers off.
    CWarpRenderer r;
    CDirtyBlockMap map;
    map.Init(1024, 1024);
    map.AddRect(CScreenRect(40, 50, 300, 60));
    r.SetDirtyMap(map);
    EXPECT_EQ(r.m_useDirtyMap, 1);
    // Rectangles are inclusive while clip ends are one past the edge, so bottom 60 becomes 61 and
    // right 300 becomes 301. The left edge stays at 40 rather than rounding to a multiple of 16,
    // so clipping follows the exact rectangle, not the blocks.
    EXPECT_EQ(g_nRasterClipTop, 50);
    EXPECT_EQ(g_nRasterClipBottomEnd, 61);
    EXPECT_EQ(g_nRasterClipLeft, 40);
    EXPECT_EQ(g_nRasterClipRightEnd, 301);
    // Blocks are 1 << 4 = 16 pixels wide, which matches the negative width of -16; 512 is half the
    // map's width of 1024.
    EXPECT_EQ(g_nWarpBlockShift, 4);
    EXPECT_EQ(g_nWarpBlockHalfRow, 512);
    EXPECT_EQ(g_nWarpBlockNegWidth, -16);
    // The global points into the masks held by the renderer, not by the local map, so it goes
    // stale if that vector is reallocated or destroyed.
    EXPECT_EQ(g_pWarpBlockMasks, r.m_dirtyMap.m_rowMasks.data());
    r.SetViewport(CScreenRect(0, 0, 639, 479));
    EXPECT_EQ(r.m_useDirtyMap, 0);
    // The viewport replaces the clip from the map as well: right edge 639 gives 640 in place of
    // 301.
    EXPECT_EQ(g_nRasterClipRightEnd, 640);
    CDirtyBlockMap clean;
    clean.Init(64, 64);
    r.SetDirtyMap(clean); // the extremes of a clean map wrap, as 32-bit values do
    // With no rectangle added, the bottom end is a huge negative number, above the first row,
    // rather than 0 or the map's height of 64.
    EXPECT_EQ(g_nRasterClipBottomEnd, INT32_MIN + 1);
}
