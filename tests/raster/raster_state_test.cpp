/*
 * Checks how a software rasterizer turns processor features, render target, bound buffers and a
 * state word into one record of the routine table. SetCpuFeatures and SetRenderTarget build the
 * kind, the buffer setters collect resource bits, and SetState searches the table with them and
 * loads the chosen record into global routine pointers, which the drawing calls then use. The
 * setters also leave derived numbers (masks, shifts, clip limits, strides) in globals shared by
 * the routines, so a value persists from one rasterizer to the next until something overwrites it.
 * Other cases walk the table itself and compare its names, kinds, states and routine pointers.
 */
#include "../kit/reader_checks.h"
#include "gfx2d/Draw.h"
#include "kit/pixel_buffers.h"
#include "raster/RasterNames.h"
#include "raster/k63d/RasterK63D.h"
#include "raster/p2p3/RasterMX.h"
#include "raster/p2p3/RasterPII.h"
#include "raster/p2p3/RasterZi32b.h"
#include "raster/p2p3/Texture16Spans.h"
#include "raster/p2p3/Texture8Spans.h"
#include "raster/p2p3/Texture32Spans.h"
#include "raster_fixture.h"

#include <cstring>
#include <set>
#include <string>
#include <tuple>

using RasterState = RasterTest;

TEST_F(RasterState, ClassFromFeatureWord)
{
    // Single bits do not decide alone. 0x02000000 by itself stays in the portable class 0x01, but
    // together with 0x00800000 it gives 0x20, while 0x00800000 alone gives 0x04.
    struct {
        uint32_t features;
        uint32_t cls;
    } cases[] = {
        { 0x80000000u, 0x10 }, { kFeatures3DNow, 0x10 }, { 0x00000001, 0x02 }, { 0x00008001, 0x02 },
        { 0x00000000, 0x01 }, { 0x02000000, 0x01 }, { kFeaturesSse, 0x20 }, { 0x02800000, 0x20 },
        { kFeaturesCmov, 0x08 }, { kFeaturesMmx, 0x04 }, { 0x00800000, 0x04 },
    };
    CSoftRasterizer r;
    for (const auto& c : cases) {
        // The low byte starts with stale class bits, so the expectation holds only if
        // SetCpuFeatures replaces that whole byte and leaves the target bits above it untouched.
        r.m_nKind = RASTER_TARGET_565 | 0x7F;
        // Cleared so that the 0x106 expected below can come only from SetCpuFeatures.
        r.m_nZFormat = 0;
        r.SetCpuFeatures(c.features);
        EXPECT_EQ(r.m_nKind, RASTER_TARGET_565 | c.cls) << std::hex << c.features;
        EXPECT_EQ(r.m_nZFormat, 0x106u);
    }
}

// The index is addressed by the exact class byte, not by its separate bits: 0x20 starts at 273,
// 0x08 at 276 and the combined 0x28 at 274. A byte that no record carries must give
// RASTER_ROUTINE_COUNT, one past the last record.
TEST_F(RasterState, IndexPointsAtTheFirstRecordOfEachClassByte)
{
    CSoftRasterizer r;
    struct {
        int cls;
        size_t record;
    } cases[] = { { 0x01, 0 }, { 0x10, 134 }, { 0x20, 273 }, { 0x28, 274 }, { 0x08, 276 }, { 0x04, 413 },
        { 0x02, RASTER_ROUTINE_COUNT }, { 0x00, RASTER_ROUTINE_COUNT }, { 0xFF, RASTER_ROUTINE_COUNT } };
    for (const auto& c : cases)
        EXPECT_EQ(IndexOf(g_RasterRoutineIndex[c.cls]), c.record) << c.cls;
}

TEST_F(RasterState, TableRecordsKindsAndStates)
{
    ASSERT_EQ(g_RasterRoutines.size(), 518u);
    // Every name is understood whole.
    for (size_t i = 0; i < RASTER_ROUTINE_COUNT; ++i)
        EXPECT_TRUE(raster_names::ParseName(g_RasterRoutines[i].name).ok) << i << " " << g_RasterRoutines[i].name;

    // The low byte of a kind is the processor class and the bits above it are the accepted
    // targets, so 0x628 means class bits 0x20 and 0x08 with target bits 0x400 and 0x200. Moving,
    // adding or removing a record shifts these ranges and the fixed record numbers used
    // throughout.
    struct {
        size_t first, last;
        uint32_t kind;
    } groups[] = { { 0, 4, 0x601 }, { 5, 5, 0x2001 }, { 6, 101, 0x601 }, { 102, 117, 0x1001 }, { 118, 133, 0x801 },
        { 134, 135, 0x610 }, { 136, 136, 0x2010 }, { 137, 240, 0x610 }, { 241, 256, 0x1010 }, { 257, 272, 0x810 },
        { 273, 273, 0x2020 }, { 274, 275, 0x628 }, { 276, 276, 0x2008 }, { 277, 380, 0x628 }, { 381, 396, 0x1028 },
        { 397, 412, 0x828 }, { 413, 517, 0x604 } };
    size_t covered = 0;
    for (const auto& g : groups)
        for (size_t i = g.first; i <= g.last; ++i, ++covered)
            EXPECT_EQ(g_RasterRoutines[i].kind, g.kind) << i;
    // The ranges are inclusive, and a gap between two of them would leave this sum short of the
    // table size.
    EXPECT_EQ(covered, 518u);

    size_t twins = 0;
    for (size_t i = 0; i < RASTER_ROUTINE_COUNT; ++i) {
        const CRasterRoutine& r = g_RasterRoutines[i];
        // A twin record must stand directly after its linear counterpart, because the pair is
        // found by position. Record 137 has state 0x0010810E; adding the fast perspective bit
        // 0x00200000 and the twin bit 0x40000000 gives 0x4030810E, the state of record 138.
        if (!(r.state & RASTER_LINEARTWIN))
            continue;
        ++twins;
        // No portable record is a twin. This also keeps i - 1 inside the table.
        EXPECT_GE(i, 134u);
        EXPECT_EQ(g_RasterRoutines[i - 1].kind, r.kind) << i;
        EXPECT_EQ(g_RasterRoutines[i - 1].state | RASTER_FASTPERSPECTIVE | RASTER_LINEARTWIN, r.state) << i;
    }
    EXPECT_EQ(twins, 156u);

    // Samples pinned to literal values, since the comparisons between name and state would not
    // notice both changing together.
    struct {
        size_t record;
        const char* name;
        uint32_t state;
    } records[] = {
        { 0, "wireframe", 0x40000 },
        { 1, "Zi32b15C", 0x806 },
        { 2, "Zi32b32C", 0x106 },
        { 3, "Zi32FlatC", 0x107 },
        { 4, "FlatC", 0x1 },
        { 5, "ShadowFlatC", 0x10117 },
        { 52, "Zi32Texture8FastPerspectiveVarTransparency1516C", 0x1030810E },
        { 53, "Zi32Texture8FastPerspectiveVarTransparencyOpacity1516C", 0x1070810E },
        { 61, "Texture1516LinearAddVarTransparencyGouraudmono1516C", 0x12000008 },
        { 64, "Texture1516LinearVarTransparencyGouraudmono1516C", 0x10100008 },
        { 99, "Zi32Texture1516FastPerspectiveDestSubSrcVarTransparencyGouraudmono1516C", 0x1820010E },
        { 133, "Zi32Texture32FastPerspectiveOpacityGouraudmono24C", 0x0070410E },
        { 135, "Zi32b32AsmMMX3", 0x106 },
        { 137, "Zi32Texture8LinearGouraudmono1516K63D", 0x0010810E },
        { 138, "Zi32Texture8FastPerspectiveGouraudmono1516K63D", 0x4030810E },
        { 273, "ShadowFlatP!!!", 0x10117 },
        { 276, "ShadowFlatPII", 0x10117 },
        { 413, "Zi32b15AsmMMX3", 0x806 },
    };
    for (const auto& k : records) {
        EXPECT_STREQ(g_RasterRoutines[k.record].name, k.name) << k.record;
        EXPECT_EQ(g_RasterRoutines[k.record].state, k.state) << k.record;
    }
    // The portable states that differ from their names: 52, 53 and the twelve scaled 16-bit modes.
    std::set<size_t> differing;
    // Starts at 1 because record 0, the wireframe, is left out of the comparison between name and
    // state. An example of a difference is record 61: its name has Gouraudmono, yet 0x12000008
    // lacks the bit 0x00100000 that record 64 carries in 0x10100008.
    for (size_t i = 1; i < 134; ++i)
        if (raster_names::ParseName(g_RasterRoutines[i].name).state != g_RasterRoutines[i].state)
            differing.insert(i);
    EXPECT_EQ(differing, (std::set<size_t> { 52, 53, 61, 62, 63, 73, 74, 75, 85, 86, 87, 97, 98, 99 }));
}

