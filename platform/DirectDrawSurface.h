// The image type of the engine: a DirectDraw surface described as a pixel
// buffer, drawn on by DirectDraw blits, by Direct3D (as a texture or render
// target) and, once locked, by the software routines. The free operations
// Clear, ClearRect, Blit and BlitRect take inclusive rectangles and use
// DirectDraw, or the software routines while a surface is locked.
#pragma once

#include "os/d3d.h"
#include "os/ddraw.h"
#include "pixel/PixelBuffer.h"
#include "pixel/SoftBlit.h"
#include "platform/DirectDrawPalette.h"

// Creation flags of CDirectDrawSurface::Initialize (kept in bits 0-27 of the flag word).
enum : uint32_t {
    DDS_TEXTURE = 0x1,
    DDS_SYSTEMMEMORY = 0x2,
    DDS_LOCALVIDMEM = 0x4,
    DDS_NONLOCALVIDMEM = 0x8,
    DDS_MANAGED = 0x10,
    DDS_HINTSTATIC = 0x20,
    DDS_HINTDYNAMIC = 0x40,
    DDS_DEPTH = 0x80, // for a texture: the antialiasing hint
    DDS_STAGE_MASK = 0x700,
    DDS_MIPMAP = 0x100000,
    DDS_CREATION_MASK = 0x0FFFFFFF,
    // The surface cannot be locked directly: Lock goes through a staging texture.
    DDS_CANNOT_LOCK = 0x01000000,
    // The object made the DirectDraw surface and releases it.
    DDS_OWNS_SURFACE = PB_OWNS_MEMORY,
};

class CDirectDrawSurface : public CPixelBuffer {
public:
    CDirectDrawSurface() = default;
    explicit CDirectDrawSurface(IDirectDrawSurface4* surface);
    CDirectDrawSurface(uint32_t width, uint32_t height, const CPixelFormat& format, uint32_t flags);
    ~CDirectDrawSurface() override;

    void Lock(uint32_t level) override;
    void Unlock() override;

    // Creates and owns a surface; nothing while no DirectDraw object exists.
    void Initialize(uint32_t width, uint32_t height, const CPixelFormat& format, uint32_t flags);
    // Describes a surface made elsewhere, without owning it or taking a reference.
    void InitializeFromSurface(IDirectDrawSurface4* surface);
    void Release();

    HDC GetDC();
    void ReleaseDC(HDC dc);

    IDirectDrawSurface4* m_surface = nullptr;
    IDirectDrawSurface4* m_staging = nullptr;
    IDirectDrawSurface4* m_lockedSurface = nullptr;
    uint32_t m_savedWidth = 0;
    uint32_t m_savedHeight = 0;
    uint32_t m_lockedLevel = 0;
    CDirectDrawPalette m_palette;
    IDirect3DTexture2* m_texture = nullptr;

private:
    IDirectDrawSurface4* MipLevel(uint32_t level);
    void LockTarget(IDirectDrawSurface4* target, DDSURFACEDESC2* description);
};

// A surface paired with a system-memory copy.
class CSurfaceImage : public CDirectDrawSurface {
public:
    CMemorySurface m_memory;
};

void Clear(CDirectDrawSurface* surface, const CColor& colour);
void ClearRect(CDirectDrawSurface* surface, const CScreenRect& rect, const CColor& colour);
void Blit(CDirectDrawSurface* destination, CDirectDrawSurface* source, uint32_t bltFlags);
void BlitRect(CDirectDrawSurface* destination, const CScreenRect& destinationRect, CDirectDrawSurface* source,
    const CScreenRect& sourceRect, uint32_t bltFlags);

// The pitch in pixels of a row of `bytePitch` bytes, also for formats of fewer than 8 bits per pixel.
int32_t PitchInPixels(LONG bytePitch, uint32_t bitsPerPixel);
