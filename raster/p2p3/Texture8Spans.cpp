// The paletted spans: the kernel of raster/p2p3/Span1516.h for the 8-bit-texture records
// of the MMX and Pentium II/III classes.
#include "raster/p2p3/Texture8Spans.h"

#include "raster/p2p3/Span1516.h"

namespace {

constexpr bool IsTexture8(size_t record)
{
    const uint32_t state = raster_names::StateOf(record);
    return raster_span1516::IsClassRecord(record) && (state & RASTER_TEXTURE8);
}

constexpr auto kSpans = raster_span1516::SpanTable<IsTexture8>();

} // namespace

RasterProc RasterTexture8Span(size_t record)
{
    return record < kSpans.size() ? kSpans[record] : nullptr;
}
