/*
 * Holds the drawing state that the span routines read through globals, and chooses from the
 * routine table the record that draws a requested state. The binding calls note which resources
 * are present and how many bytes they hold; SelectRoutine searches the table with them, and
 * Missing compares the record found with the bound buffers. A request that cannot be met falls
 * back to record 0, the wireframe. Depth, texture and palette changes recheck the loaded record,
 * so a routine does not outlive the buffers it needs. BeginScene loads buffer bases and clip, and
 * changes inside a scene load them again.
 */
#include "raster/SoftRasterizer.h"

#include "log/Log.h"
#include "platform/Clock.h"
#include "raster/RasterSetup.h"

#include <bit>
#include <cfloat>
#include <cmath>

namespace {


// The bytes a buffer holds from its first pixel on (none for a bottom-up or empty one).
uint64_t BytesHeld(const CPixelBuffer* b)
{
    // The pitch counts pixels, hence the multiplication by the pixel size, done in 64 bits. A
    // result of 0 makes Missing refuse any routine that needs texels or palette entries from the
    // buffer.
    if (!b || !b->m_data || b->m_pitch <= 0)
        return 0;
    return uint64_t(b->m_pitch) * b->m_height * b->BytesPerPixel();
}

// The bytes of one Z buffer element that a state's Z field asks for (0: no Z buffer read).
uint32_t ZElementBytes(uint32_t state)
{
    if (!(state & RASTER_ZBUFFER))
        return 0;
    constexpr uint32_t kD32 = 0x400; // the Z field of a 32-bit depth surface
    return (state & (RASTER_Z32 | kD32)) ? 4 : 2;
}

} // namespace

CSoftRasterizer::CSoftRasterizer()
{
    m_Viewport = CScreenRect();
    m_Color = CColor();
    m_ColorKey = CColor();
    Reset();
}

// Puts the selection back to its start. The order matters: the class index must exist before
// SelectRoutine searches, and SetCpuFeatures must follow the zeroing because it sets the depth
// format again.
void CSoftRasterizer::Reset()
{
    m_nResources = 0;
    m_nKind = 0;
    m_nZFormat = 0;
    // All ones stands for no cached request, so the selection below does not return early and the
    // routine pointers get loaded.
    g_nRasterCachedState = 0xFFFFFFFF;
    g_nRasterCachedKind = 0xFFFFFFFF;

    const CRasterRoutine* end = RasterRoutinesEnd();
    for (auto& entry : g_RasterRoutineIndex)
        entry = end;
    // Keeps the first record of each class byte. A class without records stays at the end pointer,
    // so its search finds nothing and goes on to the portable one.
    for (const CRasterRoutine* r = g_RasterRoutines.data(); r != end; ++r)
        if (g_RasterRoutineIndex[r->kind & 0xFF] == end)
            g_RasterRoutineIndex[r->kind & 0xFF] = r;
    g_RasterRoutineIndex[0] = end;

    SetCpuFeatures(CPUFeatures);
    SelectRoutine(RASTER_WIREFRAME, RASTER_TARGET_555 | RASTER_CLASS_PORTABLE);
}

// Outside a scene SetViewport sets the clip uncut, so it is cut to the bound buffers here, before
// anything is drawn.
void CSoftRasterizer::BeginScene(uint32_t)
{
    m_bActive = 1;
    RasterLoadBases(m_pZBuffer);
    LoadClip("BeginScene");
}

void CSoftRasterizer::EndScene()
{
    m_bActive = 0;
}

void CSoftRasterizer::SetViewport(const CScreenRect& viewport)
{
    m_Viewport = viewport;
    // The bound buffers are known alive inside a scene; BeginScene cuts the clip otherwise.
    if (m_bActive)
        LoadClip("SetViewport");
    else
        RasterSetClip(viewport.top, viewport.bottom, viewport.left, viewport.right);
}

