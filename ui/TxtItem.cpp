/*
 * Keeps a text with its font, colours and alignment, sizes it through the font manager and paints
 * it over an optional box and shadow. Places and sizes are stored as fractions of the screen and
 * turned into pixels for measuring and drawing; measured pixels are divided by the screen's size
 * on the way back. Create stores the text and its layout before measuring, because Measure reads
 * them from the item. Later, SetText may measure again, while ReCalcLayout and FitHeight do so on
 * request. The box is drawn by the 3D device or by direct pixel writes, depending on the host.
 */
#include "ui/TxtItem.h"

#include "core/Core.h"
#include "gfx2d/QuadBatch.h"
#include "gfx2d/SprLib.h"
#include "log/Log.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectX.h"
#include "ui/FontManager.h"
#include "ui/ItemScreen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

CDirectDrawSurface* BackBuffer()
{
    CCore* core = CCore::Existing();
    return core ? core->GetBackBuffer() : nullptr;
}

// Overwrites the box's pixels with half the colour; what was there is not blended in. The lock
// lasts until the function returns, so the early exits release it too.
void DrawBackgroundSoftware(
    CPixelBuffer* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    CPixelBufferLock lock(surface, PB_LOCK_WRITE);
    if (!surface->m_data)
        return;
    const CPixelFormat& format = surface->m_format;
    uint32_t pixel = format.ColorToPixel(CColor::FromValue(colour));
    const bool wide = CountMaskBits(format.gMask) == 8;
    if (format.bpp != (wide ? 32u : 16u))
        return; // screens are 16 or 32 bits
    // The shift halves all channels at once, and the mask clears the bit each one drops into its
    // neighbour: 0xFF8040 becomes 0x7FC020, then 0x7F4020. 0x7BEF does the same for 5-6-5 pixels.
    const uint32_t value = wide ? (pixel >> 1) & 0x7F7F7F : (pixel >> 1) & 0x7BEF;
    // Each store covers two pixels: the value twice at 32 bits; at 16 bits the
    // value then 0. An odd width leaves its last column as it was. Only what
    // lies on the surface is written.
    const int64_t stores = (int64_t(right) - left) / 2;
    if (stores <= 0)
        return;
    // The columns the stores cover, cut to the surface.
    const int64_t firstColumn = std::max<int64_t>(left, 0);
    const int64_t endColumn = std::min<int64_t>(int64_t(left) + 2 * stores, surface->m_width);
    const int32_t firstRow = std::max(top, 0);
    const int32_t endRow = std::min<int64_t>(bottom, surface->m_height);
    if (endColumn <= firstColumn || endRow <= firstRow)
        return;
    // One row of the box is made once and copied into every row.
    const size_t count = size_t(endColumn - firstColumn);
    if (wide) {
        std::vector<uint32_t> span(count, value);
        for (int32_t y = firstRow; y < endRow; ++y)
            memcpy(surface->Row(uint32_t(y)) + firstColumn * 4, span.data(), count * 4);
    } else {
        std::vector<uint16_t> span(count);
        for (size_t i = 0; i < count; ++i)
            span[i] = uint16_t(((int64_t(i) + firstColumn - left) & 1) == 0 ? value : 0);
        for (int32_t y = firstRow; y < endRow; ++y)
            memcpy(surface->Row(uint32_t(y)) + firstColumn * 2, span.data(), count * 2);
    }
}

} // namespace

