#include "platform/DirectDrawSurface.h"

#include "log/Log.h"
#include "pixel/Fill.h"
#include "platform/DXError.h"
#include "platform/DirectX.h"

#include <algorithm>
#include <bit>
#include <exception>

namespace {

constexpr DWORD kSurfaceDescriptionSize = 124;
constexpr DWORD kDescribedFields = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;

bool IsCompressedFormat(const CPixelFormat& format)
{
    for (uint32_t id = PFID_DXT1; id <= PFID_DXT5; ++id)
        if (format == PixelFormatFromId(id))
            return true;
    return false;
}

DDSURFACEDESC2 Description(DWORD fields)
{
    DDSURFACEDESC2 d {};
    d.dwSize = kSurfaceDescriptionSize;
    d.dwFlags = fields;
    return d;
}

RECT ToRect(const CScreenRect& r) { return RECT { r.left, r.top, r.right + 1, r.bottom + 1 }; }

IDirect3DTexture2* TextureOf(IDirectDrawSurface4* surface)
{
    IDirect3DTexture2* texture = nullptr;
    if (surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture)) != DD_OK)
        return nullptr;
    return texture;
}

// Loads one texture surface from another; the result is not used.
void LoadTexture(IDirectDrawSurface4* destination, IDirectDrawSurface4* source)
{
    IDirect3DTexture2* to = TextureOf(destination);
    IDirect3DTexture2* from = TextureOf(source);
    if (to && from)
        to->Load(from);
    DXRelease(to);
    DXRelease(from);
}

} // namespace

int32_t PitchInPixels(LONG bytePitch, uint32_t bitsPerPixel)
{
    if (bitsPerPixel == 0)
        return 0;
    // Rows of 1-, 2- and 4-bit pixels hold several pixels per byte.
    if (bitsPerPixel < 8)
        return static_cast<int32_t>(static_cast<int64_t>(bytePitch) * 8 / bitsPerPixel);
    return static_cast<int32_t>(bytePitch / static_cast<LONG>(bitsPerPixel / 8));
}

CDirectDrawSurface::CDirectDrawSurface(IDirectDrawSurface4* surface) { InitializeFromSurface(surface); }

CDirectDrawSurface::CDirectDrawSurface(uint32_t width, uint32_t height, const CPixelFormat& format, uint32_t flags)
{
    Initialize(width, height, format, flags);
}

CDirectDrawSurface::~CDirectDrawSurface() { Release(); }

