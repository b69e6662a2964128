// The rasteriser context: binds the target, Z buffer, texture and palette,
// turns colours, light and clip rectangle into the global block, and selects the
// routine chain for a render state. What the 3D software path calls while it
// draws (the colour, key, light, texture and palette setters, the state and the
// polygon drawing) is virtual, so that a test can stand in and record it.
#pragma once

#include "pixel/PixelBuffer.h"
#include "pixel/PixelFormat.h"
#include "pixel/SoftBlit.h"
#include "raster/Raster.h"

#include <cstdint>

class CSoftRasterizer {
public:
    const CRasterRoutine* m_pRoutine = nullptr;
    uint8_t m_bActive = 0;
    CPixelBuffer* m_pZBuffer = nullptr;
    CPixelBuffer* m_pTexture = nullptr;
    CPixelBuffer* m_pPalette = nullptr;
    CScreenRect m_Viewport;
    uint32_t m_nResources = 0;
    uint32_t m_nKind = 0;
    uint32_t m_nZFormat = 0;
    CColor m_Color;
    CColor m_ColorKey; // an ARGB colour, or a palette index in all four bytes
    // The plane bits (left, top, right, bottom, near, far) of the polygon being
    // drawn, set by the 3D path before it draws.
    uint32_t m_nClipCode = 0;

    CSoftRasterizer();
    virtual ~CSoftRasterizer() = default;
    CSoftRasterizer(const CSoftRasterizer&) = delete;
    CSoftRasterizer& operator=(const CSoftRasterizer&) = delete;

    // No resources and no target bits, the class from the processor probe, record 0
    // selected. The bound surfaces stay.
    void Reset();
    void BeginScene(uint32_t unused = 0);
    void EndScene();

    void SetViewport(const CScreenRect& viewport);
    const CScreenRect* GetViewport() const { return &m_Viewport; }
    virtual void SetColor(CColor colour);
    void GetColor(CColor* out) const { *out = m_Color; }
    virtual void SetColorKey(CColor colour);
    virtual void SetColorKeyIndex(uint32_t index);
    void GetColorKey(CColor* out) const { *out = m_ColorKey; }
    virtual void SetLight(float r, float g, float b, float a);
    void GetLight(float out[4]) const;

    void SetRenderTarget(CPixelBuffer* target);
    CPixelBuffer* GetRenderTarget() const { return g_pRasterTarget; }
    void SetZBuffer(CPixelBuffer* zbuffer);
    CPixelBuffer* GetZBuffer() const { return m_pZBuffer; }
    // A texture whose sizes cannot be addressed (empty, or more than 2^32 texels once
    // rounded up to powers of two) is refused with an error line and left unbound.
    virtual void SetTexture(CPixelBuffer* texture);
    CPixelBuffer* GetTexture() const { return m_pTexture; }
    virtual void SetPalette(CPixelBuffer* palette);
    CPixelBuffer* GetPalette() const { return m_pPalette; }

    void SelectRoutine(uint32_t state, uint32_t kind);
    virtual void SetState(uint32_t state) { SelectRoutine(state, m_nKind); }
    void SetCpuFeatures(uint32_t features);
    // Fills the format of the Z buffer to create; an unknown Z format leaves it as it is.
    void GetZBufferFormat(CPixelFormat* format) const;
    // Draws the polygon of the vertex list; narrow triangles of a twin record go
    // through its Linear twin.
    virtual void DrawTriangle();

private:
    void LoadRecord(const CRasterRoutine* record, uint32_t state, uint32_t kind);
    // The clip globals from the viewport, cut to the rows and columns that the target and
    // the Z buffer hold (every chain addresses the whole clip rectangle in both); one error
    // line when a cut begins. At BeginScene, and at a new viewport, target or Z buffer
    // inside a scene (a new target or Z buffer reloading the row bases first).
    void LoadClip(const char* who);
    // What the bound buffers lack for the record's chain (null when nothing): a Z buffer whose
    // elements have the state's size, a texture and palette holding every texel and entry its
    // spans can read, a shadow receiver's map as a bound texture of 16-bit elements.
    const char* Missing(const CRasterRoutine& record) const;
    // After a new Z buffer, texture or palette: the selected record falls back to record 0
    // when they no longer provide for it, and the next request searches again; so does a
    // request refused for what the buffers lacked, once they provide for its record.
    void RecheckBinding();

    uint64_t m_nTexelsAddressed = 0; // 2^W x 2^H of the bound texture
    uint64_t m_nTextureBytes = 0; // what the bound texture holds from its first texel
    uint64_t m_nPaletteBytes = 0;
    bool m_bClipCut = false;
    const CRasterRoutine* m_pRefused = nullptr; // the record of the last request refused
};
