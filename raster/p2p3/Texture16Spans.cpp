// The Texture16 spans: the kernel of raster/p2p3/Span1516.h for the 16-bit-texture
// records of the MMX and Pentium II/III classes.
#include "raster/p2p3/Texture16Spans.h"

#include "raster/p2p3/Span1516.h"

namespace {

constexpr bool IsTexture16(size_t record)
{
    return raster_span1516::IsClassRecord(record)
        && !(raster_names::StateOf(record) & (RASTER_TEXTURE8 | RASTER_TEXTURE32));
}

constexpr auto kSpans = raster_span1516::SpanTable<IsTexture16>();

} // namespace

RasterProc RasterTexture16Span(size_t record)
{
    return record < kSpans.size() ? kSpans[record] : nullptr;
}