void CDirectDrawSurface::Initialize(uint32_t width, uint32_t height, const CPixelFormat& format, uint32_t flags)
{
    Release();
    if (!g_DirectDraw)
        return;
    const bool textureFlag = flags & DDS_TEXTURE;
    const uint32_t levels = (textureFlag && (flags & DDS_MIPMAP)) ? static_cast<uint32_t>(std::bit_width(std::min(width, height))) : 1;

    DDSURFACEDESC2 d = Description(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT);
    d.dwHeight = height;
    d.dwWidth = width;
    d.dwMipMapCount = levels;
    d.ddpfPixelFormat = PixelFormatToDDPixelFormat(format);
    d.dwTextureStage = (flags >> 8) & 7;

    const bool compressed = IsCompressedFormat(format);
    const bool texture = textureFlag || compressed;
    DWORD& caps = d.ddsCaps.dwCaps;
    DWORD& caps2 = d.ddsCaps.dwCaps2;
    if (!texture) {
        caps = DDSCAPS_OFFSCREENPLAIN;
    } else {
        d.dwFlags |= DDSD_MIPMAPCOUNT | DDSD_TEXTURESTAGE;
        caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        if (!compressed)
            caps |= DDSCAPS_ALLOCONLOAD;
    }
    if ((flags & DDS_DEPTH) || format.Has(PF_DEPTH))
        caps |= DDSCAPS_ZBUFFER;
    if (flags & DDS_MANAGED) {
        caps2 |= DDSCAPS2_TEXTUREMANAGE;
        caps |= DDSCAPS_TEXTURE;
    } else if (flags & DDS_LOCALVIDMEM) {
        caps |= DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY;
    } else if (flags & DDS_NONLOCALVIDMEM) {
        caps |= DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY;
    } else if ((flags & DDS_SYSTEMMEMORY) || !texture) {
        caps |= DDSCAPS_SYSTEMMEMORY;
    } else {
        // By the device's texture memory; without a device, system memory.
        const DXDeviceRecord* device = CDirect3D::GetDevice();
        DWORD deviceCaps = device ? device->Description().dwDevCaps : 0;
        if (deviceCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM)
            caps |= DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY;
        else if (deviceCaps & D3DDEVCAPS_TEXTUREVIDEOMEMORY)
            caps |= DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY;
        else
            caps |= DDSCAPS_SYSTEMMEMORY;
    }
    if (texture) {
        if (flags & DDS_HINTSTATIC)
            caps2 |= DDSCAPS2_HINTSTATIC;
        if (flags & DDS_HINTDYNAMIC)
            caps2 |= DDSCAPS2_HINTDYNAMIC;
        if (flags & DDS_DEPTH)
            caps2 |= DDSCAPS2_HINTANTIALIASING;
    }

    HRESULT hr = g_DirectDraw->CreateSurface(&d, &m_surface, nullptr);
    if (hr != DD_OK) {
        m_surface = nullptr;
        DXCheckDirectDraw("CDirectDrawSurface::Initialize", hr);
    }
    // From here the surface is ours: a failure below releases it through Release.
    m_flags = DDS_OWNS_SURFACE;
    m_pitch = 1;
    if (texture) {
        hr = m_surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&m_texture));
        if (hr != DD_OK) {
            m_texture = nullptr;
            Release();
            DXCheckDirectDraw("CDirectDrawSurface::Initialize", hr);
        }
        if (!compressed) {
            hr = m_texture->Load(m_texture);
            if (hr != DD_OK) {
                Release();
                DXCheckDirectDraw("CDirectDrawSurface::Initialize", hr);
            }
        }
    }
    DDSURFACEDESC2 got = Description(kDescribedFields);
    hr = m_surface->GetSurfaceDesc(&got);
    if (hr != DD_OK) {
        Release();
        DXCheckDirectDraw("CDirectDrawSurface::Initialize", hr);
    }
    int32_t pitch = (got.dwFlags & DDSD_LINEARSIZE) ? static_cast<int32_t>(got.dwLinearSize)
                                                     : PitchInPixels(got.lPitch, format.bpp);
    Init(got.dwWidth, got.dwHeight, PixelFormatFromDDPixelFormat(got.ddpfPixelFormat), pitch,
        (flags & DDS_CREATION_MASK) | DDS_OWNS_SURFACE, levels);

    // DirectDraw palettes have 2, 4, 16 or 256 entries: other paletted depths get none.
    uint32_t bits = m_format.bpp;
    if (m_format.Has(PF_PALETTED) && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) {
        m_palette.Initialize(1u << bits);
        m_surface->SetPalette(m_palette.m_palette);
    }

    if (texture) {
        DDSURFACEDESC2 test = Description(DDSD_LPSURFACE | DDSD_PITCH);
        hr = m_surface->Lock(nullptr, &test, DDLOCK_WAIT, nullptr);
        if (hr == DDERR_UNSUPPORTED)
            m_flags |= DDS_CANNOT_LOCK;
        else if (hr == DD_OK && (hr = m_surface->Unlock(nullptr)) != DD_OK)
            Log("Erreur( CDirectDrawSurface \\ Initialize ) : la texture reste verrouillee (0x%08x) !\n",
                static_cast<unsigned>(hr));
    }
}

