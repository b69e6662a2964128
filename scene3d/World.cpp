/*
 * Runs the 3D frame and owns the resources behind it, on a Direct3D or a software path chosen by
 * asking the core again at each step. CheckDeviceCaps sets up the device and the state blocks and
 * sizes the surfaces; BeginFrame and EndFrame then bracket the drawing. On the software path the
 * back buffer is copied into a 16-bit target, drawn over and copied back, with the surfaces locked
 * in between. Textures keep their names, so a display change can drop their pixels and reload them
 * in place without disturbing pointers to the map entries.
 */
#include "scene3d/World.h"

#include "core/Core.h"
#include "files/FileManager.h"
#include "files/Tga.h"
#include "gfx2d/Draw.h"
#include "log/Log.h"
#include "math3d/DbRecords.h"
#include "pixel/Fill.h"
#include "platform/DirectDrawWindow.h"
#include "platform/DirectX.h"
#include "platform/Trace.h"
#include "scene3d/Scene3D.h"

#include <istream>

namespace {

// The screen: the back buffer's size, or nothing without one.
bool ScreenSize(const CDirectDrawSurface* back, uint32_t& width, uint32_t& height)
{
    // On false the outputs keep the caller's values; BeginFrame relies on this by starting them at
    // zero.
    if (!back || !back->m_width || !back->m_height)
        return false;
    width = back->m_width;
    height = back->m_height;
    return true;
}

CDirectDrawSurface* WindowBackBuffer()
{
    CCore* core = CCore::Existing();
    return core ? core->GetDirectDrawWindow()->GetBackBuffer() : nullptr;
}

void Trace(const char* line)
{
    TraceStream << line << std::endl;
}

// The lock of the 3D frame: the write bit in the flag word, then level 0; a
// surface not made (no screen yet) is left alone.
bool Made(const CDirectDrawSurface& surface)
{
    return surface.m_surface != nullptr;
}
bool Made(const CMemorySurface& surface)
{
    return surface.Block() != nullptr;
}

template <class Surface> void FrameLock(Surface& buffer)
{
    if (Made(buffer))
        buffer.LockWithFlags(PB_LOCK_WRITE, 0);
}

template <class Surface> void FrameUnlock(Surface& buffer)
{
    if (!buffer.IsLocked())
        return;
    // The mask clears bits 28, 29 and 31 of the flag word and leaves bit 30, before the surface is
    // unlocked.
    buffer.m_flags &= 0x4FFFFFFF;
    buffer.Unlock();
}

} // namespace

// The scan stops at the first difference or at the end of a name. For "ab" and "ABC" the first
// name runs out first, which gives true; for "AB" and "ab" both run out together, which gives
// false, as a strict order needs for equal names.
bool NoCaseLess(const std::string& a, const std::string& b)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    size_t i = 0;
    while (i < a.size() && i < b.size() && upper(a[i]) == upper(b[i]))
        ++i;
    if (i == a.size())
        return i < b.size();
    if (i == b.size())
        return false;
    return static_cast<signed char>(upper(a[i])) < static_cast<signed char>(upper(b[i]));
}

C3DWorld::C3DWorld()
{
    // The outputs point at this object's own state blocks. The software output has no rasteriser
    // until the first software BeginFrame.
    m_d3dRenderer.m_output = C3DHardOutput { this, &m_d3dState };
    m_softRenderer.m_output = C3DSoftOutput { nullptr, &m_softState };
    m_d3dRenderer.m_vertices.reserve(2048);
    m_d3dRenderer.m_polygons.reserve(2048);
    m_d3dRenderer.m_sorted.reserve(2048);
    m_softRenderer.m_vertices.reserve(2048);
    m_softRenderer.m_polygons.reserve(2048);
    m_softRenderer.m_sorted.reserve(2048);
}

C3DWorld::~C3DWorld()
{
    // Done in the body, while the renderers are still alive: a scene's destructor calls
    // ForgetLight, which uses them.
    for (auto& [name, scene] : m_scenes)
        delete scene;
    m_scenes.clear();
}

CDirectDrawSurface* C3DWorld::BackBuffer() const
{
    return m_backBuffer ? m_backBuffer : WindowBackBuffer();
}

