// The software rasteriser's vocabulary: render-state bits, kind words, the
// routine record and the global block that every routine chain reads.
//
// Routines take no arguments and return nothing; they talk through the globals
// below. The panorama's warp renderer shares the same block.
#pragma once

#include "pixel/PixelBuffer.h"

#include <array>
#include <bit>
#include <cstdint>

// Render-state word bits.
constexpr uint32_t RASTER_FLAT = 0x00000001;
constexpr uint32_t RASTER_DEPTH = 0x00000002;
constexpr uint32_t RASTER_ZBUFFER = 0x00000004;
constexpr uint32_t RASTER_TEXTURE = 0x00000008;
constexpr uint32_t RASTER_ZTEXTURE16 = 0x00000010;
constexpr uint32_t RASTER_Z32 = 0x00000100;
constexpr uint32_t RASTER_ZB15 = 0x00000800;
constexpr uint32_t RASTER_ZTEXTURE32 = 0x00002000;
constexpr uint32_t RASTER_TEXTURE32 = 0x00004000;
constexpr uint32_t RASTER_TEXTURE8 = 0x00008000;
constexpr uint32_t RASTER_SHADOW = 0x00010000;
constexpr uint32_t RASTER_WIREFRAME = 0x00040000;
constexpr uint32_t RASTER_GOURAUDMONO = 0x00100000;
constexpr uint32_t RASTER_PERSPECTIVE = 0x00200000;
constexpr uint32_t RASTER_OPACITY = 0x00400000;
constexpr uint32_t RASTER_ADD = 0x02000000;
constexpr uint32_t RASTER_SRCSUBDEST = 0x04000000;
constexpr uint32_t RASTER_DESTSUBSRC = 0x08000000;
constexpr uint32_t RASTER_VAR = 0x10000000;
constexpr uint32_t RASTER_LINEARTWIN = 0x40000000;

// The Z-format field with the depth bits: a request whose bits under this mask are
// exactly RASTER_DEPTH | RASTER_ZBUFFER gets the context's Z format added.
constexpr uint32_t RASTER_ZFIELD_MASK = 0x1FC6;
// The request bits that need a bound resource.
constexpr uint32_t RASTER_RESOURCE_MASK = 0xE03E;
// Both perspective bits: perspective-correct texturing over the interpolated depth.
constexpr uint32_t RASTER_FASTPERSPECTIVE = RASTER_PERSPECTIVE | RASTER_DEPTH;

// Kind word: processor class in the low byte, target depth in bits 8-15.
constexpr uint32_t RASTER_CLASS_PORTABLE = 0x01;
constexpr uint32_t RASTER_CLASS_FPU = 0x02;
constexpr uint32_t RASTER_CLASS_MMX = 0x04;
constexpr uint32_t RASTER_CLASS_MMX_CMOV = 0x08;
constexpr uint32_t RASTER_CLASS_3DNOW = 0x10;
constexpr uint32_t RASTER_CLASS_SSE = 0x20;
constexpr uint32_t RASTER_TARGET_8 = 0x0100;
constexpr uint32_t RASTER_TARGET_555 = 0x0200;
constexpr uint32_t RASTER_TARGET_565 = 0x0400;
constexpr uint32_t RASTER_TARGET_1516 = 0x0600;
constexpr uint32_t RASTER_TARGET_24 = 0x0800;
constexpr uint32_t RASTER_TARGET_32 = 0x1000;
constexpr uint32_t RASTER_TARGET_OTHER16 = 0x2000;
constexpr uint32_t RASTER_TARGET_MASK = 0xFF00;

using RasterProc = void (*)();

struct CRasterRoutine {
    uint32_t kind;
    uint32_t state;
    RasterProc triangle;
    RasterProc edge;
    RasterProc span;
    const char* name;
};

constexpr size_t RASTER_ROUTINE_COUNT = 518;
// The routine table, in search order (see RasterTable.cpp).
extern const std::array<CRasterRoutine, RASTER_ROUTINE_COUNT> g_RasterRoutines;
inline const CRasterRoutine* RasterRoutinesEnd() { return g_RasterRoutines.data() + RASTER_ROUTINE_COUNT; }