void CDirectDrawSurface::InitializeFromSurface(IDirectDrawSurface4* surface)
{
    Release();
    m_surface = surface;
    if (!surface)
        return;
    DDSURFACEDESC2 got = Description(kDescribedFields);
    HRESULT hr = surface->GetSurfaceDesc(&got);
    if (hr != DD_OK) {
        m_surface = nullptr;
        DXCheckDirectDraw("CDirectDrawSurface::Initialize", hr);
    }
    CPixelFormat format = PixelFormatFromDDPixelFormat(got.ddpfPixelFormat);
    Init(got.dwWidth, got.dwHeight, format, PitchInPixels(got.lPitch, format.bpp), 0, 1);
}

void CDirectDrawSurface::Release()
{
    if (m_pitch != 0) {
        if (IsLocked()) {
            // A surface let go is let go, whatever its unlock answers (Release runs in destructors).
            try {
                Unlock();
            } catch (const std::exception& e) {
                Log("%s", e.what());
            }
        }
        if (m_flags & DDS_OWNS_SURFACE) {
            DXRelease(m_texture);
            m_palette.Release();
            DXRelease(m_surface);
        }
    }
    DXRelease(m_staging);
    m_surface = nullptr;
    m_texture = nullptr;
    m_lockedSurface = nullptr;
    Reset();
}

IDirectDrawSurface4* CDirectDrawSurface::MipLevel(uint32_t level)
{
    IDirectDrawSurface4* target = m_surface;
    for (uint32_t i = 0; i < level; ++i) {
        DDSCAPS2 caps {};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface4* next = nullptr;
        HRESULT hr = target->GetAttachedSurface(&caps, &next);
        if (hr != DD_OK)
            DXCheckDirectDraw("CDirectDrawSurface::Lock", hr);
        next->Release(); // the chain keeps its levels
        target = next;
    }
    return target;
}

void CDirectDrawSurface::LockTarget(IDirectDrawSurface4* target, DDSURFACEDESC2* description)
{
    HRESULT hr;
    do {
        *description = Description(DDSD_LPSURFACE | DDSD_PITCH);
        hr = target->Lock(nullptr, description, DDLOCK_WAIT, nullptr);
    } while (hr == DDERR_SURFACEBUSY);
    if (hr != DD_OK)
        DXCheckDirectDraw("CDirectDrawSurface::Lock", hr);
}

void CDirectDrawSurface::Lock(uint32_t level)
{
    if (!m_surface)
        return;
    const bool texture = m_texture || (m_flags & DDS_TEXTURE);
    DDSURFACEDESC2 locked;
    if (!(m_flags & DDS_CANNOT_LOCK)) {
        IDirectDrawSurface4* target = (texture && level > 0) ? MipLevel(level) : m_surface;
        LockTarget(target, &locked);
        m_lockedSurface = target;
    } else {
        DDSURFACEDESC2 d = Description(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT);
        d.dwWidth = std::max<uint32_t>(1, m_width >> level);
        d.dwHeight = std::max<uint32_t>(1, m_height >> level);
        d.ddpfPixelFormat = PixelFormatToDDPixelFormat(m_format);
        d.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE;
        HRESULT hr = g_DirectDraw ? g_DirectDraw->CreateSurface(&d, &m_staging, nullptr) : DDERR_INVALIDOBJECT;
        if (hr != DD_OK) {
            m_staging = nullptr;
            DXCheckDirectDraw("CDirectDrawSurface::Lock", hr);
        }
        // The staging texture starts with the level's pixels, so that what the
        // caller does not write goes back unchanged at Unlock.
        LoadTexture(m_staging, MipLevel(level));
        try {
            LockTarget(m_staging, &locked);
        } catch (...) {
            DXRelease(m_staging);
            throw;
        }
        m_lockedSurface = m_staging;
    }
    m_savedWidth = m_width;
    m_savedHeight = m_height;
    if (locked.dwFlags & DDSD_LINEARSIZE) {
        m_pitch = static_cast<int32_t>(locked.dwLinearSize);
    } else {
        m_width = locked.dwWidth;
        m_height = locked.dwHeight;
        m_pitch = PitchInPixels(locked.lPitch, m_format.bpp);
    }
    m_lockedLevel = level;
    m_data = static_cast<uint8_t*>(locked.lpSurface);
}

