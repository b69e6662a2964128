/*
 * Brightens a frame by a five-bit amount per channel, through whichever pixel routine suits the
 * depth and the processor. Create fixes the 16-bit layout and fills the shared tables; Draw then
 * asks the host for its mode on each call and takes the software or the hardware path. In
 * software, 16-bit frames go to TintDirect16 and fall back on TintWithTables when it answers
 * false, while the other branch uses MmxAddColor. The hardware path needs neither tables nor work
 * surface and leaves the adding to Direct3D blending.
 */
#include "gfx2d/ColorFilter.h"

#include "gfx2d/QuadBatch.h"
#include "gfx2d/SprLib.h"
#include "pixel/PixelCpu.h"
#include "platform/DirectX.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kBlitWait = 0x01000000;

// The row is the amount to add (0 to 31) and the column a byte cut from the pixel. Each entry is
// already shifted to its field's place, so three lookups add up to a finished pixel. The whole
// program shares one set, valid for one layout at a time: building for the other layout overwrites
// it.
uint32_t g_blue[32][256];
uint32_t g_green[32][256];
uint32_t g_red[32][256];

// Each channel stops at 255 instead of carrying into its neighbour: blue 0xF0 plus 0x18 is 264,
// stored as 255. The top byte passes through.
inline uint32_t AddSaturated(uint32_t pixel, uint32_t r, uint32_t g, uint32_t b)
{
    uint32_t bb = std::min<uint32_t>(255, (pixel & 0xFF) + b);
    uint32_t gg = std::min<uint32_t>(255, ((pixel >> 8) & 0xFF) + g);
    uint32_t rr = std::min<uint32_t>(255, ((pixel >> 16) & 0xFF) + r);
    return (pixel & 0xFF000000) | rr << 16 | gg << 8 | bb;
}

} // namespace

void BuildColorFilterTables(uint32_t layout)
{
    if (layout != 16 && layout != 15)
        return;
    for (uint32_t c = 0; c < 32; ++c) {
        for (uint32_t i = 0; i < 256; ++i) {
            g_blue[c][i] = std::min<uint32_t>(31, (i & 31) + c);
            if (layout == 16) {
                // Green has six bits here, so a five-bit amount counts double: field 60 with c = 3
                // gives 66, cut to 63, then shifted to 2016.
                g_green[c][i] = std::min<uint32_t>(63, (i & 63) + 2 * c) << 5;
                // The index is the pixel's high byte, whose low three bits belong to green and are
                // shifted out.
                g_red[c][i] = std::min<uint32_t>(31, ((i >> 3) & 31) + c) << 11;
            } else {
                g_green[c][i] = std::min<uint32_t>(31, (i & 31) + c) << 5;
                // In 5-5-5 the high byte holds two green bits, five red ones and a spare top bit,
                // which the mask drops.
                g_red[c][i] = std::min<uint32_t>(31, ((i >> 2) & 31) + c) << 10;
            }
        }
    }
}

void TintWithTables(
    void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height, int32_t pitch)
{
    // An amount above 31 would index past the tables' 32 rows. The tables must have been built
    // first: until then they hold zeros and every pixel would come out 0.
    if (!pixels || red > 31 || green > 31 || blue > 31)
        return;
    const uint32_t* b = g_blue[blue];
    const uint32_t* g = g_green[green];
    const uint32_t* r = g_red[red];
    for (uint32_t y = 0; y < height; ++y) {
        // The pitch counts 16-bit pixels, not bytes, since it is added to a uint16_t pointer.
        uint16_t* p = static_cast<uint16_t*>(pixels) + ptrdiff_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = p[x];
            // The byte indexes overlap neighbouring fields, but the tables mask those bits off.
            // Each entry is clamped to its own field, so the plain additions never carry.
            p[x] = uint16_t(b[v & 0xFF] + g[(v >> 5) & 0xFF] + r[v >> 8]);
        }
    }
}