bool C3DWorld::Hardware()
{
    CCore* core = CCore::Existing();
    return core && core->IsHardware();
}

// Needs a device: CheckDeviceCaps tests g_D3DDevice before the call, and clears the caps word that
// bits are added to here.
void C3DWorld::SetUpDevice()
{
    IDirect3DDevice3* device = g_D3DDevice;
    const DXDeviceRecord* record = CDirect3D::GetDevice();
    if (record) {
        const D3DPRIMCAPS& caps = record->Description().dpcTriCaps;
        struct Line {
            const DWORD* word;
            DWORD bit;
            const char* text;
        };
        const Line lines[] = {
            { &caps.dwSrcBlendCaps, 0x800, "src D3DBLENDCAPS_BOTHSRCALPHA" },
            { &caps.dwSrcBlendCaps, 0x1000, "src D3DPBLENDCAPS_BOTHINVSRCALPHA" },
            { &caps.dwSrcBlendCaps, 0x10, "src D3DPBLENDCAPS_SRCALPHA" },
            { &caps.dwSrcBlendCaps, 0x20, "src D3DPBLENDCAPS_INVSRCALPHA" },
            { &caps.dwDestBlendCaps, 0x10, "dest D3DPBLENDCAPS_SRCALPHA" },
            { &caps.dwDestBlendCaps, 0x20, "dest D3DPBLENDCAPS_INVSRCALPHA" },
            { &caps.dwRasterCaps, 0x80000, "D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT" },
        };
        for (const Line& line : lines)
            if (*line.word & line.bit)
                Trace(line.text);
        // Alpha testing compares with GREATER: set up only where the device offers it.
        if (caps.dwAlphaCmpCaps & D3DPCMPCAPS_GREATER) {
            D3DSaid(device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER), "IDirect3DDevice3::SetRenderState");
            // With GREATER and 63, an alpha of 64 passes the test and 63 is dropped.
            D3DSaid(device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 63), "IDirect3DDevice3::SetRenderState");
            m_d3dState.caps |= D3D_CAPS_ALPHA_TEST;
        }
    }
    m_d3dState.caps |= D3D_CAPS_DEVICE;
    m_d3dState.depthEnable = D3DZB_TRUE;
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE), "IDirect3DDevice3::SetRenderState");
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE), "IDirect3DDevice3::SetRenderState");
    D3DStageZeroSelectsDiffuse(device);
    D3DSaid(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP), "IDirect3DDevice3::SetTextureStageState");
    // LESSEQUAL lets a polygon at the same depth as an earlier one draw over it.
    D3DSaid(device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL), "IDirect3DDevice3::SetRenderState");
    // Disabling stage 1 ends the texture cascade after stage 0.
    D3DSaid(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), "IDirect3DDevice3::SetTextureStageState");
    if (g_DirectDraw) {
        // Zeroed, so a failed query leaves vendor 0 and matches nothing.
        DDDEVICEIDENTIFIER2 identifier {};
        g_DirectDraw->GetDeviceIdentifier(&identifier, 0);
        if (identifier.dwVendorId == 0x10DE) {
            // A non-zero adapter makes C3DScene::Render send its matrices to the device.
            m_d3dState.adapter = 1;
            Trace("NVIDIA card");
        }
    }
    m_d3dState.Reset();
}

bool C3DWorld::CheckDeviceCaps()
{
    m_d3dState.caps = 0;
    m_d3dState.gouraud = 0;
    m_d3dState.depth = 1;
    if (g_D3DDevice)
        SetUpDevice();
    m_softState.gouraud = 0;
    m_softState.depth = 1;
    // The surfaces are made even without a device, so a false result does not rule out software
    // drawing.
    CreateSurfaces();
    return g_D3DDevice != nullptr;
}

// Without a usable back buffer the surfaces stay as they were.
void C3DWorld::CreateSurfaces()
{
    uint32_t width = 0, height = 0;
    if (!ScreenSize(BackBuffer(), width, height))
        return;
    CPixelFormat depthFormat;
    if (m_rasterizer)
        m_rasterizer->GetZBufferFormat(&depthFormat);
    m_depth.Release();
    m_depth.Create(width, height, depthFormat, int32_t(width), 1);
    m_renderTarget.Initialize(width, height, PixelFormatFromId(PFID_R5G6B5), DDS_LOCALVIDMEM);
}

