// Text drawn with a GDI font into surfaces: the current font, measuring, and
// text surfaces blitted onto the back buffer. Text is drawn as one line.
#include "video/ddm/DirectDrawManager.h"

#include <cstring>

namespace {

// Compares the face by its text, not its address, so a caller may rebuild the same description in
// another buffer. A null face and an empty one count as different, although both are compared as
// "" by strcmp.
bool SameFont(const DDMFont& a, const DDMFont& b)
{
    const char* fa = a.face ? a.face : "";
    const char* fb = b.face ? b.face : "";
    return a.size == b.size && a.height == b.height && a.width == b.width && a.escapement == b.escapement
        && a.orientation == b.orientation && a.weight == b.weight && a.italic == b.italic && a.underline == b.underline
        && a.strikeOut == b.strikeOut && a.charSet == b.charSet && a.outPrecision == b.outPrecision
        && a.clipPrecision == b.clipPrecision && a.quality == b.quality && a.pitchAndFamily == b.pitchAndFamily
        && (a.face == nullptr) == (b.face == nullptr) && std::strcmp(fa, fb) == 0;
}

} // namespace

// m_fontDesc.face may point into m_fontFace, so the description is reset together with the string.
void DirectDrawManager::ReleaseFont()
{
    if (m_font)
        DeleteObject(m_font);
    m_font = nullptr;
    m_fontDesc = DDMFont { 0 };
    m_fontFace.clear();
}

// Makes the described font current, or keeps the present one when nothing in the description
// differs. If creation fails there is no current font, as the old one is already deleted, and the
// next call tries again.
BOOL DirectDrawManager::SetFont(const DDMFont* font)
{
    if (!font || font->size != 60)
        return Fail(DDMERR_BADPARAM, 1);
    if (m_font && SameFont(*font, m_fontDesc))
        return 1;
    int previousError = m_errorCode;
    ReleaseFont();
    m_font = CreateFontA(font->height, font->width, font->escapement, font->orientation, font->weight, font->italic,
        font->underline, font->strikeOut, font->charSet, font->outPrecision, font->clipPrecision, font->quality,
        font->pitchAndFamily, font->face);
    if (!m_font)
        return Fail(DDMERR_FONT, static_cast<DWORD>(previousError));
    // The description keeps its own copy of the face name.
    m_fontDesc = *font;
    // The plain copy above still holds the caller's pointer. It is redirected to m_fontFace so
    // that the caller's string may go away; any later change to m_fontFace must set this pointer
    // again.
    if (font->face) {
        m_fontFace = font->face;
        m_fontDesc.face = m_fontFace.c_str();
    }
    return 1;
}

// Measures through a device context of the back buffer, so that surface must exist. A null font
// means the current one, or the context's own default if none is set. The two results are written
// only on success.
BOOL DirectDrawManager::MeasureText(const char* text, DWORD* width, DWORD* height, const DDMFont* font)
{
    if (!text)
        return Fail(DDMERR_BADPARAM, 1);
    if (!width)
        return Fail(DDMERR_BADPARAM, 2);
    if (!height)
        return Fail(DDMERR_BADPARAM, 3);
    if (font && !SetFont(font))
        return 0;
    HDC dc = nullptr;
    if (!GetDC(m_backBuffer, &dc))
        return 0;
    HGDIOBJ previous = m_font ? SelectObject(dc, m_font) : nullptr;
    SIZE extent {};
    BOOL measured = GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
    // The old font must be back before the context is released: GDI does not delete a font that is
    // still selected, and ReleaseFont deletes m_font later.
    if (previous)
        SelectObject(dc, previous);
    ReleaseDC(m_backBuffer, dc);
    if (!measured)
        return Fail(DDMERR_FONT, 0);
    *width = static_cast<DWORD>(extent.cx);
    *height = static_cast<DWORD>(extent.cy);
    return 1;
}

BOOL DirectDrawManager::TextOnSurface(IDirectDrawSurface4* surface, const char* text, int, int, COLORREF background,
    COLORREF foreground)
{
    if (!text)
        return Fail(DDMERR_BADPARAM, 2);
    HDC dc = nullptr;
    if (!GetDC(surface, &dc))
        return 0;
    // Opaque mode fills the cells behind the letters with the background colour, the same colour
    // that CreateTextSurface turns into the colour key.
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, foreground);
    SetBkColor(dc, background);
    HGDIOBJ previous = m_font ? SelectObject(dc, m_font) : nullptr;
    TextOutA(dc, 0, 0, text, static_cast<int>(std::strlen(text)));
    if (previous)
        SelectObject(dc, previous);
    return ReleaseDC(surface, dc);
}

// Builds a surface exactly as large as the text and draws the text into it. The caller owns the
// result and must release it.
IDirectDrawSurface4* DirectDrawManager::CreateTextSurface(const DDMFont* font, const char* text, COLORREF background,
    COLORREF foreground, BOOL useKey, DWORD memoryCaps)
{
    if (!font || !text) {
        Fail(DDMERR_BADPARAM, !font ? 1 : 2);
        return nullptr;
    }
    DWORD width = 0, height = 0;
    // SetFont comes first because MeasureText is given a null font and so uses the current one.
    if (!SetFont(font) || !MeasureText(text, &width, &height, nullptr))
        return nullptr;
    IDirectDrawSurface4* surface = CreateOffscreenSurface(width, height, memoryCaps);
    if (!surface)
        return nullptr;
    ClearSurface(surface);
    if (useKey) {
        // A COLORREF holds red in its lowest byte: 0x00FF8000 gives red 0, green 0x80, blue 0xFF.
        // The key must be in the surface's own pixel format, hence ColorToPixel, and equal low and
        // high values make exactly one colour transparent.
        DWORD value = ColorToPixel(surface, background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF, 0);
        DDCOLORKEY key { value, value };
        SetColorKey(surface, DDCKEY_SRCBLT, &key);
    }
    TextOnSurface(surface, text, 0, 0, background, foreground);
    return surface;
}

// The text surface lives for this one call: it is created, blitted at x, y with the given
// percentages and released, so text drawn in each frame is rendered anew each time.
BOOL DirectDrawManager::DrawText(const DDMFont* font, int x, int y, const char* text, COLORREF background,
    COLORREF foreground, BOOL useKey, int percentX, int percentY, DWORD memoryCaps)
{
    if (!text)
        return Fail(DDMERR_BADPARAM, 4);
    IDirectDrawSurface4* surface = CreateTextSurface(font, text, background, foreground, useKey, memoryCaps);
    if (!surface)
        return 0;
    BltScaled(x, y, surface, percentX, percentY, 0);
    surface->Release();
    return 1;
}
