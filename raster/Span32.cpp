// The spans of 32-bit textures into 32-bit (records 102 to 117) and 24-bit targets (118 to 133).
#include "raster/RasterSpan.h"
#include "raster/RasterSpans.h"

RasterProc RasterSpan32(size_t record)
{
    return raster_span::SpanOf<102, 32>(record);
}
