/*
 * Turns the bound surfaces, faces and clip area into the raster globals that the inner loops read,
 * then fills the triangle, edge and span slots with one matching set of routines. The setters
 * record what is bound as bits of m_state, and the target depth and processor class as fields of
 * m_kind; SelectRoutine reads both, so it comes after them. The processor class must be set before
 * a face is bound, because the face setters choose their scales by it. Colour and depth faces
 * share the pitch, scale, shift and weight globals, so the face bound last owns them.
 */
#include "warp/WarpRenderer.h"

#include "log/Log.h"
#include "platform/Clock.h"
#include "warp/WarpLoops.h"

#include <bit>
#include <cfloat>
#include <cmath>

int32_t g_nWarpLastRowStart;
uint64_t g_qWarpTexelShift;
uint64_t g_qWarpIndexWeights;
const uint8_t* g_pWarpDepthTexels;
float g_fWarpZ32CoefU, g_fWarpZ32CoefV, g_fWarpZ32Coef1;
float g_fWarpZ16CoefU, g_fWarpZ16CoefV, g_fWarpZ16Coef1;
int32_t g_nWarpZ16Bias;
const uint64_t* g_pWarpBlockMasks;
int32_t g_nWarpBlockHalfRow;
int32_t g_nWarpBlockShift;
int32_t g_nWarpBlockNegWidth;
float g_fWarpPortableUScale, g_fWarpPortableVScale;
int64_t g_nWarpTexelCount;
int64_t g_nWarpDepthTexelCount;
CWarpRenderer* g_pWarpRenderer;

namespace {

// The fill chains by family and span kind.
enum class EFamily { Portable, FPU, PII, K63D };
// The values index SFamily::spans, so their order must match the initialisers in kFamilies.
// SPAN_KINDS stays last, as it sizes the array.
enum ESpan { SPAN_16, SPAN_24, SPAN_32, SPAN_16BF, SPAN_24BF, SPAN_32BF, SPAN_Z32, SPAN_Z16, SPAN_Z32COPY,
             SPAN_Z16SSE2, SPAN_P5, SPAN_KINDS };

// One row of routines that work together. A null span marks a kind the family lacks, and the
// switch in SelectRoutine must not pair that kind with that family.
struct SFamily {
    RasterProc setup, edge, maskedEdge;
    RasterProc spans[SPAN_KINDS];
};

// Rows follow the order of EFamily, whose value is the index. The portable row must have a span
// for every kind, since SelectRoutine falls back to it with whatever kind was chosen; that is why
// the copy, SSE2 and P5 kinds repeat plain portable spans there.
const SFamily kFamilies[] = {
    { warpSetupC, warpEdgeC, warpEdgeC,
      { warpSpan16C, warpSpan24C, warpSpan32C, warpSpan16BFC, warpSpan24BFC, warpSpan32BFC, warpSpanZ32C,
        warpSpanZ16C, warpSpanZ32C, warpSpanZ16C, warpSpan16C } },
    { warpSetupFPU, warpEdgeFPU, warpEdgeMaskedFPU,
      { warpSpan16MMX, nullptr, nullptr, nullptr, nullptr, nullptr, warpSpanZ32MMX, warpSpanZ16MMX, nullptr,
        nullptr, warpSpanP5 } },
    { warpSetupPII, warpEdgePII, warpEdgeMaskedPII,
      { warpSpan16MMX, warpSpan24MMX, warpSpan32MMX, warpSpan16BFMMX, warpSpan24BFMMX, warpSpan32BFMMX,
        warpSpanZ32MMX, warpSpanZ16MMX, warpSpanZ32CopyMMX, warpSpanZ16SSE2, nullptr } },
    { warpSetupK63D, warpEdgeK63D, warpEdgeMaskedK63D,
      { warpSpan16K63D, warpSpan24K63D, warpSpan32K63D, nullptr, nullptr, nullptr, warpSpanZ32K63D,
        warpSpanZ16K63D, nullptr, nullptr, nullptr } },
};

// The chain picked for one selection; a name still null after the switch means that no chain fits.
struct SWarpChain {
    const char* name = nullptr;
    EFamily family = EFamily::Portable;
    ESpan span = SPAN_16;
};

// The processor chains address a face through 16-bit coordinate words (10.6 for a
// colour face) and 16-bit pitch weights.
bool Addressable(const CPixelBuffer* face)
{
    // With 6 fraction bits the last texel of a 1024 side is 1023 x 64 = 65472, which still fits 16
    // bits. A pitch up to 32767 stays positive as a signed word. A null face counts as not
    // addressable.
    return face && face->m_width <= 1024 && face->m_height <= 1024 && face->m_pitch < 32768;
}

// The last face reported as too large, so that a face selected again and again is logged once. It
// is compared by address and not read through.
const CPixelBuffer* g_pLoggedFace;

} // namespace