// Shortened spellings must yield the same bits as full ones. "OpacitGoudm156II" still gives
// opacity 0x00400000 and intensity 0x00100000 inside 0x1070010E. A change to the parser that
// accepts only whole words would break these names.
TEST_F(RasterState, CutNamesSpellTheirFullState)
{
    struct {
        const char* name;
        uint32_t state;
    } cases[] = {
        { "Texture8FastPerspectiveVarTransparencyOpacityGourdmon5II", 0x1070800A },
        { "Zi32Texture16FastPerspectiveVarTransparencyOpacitGoudm156II", 0x1070010E },
        { "Zi32Texture16FastPerspectiveVarTransparencyGoudmono1516II", 0x1030010E },
        { "Texture16LinearGouraudmonoOpacity1516MX", 0x00500008 },
        { "Texture32Linear24AsmK63D", 0x4008 },
    };
    for (const auto& c : cases) {
        auto parsed = raster_names::ParseName(c.name);
        EXPECT_TRUE(parsed.ok) << c.name;
        EXPECT_EQ(parsed.state, c.state) << c.name;
    }
    // An unknown ending or an unknown word must clear ok rather than return a state built from the
    // part that was understood.
    EXPECT_FALSE(raster_names::ParseName("Texture16Linear1516XY").ok);
    EXPECT_FALSE(raster_names::ParseName("Zi32Bogus").ok);
}

