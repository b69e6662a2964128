// The spans of 8-bit paletted textures into 15/16-bit targets (records 6 to 53).
#include "raster/RasterSpan.h"
#include "raster/RasterSpans.h"

RasterProc RasterSpan8(size_t record)
{
    return raster_span::SpanOf<6, 48>(record);
}