CWarpRenderer::CWarpRenderer()
{
    m_viewport = CScreenRect();
    g_nRasterCachedState = 0xFFFFFFFF;
    g_nRasterCachedKind = 0xFFFFFFFF;
    // Gives m_kind a class from the start, so a face bound straight away gets scales for this
    // processor.
    SetCpuFeatures(CPUFeatures);
}

void CWarpRenderer::BeginScene(uint32_t)
{
    m_active = 1;
    // The Z buffer bound at this moment is the one passed on; SetZBuffer itself just stores the
    // pointer, so bind it first.
    RasterLoadBases(m_pZBuffer);
}

void CWarpRenderer::SetViewport(const CScreenRect& rect)
{
    m_viewport = rect;
    // A viewport and a dirty map both set the clip, and the later call wins; going back to a
    // viewport also returns depth drawing to the unmasked walker.
    m_useDirtyMap = 0;
    RasterSetClip(rect.top, rect.bottom, rect.left, rect.right);
}

void CWarpRenderer::SetRenderTarget(CPixelBuffer* surface)
{
    g_pRasterTarget = surface;
    if (!surface) {
        m_state &= ~0x20u;
        return;
    }
    m_state |= 0x20;
    const CPixelFormat& f = surface->m_format;
    uint32_t depth;
    switch (f.bpp) {
    case 8:
        depth = RASTER_TARGET_8;
        break;
    case 16:
        depth = f == PixelFormatFromId(PFID_R5G6B5) ? RASTER_TARGET_565 : RASTER_TARGET_555;
        // Green masks for two pixels go in the high half and blue masks in the low half: 565 gives
        // 0x07E007E0 and 0x001F001F.
        g_qRasterSplitMask = uint64_t(f.gMask << 16 | f.gMask) << 32 | (f.bMask << 16 | f.bMask);
        // Green and blue widths added give the position of red above them: 6 + 5 = 11 for 565, 5 +
        // 5 = 10 for 555.
        g_qRasterAuxMask = CountMaskBits(f.gMask) + CountMaskBits(f.bMask);
        break;
    case 24:
        depth = RASTER_TARGET_24;
        // Keeps the outer two colour bytes of a pixel and clears the green between them, leaving
        // each a spare byte to grow into during arithmetic.
        g_qRasterSplitMask = RasterTwice(0x00FF00FF);
        break;
    case 32:
        depth = RASTER_TARGET_32;
        g_qRasterSplitMask = RasterTwice(0x00FF00FF);
        break;
    default:
        return;
    }
    // The class byte shares this word, so just the target field is replaced.
    m_kind = (m_kind & ~RASTER_TARGET_MASK) | depth;
}

void CWarpRenderer::SetZBuffer(CPixelBuffer* surface)
{
    m_pZBuffer = surface;
    if (surface)
        m_state |= 0x6;
    else
        m_state &= ~0x6u;
}

