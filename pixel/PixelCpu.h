// Processor features of the pixel routines, probed once through CPUID. The
// vectorised routines are taken when the feature word has their bit; tests
// override the word to reach the portable ones.
#pragma once

#include <cstdint>

enum : uint32_t {
    PIXEL_CPU_SSE2 = 0x1,
    PIXEL_CPU_AVX2 = 0x2, // with the system saving the wide registers
};

// The feature word: the override when one is set, else what the processor has.
uint32_t GetPixelCpuFeatures();
void SetPixelCpuFeatureOverride(uint32_t features);
void ClearPixelCpuFeatureOverride();

inline bool PixelCpuHasSse2()
{
    return (GetPixelCpuFeatures() & PIXEL_CPU_SSE2) != 0;
}

inline bool PixelCpuHasAvx2()
{
    return (GetPixelCpuFeatures() & PIXEL_CPU_AVX2) != 0;
}
