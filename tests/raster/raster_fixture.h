// The rasteriser tests' fixture: the global block and the processor word restored
// around each test.
#pragma once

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
