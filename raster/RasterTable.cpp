// The routine table: one record per state, processor class and target, in the
// order the selection searches it.
#include "raster/RasterNames.h"
#include "raster/RasterSetup.h"
#include "raster/RasterSpans.h"
#include "raster/k63d/RasterK63D.h"
#include "raster/p2p3/RasterMX.h"
#include "raster/p2p3/RasterPII.h"
#include "raster/p2p3/RasterZi32b.h"
#include "raster/p2p3/Texture16Spans.h"
#include "raster/p2p3/Texture32Spans.h"
#include "raster/p2p3/Texture8Spans.h"

using namespace raster_names;

namespace {

CRasterRoutine PortableRecord(size_t record)
{
    if (record == 0)
        return { KindOf(0), StateOf(0), RasterWireframe, nullptr, nullptr, kNames[0] };
    return { KindOf(record), StateOf(record), RasterTriangleSetup, RasterEdgeWalker, RasterPortableSpan(record),
        kNames[record] };
}

} // namespace

RasterProc RasterPortableSpan(size_t record)
{
    for (RasterProc (*group)(size_t) : { RasterFlatSpan, RasterSpan8, RasterSpan16, RasterSpan32 })
        if (RasterProc span = group(record))
            return span;
    return nullptr;
}

// Records of the processor classes keep their slot, kind, state and name, and draw
// with the portable routines of their state and target (the wireframe where no
// portable record draws that state) until their class's own routines exist: the
// Pentium II/III and Pentium MMX set-ups and edge walkers before the portable spans
// (the depth-only and shadow records before their own) or the Texture16 and paletted spans
// of both classes and the Pentium II/III Texture32 spans, and the K6-3D records whose spans exist with their own set-up, walker and span.
const std::array<CRasterRoutine, RASTER_ROUTINE_COUNT> g_RasterRoutines = [] {
    std::array<CRasterRoutine, RASTER_ROUTINE_COUNT> table {};
    for (size_t i = 0; i < RASTER_ROUTINE_COUNT; ++i) {
        CRasterRoutine portable = PortableRecord(PortableOf(i));
        table[i] = { KindOf(i), StateOf(i), portable.triangle, portable.edge, portable.span, kNames[i] };
        // The class's own Texture16, paletted and Texture32 spans; behind the portable set-up
        // where no portable record draws the state and the class has no set-up of its own for it.
        RasterProc span = RasterTexture16Span(i);
        if (!span)
            span = RasterTexture8Span(i);
        if (!span)
            span = RasterTexture32Span(i);
        if (span) {
            table[i].span = span;
            if (!table[i].edge) {
                table[i].triangle = RasterTriangleSetup;
                table[i].edge = RasterEdgeWalker;
            }
        }
        if ((ClassByte(i) & (RASTER_CLASS_MMX_CMOV | RASTER_CLASS_SSE)) && table[i].span) {
            if (RasterProc triangle = RasterTrianglePII(StateOf(i))) {
                table[i].triangle = triangle;
                table[i].edge = RasterEdgePII(StateOf(i));
                if (RasterProc own = RasterSpanPII(KindOf(i), StateOf(i)))
                    table[i].span = own;
            }
        }
        if (ClassByte(i) == RASTER_CLASS_MMX && table[i].span) {
            if (RasterProc triangle = RasterTriangleMX(StateOf(i))) {
                table[i].triangle = triangle;
                table[i].edge = RasterEdgeMX(StateOf(i));
                if (RasterProc own = RasterSpanZi32b(StateOf(i)))
                    table[i].span = own;
            }
        }
        if (ClassByte(i) == RASTER_CLASS_3DNOW)
            RasterRoutinesK63D(KindOf(i), StateOf(i), table[i]);
    }
    return table;
}();