void CWarpRenderer::SetTexture(CPixelBuffer* face)
{
    m_pTexture = face;
    if (!face) {
        m_state &= ~0x8u;
        return;
    }
    m_state |= 0x8;
    // Depth is rounded down to a multiple of 8, so 16 to 23 bits count as 16 and 24 is the first
    // to set the bit that leads to the 24- and 32-bit spans.
    if ((face->m_format.bpp & ~7u) > 16)
        m_state |= 0x4000;
    g_nRasterTexPitch = face->m_pitch;
    g_pRasterTexels = face->m_data;
    // The product is taken in 64 bits before narrowing. For 768 rows at a pitch of 1024 it is 767
    // x 1024 = 785408; from there on a bilinear sample has no row below.
    g_nWarpLastRowStart = int32_t((int64_t(face->m_height) - 1) * face->m_pitch);
    g_nWarpTexelCount = face->m_data && face->m_pitch > 0 ? int64_t(face->m_height) * face->m_pitch : 0;
    g_fWarpPortableUScale = float(face->m_width) * 256.0f;
    g_fWarpPortableVScale = float(face->m_height) * 256.0f;
    const uint32_t cls = m_kind & 0xFF;
    if (cls != WARP_CLASS_C && cls != WARP_CLASS_FPU) {
        // The factor is 2 to the 21st, so a side of 1024 gives 2 to the 31st, the limit of a
        // signed 32-bit range and the same bound that Addressable sets.
        g_fRasterVScale = float(face->m_height) * 2097152.0f;
        g_fRasterUScale = float(face->m_width) * 2097152.0f;
        g_qWarpTexelShift = 6;
    } else {
        g_fRasterVScale = g_fWarpPortableVScale;
        g_fRasterUScale = g_fWarpPortableUScale;
    }
    // Multiplying the word pair (u, v) by (1, pitch) and adding gives the texel index u + v x
    // pitch. A pitch of 1024 makes each half 0x04000001.
    g_qWarpIndexWeights = RasterTwice(uint32_t(face->m_pitch) << 16 | 1);
}

void CWarpRenderer::SetDepthTexture(CPixelBuffer* face)
{
    m_pDepthTexture = face;
    if (!face) {
        m_state &= ~0x2010u;
        return;
    }
    const uint32_t bpp = face->m_format.bpp;
    // SelectRoutine's depth case asks for 0x2000, so a face of 16 to 23 bits, which sets 0x10
    // instead, does not bring it about.
    m_state |= (bpp >= 16 && bpp <= 23) ? 0x10 : 0x2000;
    g_nRasterTexPitch = face->m_pitch;
    g_pWarpDepthTexels = face->m_data;
    g_nWarpDepthTexelCount = face->m_data && face->m_pitch > 0 ? int64_t(face->m_height) * face->m_pitch : 0;
    g_fWarpPortableUScale = float(face->m_width) * 256.0f;
    g_fWarpPortableVScale = float(face->m_height) * 256.0f;
    const uint32_t cls = m_kind & 0xFF;
    if (cls != WARP_CLASS_C && cls != WARP_CLASS_FPU) {
        // Sizes come from files: keep the exponents within the float range.
        const int32_t wl = RasterLog2Up(face->m_width), hl = RasterLog2Up(face->m_height);
        // Each side is scaled by its own power of two: if RasterLog2Up gives 8 for 256, the scale
        // is 256 x 2^23 = 2^31, and the shift below becomes 16 - 8 = 8. A 1024 side gives 2^31 and
        // 6, as for a colour face.
        g_fRasterVScale = std::ldexp(float(face->m_height), 31 - hl);
        g_fRasterUScale = std::ldexp(float(face->m_width), 31 - wl);
        g_qWarpTexelShift = uint32_t(16 - wl);
    } else {
        g_fRasterVScale = g_fWarpPortableVScale;
        g_fRasterUScale = g_fWarpPortableUScale;
    }
    g_qWarpIndexWeights = RasterTwice(uint32_t(face->m_pitch) << 16 | 1);
}

