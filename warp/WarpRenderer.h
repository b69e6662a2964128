// The warp renderer: binds a face, a target or Z buffer and the clip rectangle into
// the rasteriser's shared globals and picks one of the fill chains of the panorama.
#pragma once

#include "pixel/PixelBuffer.h"
#include "pixel/SoftBlit.h"
#include "raster/Raster.h"
#include "warp/DirtyBlocks.h"

#include <cstdint>

// Processor classes of the warp chains.
constexpr uint32_t WARP_CLASS_C = 1;
constexpr uint32_t WARP_CLASS_FPU = 2;
constexpr uint32_t WARP_CLASS_MMX = 4;
constexpr uint32_t WARP_CLASS_PII = 8;
constexpr uint32_t WARP_CLASS_K63D = 16;
constexpr uint32_t WARP_CLASS_K7 = 64;
constexpr uint32_t WARP_CLASS_SSE2 = 128;

// Selection request flags.
constexpr uint32_t WARP_BILINEAR = 0x20000;
constexpr uint32_t WARP_Z32_COPY = 0x20000000;
// What the panorama asks for.
constexpr uint32_t WARP_PANORAMA_REQUEST = 0x8020000A;

// Values bound with a face, read by the chains.
extern int32_t g_nWarpLastRowStart; // (height - 1) x pitch of the colour face
extern uint64_t g_qWarpTexelShift;
extern uint64_t g_qWarpIndexWeights; // 16-bit words 1, pitch, 1, pitch
extern const uint8_t* g_pWarpDepthTexels;
extern float g_fWarpZ32CoefU, g_fWarpZ32CoefV, g_fWarpZ32Coef1;
extern float g_fWarpZ16CoefU, g_fWarpZ16CoefV, g_fWarpZ16Coef1;
extern int32_t g_nWarpZ16Bias;
// Texels the bound colour and depth faces hold (rows x pitch); the spans keep their reads below.
extern int64_t g_nWarpTexelCount;
extern int64_t g_nWarpDepthTexelCount;
// The dirty map of the masked walkers.
extern const uint64_t* g_pWarpBlockMasks;
extern int32_t g_nWarpBlockMaskRows; // rows the masks cover
extern int32_t g_nWarpBlockHalfRow;
extern int32_t g_nWarpBlockShift;
extern int32_t g_nWarpBlockNegWidth;
// The face scales of the portable chain (face size x 256), whatever the class: a face
// the processor chains cannot address is drawn by the portable routines at these scales.
extern float g_fWarpPortableUScale, g_fWarpPortableVScale;

class CWarpRenderer {
public:
    uint8_t m_active = 0;
    CPixelBuffer* m_pZBuffer = nullptr;
    CPixelBuffer* m_pTexture = nullptr;
    CPixelBuffer* m_pDepthTexture = nullptr;
    CScreenRect m_viewport;
    CDirtyBlockMap m_dirtyMap;
    uint8_t m_useDirtyMap = 0;
    uint32_t m_state = 0;
    uint32_t m_kind = 0;

    CWarpRenderer();
    CWarpRenderer(const CWarpRenderer&) = delete;
    CWarpRenderer& operator=(const CWarpRenderer&) = delete;

    void BeginScene(uint32_t unused = 0);
    void EndScene() { m_active = 0; }
    void SetViewport(const CScreenRect& rect);
    const CScreenRect* GetViewport() const { return &m_viewport; }
    void SetRenderTarget(CPixelBuffer* surface);
    CPixelBuffer* GetRenderTarget() const { return g_pRasterTarget; }
    void SetZBuffer(CPixelBuffer* surface);
    CPixelBuffer* GetZBuffer() const { return m_pZBuffer; }
    void SetTexture(CPixelBuffer* face);
    CPixelBuffer* GetTexture() const { return m_pTexture; }
    void SetDepthTexture(CPixelBuffer* face);
    CPixelBuffer* GetDepthTexture() const { return m_pDepthTexture; }
    void SetDirtyMap(const CDirtyBlockMap& map);
    void SetCpuFeatures(uint32_t features);
    // Loads the chain for the bound resources into the routine slots; with no chain
    // the triangle slot is left null.
    void SelectRoutine(uint32_t request);
};

// The one renderer of the panorama (made by the panorama item).
extern CWarpRenderer* g_pWarpRenderer;