// Rebuilds, for each record from 134 on, the routines it should hold, starting from the portable
// record of equal state and replacing set-up, walker and span where the processor class has its
// own. A new processor routine therefore needs both the table entry and the selector function used
// here to agree.
TEST_F(RasterState, ProcessorRecordsDrawWithThePortableRoutineOfTheirState)
{
    size_t wireframes = 0, pii = 0, mmx = 0, k63d = 0, texture16 = 0, texture8 = 0, texture32 = 0;
    for (size_t i = 134; i < RASTER_ROUTINE_COUNT; ++i) {
        const CRasterRoutine& r = g_RasterRoutines[i];
        const CRasterRoutine* portable = nullptr;
        // The twin bit is removed before comparing, as no portable record has it: record 138 with
        // 0x4030810E is matched by 0x0030810E. Only the target half of the kind must agree, since
        // the class byte differs by design. The first match wins.
        for (size_t j = 0; j < 134 && !portable; ++j)
            if (g_RasterRoutines[j].state == (r.state & ~RASTER_LINEARTWIN)
                && (g_RasterRoutines[j].kind & 0xFF00) == (r.kind & 0xFF00))
                portable = &g_RasterRoutines[j];
        // The Texture16 and paletted records of the MMX and Pentium II/III classes and the Texture32
        // records of the Pentium II/III class have their own spans, behind the portable set-up where no
        // portable record draws the state.
        const RasterProc span16 = RasterTexture16Span(i), span8 = RasterTexture8Span(i), span32 = RasterTexture32Span(i);
        // At most one routine is taken, in the order 16-bit, paletted, 32-bit, while the three
        // counters below test each lookup separately.
        const RasterProc span = span16 ? span16 : span8 ? span8 : span32;
        texture16 += span16 != nullptr;
        texture8 += span8 != nullptr;
        texture32 += span32 != nullptr;
        // A copy, because the set-up and walker may be replaced below and the table itself must
        // stay as it is. With no portable match the wireframe of record 0 stands in.
        CRasterRoutine chain = portable ? *portable : g_RasterRoutines[0];
        if (!portable) {
            ++wireframes;
            EXPECT_NE(std::string(r.name).find("AddTransparencyGo"), std::string::npos) << r.name;
            // Without this the record would keep the wireframe's set-up, which never reaches a
            // span, and its own span would not be run.
            if (span) {
                chain.triangle = RasterTriangleSetup;
                chain.edge = RasterEdgeWalker;
            }
        }
        // The K6-3D records whose spans exist draw wholly through their own routines.
        if ((r.kind & 0xFF) == 0x10 && RasterSpanK63D(r.state, r.kind & 0xFF00)) {
            ++k63d;
            EXPECT_EQ(r.triangle, RasterTriangleK63D(r.state)) << r.name;
            EXPECT_EQ(r.edge, RasterEdgeK63D(r.state)) << r.name;
            EXPECT_EQ(r.span, RasterSpanK63D(r.state, r.kind & 0xFF00)) << r.name;
            // These records share nothing with the portable chain, so the comparisons below do not
            // apply to them.
            continue;
        }
        // The Pentium II/III and Pentium MMX records have their own set-ups and walkers before
        // any span; their depth-only and shadow records their own spans too.
        const bool drawn = span || chain.span;
        // The mask 0x28 accepts the class bytes 0x08, 0x20 and 0x28 alike, whereas the MMX class
        // is compared as a whole byte.
        const bool ownPII = (r.kind & 0x28) && RasterTrianglePII(r.state) && drawn;
        const bool ownMMX = (r.kind & 0xFF) == 0x04 && RasterTriangleMX(r.state) && drawn;
        pii += ownPII;
        mmx += ownMMX;
        EXPECT_EQ(r.triangle,
            ownPII ? RasterTrianglePII(r.state) : ownMMX ? RasterTriangleMX(r.state) : chain.triangle)
            << i;
        EXPECT_EQ(r.edge, ownPII ? RasterEdgePII(r.state) : ownMMX ? RasterEdgeMX(r.state) : chain.edge) << i;
        const RasterProc untextured = ownPII ? RasterSpanPII(r.kind, r.state) : ownMMX ? RasterSpanZi32b(r.state) : nullptr;
        // Order of preference: the texture span of the record, then the depth-only or shadow span
        // of its class, then the portable one.
        EXPECT_EQ(r.span, span ? span : untextured ? untextured : chain.span) << i;
    }
    EXPECT_EQ(wireframes, 24u);
    EXPECT_EQ(texture16, 104u);
    EXPECT_EQ(texture8, 104u);
    // The three class counts further down, 140, 139 and 105, add up to 384, which is 518 less the
    // 134 portable records. A record that slips back to a portable set-up lowers one of them.
    EXPECT_EQ(texture32, 32u);
    // 40 without intensity or Z buffer, 96 with, two depth-only and two shadow records.
    EXPECT_EQ(pii, 140u);
    // The textured families, the paletted ones, and the depth-only and shadow records.
    EXPECT_EQ(k63d, 139u);
    // Records 413-517.
    EXPECT_EQ(mmx, 105u);
    // Named outright because the loop compares the table with RasterTriangleMX and RasterEdgeMX,
    // and would still agree if those selectors and the table were wrong in the same way.
    EXPECT_EQ(g_RasterRoutines[413].triangle, RasterTriangleZi32b15MX);
    EXPECT_EQ(g_RasterRoutines[413].edge, RasterEdgeZi32b15MX);
    // Record 0 draws from its set-up alone. The absent span is also what marks it as the outline
    // when the chains above are built.
    EXPECT_EQ(g_RasterRoutines[0].edge, nullptr);
    EXPECT_EQ(g_RasterRoutines[0].span, nullptr);
    for (size_t i = 1; i < 134; ++i)
        EXPECT_NE(g_RasterRoutines[i].span, nullptr) << i;
}

namespace {

// A context with target, Z buffer, texture and palette bound as asked.
struct SBound {
    // One buffer for each format the selection distinguishes, so a case only chooses addresses.
    // The rasterizer hands back the same address it was given, so these buffers must stay alive
    // while it uses them.
    CCountingBuffer target { 8, 8, PFID_R5G6B5 };
    CCountingBuffer target24 { 8, 8, PFID_R8G8B8 };
    CCountingBuffer target16 { 8, 8, PFID_A4R4G4B4 };
    CCountingBuffer zbuffer { 8, 8, PFID_Z32 };
    CCountingBuffer zbuffer16 { 8, 8, PFID_Z16 };
    CCountingBuffer texture16 { 8, 8, PFID_R5G6B5 };
    CCountingBuffer texture32 { 8, 8, PFID_A8R8G8B8 };
    // Bound through SetTexture like the colour textures; its depth format is what makes it a
    // shadow map for the shadow records.
    CCountingBuffer map16 { 8, 8, PFID_Z16 };
    CCountingBuffer palette { 256, 35, PFID_R5G6B5 };
};

} // namespace

