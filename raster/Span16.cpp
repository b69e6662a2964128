// The spans of 16-bit textures into 15/16-bit targets (records 54 to 101).
#include "raster/RasterSpan.h"
#include "raster/RasterSpans.h"

RasterProc RasterSpan16(size_t record)
{
    return raster_span::SpanOf<54, 48>(record);
}
