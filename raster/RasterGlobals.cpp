// The rasteriser's global block and the values of the current polygon.
#include "raster/Raster.h"
#include "raster/RasterSetup.h"

// Holds the rasteriser's shared state as plain globals, with the functions that fill or clear it.
// RasterSetClip turns inclusive clip bounds into exclusive ends in integer and float form, and
// RasterLoadBases copies strides and pixel pointers out of the colour target and the Z buffer.
// RasterResetGlobals returns the block to a start state with the wireframe routines selected. It
// also clears the clip values and g_pRasterTarget, so after a reset the target must be set before
// RasterLoadBases, and RasterSetClip must run again.
RasterProc g_pfnRasterTriangle;
RasterProc g_pfnRasterEdge;
RasterProc g_pfnRasterSpan;
const char* g_pszRasterRoutineName;
uint32_t g_nRasterCachedState = 0xFFFFFFFF;
uint32_t g_nRasterCachedKind = 0xFFFFFFFF;
// Null until RasterResetGlobals runs, which points each entry at RasterRoutinesEnd(); from then on
// an unset entry is the end pointer, not null.
const CRasterRoutine* g_RasterRoutineIndex[256];

int32_t g_nRasterClipTop;
int32_t g_nRasterClipBottomEnd;
int32_t g_nRasterClipLeft;
float g_fRasterClipLeft;
int32_t g_nRasterClipRightEnd;
float g_fRasterClipRightEnd;
float g_fRasterClipXEnd;
float g_fRasterClipBottomEnd;
float g_fRasterClipNegLeft;
float g_fRasterMaxFloat;

CPixelBuffer* g_pRasterTarget;
uint8_t* g_pRasterTargetBits;
int32_t g_nRasterTargetStride;
uint8_t* g_pRasterZBits;
int32_t g_nRasterZStride;

uint32_t g_nRasterFlatPixel;
uint32_t g_nRasterColorKey;
uint32_t g_nRasterGreenMask;
uint32_t g_nRasterRedMask;
uint32_t g_nRasterAboveGreen;
uint32_t g_nRasterAboveRed;
uint64_t g_qRasterSplitMask;
uint64_t g_qRasterAuxMask;

const uint8_t* g_pRasterTexels;
int32_t g_nRasterTexPitch;
int32_t g_nRasterTexPitchShift;
// Sizes are kept negated so that one AND tests both ends of the range: a width of 256 gives
// 0xFFFFFF00, which shares no bit with 255 but does with 256 and with -1.
int32_t g_nRasterTexNegWidth;
int32_t g_nRasterTexNegHeight;
float g_fRasterUScale;
float g_fRasterVScale;
uint64_t g_nRasterUMask;
uint64_t g_nRasterVMask;
int32_t g_nRasterTexelShift;

const uint16_t* g_pRasterPalette;
uint16_t g_nRasterLightR;
uint16_t g_nRasterLightG;
uint16_t g_nRasterLightB;
uint64_t g_qRasterLightRB;
uint64_t g_qRasterLightG;

CRasterVertex g_RasterVertex[RASTER_MAX_VERTICES];
// Starts at the array's first element, so the vertex list begins empty.
CRasterVertex* g_pRasterVertexEnd = g_RasterVertex;

CRasterEdge g_RasterEdges[3];
CRasterEdge* g_pRasterFirstLeft;
CRasterEdge* g_pRasterFirstRight;
CRasterEdge* g_pRasterSecondLeft;
CRasterEdge* g_pRasterSecondRight;
CRasterEdge* g_pRasterLeftEdge;
// Half-open column range: a start of 10 and an end of 13 draw columns 10, 11 and 12, and an end at
// or below the start draws nothing.
int32_t g_nRasterSpanStart;
int32_t g_nRasterSpanEnd;
uint8_t* g_pRasterRow;
uint8_t* g_pRasterZRow;
float g_fRasterDzDx, g_fRasterDuDx, g_fRasterDvDx, g_fRasterDiDx;
float g_fRasterDzDx32, g_fRasterDuDx32, g_fRasterDvDx32;
int32_t g_nRasterDz, g_nRasterDu, g_nRasterDv, g_nRasterDi;

float g_fShadowDxA, g_fShadowDxB, g_fShadowDxC;
float g_fShadowDyA, g_fShadowDyB, g_fShadowDyC;
float g_fShadowOrgA, g_fShadowOrgB, g_fShadowOrgC;
float g_fShadowRowA, g_fShadowRowB, g_fShadowRowC;
float g_fShadowOffA, g_fShadowOffB, g_fShadowOffC;
float g_fShadowMinA, g_fShadowMaxA, g_fShadowMinB, g_fShadowMaxB;
float g_fShadowMapU, g_fShadowMapV;
int32_t g_nShadowBias;