void CSoftRasterizer::LoadClip(const char* who)
{
    // Only a copy is cut: m_Viewport keeps the requested area, so binding a larger buffer later
    // restores it.
    CScreenRect clip = m_Viewport;
    bool cut = false;
    for (const CPixelBuffer* held : { static_cast<const CPixelBuffer*>(g_pRasterTarget), static_cast<const CPixelBuffer*>(m_pZBuffer) }) {
        if (!held)
            continue;
        // The clip bounds are inclusive and the smaller buffer wins: a 640-wide target with a
        // 512-wide Z buffer gives a right bound of 511. In 64 bits a zero width gives -1, an empty
        // clip.
        const int64_t right = int64_t(held->m_width) - 1, bottom = int64_t(held->m_height) - 1;
        if (clip.right > right) {
            clip.right = int32_t(right);
            cut = true;
        }
        if (clip.bottom > bottom) {
            clip.bottom = int32_t(bottom);
            cut = true;
        }
    }
    // Logged only when the clip goes from uncut to cut, so a lasting mismatch does not write a
    // line at every scene.
    if (cut && !m_bClipCut)
        Log("Erreur ( CSoftRasterizer \\ %s ) : cible ou tampon Z plus petit que la zone d'affichage %d,%d - %d,%d, "
            "coupee a %d,%d - %d,%d",
            who, m_Viewport.left, m_Viewport.top, m_Viewport.right, m_Viewport.bottom, clip.left, clip.top, clip.right,
            clip.bottom);
    m_bClipCut = cut;
    RasterSetClip(clip.top, clip.bottom, clip.left, clip.right);
}

void CSoftRasterizer::SetColor(CColor colour)
{
    // Kept as a colour too, because SetRenderTarget converts it again for the format of each new
    // target.
    m_Color = colour;
    if (g_pRasterTarget)
        g_nRasterFlatPixel = g_pRasterTarget->m_format.ColorToPixel(colour);
}

void CSoftRasterizer::SetColorKey(CColor colour)
{
    m_ColorKey = colour;
    if (m_pTexture)
        g_nRasterColorKey = m_pTexture->m_format.ColorToPixel(colour);
}

void CSoftRasterizer::SetColorKeyIndex(uint32_t index)
{
    uint32_t i = index & 0xFF;
    // The index is repeated in all four bytes, 5 giving 0x05050505, while the key the spans
    // compare is the plain index.
    m_ColorKey = CColor::FromValue(i * 0x01010101u);
    g_nRasterColorKey = i;
}

void CSoftRasterizer::SetLight(float r, float g, float b, float)
{
    // Light becomes thirty-seconds, cut toward zero: 0.5 gives 16, 1.0 gives 32 and 0.7 gives 22,
    // which GetLight returns as 0.6875. The fourth component is ignored.
    uint32_t R = uint16_t(RasterTrunc(r * 32.0f));
    uint32_t G = uint16_t(RasterTrunc(g * 32.0f));
    uint32_t B = uint16_t(RasterTrunc(b * 32.0f));
    g_nRasterLightR = uint16_t(R);
    g_nRasterLightG = uint16_t(G);
    g_nRasterLightB = uint16_t(B);
    // Each value was cut to 16 bits, so red and blue share a 32-bit word without touching each
    // other.
    g_qRasterLightRB = RasterTwice(R << 16 | B);
    g_qRasterLightG = RasterTwice(G << 16);
}

void CSoftRasterizer::GetLight(float out[4]) const
{
    out[0] = float(g_nRasterLightR) / 32.0f;
    out[1] = float(g_nRasterLightG) / 32.0f;
    out[2] = float(g_nRasterLightB) / 32.0f;
    out[3] = 0.0f;
}

void CSoftRasterizer::SetRenderTarget(CPixelBuffer* target)
{
    g_pRasterTarget = target;
    // Inside a scene the bases and clip must follow the new binding at once; outside one,
    // BeginScene loads them.
    if (m_bActive) {
        RasterLoadBases(m_pZBuffer);
        LoadClip("SetRenderTarget");
    }
    if (!target) {
        m_nKind &= ~RASTER_TARGET_MASK;
        return;
    }
    const CPixelFormat& format = target->m_format;
    g_nRasterFlatPixel = format.ColorToPixel(m_Color);
    g_nRasterColorKey = format.ColorToPixel(m_ColorKey);

    uint32_t bits = 0;
    switch (format.bpp) {
    case 8:
        bits = RASTER_TARGET_8;
        break;
    case 24:
        bits = RASTER_TARGET_24;
        break;
    case 32:
        bits = RASTER_TARGET_32;
        break;
    case 16:
        // A Z16 buffer bound as a target is drawn with the 555 routines.
        if (format == PixelFormatFromId(PFID_R5G6B5))
            bits = RASTER_TARGET_565;
        else if (format == PixelFormatFromId(PFID_R5G5B5) || format == PixelFormatFromId(PFID_Z16))
            bits = RASTER_TARGET_555;
        else
            bits = RASTER_TARGET_OTHER16;
        break;
    default:
        return;
    }
    // Only the target bits change; the processor class from SetCpuFeatures stays.
    m_nKind = (m_nKind & ~RASTER_TARGET_MASK) | bits;

    // Each "above" value holds all bits over its field, as Mix16 needs for saturation: green 0x7E0
    // goes with 0xFFFFF800. The spans read these masks when they draw, so they must match the
    // target.
    if (bits == RASTER_TARGET_565) {
        g_nRasterGreenMask = 0x7E0;
        g_nRasterRedMask = 0xF800;
        g_nRasterAboveGreen = 0xFFFFF800;
        g_nRasterAboveRed = 0xFFFF0000;
        g_qRasterSplitMask = RasterTwice(0x07E0F81F);
        g_qRasterAuxMask = RasterTwice(0xF80000E0);
    } else if (bits == RASTER_TARGET_555) {
        g_nRasterGreenMask = 0x3E0;
        g_nRasterRedMask = 0x7C00;
        g_nRasterAboveGreen = 0xFFFFFC00;
        g_nRasterAboveRed = 0xFFFF8000;
        g_qRasterSplitMask = RasterTwice(0x03E07C1F);
        g_qRasterAuxMask = RasterTwice(0xFC0080E0);
    } else if (bits == RASTER_TARGET_24 || bits == RASTER_TARGET_32) {
        g_qRasterSplitMask = RasterTwice(0x00FF00FF);
        g_qRasterAuxMask = RasterTwice(0xF80000E0);
    }
}

