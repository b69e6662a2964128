#include "gfx2d/PixelCpu.h"

namespace {
uint32_t ProbeFeatures()
{
    uint32_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2"))
        features |= PIXEL_CPU_SSE2;
#endif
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