TEST_F(RasterState, SelectionByClassTargetResourcesAndState)
{
    SBound b;
    // Local flags for the table below only; they are not the resource bits the rasterizer keeps in
    // m_nResources.
    enum : uint32_t { Z = 1, T16 = 2, T32 = 4, PAL = 8, MAP = 16, Z16 = 32 };
    struct {
        uint32_t features;
        uint32_t target; // 0x400 r5g6b5, 0x800 r8g8b8, 0x2000 another 16-bit format
        uint32_t bound;
        uint32_t state;
        // Index of the record expected in g_RasterRoutines. Zero means that the search failed and
        // the wireframe was chosen.
        size_t record;
        // The state as it was last searched, which can differ from the request: 0x6 is completed
        // with the Z format to 0x106, and a retry with portable records drops the twin bit,
        // turning 0x4030810E into 0x0030810E.
        uint32_t cachedState;
        // Target bits with the class last searched. 0x401 for a processor other than the portable
        // one shows that a second search took place; 0x420 beside record 0 shows that the search
        // ended without that retry, as for a missing resource.
        uint32_t cachedKind;
    } cases[] = {
        // The depth-only pass gets the context's Z format.
        { kFeaturesSse, 0x400, Z, 0x6, 275, 0x106, 0x420 },
        { kFeatures3DNow, 0x400, Z, 0x6, 135, 0x106, 0x410 },
        { kFeaturesCmov, 0x400, Z, 0x6, 2, 0x106, 0x401 },
        { kFeaturesMmx, 0x400, Z, 0x6, 2, 0x106, 0x401 },
        { kFeaturesFpu, 0x400, Z, 0x6, 2, 0x106, 0x401 },
        { kFeaturesMmx, 0x400, Z16, 0x806, 413, 0x806, 0x404 },
        // A missing resource, a bit no record has, a state no class has.
        { kFeaturesSse, 0x400, 0, 0x0020810A, 0, 0x0020810A, 0x420 },
        { kFeaturesSse, 0x400, Z | T16 | PAL, 0x0020810A | 0x20, 0, 0x0020812A, 0x420 },
        { kFeaturesSse, 0x400, Z | T16 | PAL, 0x80000, 0, 0x80000, 0x401 },
        // 24-bit targets: class 0x04 has none and falls back to the portable records.
        { kFeaturesMmx, 0x800, T32, 0x4008, 118, 0x4008, 0x801 },
        { kFeaturesSse, 0x800, T32, 0x4008, 397, 0x4008, 0x820 },
        { kFeatures3DNow, 0x800, T32, 0x4008, 257, 0x4008, 0x810 },
        // Record 52 carries the intensity its name leaves out.
        { kFeaturesFpu, 0x400, Z | T16 | PAL, 0x1030810E, 52, 0x1030810E, 0x401 },
        { kFeatures3DNow, 0x400, Z | T16 | PAL, 0x0030810E, 138, 0x0030810E, 0x410 },
        { kFeatures3DNow, 0x400, Z | T16 | PAL, 0x4030810E, 138, 0x4030810E, 0x410 },
        { kFeaturesFpu, 0x400, Z | T16 | PAL, 0x4030810E, 44, 0x0030810E, 0x401 },
        // Each shadow record only for its class.
        { kFeaturesSse, 0x2000, Z | MAP, 0x10117, 273, 0x10117, 0x2020 },
        { kFeaturesCmov, 0x2000, Z | MAP, 0x10117, 276, 0x10117, 0x2008 },
        { kFeatures3DNow, 0x2000, Z | MAP, 0x10117, 136, 0x10117, 0x2010 },
        { kFeaturesMmx, 0x2000, Z | MAP, 0x10117, 5, 0x10117, 0x2001 },
        // The 16-bit record of class byte 0x28 serves 0x08 and 0x20.
        { kFeaturesCmov, 0x400, Z | T16, 0x0020010E, 340, 0x0020010E, 0x408 },
    };
    // Two depth-only rows show why table order matters. Class 0x08 gets portable record 2 for
    // 0x106 although record 275 of kind 0x628 would fit, because 275 lies before 276, where the
    // index entry of 0x08 points. Record 340 lies after it and is found.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        CSoftRasterizer r;
        WithFeatures(r, c.features);
        r.SetRenderTarget(c.target == 0x400 ? &b.target : c.target == 0x800 ? &b.target24 : &b.target16);
        r.SetZBuffer(c.bound & Z ? &b.zbuffer : c.bound & Z16 ? &b.zbuffer16 : nullptr);
        // There is one texture slot, so a case binds a 16-bit texture, a 32-bit texture or a
        // shadow map, in that order of preference.
        r.SetTexture(c.bound & T16 ? &b.texture16 : c.bound & T32 ? &b.texture32 : c.bound & MAP ? &b.map16 : nullptr);
        r.SetPalette(c.bound & PAL ? &b.palette : nullptr);
        // Called last, since the choice depends on the target and the resources bound at this
        // moment. A buffer bound afterwards would not be considered.
        r.SetState(c.state);
        EXPECT_EQ(IndexOf(r.m_pRoutine), c.record) << i;
        // The globals are checked as well as m_pRoutine, because drawing goes through the globals.
        EXPECT_STREQ(g_pszRasterRoutineName, g_RasterRoutines[c.record].name) << i;
        EXPECT_EQ(g_pfnRasterTriangle, g_RasterRoutines[c.record].triangle) << i;
        EXPECT_EQ(g_pfnRasterSpan, g_RasterRoutines[c.record].span) << i;
        EXPECT_EQ(g_nRasterCachedState, c.cachedState) << i;
        EXPECT_EQ(g_nRasterCachedKind, c.cachedKind) << i;
    }
}

TEST_F(RasterState, ResetSelectsTheWireframeAndTheCacheDecidesRepeats)
{
    CSoftRasterizer r;
    WithFeatures(r, kFeaturesSse);
    EXPECT_EQ(IndexOf(r.m_pRoutine), 0u);
    EXPECT_EQ(g_nRasterCachedState, 0x40000u);
    // The cached kind is the portable class with target bit 0x200, even though m_nKind holds 0x20
    // and no target bits yet.
    EXPECT_EQ(g_nRasterCachedKind, 0x201u);
    EXPECT_EQ(r.m_nResources, 0u);
    EXPECT_EQ(r.m_nKind, 0x20u);

    // FastPerspective without a Z buffer: the outline.
    SBound b;
    r.SetRenderTarget(&b.target);
    r.SetTexture(&b.texture16);
    // The state asks for Z bit 0x2 and no Z buffer is bound.
    r.SetState(0x0020000A);
    EXPECT_EQ(IndexOf(r.m_pRoutine), 0u);

    // A repeat after a retry searches again: the cache holds the portable kind.
    r.SetZBuffer(&b.zbuffer);
    // The request 0x6 is cached in its completed form 0x106. The repeat is compared in raw form,
    // so 0x6 does not equal 0x106 and the table is searched again.
    r.SetState(0x6);
    EXPECT_EQ(g_nRasterCachedState, 0x106u);
    // Clearing the pointer makes the search visible: it is filled again only if SetState really
    // looks through the table.
    r.m_pRoutine = nullptr;
    r.SetState(0x6);
    EXPECT_EQ(IndexOf(r.m_pRoutine), 275u);
    // The same raw request and kind as the cache is not searched.
    r.SetState(0x106);
    r.m_pRoutine = nullptr;
    // Here the raw request equals the cached 0x106 and the kind equals the cached 0x420, so
    // SetState returns early and the pointer stays null. Code that changes m_pRoutine from outside
    // cannot rely on a repeated SetState to restore it.
    r.SetState(0x106);
    EXPECT_EQ(r.m_pRoutine, nullptr);
    // Class 0x04 has no record for 0x106, only 0x806 in record 413, so the portable retry caches
    // kind 0x401. The rasterizer's own kind is 0x404, and the two never match, which makes each
    // repeat search again.
    CPUFeatures = kFeaturesMmx;
    r.Reset();
    r.SetRenderTarget(&b.target);
    r.SetZBuffer(&b.zbuffer);
    r.SetState(0x106);
    EXPECT_EQ(g_nRasterCachedKind, 0x401u);
    r.m_pRoutine = nullptr;
    r.SetState(0x106);
    EXPECT_EQ(IndexOf(r.m_pRoutine), 2u);
}

