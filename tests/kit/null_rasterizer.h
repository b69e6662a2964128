// A software rasteriser that takes every state word and draws nothing: the
// benchmarks' stand-in where only the work before the pixels is measured.
#pragma once

#include "raster/Raster.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"

namespace kit {

class NullRasterizer : public CSoftRasterizer {
public:
    void SetState(uint32_t state) override
    {
        g_nRasterCachedState = state;
        g_pfnRasterTriangle = [] {};
    }
    void DrawTriangle() override { }
};

} // namespace kit
