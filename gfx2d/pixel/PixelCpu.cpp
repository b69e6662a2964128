#include "gfx2d/pixel/PixelCpu.h"

#include "os/cpu.h"

namespace {
// SSE2 is bit 26 of the feature word of CPUID leaf 1.
uint32_t ProbeFeatures()
{
    uint32_t features = 0;
    if (OsHasCpuid() && (OsCpuid(1).edx >> 26) & 1)
        features |= PIXEL_CPU_SSE2;
    return features;
}

bool g_overridden = false;
uint32_t g_override = 0;
}

uint32_t GetPixelCpuFeatures()
{
    static const uint32_t probed = ProbeFeatures();
    return g_overridden ? g_override : probed;
}

void SetPixelCpuFeatureOverride(uint32_t features)
{
    g_overridden = true;
    g_override = features;
}

void ClearPixelCpuFeatureOverride()
{
    g_overridden = false;
}