TEST_F(RasterState, Setters)
{
    CSoftRasterizer r;
    r.SetColorKeyIndex(300);
    // Only the low byte of the index counts: 300 - 256 = 44, or 0x2C, repeated in the four bytes
    // of the colour.
    EXPECT_EQ(r.m_ColorKey.Value(), 0x2C2C2C2Cu);
    EXPECT_EQ(g_nRasterColorKey, 44u);
    CColor key;
    r.GetColorKey(&key);
    EXPECT_EQ(key.Value(), 0x2C2C2C2Cu);

    r.SetLight(0.5f, 1.0f, 0.25f, 0.7f);
    // Intensities are scaled by 32, so 1.0 becomes 32 and 0.25 becomes 8. The packed form holds
    // red above blue in one word, 16 << 16 | 8, and green alone in the upper half of another.
    EXPECT_EQ(g_nRasterLightR, 16);
    EXPECT_EQ(g_nRasterLightG, 32);
    EXPECT_EQ(g_nRasterLightB, 8);
    EXPECT_EQ(g_qRasterLightRB, RasterTwice(16u << 16 | 8));
    EXPECT_EQ(g_qRasterLightG, RasterTwice(32u << 16));
    // Filled with -1 to show that GetLight writes all four values. The fourth one, given as 0.7,
    // reads back as 0.
    float light[4] = { -1, -1, -1, -1 };
    r.GetLight(light);
    EXPECT_EQ(light[0], 0.5f);
    EXPECT_EQ(light[1], 1.0f);
    EXPECT_EQ(light[2], 0.25f);
    EXPECT_EQ(light[3], 0.0f);

    // Colours wait for a target; the key for a texture.
    g_nRasterFlatPixel = 0x1234;
    // With no target there is no pixel format to convert to, so the old value must survive.
    // Binding the target then converts the waiting red to 0xF800, and later colours are converted
    // at once.
    r.SetColor(CColor(255, 0, 0, 255));
    EXPECT_EQ(g_nRasterFlatPixel, 0x1234u);
    CCountingBuffer target(4, 4, PFID_R5G6B5);
    r.SetRenderTarget(&target);
    EXPECT_EQ(g_nRasterFlatPixel & 0xFFFF, 0xF800u);
    EXPECT_EQ(r.GetRenderTarget(), &target);
    r.SetColor(CColor(0, 0, 255, 255));
    EXPECT_EQ(g_nRasterFlatPixel & 0xFFFF, 0x001Fu);
    g_nRasterColorKey = 7;
    r.SetColorKey(CColor(0, 255, 0, 255));
    // The key depends on the texture's format rather than the target's, so the bound target does
    // not help and 7 is kept.
    EXPECT_EQ(g_nRasterColorKey, 7u);
    CCountingBuffer texture(4, 4, PFID_R5G5B5);
    r.SetTexture(&texture);
    // The colour's alpha byte is kept above a format without alpha bits, as the pixel core converts.
    r.SetColorKey(CColor(0, 255, 0, 0));
    EXPECT_EQ(g_nRasterColorKey, 0x03E0u);
    r.SetColorKey(CColor(0, 255, 0, 255));
    EXPECT_EQ(g_nRasterColorKey, 0xFF0003E0u);

    // Preset to a format that GetZBufferFormat does not give for a Z format it knows, so an
    // untouched argument can be told from a written one.
    CPixelFormat f = PixelFormatFromId(PFID_R8G8B8);
    r.GetZBufferFormat(&f);
    EXPECT_EQ(f.GetId(), uint32_t(PFID_Z32));
    // The value is compared as a whole, not bit by bit: 0x107 and 0x6 match nothing and leave the
    // argument as it was.
    struct {
        uint32_t zformat;
        uint32_t id;
    } zformats[] = { { 0x86, PFID_Z16 }, { 0x806, PFID_Z16 }, { 0x1006, PFID_Z16 }, { 0x206, PFID_D16 },
        { 0x406, PFID_D32 }, { 0x6, PFID_R8G8B8 }, { 0x107, PFID_R8G8B8 } };
    for (const auto& z : zformats) {
        r.m_nZFormat = z.zformat;
        CPixelFormat g = PixelFormatFromId(PFID_R8G8B8);
        r.GetZBufferFormat(&g);
        EXPECT_EQ(g.GetId(), z.id) << std::hex << z.zformat;
    }
}