void CSoftRasterizer::SetZBuffer(CPixelBuffer* zbuffer)
{
    m_pZBuffer = zbuffer;
    if (m_bActive) {
        RasterLoadBases(m_pZBuffer);
        LoadClip("SetZBuffer");
    }
    if (zbuffer)
        m_nResources |= RASTER_DEPTH | RASTER_ZBUFFER;
    else
        m_nResources &= ~(RASTER_DEPTH | RASTER_ZBUFFER);
    // Comes after the pointer changes, since Missing compares the element size of the new buffer.
    RecheckBinding();
}

void CSoftRasterizer::SetTexture(CPixelBuffer* texture)
{
    m_pTexture = texture;
    m_nTexelsAddressed = 0;
    m_nTextureBytes = 0;
    if (!texture) {
        m_nResources &= ~RASTER_TEXTURE;
        RecheckBinding();
        return;
    }
    // The spans address 2^hl rows of 2^wl texels through 32-bit coordinates: the
    // masks and shifts below need 0 < wl + hl <= 32 and hl < 32.
    int32_t wl = RasterLog2Up(texture->m_width);
    int32_t hl = RasterLog2Up(texture->m_height);
    if (texture->m_width == 0 || texture->m_height == 0 || hl >= 32 || wl + hl > 32) {
        Log("Erreur ( CSoftRasterizer \\ SetTexture ) : texture de %u x %u pixels non adressable",
            texture->m_width, texture->m_height);
        // The refused texture is dropped together with its resource bit, so the recheck sends a
        // loaded texture routine back to the wireframe.
        m_pTexture = nullptr;
        m_nResources &= ~RASTER_TEXTURE;
        RecheckBinding();
        return;
    }
    // Counts the whole power-of-two area that the masks can reach, not the picture's own pixels:
    // 256 x 128 gives 2^15 = 32768. Missing compares this with the bytes really held.
    m_nTexelsAddressed = uint64_t(1) << (wl + hl);
    m_nTextureBytes = BytesHeld(texture);

    const CPixelFormat& format = texture->m_format;
    if (format == PixelFormatFromId(PFID_Z16))
        m_nResources |= RASTER_ZTEXTURE16;
    else if (format == PixelFormatFromId(PFID_Z32))
        m_nResources |= RASTER_ZTEXTURE32;
    else {
        m_nResources |= RASTER_TEXTURE;
        if ((format.bpp & ~7u) > 16)
            m_nResources |= RASTER_TEXTURE32;
    }

    g_nRasterTexPitch = texture->m_pitch;
    g_pRasterTexels = texture->m_data;
    // A pitch of 256 gives 8 and a 16-bit texel adds 1, so the shift is 9. Other pitches round
    // down to a power of two.
    int32_t pitchBits = texture->m_pitch > 0 ? int32_t(std::bit_width(uint32_t(texture->m_pitch))) - 1 : 0;
    int32_t byteBits = format.bpp >= 8 ? int32_t(std::bit_width(format.bpp / 8)) - 1 : 0;
    g_nRasterTexPitchShift = pitchBits + byteBits;
    g_nRasterTexNegHeight = -int32_t(texture->m_height);
    g_nRasterTexNegWidth = -int32_t(texture->m_width);
    // For 256 x 256, v = 1 scales to 2^26 and u = 1 to 2^18; the spans' shift by 6 makes them
    // 2^32, which wraps to 0, and 2^24, just past the U mask.
    g_fRasterVScale = std::ldexp(1.0f, 26 - hl) * float(texture->m_height);
    g_fRasterUScale = std::ldexp(1.0f, 26 - hl - wl) * float(texture->m_width);
    // The row takes the top hl bits and the column the bits below: 256 x 256 gives 0x00FFFFFF,
    // 0xFF000000 and a shift of 16.
    uint32_t umask = 0xFFFFFFFFu >> hl;
    g_nRasterUMask = RasterTwice(umask);
    g_nRasterVMask = RasterTwice(~umask);
    g_nRasterTexelShift = 32 - hl - wl;
    RecheckBinding();
}