bool TintDirect16(void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height,
    int32_t pitch, uint32_t layout)
{
#if defined(__SSE2__)
    // False means that nothing was done and the caller must use the tables.
    if (!PixelCpuHasSse2() || (layout != 16 && layout != 15))
        return false;
    // Bad arguments answer true: the table version would refuse them as well, so there is no point
    // in falling back.
    if (!pixels || red > 31 || green > 31 || blue > 31)
        return true;
    const bool wide = layout == 16;
    const uint32_t gBits = wide ? 63 : 31, rShift = wide ? 11 : 10;
    // Signed 16-bit minimums are enough, as the largest sum is green's 63 + 62 = 125.
    const __m128i five = _mm_set1_epi16(31), gMax = _mm_set1_epi16(int16_t(gBits));
    const __m128i addB = _mm_set1_epi16(int16_t(blue)), addG = _mm_set1_epi16(int16_t(wide ? 2 * green : green));
    const __m128i addR = _mm_set1_epi16(int16_t(red));
    const __m128i rShiftV = _mm_cvtsi32_si128(int(rShift));
    // Splits out each field, adds, clamps and packs again. In 5-6-5, pixel 0x8410 (red 16, green
    // 32, blue 16) with amounts 20, 4 and 1 gives 31 (cut from 36), 40 and 17, which is 0xFD11.
    auto tint = [&](__m128i p) {
        __m128i b = _mm_min_epi16(_mm_add_epi16(_mm_and_si128(p, five), addB), five);
        __m128i g = _mm_min_epi16(_mm_add_epi16(_mm_and_si128(_mm_srli_epi16(p, 5), gMax), addG), gMax);
        __m128i r = _mm_min_epi16(_mm_add_epi16(_mm_and_si128(_mm_srl_epi16(p, rShiftV), five), addR), five);
        return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi16(g, 5)), _mm_sll_epi16(r, rShiftV));
    };
    for (uint32_t y = 0; y < height; ++y) {
        uint16_t* p = static_cast<uint16_t*>(pixels) + ptrdiff_t(y) * pitch;
        uint32_t x = 0;
        for (; x + 8 <= width; x += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), tint(v));
        }
        // The remaining 1 to 7 pixels pass through a local block of eight, so nothing beyond the
        // width is read or written. A width of 21 makes two full steps and a tail of 5.
        if (x < width) {
            uint16_t tail[8] = {};
            memcpy(tail, p + x, (width - x) * 2);
            __m128i v = tint(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tail)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(tail), v);
            memcpy(p + x, tail, (width - x) * 2);
        }
    }
    return true;
#else
    return false;
#endif
}

void PixelPortable::MmxAddColor(
    void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height, int32_t pitch)
{
    if (!pixels)
        return;
    // Brings the five-bit amounts up to byte scale, 31 becoming 248. The mask keeps a larger
    // amount from spilling into the next channel.
    const uint32_t r = (red << 3) & 0xFF, g = (green << 3) & 0xFF, b = (blue << 3) & 0xFF;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t* p = static_cast<uint32_t*>(pixels) + ptrdiff_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x)
            p[x] = AddSaturated(p[x], r, g, b);
    }
}

void PixelSse2::MmxAddColor(
    void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height, int32_t pitch)
{
#if defined(__SSE2__)
    if (!pixels)
        return;
    const uint32_t r = (red << 3) & 0xFF, g = (green << 3) & 0xFF, b = (blue << 3) & 0xFF;
    // The top byte of the addend is zero, so the saturating byte addition leaves the pixel's
    // fourth byte alone.
    const __m128i add = _mm_set1_epi32(int(r << 16 | g << 8 | b));
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t* p = static_cast<uint32_t*>(pixels) + ptrdiff_t(y) * pitch;
        uint32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_adds_epu8(v, add));
        }
        // The last one to three pixels of a row use the scalar form, which gives the same result.
        for (; x < width; ++x)
            p[x] = AddSaturated(p[x], r, g, b);
    }
#else
    PixelPortable::MmxAddColor(pixels, red, green, blue, width, height, pitch);
#endif
}

void MmxAddColor(
    void* pixels, uint32_t red, uint32_t green, uint32_t blue, uint32_t width, uint32_t height, int32_t pitch)
{
    if (PixelCpuHasSse2())
        PixelSse2::MmxAddColor(pixels, red, green, blue, width, height, pitch);
    else
        PixelPortable::MmxAddColor(pixels, red, green, blue, width, height, pitch);
}

// ---- the filter -----------------------------------------------------------------------------

void CColorFilter::CreateSurface()
{
    uint32_t width = 0, height = 0;
    SprHostScreenSize(&width, &height);
    // With a zero screen size no surface is made; DrawSoftware tries again while the pitch is 0.
    if (width && height)
        m_surface.Initialize(width, height, SprHostScreenFormat(), DDS_SYSTEMMEMORY);
}

bool CColorFilter::Create(const uint32_t* colour)
{
    // Dropping the old surface first lets Create be called again, for instance after a change of
    // screen format. The colour pointer must not be null.
    ReleaseSurface();
    m_colour = *colour;
    if (SprHostHardware())
        return true;
    CreateSurface();
    // Five green bits mean 5-5-5. Any other format, 32-bit included, counts as 5-6-5; the tables
    // then go unused if the pixels are 32-bit.
    m_layout = CountMaskBits(SprHostScreenFormat().gMask) == 5 ? 15 : 16;
    BuildColorFilterTables(m_layout);
    return true;
}

void CColorFilter::ReleaseSurface()
{
    m_surface.Release();
}