// Draws the box as one textured quad. The texture is a small one made for this call and filled
// with the colour. Blending, depth writes and the batch's overrides are changed for the quad and
// put back to fixed values afterwards, not to what they were before.
void CTxtItem::DrawTranslucentBox(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    CQuadBatch* batch = GetSprLibHost().quadBatch ? GetSprLibHost().quadBatch() : nullptr;
    IDirect3DDevice3* device = g_D3DDevice;
    if (!batch || !device)
        return;
    CDirectDrawSurface texture;
    texture.Initialize(2, 2, PixelFormatFromId(PFID_A8R8G8B8), DDS_TEXTURE | DDS_MANAGED);
    if (texture.m_surface) {
        // The lock's scope ends before the device is given the texture, so the surface is unlocked
        // by the time it is drawn from.
        CPixelBufferLock lock(&texture, PB_LOCK_WRITE);
        Clear(&texture, CColor::FromValue(colour));
    }
    D3DSaid(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1), "IDirect3DDevice3::SetRenderState");
    // The quad's colour is added in full, and what lies beneath is kept by one minus the quad's
    // alpha: at alpha 0 it stays whole, at full alpha it is replaced.
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR), "IDirect3DDevice3::SetTextureStageState");
    batch->SetVertexColor(colour);
    batch->m_useColor = 1;
    batch->m_useAlpha = 1;
    D3DSaid(device->SetTexture(0, texture.m_texture), "IDirect3DDevice3::SetTexture");
    batch->m_stateFlags = 0;
    D3DSaid(device->BeginScene(), "IDirect3DDevice3::BeginScene");
    batch->Rewind();
    batch->BeginQuad();
    batch->m_stateFlags |= QUAD_SCREEN_CLIP;
    // The corners run around the box from the top left, each with its screen place and then its
    // texture coordinates.
    const float corners[4][4] = { { float(left), float(top), 0, 0 }, { float(right), float(top), 1, 0 },
        { float(right), float(bottom), 1, 1 }, { float(left), float(bottom), 0, 1 } };
    for (const auto& c : corners) {
        const float uv[2] = { c[2], c[3] };
        const float position[4] = { c[0], c[1], 0.9f, 0.1f };
        batch->SetVertexUV0(uv);
        batch->EmitVertex(position);
    }
    // The quad has to be flushed while the scene is open and the texture and blend states are
    // still set; the steps below undo them.
    batch->FlushQuads();
    // The overrides would colour the next caller's quads.
    batch->m_useColor = 0;
    batch->m_useAlpha = 0;
    D3DSaid(device->EndScene(), "IDirect3DDevice3::EndScene");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1), "IDirect3DDevice3::SetRenderState");
    // The device must let go of the texture before it is released.
    D3DSaid(device->SetTexture(0, nullptr), "IDirect3DDevice3::SetTexture");
    texture.Release();
}

CTxtItem::CTxtItem()
    : CItem(ITEM_KIND_TEXT)
{
}

CTxtItem::~CTxtItem()
{
    CTxtItem::Destroy();
}

bool CTxtItem::Create(const char* name, const char* text, uint8_t font, uint32_t colour, float x, float y,
    int32_t hAlign, int32_t vAlign, float width, float height)
{
    if (!text) {
        Log("Erreur ( CTxtItem \\ Create ) : Erreur argument invalide !\n");
        return false;
    }
    m_fontManager = CFontManager::FromCore();
    // Set once the item is made, so that the first text is measured below.
    m_heightOfText = false;
    // Noted before `height` is replaced by the measured value below. Only a negative height
    // counts: one of 0 is not treated as the text's own.
    const bool heightOfText = height < 0.0f;
    if (!SetText(text)) {
        Log("Erreur ( CTxtItem \\ Create ) : Erreur initialisation chaine !\n");
        return false;
    }
    m_font = font;
    m_colour = colour;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_hAlign = hAlign;
    m_vAlign = vAlign;
    // Kept apart from m_x and m_y so that SetText can measure from the original place even if the
    // item has moved since.
    m_madeX = x;
    m_madeY = y;
    SFontRect box;
    // Fails when there is no font manager, so an item cannot be created before the core has one.
    if (!Measure(x, y, width, height, BackBuffer(), false, box)) {
        Log("Erreur ( CTxtItem \\ Create ) : Erreur calcule dimension texte !\n");
        return false;
    }
    const SItemScreen screen = SItemScreen::Current();
    // Pixels back to a fraction of the screen: a box 320 wide on a screen of 640 gives 0.5.
    if (width < 0.0f)
        width = float(box.width) / screen.width;
    if (height < 0.0f)
        height = float(box.height) / screen.height;
    if (!CItem::Init(name, x, y, width, height)) {
        Log("Erreur ( CTxtItem \\ Create ) : Erreur appel createur de base !\n");
        return false;
    }
    m_heightOfText = heightOfText;
    return true;
}

void CTxtItem::Destroy()
{
    CItem::Destroy();
    m_text.clear();
    // With the flag cleared, a text set on a destroyed item is stored without being measured.
    m_heightOfText = false;
}