void CSoftRasterizer::SetPalette(CPixelBuffer* palette)
{
    m_pPalette = palette;
    m_nPaletteBytes = BytesHeld(palette);
    // May run before the resource bits change, because Missing reads the palette's byte count and
    // not those bits.
    RecheckBinding();
    if (palette) {
        m_nResources |= RASTER_TEXTURE8;
        g_pRasterPalette = reinterpret_cast<const uint16_t*>(palette->m_data);
    } else {
        m_nResources &= ~RASTER_TEXTURE8;
    }
}

// Publishes a record to the globals the draw calls go through, along with the request it answers.
// Passing all ones as the request makes the next selection search again.
void CSoftRasterizer::LoadRecord(const CRasterRoutine* record, uint32_t state, uint32_t kind)
{
    g_pfnRasterTriangle = record->triangle;
    g_pfnRasterEdge = record->edge;
    g_pfnRasterSpan = record->span;
    g_pszRasterRoutineName = record->name;
    g_nRasterCachedState = state;
    g_nRasterCachedKind = kind;
    m_pRoutine = record;
}

void CSoftRasterizer::SelectRoutine(uint32_t state, uint32_t kind)
{
    if (state == g_nRasterCachedState && kind == g_nRasterCachedKind)
        return;
    uint32_t s = state & ~RASTER_LINEARTWIN;
    // A state that asks for a Z buffer without naming its format takes the current one.
    if ((state & RASTER_ZFIELD_MASK) == (RASTER_DEPTH | RASTER_ZBUFFER))
        s |= m_nZFormat;

    const CRasterRoutine* begin = g_RasterRoutines.data();
    const CRasterRoutine* end = RasterRoutinesEnd();
    const CRasterRoutine* found = nullptr;
    // Every resource the state names must be bound; otherwise no search is made and the wireframe
    // is used.
    if ((s & RASTER_RESOURCE_MASK & ~m_nResources) == 0) {
        auto search = [&](const CRasterRoutine* from) -> const CRasterRoutine* {
            // The state must match exactly apart from the twin bit, but a record may carry more
            // kind bits than requested.
            for (const CRasterRoutine* r = from; r != end; ++r)
                if ((r->state & ~RASTER_LINEARTWIN) == s && (r->kind & kind) == kind)
                    return r;
            return nullptr;
        };
        found = search(g_RasterRoutineIndex[kind & 0xFF]);
        if (!found) {
            // The second search keeps the target, asks for the portable class and covers the whole
            // table.
            kind = (kind & 0xFF00) | RASTER_CLASS_PORTABLE;
            found = search(begin);
        }
    }
    if (!found)
        found = begin;
    // Remembers only the latest refusal, so RecheckBinding reopens the current request and not an
    // older one.
    m_pRefused = nullptr;
    if (const char* missing = Missing(*found)) {
        Log("Erreur ( CSoftRasterizer \\ SelectRoutine ) : %s pour %s", missing, found->name);
        m_pRefused = found;
        found = begin;
    }
    LoadRecord(found, s | (found->state & state & RASTER_LINEARTWIN), kind);
}

