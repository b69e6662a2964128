// The portable span fillers, one group of records per source file.
#pragma once

#include "raster/Raster.h"

#include <cstddef>

// The span of a portable record (1 to 133); null for record 0 and any other.
RasterProc RasterPortableSpan(size_t record);
// Each group's span of a record, null for a record outside the group.
RasterProc RasterFlatSpan(size_t record); // 1 to 5: depth-only, flat and shadow
RasterProc RasterSpan8(size_t record); // 6 to 53
RasterProc RasterSpan16(size_t record); // 54 to 101
RasterProc RasterSpan32(size_t record); // 102 to 133