// Float to integer as the processor converts: toward zero, 0x80000000 for NaN and
// anything out of the 32-bit range.
inline int32_t RasterTrunc(double v)
{
    return (v > -2147483649.0 && v < 2147483648.0) ? int32_t(v) : INT32_MIN;
}

// Bit length minus one, plus one for a value that is no power of two: log2 rounded up.
inline int32_t RasterLog2Up(uint32_t v)
{
    return int32_t(std::bit_width(v)) - 1 + (std::has_single_bit(v) ? 0 : 1);
}

// The texel a pair of texel coordinate words addresses: the row from v's top bits, the
// column from the bits of u below them, shifted down to row x width + column. Every
// textured span reads through it. A one-texel texture shifts by 32: texel 0.
inline uint32_t RasterTexelIndex(uint32_t u, uint32_t v, uint32_t umask, uint32_t vmask, uint32_t shift)
{
    return uint32_t(uint64_t((u & umask) | (v & vmask)) >> (shift < 32 ? shift : 32));
}

// A 32-bit value stored twice side by side, for the 64-bit operands.
constexpr uint64_t RasterTwice(uint32_t v) { return uint64_t(v) << 32 | v; }

// --- The global block -----------------------------------------------------------

extern RasterProc g_pfnRasterTriangle;
extern RasterProc g_pfnRasterEdge;
extern RasterProc g_pfnRasterSpan;
extern const char* g_pszRasterRoutineName;
extern uint32_t g_nRasterCachedState;
extern uint32_t g_nRasterCachedKind;
extern const CRasterRoutine* g_RasterRoutineIndex[256];

extern int32_t g_nRasterClipTop;
extern int32_t g_nRasterClipBottomEnd;
extern int32_t g_nRasterClipLeft;
extern float g_fRasterClipLeft;
extern int32_t g_nRasterClipRightEnd;
extern float g_fRasterClipRightEnd;
extern float g_fRasterClipXEnd;
extern float g_fRasterClipBottomEnd;
extern float g_fRasterClipNegLeft;
extern float g_fRasterMaxFloat;

extern CPixelBuffer* g_pRasterTarget;
extern uint8_t* g_pRasterTargetBits;
extern int32_t g_nRasterTargetStride;
extern uint8_t* g_pRasterZBits;
extern int32_t g_nRasterZStride;

extern uint32_t g_nRasterFlatPixel;
extern uint32_t g_nRasterColorKey;
extern uint32_t g_nRasterGreenMask;
extern uint32_t g_nRasterRedMask;
extern uint32_t g_nRasterAboveGreen;
extern uint32_t g_nRasterAboveRed;
extern uint64_t g_qRasterSplitMask;
extern uint64_t g_qRasterAuxMask;

extern const uint8_t* g_pRasterTexels;
extern int32_t g_nRasterTexPitch;
extern int32_t g_nRasterTexPitchShift;
extern int32_t g_nRasterTexNegWidth;
extern int32_t g_nRasterTexNegHeight;
extern float g_fRasterUScale;
extern float g_fRasterVScale;
extern uint64_t g_nRasterUMask;
extern uint64_t g_nRasterVMask;
extern int32_t g_nRasterTexelShift;

extern const uint16_t* g_pRasterPalette;
extern uint16_t g_nRasterLightR;
extern uint16_t g_nRasterLightG;
extern uint16_t g_nRasterLightB;
extern uint64_t g_qRasterLightRB;
extern uint64_t g_qRasterLightG;

// The clip globals of an inclusive rectangle (the ends wrap as 32-bit values do).
void RasterSetClip(int32_t top, int32_t bottom, int32_t left, int32_t right);
// The row bases and strides of the bound target and of `zbuffer` (each when not null).
void RasterLoadBases(const CPixelBuffer* zbuffer);

// Tests: every global of the block, the triangle's and the shadow parameters back to zero
// (the cache to -1, the slots to record 0).
void RasterResetGlobals();