// Returns the text for the log, or null when the bound buffers are enough. A record without a
// span, such as the wireframe, needs none of them.
const char* CSoftRasterizer::Missing(const CRasterRoutine& record) const
{
    const uint32_t state = record.state;
    if (!record.span)
        return nullptr;
    // Every chain walks the Z buffer in elements of the state's size.
    if (const uint32_t bytes = ZElementBytes(state); bytes && (!m_pZBuffer || m_pZBuffer->BytesPerPixel() != bytes))
        return "tampon Z d'une autre taille d'element";
    // The shadow receivers read the bound map as 16-bit elements within its own sizes.
    if (state & RASTER_SHADOW)
        return m_pTexture && m_pTexture->m_format.bpp == 16 && m_nTextureBytes > 0 ? nullptr : "carte d'ombre absente";
    if (!(state & RASTER_TEXTURE))
        return nullptr;
    const char* const small = "texture ou palette trop petite";
    // The texel size follows the same precedence as in the spans, 8-bit before 32-bit. A 256 x 128
    // texture of 16-bit texels needs 65536 bytes.
    const uint64_t texelBytes = (state & RASTER_TEXTURE8) ? 1 : (state & RASTER_TEXTURE32) ? 4 : 2;
    if (!m_pTexture || m_nTexelsAddressed * texelBytes > m_nTextureBytes)
        return small;
    if (state & RASTER_TEXTURE8) {
        // Row 0 of the palette table, or its intensity rows 3 to 34.
        const uint64_t rows = (state & RASTER_GOURAUDMONO) ? 35 : 1;
        // Two bytes an entry: 17920 bytes for a shaded state, 512 for an unshaded one.
        if (rows * 256 * 2 > m_nPaletteBytes)
            return small;
    }
    return nullptr;
}

void CSoftRasterizer::RecheckBinding()
{
    if (m_pRoutine && Missing(*m_pRoutine)) {
        // The wireframe replaces the routine at once, and the all-ones request lets the next
        // SelectRoutine search again even for an unchanged state.
        LoadRecord(g_RasterRoutines.data(), 0xFFFFFFFF, 0xFFFFFFFF);
    } else if (m_pRefused && !Missing(*m_pRefused)) {
        // The wireframe stands for a request refused for what the buffers lacked, and the
        // new binding provides for it: the same request searches again.
        g_nRasterCachedState = g_nRasterCachedKind = 0xFFFFFFFF;
        m_pRefused = nullptr;
    }
}

// Tests the most specific feature first, so 0x2808001 (FPU, CMOV, MMX and SSE) gives the SSE
// class. Without the MMX bit, the SSE and CMOV bits are ignored. The loaded routine stays until
// the next selection.
void CSoftRasterizer::SetCpuFeatures(uint32_t features)
{
    m_nZFormat = 0x106;
    uint32_t cls;
    if (features & 0x80000000u)
        cls = RASTER_CLASS_3DNOW;
    else if (!(features & 0x800000) && (features & 1))
        cls = RASTER_CLASS_FPU;
    else if (!(features & 0x800000))
        cls = RASTER_CLASS_PORTABLE;
    else if (features & 0x2000000)
        cls = RASTER_CLASS_SSE;
    else if (features & 0x8000)
        cls = RASTER_CLASS_MMX_CMOV;
    else
        cls = RASTER_CLASS_MMX;
    m_nKind = (m_nKind & ~0xFFu) | cls;
}

void CSoftRasterizer::GetZBufferFormat(CPixelFormat* format) const
{
    // A value outside these cases leaves the caller's format untouched.
    switch (m_nZFormat) {
    case 0x106:
        format->FromId(PFID_Z32);
        break;
    case 0x86:
    case 0x806:
    case 0x1006:
        format->FromId(PFID_Z16);
        break;
    case 0x206:
        format->FromId(PFID_D16);
        break;
    case 0x406:
        format->FromId(PFID_D32);
        break;
    default:
        break;
    }
}

// Draws a polygon whose second and third vertices lie within 32 columns of the first with the
// record just before the selected one in the table, so table order matters. Distances are cut to
// whole pixels: 32.9 still counts as 32.
void CSoftRasterizer::DrawTriangle()
{
    const CRasterVertex* v = g_RasterVertex;
    int32_t d1 = RasterTrunc(std::fabs(v[0].x - v[1].x));
    int32_t d2 = RasterTrunc(std::fabs(v[0].x - v[2].x));
    const CRasterRoutine* record = m_pRoutine;
    // Record 0 has no predecessor, so it must take this branch.
    if (d1 > 32 || d2 > 32 || !record || record == g_RasterRoutines.data()) {
        g_pfnRasterTriangle();
        return;
    }
    const CRasterRoutine* twin = record - 1;
    LoadRecord(twin, twin->state, twin->kind);
    g_pfnRasterTriangle();
    // Puts the selected record back, with its own state and kind as the cached request, so the
    // swap lasts for one draw only.
    LoadRecord(record, record->state, record->kind);
}