void C3DWorld::ReleaseTextures()
{
    for (auto& [name, texture] : m_textures)
        texture.Release();
}

void C3DWorld::RestoreTextures()
{
    // Reloads by the name LoadDbTexture stored in the texture, not by the map key.
    for (auto& [name, texture] : m_textures)
        LoadTgaTexture(texture.name, texture);
}

void C3DWorld::ReleaseSurfaces()
{
    ReleaseTextures();
    // The depth surface is left to CreateSurfaces, which releases it before making it again.
    m_renderTarget.Release();
}

void C3DWorld::RestoreSurfaces()
{
    RestoreTextures();
    // The depth surface follows the screen size too: the rasteriser never
    // addresses it past its size.
    CreateSurfaces();
}

C3DScene* C3DWorld::LoadScene(const std::string& name, const std::string& path)
{
    if (C3DScene* registered = FindScene(name)) {
        Log("Erreur ( C3DWorld \\ LoadScene ) : la scene %s est deja chargee, %s n'est pas lu", name.c_str(),
            path.c_str());
        return registered;
    }
    C3DScene* scene = new C3DScene(path, this);
    if (!scene->Load()) {
        delete scene;
        return nullptr;
    }
    // Registered after a successful Load, so FindScene does not return a half-built scene.
    m_scenes.emplace(name, scene);
    return scene;
}

bool C3DWorld::RemoveScene(const std::string& name)
{
    // Erasing drops the pointer and not the scene, so the caller must already hold it, from
    // LoadScene or FindScene, to destroy it.
    return m_scenes.erase(name) > 0;
}

C3DScene* C3DWorld::FindScene(const std::string& name) const
{
    auto it = m_scenes.find(name);
    return it == m_scenes.end() ? nullptr : it->second;
}

C3DMaterial* C3DWorld::FindMaterial(const std::string& name)
{
    // Compares the material's own name, not the map key, so it walks the map until one matches.
    for (auto& [key, material] : m_materials)
        if (material.name == name)
            return &material;
    return nullptr;
}

void C3DWorld::ClearLights()
{
    ActiveRenderer().ClearLights();
}

void C3DWorld::ForgetLight(const C3DLight* light)
{
    // Both lists, because the hardware flag may have changed since Activate chose a renderer.
    m_d3dRenderer.RemoveLight(light);
    m_softRenderer.RemoveLight(light);
}

void C3DWorld::SetGouraudShading(bool on)
{
    if (Hardware())
        m_d3dState.gouraud = on;
    else
        m_softState.gouraud = on;
}

void C3DWorld::BeginFrame()
{
    uint32_t width = 0, height = 0;
    ScreenSize(BackBuffer(), width, height);
    // The edges are inclusive: 640 x 480 gives (0, 0, 639, 479). With no screen, right and bottom
    // are -1.
    const CScreenRect screen(0, 0, int32_t(width) - 1, int32_t(height) - 1);
    if (Hardware()) {
        if (g_D3DDevice)
            CDirect3DViewport::Viewport(screen);
        m_d3dState.depth = 1;
        if (g_D3DDevice)
            D3DSaid(g_D3DDevice->BeginScene(), "IDirect3DDevice3::BeginScene");
        Rewind();
        m_d3dState.Reset();
        m_d3dRenderer.BeginFrame();
        return;
    }
    if (!m_rasterizer) {
        m_rasterizer = std::make_unique<CSoftRasterizer>();
        // The constructor had no rasteriser to give this output, so it is replaced now that one
        // exists.
        m_softRenderer.m_output = C3DSoftOutput { m_rasterizer.get(), &m_softState };
        // The depth surface made before the rasteriser existed has no format:
        // made again in the one the rasteriser reads.
        CreateSurfaces();
    }
    m_rasterizer->SetViewport(screen);
    m_rasterizer->SetRenderTarget(&m_renderTarget);
    m_rasterizer->SetZBuffer(&m_depth);
    m_softState.depth = 1;
    // The copies between the back buffer and the 16-bit target are made locked,
    // by the software blitter, which converts: a DirectDraw blit cannot change
    // the pixel format (a 32-bit screen).
    CDirectDrawSurface* back = BackBuffer();
    if (back)
        FrameLock(*back);
    FrameLock(m_renderTarget);
    FrameLock(m_depth);
    // The target starts as a copy of what the back buffer shows, because EndFrame copies the
    // target back over it.
    if (back && back->IsLocked() && m_renderTarget.IsLocked())
        Blit(&m_renderTarget, back, 0x1000000);
    if (m_depth.IsLocked())
        ClearSurface(m_depth, CColor::FromValue(0));
    m_rasterizer->BeginScene(0);
    m_softState.mask = 0xFFFF;
    m_softRenderer.BeginFrame();
}