void CWarpRenderer::SetDirtyMap(const CDirtyBlockMap& map)
{
    m_dirtyMap = map;
    m_useDirtyMap = 1;
    RasterSetClip(map.m_top, map.m_bottom, map.m_left, map.m_right);
    // Points into the renderer's own copy of the map, so the caller's map may go away; the pointer
    // holds until m_dirtyMap is assigned again or the renderer is destroyed.
    g_pWarpBlockMasks = m_dirtyMap.m_rowMasks.empty() ? nullptr : m_dirtyMap.m_rowMasks.data();
    g_nWarpBlockMaskRows = int32_t(m_dirtyMap.m_rowMasks.size());
    g_nWarpBlockHalfRow = int32_t(m_dirtyMap.m_blockCount * m_dirtyMap.m_blockWidth / 2);
    // The shift equals a division by the block width when that width is a power of two, such as 3
    // for 8. Zero is caught first, since its count would be the full bit width of the type.
    g_nWarpBlockShift = m_dirtyMap.m_blockWidth ? std::countr_zero(m_dirtyMap.m_blockWidth) : 0;
    // For a power of two the negative doubles as a mask: -8 is 0xFFFFFFF8, which clears the offset
    // within a block.
    g_nWarpBlockNegWidth = -int32_t(m_dirtyMap.m_blockWidth);
}

// The top bit is tested first and overrides the rest; after that each missing bit stops the climb.
// For example 0x808001 gives the PII class, and adding 0x4000000 gives SSE2. Scales of a face
// already bound are not recomputed, so bind it again after a change of class.
void CWarpRenderer::SetCpuFeatures(uint32_t features)
{
    uint32_t cls;
    if (features & 0x80000000u)
        cls = (features & 0x8000) ? WARP_CLASS_K7 : WARP_CLASS_K63D;
    else if (!(features & 0x800000))
        cls = (features & 1) ? WARP_CLASS_FPU : WARP_CLASS_C;
    else if (!(features & 0x8000))
        cls = WARP_CLASS_MMX;
    else if (!(features & 0x4000000))
        cls = WARP_CLASS_PII;
    else
        cls = WARP_CLASS_SSE2;
    m_kind = (m_kind & ~0xFFu) | cls;
}