void CColorFilter::Draw()
{
    if (SprHostHardware())
        DrawHardware();
    else
        DrawSoftware();
}

void CColorFilter::DrawSoftware()
{
    CDirectDrawSurface* back = GetSprLibHost().backBuffer ? GetSprLibHost().backBuffer() : nullptr;
    if (!back)
        return;
    if (m_surface.m_pitch == 0)
        CreateSurface();
    // Without a work surface the frame stays untinted.
    if (!m_surface.m_surface)
        return;
    Blit(&m_surface, back, kBlitWait);
    {
        // The lock lives only in this inner block, so it has ended before the blit back to the
        // screen.
        CPixelBufferLock lock(&m_surface, PB_LOCK_READ | PB_LOCK_WRITE);
        // Keeps the top five bits of each channel: 0x00FF8040 gives 31, 16 and 8. MmxAddColor
        // shifts them up again, so 0xFF adds 248 there.
        const uint32_t r = (m_colour >> 16 & 0xFF) >> 3, g = (m_colour >> 8 & 0xFF) >> 3, b = (m_colour & 0xFF) >> 3;
        // The back buffer's size, cut to the work surface's.
        const uint32_t width = std::min(back->m_width, m_surface.m_width);
        const uint32_t height = std::min(back->m_height, m_surface.m_height);
        // Masking the low three bits sends depths 16 to 23 down the 16-bit path.
        if ((back->m_format.bpp & ~7u) == 16) {
            if (!TintDirect16(m_surface.m_data, r, g, b, width, height, m_surface.m_pitch, m_layout))
                TintWithTables(m_surface.m_data, r, g, b, width, height, m_surface.m_pitch);
        }
        else
            MmxAddColor(m_surface.m_data, r, g, b, width, height, m_surface.m_pitch);
    }
    Blit(back, &m_surface, kBlitWait);
}

void CColorFilter::DrawHardware()
{
    // A work surface left from software mode has no use here.
    if (m_surface.m_surface || m_surface.m_pitch)
        ReleaseSurface();
    CQuadBatch* batch = GetSprLibHost().quadBatch ? GetSprLibHost().quadBatch() : nullptr;
    IDirect3DDevice3* device = g_D3DDevice;
    if (!batch || !device)
        return;
    CDirectDrawSurface texture;
    // A plain white texture, so that modulating by it leaves the vertex colour unchanged.
    texture.Initialize(2, 2, PixelFormatFromId(PFID_A4R4G4B4), DDS_TEXTURE | DDS_MANAGED);
    if (texture.m_surface) {
        CPixelBufferLock lock(&texture, PB_LOCK_WRITE);
        Clear(&texture, CColor::FromValue(0xFFFFFFFF));
    }

    D3DSaid(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0), "IDirect3DDevice3::SetRenderState");
    // Source and destination factors of one add the quad to the frame. Alpha plays no part in this
    // blend, and depth writes are off so the quad leaves the depth buffer as it was.
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTexture(0, texture.m_texture), "IDirect3DDevice3::SetTexture");

    batch->m_useColor = 1;
    batch->m_useAlpha = 1;
    batch->SetVertexColor(m_colour);
    batch->m_stateFlags = 0;
    D3DSaid(device->BeginScene(), "IDirect3DDevice3::BeginScene");
    batch->Rewind();
    batch->BeginQuad();
    batch->m_stateFlags |= QUAD_SCREEN_CLIP;
    uint32_t w = 0, h = 0;
    SprHostScreenSize(&w, &h);
    const float width = float(w), height = float(h);
    // Each row is x, y, u, v, going round the screen from the top left.
    const float corners[4][4] = { { 0, 0, 0, 0 }, { width, 0, 1, 0 }, { width, height, 1, 1 }, { 0, height, 0, 1 } };
    for (const auto& c : corners) {
        batch->m_write->u0 = c[2];
        batch->m_write->v0 = c[3];
        batch->AddQuadVertex(C3DVector(c[0], c[1], 0.5f));
    }
    // Direct3D draws only between BeginScene and EndScene, so the batch has to be flushed before
    // the scene closes.
    batch->FlushQuads();
    // The overrides would colour the next caller's quads.
    batch->m_useColor = 0;
    batch->m_useAlpha = 0;
    D3DSaid(device->EndScene(), "IDirect3DDevice3::EndScene");
    // Blending, depth writes and the texture are put back. The blend factors, filters and colour
    // operation stay as set above, so later drawing must set its own.
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1), "IDirect3DDevice3::SetRenderState");
    // Unbinding comes before the release, so the device holds no reference to this local texture.
    D3DSaid(device->SetTexture(0, nullptr), "IDirect3DDevice3::SetTexture");
    texture.Release();
}