void RasterSetClip(int32_t top, int32_t bottom, int32_t left, int32_t right)
{
    g_nRasterClipTop = top;
    // The unsigned addition keeps a bound of INT32_MAX from overflowing a signed integer; it wraps
    // to INT32_MIN, while the float end stays positive. An ordinary bottom of 479 gives 480.
    g_nRasterClipBottomEnd = int32_t(uint32_t(bottom) + 1);
    g_nRasterClipLeft = left;
    g_fRasterClipLeft = float(left);
    g_nRasterClipRightEnd = int32_t(uint32_t(right) + 1);
    g_fRasterClipRightEnd = float(right) + 1.0f;
    g_fRasterClipXEnd = g_fRasterClipRightEnd;
    g_fRasterClipBottomEnd = float(bottom) + 1.0f;
    g_fRasterClipNegLeft = -float(left);
    // Set here, not in an initialiser, because RasterResetGlobals zeroes it with the clip values.
    g_fRasterMaxFloat = 3.40282347e+38f; // bits 0x7F7FFFFF
}

void RasterLoadBases(const CPixelBuffer* zbuffer)
{
    // A null target or Z buffer is skipped, not cleared: its stride and base pointer keep the
    // values of the previous load.
    if (const CPixelBuffer* target = g_pRasterTarget) {
        g_nRasterTargetStride = int32_t(target->RowBytes());
        g_pRasterTargetBits = target->m_data;
    }
    if (zbuffer) {
        g_nRasterZStride = int32_t(zbuffer->RowBytes());
        g_pRasterZBits = zbuffer->m_data;
    }
}

void RasterResetGlobals()
{
    // Record 0 is the wireframe record, so the routine pointers and the name are taken from one
    // record and agree after a reset.
    const CRasterRoutine& wireframe = g_RasterRoutines[0];
    g_pfnRasterTriangle = wireframe.triangle;
    g_pfnRasterEdge = wireframe.edge;
    g_pfnRasterSpan = wireframe.span;
    g_pszRasterRoutineName = wireframe.name;
    g_nRasterCachedState = g_nRasterCachedKind = 0xFFFFFFFF;
    // The end pointer marks an entry without a record.
    for (auto& entry : g_RasterRoutineIndex)
        entry = RasterRoutinesEnd();

    g_nRasterClipTop = g_nRasterClipBottomEnd = g_nRasterClipLeft = g_nRasterClipRightEnd = 0;
    g_fRasterClipLeft = g_fRasterClipRightEnd = g_fRasterClipXEnd = g_fRasterClipBottomEnd = 0;
    g_fRasterClipNegLeft = g_fRasterMaxFloat = 0;

    g_pRasterTarget = nullptr;
    g_pRasterTargetBits = g_pRasterZBits = nullptr;
    g_nRasterTargetStride = g_nRasterZStride = 0;
    g_nRasterFlatPixel = g_nRasterColorKey = 0;
    g_nRasterGreenMask = g_nRasterRedMask = g_nRasterAboveGreen = g_nRasterAboveRed = 0;
    g_qRasterSplitMask = g_qRasterAuxMask = 0;

    g_pRasterTexels = nullptr;
    g_nRasterTexPitch = g_nRasterTexPitchShift = g_nRasterTexNegWidth = g_nRasterTexNegHeight = 0;
    g_fRasterUScale = g_fRasterVScale = 0;
    g_nRasterUMask = g_nRasterVMask = 0;
    g_nRasterTexelShift = 0;
    g_pRasterPalette = nullptr;
    g_nRasterLightR = g_nRasterLightG = g_nRasterLightB = 0;
    g_qRasterLightRB = g_qRasterLightG = 0;

    RasterClearVertices();
    for (CRasterEdge& edge : g_RasterEdges)
        edge = CRasterEdge {};
    g_pRasterFirstLeft = g_pRasterFirstRight = g_pRasterSecondLeft = g_pRasterSecondRight = nullptr;
    g_pRasterLeftEdge = nullptr;
    g_nRasterSpanStart = g_nRasterSpanEnd = 0;
    g_pRasterRow = g_pRasterZRow = nullptr;
    g_fRasterDzDx = g_fRasterDuDx = g_fRasterDvDx = g_fRasterDiDx = 0;
    g_fRasterDzDx32 = g_fRasterDuDx32 = g_fRasterDvDx32 = 0;
    g_nRasterDz = g_nRasterDu = g_nRasterDv = g_nRasterDi = 0;

    g_fShadowDxA = g_fShadowDxB = g_fShadowDxC = 0;
    g_fShadowDyA = g_fShadowDyB = g_fShadowDyC = 0;
    g_fShadowOrgA = g_fShadowOrgB = g_fShadowOrgC = 0;
    g_fShadowRowA = g_fShadowRowB = g_fShadowRowC = 0;
    g_fShadowOffA = g_fShadowOffB = g_fShadowOffC = 0;
    g_fShadowMinA = g_fShadowMaxA = g_fShadowMinB = g_fShadowMaxB = 0;
    g_fShadowMapU = g_fShadowMapV = 0;
    g_nShadowBias = 0;
}