TEST_F(RasterState, TargetBitsAndChannelMasks)
{
    // The numbers 1 to 6 are markers for globals that must not be written. A 24 or 32-bit target
    // sets only the split and auxiliary masks, and the 4-4-4-4 and palette formats set none. The
    // split mask of 5-6-5 holds green 0x07E0 in the upper half of each word and red with blue,
    // 0xF81F, in the lower half.
    struct {
        uint32_t formatId;
        uint32_t bits;
        uint32_t green, red, aboveGreen, aboveRed;
        uint64_t split, aux;
    } cases[] = {
        { PFID_R5G6B5, 0x400, 0x7E0, 0xF800, 0xFFFFF800, 0xFFFF0000, 0x07E0F81F07E0F81F, 0xF80000E0F80000E0 },
        { PFID_R5G5B5, 0x200, 0x3E0, 0x7C00, 0xFFFFFC00, 0xFFFF8000, 0x03E07C1F03E07C1F, 0xFC0080E0FC0080E0 },
        { PFID_Z16, 0x200, 0x3E0, 0x7C00, 0xFFFFFC00, 0xFFFF8000, 0x03E07C1F03E07C1F, 0xFC0080E0FC0080E0 },
        { PFID_A4R4G4B4, 0x2000, 1, 2, 3, 4, 5, 6 },
        { PFID_R8G8B8, 0x800, 1, 2, 3, 4, 0x00FF00FF00FF00FF, 0xF80000E0F80000E0 },
        { PFID_A8R8G8B8, 0x1000, 1, 2, 3, 4, 0x00FF00FF00FF00FF, 0xF80000E0F80000E0 },
        { PFID_PALETTE8, 0x100, 1, 2, 3, 4, 5, 6 },
    };
    for (const auto& c : cases) {
        CSoftRasterizer r;
        WithFeatures(r, kFeaturesSse);
        // Set again for each format, because the masks are globals and would otherwise carry over
        // from the case before.
        g_nRasterGreenMask = 1, g_nRasterRedMask = 2, g_nRasterAboveGreen = 3, g_nRasterAboveRed = 4;
        g_qRasterSplitMask = 5, g_qRasterAuxMask = 6;
        CCountingBuffer target(4, 4, c.formatId);
        r.SetRenderTarget(&target);
        EXPECT_EQ(r.m_nKind, c.bits | 0x20) << c.formatId;
        EXPECT_EQ(g_nRasterGreenMask, c.green) << c.formatId;
        EXPECT_EQ(g_nRasterRedMask, c.red) << c.formatId;
        EXPECT_EQ(g_nRasterAboveGreen, c.aboveGreen) << c.formatId;
        EXPECT_EQ(g_nRasterAboveRed, c.aboveRed) << c.formatId;
        EXPECT_EQ(g_qRasterSplitMask, c.split) << c.formatId;
        EXPECT_EQ(g_qRasterAuxMask, c.aux) << c.formatId;

        // A 12-bit surface keeps the target bits; null clears them.
        CMemPixelBuffer twelve(4, 4, CPixelFormat::Words(PF_RGB, 12, 0, 0xF00, 0xF0, 0xF, 0));
        r.SetRenderTarget(&twelve);
        EXPECT_EQ(r.m_nKind, c.bits | 0x20) << c.formatId;
        r.SetRenderTarget(nullptr);
        EXPECT_EQ(r.m_nKind, 0x20u);
        EXPECT_EQ(r.GetRenderTarget(), nullptr);
    }
}

TEST_F(RasterState, TextureValuesAndResourceBits)
{
    CSoftRasterizer r;
    CCountingBuffer big(256, 128, PFID_R5G6B5);
    r.SetTexture(&big);
    EXPECT_EQ(r.m_nResources, 0x8u);
    EXPECT_EQ(g_pRasterTexels, big.m_data);
    EXPECT_EQ(g_nRasterTexPitch, 256);
    // A byte shift: 256 texels give 8, and two bytes for each texel add 1.
    EXPECT_EQ(g_nRasterTexPitchShift, 9);
    EXPECT_EQ(g_nRasterTexNegWidth, -256);
    EXPECT_EQ(g_nRasterTexNegHeight, -128);
    // Both coordinates share 32 bits. Width 256 needs 8 bits and height 128 needs 7, so 32 - 15 =
    // 17 bits remain as the texel shift. One texel in V is then 2^25 and one in U is 2^17; each
    // scale is the size times that unit divided by 64: 128 * 2^19 and 256 * 2^11.
    EXPECT_EQ(g_fRasterVScale, 67108864.0f);
    EXPECT_EQ(g_fRasterUScale, 524288.0f);
    EXPECT_EQ(g_nRasterUMask, RasterTwice(0x01FFFFFF));
    EXPECT_EQ(g_nRasterVMask, RasterTwice(0xFE000000));
    EXPECT_EQ(g_nRasterTexelShift, 17);

    CCountingBuffer odd(100, 60, PFID_A8R8G8B8);
    r.SetTexture(&odd);
    EXPECT_EQ(r.m_nResources, 0x4008u);
    // The pitch shift rounds 100 down to 64, which gives 6, plus 2 for four bytes. The coordinate
    // bits round up instead: 7 for 100 and 6 for 60, so the texel shift is 32 - 13 = 19.
    EXPECT_EQ(g_nRasterTexPitchShift, 6 + 2);
    EXPECT_EQ(g_fRasterVScale, 1048576.0f * 60);
    EXPECT_EQ(g_fRasterUScale, 8192.0f * 100);
    EXPECT_EQ(g_nRasterUMask, RasterTwice(0x03FFFFFF));
    EXPECT_EQ(g_nRasterVMask, RasterTwice(0xFC000000));
    EXPECT_EQ(g_nRasterTexelShift, 19);

    // Bits are only added, except for the texture bit of a null texture.
    r.SetTexture(&big);
    EXPECT_EQ(r.m_nResources, 0x4008u);
    CCountingBuffer map16(4, 4, PFID_Z16), map32(4, 4, PFID_Z32);
    r.SetTexture(&map16);
    r.SetTexture(&map32);
    // Resource bits stand at the same places as the state bits that need them, which is how
    // SetState can compare the two. The two depth textures add 0x2010 to 0x4008 without removing
    // the colour texture's bits.
    EXPECT_EQ(r.m_nResources, 0x6018u);
    r.SetTexture(nullptr);
    EXPECT_EQ(r.m_nResources, 0x6010u);
    EXPECT_EQ(r.GetTexture(), nullptr);

    CCountingBuffer palette(256, 35, PFID_R5G6B5);
    r.SetPalette(&palette);
    EXPECT_EQ(r.m_nResources, 0xE010u);
    EXPECT_EQ(g_pRasterPalette, reinterpret_cast<const uint16_t*>(palette.m_data));
    r.SetPalette(nullptr);
    EXPECT_EQ(r.m_nResources, 0x6010u);
    CCountingBuffer z(4, 4, PFID_Z32);
    r.SetZBuffer(&z);
    // A 32-bit Z buffer adds the two bits 0x6, and null takes both away again.
    EXPECT_EQ(r.m_nResources, 0x6016u);
    r.SetZBuffer(nullptr);
    EXPECT_EQ(r.m_nResources, 0x6010u);
}

