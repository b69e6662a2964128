// The rasteriser tests' fixture: the global block and the processor word restored
// around each test.
#pragma once

#include "kit/pixel_buffers.h"
#include "platform/Clock.h"
#include "raster/Raster.h"
#include "raster/RasterSetup.h"
#include "raster/SoftRasterizer.h"

#include <gtest/gtest.h>

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override { RasterResetGlobals(); }
    void TearDown() override
    {
        CPUFeatures = m_savedFeatures;
        RasterResetGlobals();
    }
    // A context of the class that `features` selects.
    static void WithFeatures(CSoftRasterizer& r, uint32_t features)
    {
        CPUFeatures = features;
        r.Reset();
    }
    static size_t IndexOf(const CRasterRoutine* record) { return size_t(record - g_RasterRoutines.data()); }

private:
    uint32_t m_savedFeatures = CPUFeatures;
};

// Feature words of each class.
constexpr uint32_t kFeatures3DNow = 0x80800001u;
constexpr uint32_t kFeaturesSse = 0x02808001u;
constexpr uint32_t kFeaturesCmov = 0x00808001u;
constexpr uint32_t kFeaturesMmx = 0x00800001u;
constexpr uint32_t kFeaturesFpu = 0x00000001u;

// Textures whose texels hold their own index, so a pixel shows which texel it took.
struct SIndexTexture : CCountingBuffer {
    SIndexTexture(uint32_t size, uint32_t formatId, uint32_t top = 0)
        : CCountingBuffer(size, size, formatId)
    {
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                SetPixel(*this, x, y, top | (y * size + x));
    }
};

// A 35 x 256 palette table whose entry of row r and index i is r * 256 + i.
struct SPaletteTable : CCountingBuffer {
    explicit SPaletteTable(uint32_t rows = 35)
        : CCountingBuffer(256, rows, PFID_R5G6B5)
    {
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t i = 0; i < 256; ++i)
                SetPixel(*this, i, r, r * 256 + i);
    }
};