void CWarpRenderer::SelectRoutine(uint32_t request)
{
    if (request == g_nRasterCachedState && m_kind == g_nRasterCachedKind)
        return;
    // The cases below compare the whole set of bound resources: 0x28 is target plus colour face,
    // 0x4028 the same with a deep face, 0x2006 Z buffer plus depth face. An extra bit within the
    // mask matches none of them.
    const uint32_t s = m_state & RASTER_RESOURCE_MASK;
    const uint32_t cls = m_kind & 0xFF;
    const bool bf = (request & WARP_BILINEAR) != 0;
    const bool t32 = g_pRasterTarget && g_pRasterTarget->m_format.bpp == 32;
    const bool z32 = m_pZBuffer && m_pZBuffer->m_format.bpp == 32;

    const ESpan zSpan = z32 ? SPAN_Z32 : SPAN_Z16;
    const ESpan deepSpan = bf ? (t32 ? SPAN_32BF : SPAN_24BF) : (t32 ? SPAN_32 : SPAN_24);
    auto deepName = [&](const char* bf32, const char* bf24, const char* plain32, const char* plain24) {
        return bf ? (t32 ? bf32 : bf24) : (t32 ? plain32 : plain24);
    };
    const char* deepC = deepName("warp32BFC", "warp24BFC", "warp32C", "warp24C");
    const char* deepPII = deepName("warp32BFPII", "warp24BFPII", "warp32PII", "warp24PII");
    const char* deepK63D = t32 ? "warp32K63D" : "warp24K63D";
    const ESpan plainDeep = t32 ? SPAN_32 : SPAN_24;
    using F = EFamily;
    SWarpChain chain;
    switch (cls) {
    case WARP_CLASS_FPU:
        if (s == 0x28)
            chain = { "warpP5", F::FPU, SPAN_P5 };
        else if (s == 0x2006)
            chain = { "warpZC", F::Portable, zSpan };
        else if (s == 0x4028)
            chain = { deepC, F::Portable, deepSpan };
        break;
    // This class has no case for deep colour faces, so they leave the triangle slot null.
    case WARP_CLASS_MMX:
        if (s == 0x28)
            chain = { "warpMMX", F::FPU, SPAN_16 };
        else if (s == 0x2006)
            chain = { "warpZMMX", F::FPU, zSpan };
        break;
    case WARP_CLASS_PII:
        if (s == 0x28)
            chain = { bf ? "warp16BFPII" : "warp16PII", F::PII, bf ? SPAN_16BF : SPAN_16 };
        else if (s == 0x2006)
            chain = { "warpZPII", F::PII, zSpan };
        else if (s == 0x4028)
            chain = { deepPII, F::PII, deepSpan };
        break;
    // The K63D row has no bilinear spans, so a bilinear request is drawn plain here; the K7 class
    // below borrows the PII chain for it.
    case WARP_CLASS_K63D:
        if (s == 0x28)
            chain = { "warpK63D", F::K63D, SPAN_16 };
        else if (s == 0x2006)
            chain = { "warpZK63D", F::K63D, zSpan };
        else if (s == 0x4028)
            chain = { deepK63D, F::K63D, plainDeep };
        break;
    case WARP_CLASS_K7:
        if (s == 0x28)
            chain = bf ? SWarpChain { "warpBFPII(OnK7)", F::PII, SPAN_16BF } : SWarpChain { "warpK63D", F::K63D, SPAN_16 };
        else if (s == 0x2006)
            chain = { "warpZK63D", F::K63D, zSpan };
        else if (s == 0x4028)
            chain = bf ? SWarpChain { deepPII, F::PII, deepSpan } : SWarpChain { deepK63D, F::K63D, plainDeep };
        break;
    // Differs from the PII class in its routines just for Z buffers that are not 32-bit, which get
    // the SSE2 span.
    case WARP_CLASS_SSE2:
        if (s == 0x28)
            chain = { bf ? "warpBFPII" : "warpPII", F::PII, bf ? SPAN_16BF : SPAN_16 };
        else if (s == 0x2006)
            chain = z32 ? SWarpChain { "warpZPII", F::PII, SPAN_Z32 } : SWarpChain { "warpZPIV", F::PII, SPAN_Z16SSE2 };
        else if (s == 0x4028)
            chain = { deepPII, F::PII, deepSpan };
        break;
    default: // class 1 and every class byte not listed
        if (s == 0x28)
            chain = { "warpC", F::Portable, bf ? SPAN_16BF : SPAN_16 };
        else if (s == 0x2006)
            chain = { "warpZC", F::Portable, zSpan };
        else if (s == 0x4028)
            chain = { deepC, F::Portable, deepSpan };
        break;
    }
    if (!chain.name) {
        // The edge and span slots keep their earlier routines, so the triangle slot is the one to
        // test before drawing.
        g_pfnRasterTriangle = nullptr;
        return;
    }
    // Other processor rows have no copy span, hence the test on the family.
    if (chain.span == SPAN_Z32 && chain.family == F::PII && (request & WARP_Z32_COPY))
        chain.span = SPAN_Z32COPY;
    const SFamily& family = kFamilies[int(chain.family)];
    g_pfnRasterTriangle = family.setup;
    g_pfnRasterEdge = s == 0x2006 && m_useDirtyMap ? family.maskedEdge : family.edge;
    g_pfnRasterSpan = family.spans[chain.span];
    if (chain.family != F::Portable) {
        const CPixelBuffer* face = s == 0x2006 ? m_pDepthTexture : m_pTexture;
        // All three slots change together, because set-up, walker and span pass values to one
        // another in a common form. The set-up is the variant with portable scales, as the shared
        // scales were computed for the processor class.
        if (!Addressable(face)) {
            if (face != g_pLoggedFace && face)
                Log("Erreur ( CWarpRenderer \\ SelectRoutine ) : face de %d x %d (pas %d) dessinee par la chaine portable",
                    face->m_width, face->m_height, face->m_pitch);
            g_pLoggedFace = face;
            g_pfnRasterTriangle = warpSetupPortableScales;
            g_pfnRasterEdge = warpEdgeC;
            g_pfnRasterSpan = kFamilies[0].spans[chain.span];
        }
    }
    g_pszRasterRoutineName = chain.name;
    g_nRasterCachedState = m_state;
    g_nRasterCachedKind = m_kind;
}