void CDirectDrawSurface::Unlock()
{
    if (!m_lockedSurface)
        return;
    // The surface counts as unlocked whatever the answer, so that a failure is said once.
    IDirectDrawSurface4* locked = m_lockedSurface;
    m_lockedSurface = nullptr;
    m_width = m_savedWidth;
    m_height = m_savedHeight;
    HRESULT hr = locked->Unlock(nullptr);
    if (m_flags & DDS_CANNOT_LOCK) {
        if (hr == DD_OK)
            LoadTexture(MipLevel(m_lockedLevel), m_staging);
        DXRelease(m_staging);
    }
    if (hr != DD_OK)
        DXCheckDirectDraw("CDirectDrawSurface::Unlock", hr);
}

HDC CDirectDrawSurface::GetDC()
{
    HDC dc = nullptr;
    HRESULT hr;
    do
        hr = m_surface->GetDC(&dc);
    while (hr == DDERR_WASSTILLDRAWING);
    if (hr != DD_OK)
        DXCheckDirectDraw("CDirectDrawSurface::GetDC", hr);
    return dc;
}

void CDirectDrawSurface::ReleaseDC(HDC dc)
{
    HRESULT hr = m_surface->ReleaseDC(dc);
    if (hr != DD_OK)
        DXCheckDirectDraw("CDirectDrawSurface::ReleaseDC", hr);
}

// ---- free operations --------------------------------------------------------------------------

namespace {
void ColourFill(CDirectDrawSurface* surface, RECT* rect, const CColor& colour)
{
    if (!surface->m_surface)
        return;
    DDBLTFX effects {};
    effects.dwSize = 100;
    effects.dwFillColor = surface->m_format.ColorToPixel(colour);
    HRESULT hr = surface->m_surface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &effects);
    if (hr != DD_OK)
        DXCheckDirectDraw("Clear", hr);
}

void SurfaceBlit(CDirectDrawSurface* destination, RECT* destinationRect, CDirectDrawSurface* source,
    RECT* sourceRect, uint32_t bltFlags)
{
    if (!destination->m_surface || !source->m_surface)
        return;
    HRESULT hr = destination->m_surface->Blt(destinationRect, source->m_surface, sourceRect, bltFlags, nullptr);
    if (hr != DD_OK)
        DXCheckDirectDraw("Blit", hr);
}
} // namespace

void Clear(CDirectDrawSurface* surface, const CColor& colour)
{
    if (surface->IsLocked())
        ClearSurface(*surface, colour);
    else
        ColourFill(surface, nullptr, colour);
}

void ClearRect(CDirectDrawSurface* surface, const CScreenRect& rect, const CColor& colour)
{
    if (surface->IsLocked()) {
        FillRect(*surface, rect, colour);
        return;
    }
    RECT r = ToRect(rect);
    ColourFill(surface, &r, colour);
}

void Blit(CDirectDrawSurface* destination, CDirectDrawSurface* source, uint32_t bltFlags)
{
    if (destination->IsLocked() || source->IsLocked())
        SoftBlit(*destination, *source);
    else
        SurfaceBlit(destination, nullptr, source, nullptr, bltFlags);
}

void BlitRect(CDirectDrawSurface* destination, const CScreenRect& destinationRect, CDirectDrawSurface* source,
    const CScreenRect& sourceRect, uint32_t bltFlags)
{
    if (destination->IsLocked() || source->IsLocked()) {
        // The software copy stretches like the DirectDraw blit.
        SoftBlitRect(*destination, destinationRect, *source, sourceRect);
        return;
    }
    RECT to = ToRect(destinationRect);
    RECT from = ToRect(sourceRect);
    SurfaceBlit(destination, &to, source, &from, bltFlags);
}
