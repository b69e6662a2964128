// The portable span fillers, one table per group of records.
#pragma once

#include "raster/Raster.h"

#include <cstddef>

// The span of a portable record (1 to 133); null for record 0 and any other.
RasterProc RasterPortableSpan(size_t record);
