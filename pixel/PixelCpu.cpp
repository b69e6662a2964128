#include "pixel/PixelCpu.h"

#include "os/cpu.h"

namespace {
// SSE2 is bit 26 of the feature word of CPUID leaf 1; AVX2 bit 5 of EBX of
// leaf 7, usable only when the system saves the wide registers.
uint32_t ProbeFeatures()
{
    uint32_t features = 0;
    if (!OsHasCpuid())
        return 0;
    if ((OsCpuid(1).edx >> 26) & 1)
        features |= PIXEL_CPU_SSE2;
#if defined(__x86_64__) || defined(__i386__)
    if (OsCpuid(0).eax >= 7 && (OsCpuid(7).ebx >> 5) & 1 && __builtin_cpu_supports("avx2"))
        features |= PIXEL_CPU_AVX2;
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