void C3DWorld::EndFrame()
{
    if (Hardware()) {
        // The deferred polygons, farthest first, then whatever the objects left.
        m_d3dRenderer.DrawSortedSpritePolygons();
        // Queued quads must go out before EndScene, as Direct3D draws inside a scene.
        FlushQuads();
        if (IDirect3DDevice3* device = g_D3DDevice) {
            D3DSaid(device->EndScene(), "IDirect3DDevice3::EndScene");
            // Depth writes and tests are left off for whatever is drawn after the 3D frame.
            D3DSaid(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE), "IDirect3DDevice3::SetRenderState");
            D3DSaid(device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE), "IDirect3DDevice3::SetRenderState");
        }
        return;
    }
    m_softRenderer.DrawDeferredSoftware();
    if (m_rasterizer)
        m_rasterizer->EndScene();
    CDirectDrawSurface* back = BackBuffer();
    // The copy needs both surfaces locked, so the unlocks come after it.
    if (back && back->IsLocked() && m_renderTarget.IsLocked())
        Blit(back, &m_renderTarget, 0x1000000);
    if (back)
        FrameUnlock(*back);
    FrameUnlock(m_renderTarget);
    FrameUnlock(m_depth);
}

void LoadTgaTexture(const std::string& name, CDirectDrawSurface& surface)
{
    CCore* core = CCore::Existing();
    const CPixelFormat checkerFormat
        = core && core->GetWorkFormat().bpp ? core->GetWorkFormat() : PixelFormatFromId(PFID_A8R8G8B8);
    CFileManager* files = core ? &core->GetFileManager() : nullptr;
    std::istream* in = !name.empty() && files
        ? files->OpenStream(("tga\\" + name).c_str(), std::ios::in | std::ios::binary)
        : nullptr;
    TgaHeader header;
    CMemorySurface image;
    const bool read = in && ReadTga(*in, header, image);
    if (in)
        files->CloseStream(in);
    // An empty name, a missing core, a file that did not open and an image that could not be read
    // end here alike, with the checkerboard.
    if (!read) {
        surface.Initialize(32, 32, checkerFormat, DDS_TEXTURE | DDS_MANAGED);
        if (surface.m_surface) {
            CPixelBufferLock lock(&surface, PB_LOCK_WRITE);
            DrawCheckerboard(surface, 2);
        }
        return;
    }
    surface.Release();
    CPixelFormat format;
    uint32_t flags;
    if (C3DWorld::Hardware()) {
        CDirectDrawSurface* back = WindowBackBuffer();
        // Counts the alpha bits: a mask of 0x8000 gives 1 and takes the back buffer's format when
        // there is one, while 0xFF000000 gives 8 and takes A8R8G8B8.
        const bool alpha = CountMaskBits(image.m_format.aMask) > 1;
        format = alpha || !back || !back->m_format.bpp ? PixelFormatFromId(PFID_A8R8G8B8) : back->m_format;
        flags = DDS_TEXTURE | DDS_MANAGED;
    } else {
        // The software path uses the same format as its render target.
        format = PixelFormatFromId(PFID_R5G6B5);
        flags = DDS_SYSTEMMEMORY;
    }
    surface.Initialize(header.width, header.height, format, flags);
    if (!surface.m_surface)
        return;
    CPixelBufferLock source(&image, PB_LOCK_READ);
    CPixelBufferLock target(&surface, PB_LOCK_WRITE);
    SoftBlit(surface, image);
}

void LoadDbTexture(const CDbMaterial& material, CTexture& texture)
{
    // RestoreTextures needs this name to load the pixels again.
    texture.name = material.texts[2];
    LoadTgaTexture(material.texts[2], texture);
}
