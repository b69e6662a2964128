// The scratch data of the processor-specific chains (the panorama's warp chains and
// the rasteriser's routines of the same classes): the x87 mode they run in, the
// tables of the last-run interpolation, the block-end table of a span and the fast
// reciprocal of the 3DNow! routines.
#pragma once

#include <array>
#include <cfenv>
#include <cstdint>

// x87 control word of the processor chains: 53-bit precision, round toward zero, all
// exceptions masked. Our doubles already carry 53 bits; the rounding is set by the guard.
constexpr uint16_t g_nRasterFpuControl = 0x0E7F;

// Holds the rounding of g_nRasterFpuControl (toward zero) while it lives and gives the
// caller's mode back when it ends.
class CRasterFpuMode {
public:
    explicit CRasterFpuMode(int mode = FE_TOWARDZERO) : m_saved(std::fegetround())
    {
        if (m_saved != mode)
            std::fesetround(mode);
    }
    ~CRasterFpuMode()
    {
        if (std::fegetround() != m_saved)
            std::fesetround(m_saved);
    }
    CRasterFpuMode(const CRasterFpuMode&) = delete;
    CRasterFpuMode& operator=(const CRasterFpuMode&) = delete;

private:
    int m_saved;
};

// Entry k: the float k twice, the distance from the first to the last pixel of a run
// of k + 1 pixels.
extern const std::array<std::array<float, 2>, 64> g_fRasterCountTable;
// Entry k: 1/k twice in single precision (k = 1 to 63); entry 0 is 0.
extern const std::array<std::array<float, 2>, 64> g_fRasterReciprocalTable;

// The block ends of one span: 128 (u, v) pairs, or 64 (u, v, factor, unused) entries
// for the depth spans.
constexpr int RASTER_BLOCK_END_PAIRS = 128;
constexpr int RASTER_BLOCK_END_QUADS = 64;
extern int32_t g_RasterBlockEnds[256];

// The 3DNow! reciprocal estimate without refinement: 1/x rounded to 14 significant
// bits (relative error at most 2^-14); zero gives the largest float of x's sign and
// anything beyond the single-precision range saturates there.
float RasterReciprocalEstimate(float x);
// The 3DNow! conversion: toward zero, saturating at the 32-bit range (NaN gives the
// most negative value).
int32_t RasterTruncSaturate(float x);
