// The pixels of a DirectDraw surface as the GL copy holds them, and back:
// colours as bytes R, G, B, A, depth as floats or depth 24 / stencil 8 words.
#pragma once

#include "os/ddraw.h"

#include <cstdint>
#include <vector>

// What the back end reads of the DirectDraw objects without going through
// their calls (which count and would bring the surface down again).
namespace d3dgl {
struct SurfaceAccess {
    static BYTE* Memory(IDirectDrawSurface4* s) { return s->Memory(); }
    static IDirectDrawSurface4* Next(IDirectDrawSurface4* s) { return s->m_next; }
    static bool HasSourceKey(IDirectDrawSurface4* s) { return s->m_keyFlags & DDCKEY_SRCBLT; }
    static DDCOLORKEY SourceKey(IDirectDrawSurface4* s) { return s->m_srcKey; }
    static const std::vector<PALETTEENTRY>* Palette(IDirectDrawSurface4* s)
    {
        return s->m_palette ? &s->m_palette->m_entries : nullptr;
    }
    static bool Compressed(IDirectDrawSurface4* s) { return s->IsCompressed(); }
};
} // namespace d3dgl

namespace d3dgl {

uint32_t LoadPixel(const BYTE* p, DWORD bytes);
// The texels of a rectangle as bytes R, G, B, A (the presentation's channel
// rule, alpha 255 without an alpha mask; 8 bits through the palette), and the
// mask of texels inside the source colour key. False for a format that cannot
// be read: white.
bool ToRgba(IDirectDrawSurface4* s, const RECT& r, std::vector<uint8_t>& out, std::vector<uint8_t>* key);
// Bytes R, G, B, A of the whole surface back into its memory.
void FromRgba(IDirectDrawSurface4* s, const std::vector<uint8_t>& in);
bool HasStencil(IDirectDrawSurface4* s);
// Depth values of a rectangle as GL takes them: floats, or depth 24 / stencil 8 words.
std::vector<uint8_t> DepthUp(IDirectDrawSurface4* s, const RECT& r);
void DepthDown(IDirectDrawSurface4* s, const std::vector<uint8_t>& in);

} // namespace d3dgl