TEST_F(RasterState, UnaddressableTexturesStayUnbound)
{
    struct {
        uint32_t width, height;
    } cases[] = { { 0, 16 }, { 16, 0 }, { 0x10000, 0x10001 }, { 1, 0x80000001u }, { 0x20001, 0x8001 } };
    for (const auto& c : cases) {
        CSoftRasterizer r;
        CCountingBuffer good(8, 8, PFID_R5G6B5);
        r.SetTexture(&good);
        // Kept to show that a refused texture leaves the values of the earlier one alone, although
        // that texture itself is unbound.
        int32_t shift = g_nRasterTexelShift;
        CMemPixelBuffer bad(1, 1, PixelFormatFromId(PFID_R5G6B5));
        // The size is changed after construction, so no memory of billions of texels is requested.
        // SetTexture must therefore judge by the size alone and not touch the pixels.
        bad.m_width = c.width;
        bad.m_height = c.height;
        CLogCatcher log;
        r.SetTexture(&bad);
        EXPECT_EQ(r.GetTexture(), nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(r.m_nResources & RASTER_TEXTURE, 0u);
        EXPECT_EQ(g_nRasterTexelShift, shift);
        EXPECT_NE(log.Text().find("Erreur ( CSoftRasterizer \\ SetTexture )"), std::string::npos);
    }
    // 2^16 x 2^16 texels still fit the 32-bit coordinates.
    CSoftRasterizer r;
    CMemPixelBuffer edge(1, 1, PixelFormatFromId(PFID_R5G6B5));
    edge.m_width = edge.m_height = 0x10000;
    r.SetTexture(&edge);
    EXPECT_EQ(r.GetTexture(), &edge);
    // Sixteen bits for each axis use up all 32, leaving no fraction below the texel number.
    EXPECT_EQ(g_nRasterTexelShift, 0);
    EXPECT_EQ(g_nRasterUMask, RasterTwice(0xFFFF));
}

TEST_F(RasterState, ViewportGivesTheClipValues)
{
    CSoftRasterizer r;
    // The rectangle includes its right and bottom edges, while the End values are exclusive: 639
    // becomes 640 and 479 becomes 480.
    r.SetViewport(CScreenRect(3, 5, 639, 479));
    EXPECT_EQ(r.GetViewport()->left, 3);
    EXPECT_EQ(g_nRasterClipTop, 5);
    EXPECT_EQ(g_nRasterClipBottomEnd, 480);
    EXPECT_EQ(g_nRasterClipLeft, 3);
    EXPECT_EQ(g_fRasterClipLeft, 3.0f);
    EXPECT_EQ(g_nRasterClipRightEnd, 640);
    EXPECT_EQ(g_fRasterClipRightEnd, 640.0f);
    EXPECT_EQ(g_fRasterClipXEnd, 640.0f);
    EXPECT_EQ(g_fRasterClipBottomEnd, 480.0f);
    EXPECT_EQ(g_fRasterClipNegLeft, -3.0f);
    // Compared by bits so that no rounding can hide a difference; 0x7F7FFFFF is the largest finite
    // single-precision number.
    uint32_t bits;
    memcpy(&bits, &g_fRasterMaxFloat, 4);
    EXPECT_EQ(bits, 0x7F7FFFFFu);
}

TEST_F(RasterState, BeginSceneLoadsBasesAndStrides)
{
    CSoftRasterizer r;
    CCountingBuffer target(10, 4, PFID_R5G6B5);
    CCountingBuffer z(10, 4, PFID_Z32);
    // Starting a scene with nothing bound is allowed: it becomes active and the target base is
    // null.
    r.BeginScene();
    EXPECT_EQ(r.m_bActive, 1);
    EXPECT_EQ(g_pRasterTargetBits, nullptr);
    r.SetRenderTarget(&target);
    r.SetZBuffer(&z);
    // The bases are loaded again here after the buffers are bound. Strides count bytes: 10 pixels
    // give 20 for the 16-bit target and 40 for the 32-bit Z buffer.
    r.BeginScene();
    EXPECT_EQ(g_pRasterTargetBits, target.m_data);
    EXPECT_EQ(g_nRasterTargetStride, 20);
    EXPECT_EQ(g_pRasterZBits, z.m_data);
    EXPECT_EQ(g_nRasterZStride, 40);
    r.EndScene();
    EXPECT_EQ(r.m_bActive, 0);
}

TEST_F(RasterState, FloatConversionsAsTheProcessorMakesThem)
{
    // Truncation goes towards zero. Values outside the 32-bit range, infinities and NaN give
    // INT32_MIN, as the x86 conversion instructions do; a plain C++ cast of such values is
    // undefined, so it cannot replace RasterTrunc.
    struct {
        double v;
        int32_t result;
    } cases[] = { { 32.9, 32 }, { -32.9, -32 }, { 2147483647.0, 2147483647 }, { 2147483648.0, INT32_MIN },
        { -2147483648.0, INT32_MIN }, { -2147483649.0, INT32_MIN }, { 1e30, INT32_MIN }, { -1e30, INT32_MIN },
        { std::numeric_limits<double>::quiet_NaN(), INT32_MIN },
        { std::numeric_limits<double>::infinity(), INT32_MIN }, { -0.99, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(RasterTrunc(c.v), c.result) << c.v;
}

namespace {
// The recording set-up below is a plain function pointer and its lambda can capture nothing, so it
// reports through globals.
const char* g_seenName;
uint32_t g_seenState;
int g_calls;
}

TEST_F(RasterState, DrawTriangleRunsTheLinearTwinForNarrowTriangles)
{
    SBound b;
    CSoftRasterizer r;
    WithFeatures(r, kFeatures3DNow);
    r.SetRenderTarget(&b.target);
    r.SetZBuffer(&b.zbuffer);
    r.SetTexture(&b.texture16);
    r.SetPalette(&b.palette);
    r.SetState(0x4030810E);
    ASSERT_EQ(IndexOf(r.m_pRoutine), 138u);

    struct {
        float x1, x2;
        size_t during;
    } cases[] = { { 32.9f, 10.0f, 137 }, { 10.0f, -22.9f, 137 }, { 33.0f, 10.0f, 138 }, { 10.0f, -33.0f, 138 } };
    for (const auto& c : cases) {
        RasterClearVertices();
        RasterAppendVertex({ 0, 0, 1, 0, 0, 0, 0, 0, 0 });
        RasterAppendVertex({ c.x1, 5, 1, 0, 0, 0, 0, 0, 0 });
        RasterAppendVertex({ c.x2, 9, 1, 0, 0, 0, 0, 0, 0 });
        // The slots hold whatever the call swaps in; watch them through a recording set-up.
        const CRasterRoutine* record = r.m_pRoutine;
        g_calls = 0;
        // Stands in for the loaded set-up only until a record is loaded again. A wide triangle
        // calls it; a narrow one first loads record 137 over it.
        g_pfnRasterTriangle = [] {
            ++g_calls;
            g_seenName = g_pszRasterRoutineName;
            g_seenState = g_nRasterCachedState;
        };
        if (c.during == 138) {
            r.DrawTriangle();
            EXPECT_EQ(g_calls, 1);
            EXPECT_STREQ(g_seenName, g_RasterRoutines[138].name);
        } else {
            // The twin is loaded from the table: its set-up is the table's.
            g_seenName = nullptr;
            r.DrawTriangle();
            EXPECT_EQ(g_calls, 0);
            // After the narrow triangle the slot holds the set-up of record 138 and not the
            // recording one, so DrawTriangle has put the perspective record back.
            EXPECT_EQ(g_pfnRasterTriangle, g_RasterRoutines[138].triangle);
        }
        EXPECT_EQ(r.m_pRoutine, record);
        EXPECT_STREQ(g_pszRasterRoutineName, g_RasterRoutines[138].name);
        EXPECT_EQ(g_pfnRasterSpan, g_RasterRoutines[138].span);
        if (c.during == 137) {
            EXPECT_EQ(g_nRasterCachedState, g_RasterRoutines[138].state);
            // The restore takes the kind from the record, 0x610, and not the requested 0x410, so
            // the next SetState does not match the cache and searches.
            EXPECT_EQ(g_nRasterCachedKind, 0x610u);
        }
        r.SetState(0x4030810E);
    }
}

TEST_F(RasterState, WireframeDrawsTheFanWithDrawLine)
{
    CSoftRasterizer r;
    CCountingBuffer target(40, 30, PFID_R5G6B5);
    CCountingBuffer expected(40, 30, PFID_R5G6B5);
    r.SetRenderTarget(&target);
    r.SetViewport(CScreenRect(2, 1, 35, 25));
    r.BeginScene();
    const float xy[5][2] = { { 5.7f, 3.2f }, { 30.9f, 4.0f }, { 38.0f, 20.5f }, { 20.2f, 28.9f }, { 1.0f, 15.0f } };
    RasterClearVertices();
    for (const auto& p : xy)
        ASSERT_TRUE(RasterAppendVertex({ p[0], p[1], 0.5f, 0.25f, 0.75f, 1, 2, 3, 4 }));
    // Saved to prove that drawing leaves the vertex list unchanged, since it may be drawn more
    // than once.
    CRasterVertex before[5];
    memcpy(before, g_RasterVertex, sizeof before);
    r.SetState(0x40000);
    g_pfnRasterTriangle();

    const CScreenRect clip(2, 1, 35, 25);
    const CColor white = CColor::FromValue(0xFFFFFFFF);
    // Coordinates are cut towards zero before the line is drawn, so 5.7 and 3.2 start at pixel 5,
    // 3.
    auto at = [&](int i) { return C2DPoint(int32_t(xy[i][0]), int32_t(xy[i][1])); };
    int lines = 0;
    // Five vertices form three triangles, each joining vertex 0 with two neighbours. Inner edges
    // are drawn twice, which changes nothing with one opaque colour.
    for (int i = 2; i < 5; ++i) {
        DrawLine(expected, at(0), at(i - 1), clip, white);
        DrawLine(expected, at(i - 1), at(i), clip, white);
        DrawLine(expected, at(i), at(0), clip, white);
        lines += 3;
    }
    EXPECT_EQ(lines, 9);
    size_t lit = 0;
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 40; ++x) {
            ASSERT_EQ(GetPixel(target, x, y), GetPixel(expected, x, y)) << x << "," << y;
            if (GetPixel(target, x, y)) {
                EXPECT_EQ(GetPixel(target, x, y), 0xFFFFu);
                // The clip rectangle includes its edges. Vertices at x = 38, x = 1 and y = 28 lie
                // outside it, so clipping is really exercised.
                EXPECT_TRUE(x >= 2 && x <= 35 && y >= 1 && y <= 25) << x << "," << y;
                ++lit;
            }
        }
    // Two blank surfaces would also be equal; this rules that out.
    EXPECT_GT(lit, 60u);
    EXPECT_EQ(memcmp(before, g_RasterVertex, sizeof before), 0);
}

TEST_F(RasterState, VertexListIsBounded)
{
    RasterClearVertices();
    for (size_t i = 0; i < RASTER_MAX_VERTICES; ++i)
        ASSERT_TRUE(RasterAppendVertex({}));
    CLogCatcher log;
    // The append past the limit reports failure, logs it and leaves the end pointer where it was,
    // so the 64 vertices already stored remain usable.
    EXPECT_FALSE(RasterAppendVertex({}));
    EXPECT_EQ(g_pRasterVertexEnd, g_RasterVertex + RASTER_MAX_VERTICES);
    EXPECT_NE(log.Text().find("Erreur ( RasterAppendVertex )"), std::string::npos);
    EXPECT_EQ(RasterVertexCount("test"), 64);

    // An end pointer outside the array draws nothing.
    CSoftRasterizer r;
    CCountingBuffer target(8, 8, PFID_R5G6B5);
    r.SetRenderTarget(&target);
    r.SetViewport(CScreenRect(0, 0, 7, 7));
    // All vertices start at 1, 1 and two are then moved, so a draw that ignored the bad end
    // pointer would light pixels.
    for (auto& v : g_RasterVertex)
        v = { 1, 1, 0, 0, 0, 0, 0, 0, 0 };
    g_RasterVertex[1].x = 6;
    g_RasterVertex[2].y = 6;
    g_pRasterVertexEnd = g_RasterVertex + RASTER_MAX_VERTICES + 1;
    // No SetState is needed first, because a new rasterizer already has the wireframe loaded.
    g_pfnRasterTriangle();
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(GetPixel(target, x, y), 0u);
    EXPECT_NE(log.Text().find("Erreur ( RasterWireframe ) : fin de la liste"), std::string::npos);
    // With a valid end pointer the same vertices draw, which shows that the empty surface above
    // came from the range check and not from the geometry.
    g_pRasterVertexEnd = g_RasterVertex + 3;
    g_pfnRasterTriangle();
    EXPECT_EQ(GetPixel(target, 1, 1), 0xFFFFu);
}