bool CTxtItem::SetText(const char* text)
{
    const char* words = text && *text ? text : " ";
    // The same words keep their measure (a script may set them every frame).
    if (m_text == words)
        return true;
    m_text = words;
    if (m_heightOfText && m_width > 0.0f) {
        // The height the item's creation gives these words in its width: a
        // text that wraps shows every line, one that does not keeps its height.
        // Measured on the back buffer, as at creation; without one the height stays.
        CDirectDrawSurface* back = BackBuffer();
        SFontRect box;
        // The width is fixed and the height left open, so the result is the height of the wrapped
        // text. If the measure fails, the old size stays and the new text is kept all the same.
        if (back && back->m_surface && Measure(m_madeX, m_madeY, m_width, -1.0f, back, false, box))
            SetSize(m_width, float(box.height) / SItemScreen::Current().height);
    }
    return true;
}

// `box` carries the place and limits in and the measured size out. A size of 0 or less goes in as
// -1, which leaves that side open.
bool CTxtItem::Measure(
    float x, float y, float width, float height, CDirectDrawSurface* surface, bool locked, SFontRect& box) const
{
    const SItemScreen screen = SItemScreen::Current();
    box.x = screen.PixelX(x);
    box.y = screen.PixelY(y);
    box.width = width > 0.0f ? screen.PixelX(width) : -1;
    box.height = height > 0.0f ? screen.PixelY(height) : -1;
    return m_fontManager
        && m_fontManager->ComputeTextSize(&box, surface, m_text.c_str(), m_font, m_hAlign, m_vAlign, locked);
}

// Leaves both sides open, so a width set earlier is replaced too and the text is no longer wrapped
// to it. Unlike SetText, it measures from the current place and on the target surface. On failure
// the size stays.
void CTxtItem::ReCalcLayout(bool locked)
{
    SFontRect box;
    if (!Measure(m_x, m_y, -1.0f, -1.0f, m_target, locked, box)) {
        Log("Erreur ( CTxtItem \\ ReCalcLayout ) : Erreur calcule dimension texte !\n");
        return;
    }
    const SItemScreen screen = SItemScreen::Current();
    SetSize(float(box.width) / screen.width, float(box.height) / screen.height);
}

void CTxtItem::FitHeight(bool locked)
{
    if (!m_fontManager)
        return;
    const SItemScreen screen = SItemScreen::Current();
    // Uses the current width as the wrapping limit, so m_width should be set before the call.
    // Without a font manager the size stays.
    int32_t height = m_fontManager->MeasureTextHeight(
        screen.PixelX(m_width), m_target, m_text.c_str(), m_font, m_hAlign, m_vAlign, locked);
    SetSize(m_width, float(height) / screen.height);
}

bool CTxtItem::DrawsNothing() const
{
    // Tabs and line ends count as blank here, while DrawsBox tests only for a leading space. A
    // text of one line end with the background on therefore still draws its box, and this returns
    // false.
    const bool blank = m_text.find_first_not_of(" \t\r\n") == std::string::npos;
    return !m_visible || (blank && !DrawsBox());
}

bool CTxtItem::DrawsBox() const
{
    // SetText stores an empty text as one space, so clearing the text also hides the box.
    return m_background && !m_text.empty() && m_text[0] != ' ';
}

void CTxtItem::OnPaint()
{
    if (!m_visible)
        return;
    const SItemScreen screen = SItemScreen::Current();
    const int32_t left = screen.PixelX(m_x);
    const int32_t top = screen.PixelY(m_y);
    const int32_t width = screen.PixelX(m_width);
    const int32_t height = screen.PixelY(m_height);
    // Painted from back to front: the box, the shadow, then the text, each covering the one
    // before.
    if (DrawsBox() && m_target)
        DrawBackground(m_target, left, top, left + width, top + height, m_backgroundColour);
    if (!m_fontManager) {
        m_fontManager = CFontManager::FromCore();
        if (!m_fontManager)
            Log("Erreur ( CTxtItem \\ OnPaint ) : Pointeur pFontManager invalide !\n");
        return;
    }
    // The same text one pixel to the right, in the shadow's colour. It goes first so that the text
    // covers all but its right-hand edges.
    if (m_shadow)
        m_fontManager->DrawText(m_target, m_text.c_str(), m_font, m_shadowColour, left + 1, top, width, height,
            m_hAlign, m_vAlign, false);
    m_fontManager->DrawText(
        m_target, m_text.c_str(), m_font, m_colour, left, top, width, height, m_hAlign, m_vAlign, false);
}

void CTxtItem::DrawBackground(
    CPixelBuffer* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    // The hardware path draws through the device and does not use `surface`, so only the software
    // path needs one.
    if (SprHostHardware())
        DrawTranslucentBox(left, top, right, bottom, colour);
    else if (surface)
        DrawBackgroundSoftware(surface, left, top, right, bottom, colour);
}
