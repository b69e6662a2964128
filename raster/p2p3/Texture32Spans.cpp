// The Texture32 spans: the kernel of raster/p2p3/Span1516.h for the 32-bit-texture records
// of the Pentium II/III class into 32- and 24-bit targets.
#include "raster/p2p3/Texture32Spans.h"

#include "raster/p2p3/Span1516.h"

namespace {

constexpr bool IsTexture32(size_t record)
{
    using namespace raster_names;
    const uint32_t target = KindOf(record) & RASTER_TARGET_MASK;
    return ClassByte(record) == (RASTER_CLASS_MMX_CMOV | RASTER_CLASS_SSE)
        && (target == RASTER_TARGET_32 || target == RASTER_TARGET_24)
        && (StateOf(record) & (RASTER_TEXTURE | RASTER_TEXTURE32)) == (RASTER_TEXTURE | RASTER_TEXTURE32);
}

constexpr auto kSpans = raster_span1516::SpanTable<IsTexture32>();

} // namespace

RasterProc RasterTexture32Span(size_t record)
{
    return record < kSpans.size() ? kSpans[record] : nullptr;
}
