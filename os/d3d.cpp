#include "os/d3d.h"

#include "os/d3dgl.h"
#include "os/dxstandin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using dxstandin::Enter;
using dxstandin::GetMachine;

namespace {

const dxstandin::DeviceInfo* FindDevice(REFCLSID guid)
{
    for (const dxstandin::DeviceInfo& d : GetMachine().devices)
        if (d.hasGuid && d.guid == guid)
            return &d;
    return nullptr;
}

DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }

// A value in [0, 1] spread over the bits of a mask.
DWORD Scaled(float value, DWORD mask)
{
    if (mask == 0)
        return 0;
    int shift = std::countr_zero(mask);
    uint64_t top = (mask >> shift);
    float clamped = std::clamp(value, 0.0f, 1.0f);
    return static_cast<DWORD>(static_cast<uint64_t>(std::lround(clamped * static_cast<double>(top))) << shift) & mask;
}

} // namespace

DWORD VertexSizeOfFVF(DWORD format)
{
    DWORD size;
    switch (format & 0xE) {
    case D3DFVF_XYZ:
        size = 12;
        break;
    case D3DFVF_XYZRHW:
        size = 16;
        break;
    default:
        return 0;
    }
    if (format & D3DFVF_NORMAL)
        size += 12;
    if (format & 0x20) // reserved word
        size += 4;
    if (format & D3DFVF_DIFFUSE)
        size += 4;
    if (format & D3DFVF_SPECULAR)
        size += 4;
    size += ((format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) * 8;
    return size;
}

// ---- texture ------------------------------------------------------------------------------

IDirect3DTexture2::IDirect3DTexture2(IDirectDrawSurface4* surface)
    : m_surface(surface)
{
    m_surface->Root()->AddRef();
}

IDirect3DTexture2::~IDirect3DTexture2() { m_surface->Root()->Release(); }

HRESULT IDirect3DTexture2::Load(IDirect3DTexture2* source)
{
    if (HRESULT hr = Enter("IDirect3DTexture2::Load"))
        return hr;
    if (!source)
        return DDERR_INVALIDPARAMS;
    IDirectDrawSurface4* d = m_surface;
    IDirectDrawSurface4* s = source->m_surface;
    if (d->m_lost || s->m_lost)
        return DDERR_SURFACELOST;
    if (d->m_locked || s->m_locked)
        return DDERR_SURFACEBUSY;
    if (d == s) {
        for (; d; d = d->m_next) {
            d->m_loaded = true;
            d3dgl::MemoryWritten(d, nullptr);
        }
        return DD_OK;
    }
    // Level by level while the two chains have levels of one size.
    bool first = true;
    for (; d && s; d = d->m_next, s = s->m_next) {
        bool sameFormat = d->m_format.dwFlags == s->m_format.dwFlags && d->m_format.dwFourCC == s->m_format.dwFourCC
            && d->m_format.dwRGBBitCount == s->m_format.dwRGBBitCount;
        if (d->m_width != s->m_width || d->m_height != s->m_height || !sameFormat) {
            if (first)
                return DDERR_INVALIDPARAMS;
            break;
        }
        d3dgl::BeforeAccess(s);
        if (d->IsCompressed()) {
            std::memcpy(d->Memory(), s->Memory(), std::min(d->m_bytes, s->m_bytes));
        } else {
            size_t rowBytes = (static_cast<size_t>(d->m_width) * d->m_format.dwRGBBitCount + 7) / 8;
            for (DWORD y = 0; y < d->m_height; ++y)
                std::memcpy(d->Memory() + static_cast<size_t>(y) * d->m_pitch,
                    s->Memory() + static_cast<size_t>(y) * s->m_pitch, rowBytes);
        }
        d->m_loaded = true;
        d3dgl::MemoryWritten(d, nullptr);
        first = false;
    }
    return DD_OK;
}

// ---- viewport ----------------------------------------------------------------------------

IDirect3DViewport3::~IDirect3DViewport3() = default;

HRESULT IDirect3DViewport3::SetViewport2(D3DVIEWPORT2* viewport)
{
    if (HRESULT hr = Enter("IDirect3DViewport3::SetViewport2"))
        return hr;
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    m_viewport = *viewport;
    m_set = true;
    return DD_OK;
}

HRESULT IDirect3DViewport3::GetViewport2(D3DVIEWPORT2* viewport)
{
    if (HRESULT hr = Enter("IDirect3DViewport3::GetViewport2"))
        return hr;
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    *viewport = m_viewport;
    return DD_OK;
}

HRESULT IDirect3DViewport3::Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil)
{
    if (HRESULT hr = Enter("IDirect3DViewport3::Clear2"))
        return hr;
    if (!m_device || (count > 0 && !rects))
        return DDERR_INVALIDPARAMS;
    m_device->Record("Clear2", { count, flags, colour, FloatBits(z), stencil }, this);
    // Each copy is cleared where it is the newer one (the same bytes either way).
    IDirectDrawSurface4* target = m_device->m_target;
    IDirectDrawSurface4* depth = nullptr;
    for (IDirectDrawSurface4* s : target->m_attachments)
        if (s->m_caps.dwCaps & DDSCAPS_ZBUFFER)
            depth = s;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth)
        return D3DERR_ZBUFFER_NOTPRESENT;
    if (target->m_lost || (depth && depth->m_lost))
        return DDERR_SURFACELOST;
    for (DWORD i = 0; i < count; ++i) {
        RECT r = { std::max(rects[i].x1, static_cast<LONG>(m_viewport.dwX)),
            std::max(rects[i].y1, static_cast<LONG>(m_viewport.dwY)),
            std::min(rects[i].x2, static_cast<LONG>(m_viewport.dwX + m_viewport.dwWidth)),
            std::min(rects[i].y2, static_cast<LONG>(m_viewport.dwY + m_viewport.dwHeight)) };
        r.right = std::min(r.right, static_cast<LONG>(target->m_width));
        r.bottom = std::min(r.bottom, static_cast<LONG>(target->m_height));
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        if (flags & D3DCLEAR_TARGET) {
            const DDPIXELFORMAT& f = target->m_format;
            DWORD pixel = PlaceChannel8((colour >> 16) & 0xFF, f.dwRBitMask) | PlaceChannel8((colour >> 8) & 0xFF, f.dwGBitMask)
                | PlaceChannel8(colour & 0xFF, f.dwBBitMask) | PlaceChannel8(colour >> 24, f.dwRGBAlphaBitMask);
            if (!d3dgl::ClearColour(target, r, pixel) && target->Fill(r, pixel) == DD_OK)
                d3dgl::MemoryWritten(target, &r);
        }
        if (depth && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
            const DDPIXELFORMAT& f = depth->m_format;
            DWORD stencilMask = (f.dwFlags & DDPF_STENCILBUFFER) ? f.dwStencilBitMask : 0;
            DWORD value = Scaled(z, f.dwZBitMask);
            if (stencilMask)
                value |= (stencil << std::countr_zero(stencilMask)) & stencilMask;
            if (!d3dgl::ClearDepth(depth, r, value) && depth->Fill(r, value) == DD_OK)
                d3dgl::MemoryWritten(depth, &r);
        }
    }
    return DD_OK;
}

// ---- device ------------------------------------------------------------------------------

IDirect3DDevice3::IDirect3DDevice3(const GUID& guid, IDirectDrawSurface4* target)
    : m_guid(guid)
    , m_target(target)
{
    m_target->AddRef();
    bool depth = std::any_of(target->m_attachments.begin(), target->m_attachments.end(),
        [](IDirectDrawSurface4* s) { return s->m_caps.dwCaps & DDSCAPS_ZBUFFER; });
    m_renderStates = { { D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1 }, { D3DRENDERSTATE_ZENABLE, depth ? D3DZB_TRUE : D3DZB_FALSE },
        { D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID }, { D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD },
        { D3DRENDERSTATE_ZWRITEENABLE, 1 }, { D3DRENDERSTATE_LASTPIXEL, 1 }, { D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE },
        { D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO }, { D3DRENDERSTATE_CULLMODE, D3DCULL_CCW },
        { D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL }, { D3DRENDERSTATE_ALPHAFUNC, D3DCMP_ALWAYS } };
    for (DWORD stage = 0; stage < kStages; ++stage)
        m_stageStates[stage] = { { D3DTSS_COLOROP, stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE },
            { D3DTSS_COLORARG1, D3DTA_TEXTURE }, { D3DTSS_COLORARG2, D3DTA_CURRENT },
            { D3DTSS_ALPHAOP, stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE }, { D3DTSS_ALPHAARG1, D3DTA_TEXTURE },
            { D3DTSS_ALPHAARG2, D3DTA_CURRENT }, { D3DTSS_TEXCOORDINDEX, stage }, { D3DTSS_ADDRESS, D3DTADDRESS_WRAP },
            { D3DTSS_ADDRESSU, D3DTADDRESS_WRAP }, { D3DTSS_ADDRESSV, D3DTADDRESS_WRAP },
            { D3DTSS_MAGFILTER, D3DTFG_POINT }, { D3DTSS_MINFILTER, D3DTFN_POINT }, { D3DTSS_MIPFILTER, D3DTFP_NONE } };
}

IDirect3DDevice3::~IDirect3DDevice3()
{
    for (IDirect3DViewport3* v : m_viewports) {
        v->m_device = nullptr;
        v->Release();
    }
    for (IDirect3DTexture2* t : m_textures)
        if (t)
            t->Release();
    m_target->Release();
}

D3DCALLRECORD* IDirect3DDevice3::Record(const char* name, std::initializer_list<DWORD> args, const void* object)
{
    if (!dxstandin::CallLogOn())
        return nullptr;
    m_calls.push_back({ name, args, object, {} });
    return &m_calls.back();
}

HRESULT IDirect3DDevice3::AddViewport(IDirect3DViewport3* viewport)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::AddViewport"))
        return hr;
    Record("AddViewport", {}, viewport);
    if (!viewport || viewport->m_device)
        return DDERR_INVALIDPARAMS;
    viewport->AddRef();
    viewport->m_device = this;
    m_viewports.push_back(viewport);
    return DD_OK;
}

HRESULT IDirect3DDevice3::DeleteViewport(IDirect3DViewport3* viewport)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::DeleteViewport"))
        return hr;
    Record("DeleteViewport", {}, viewport);
    auto it = std::find(m_viewports.begin(), m_viewports.end(), viewport);
    if (it == m_viewports.end())
        return DDERR_INVALIDPARAMS;
    m_viewports.erase(it);
    if (m_current == viewport)
        m_current = nullptr;
    viewport->m_device = nullptr;
    viewport->Release();
    return DD_OK;
}

HRESULT IDirect3DDevice3::SetCurrentViewport(IDirect3DViewport3* viewport)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::SetCurrentViewport"))
        return hr;
    Record("SetCurrentViewport", {}, viewport);
    if (std::find(m_viewports.begin(), m_viewports.end(), viewport) == m_viewports.end())
        return DDERR_INVALIDPARAMS;
    m_current = viewport;
    return DD_OK;
}

HRESULT IDirect3DDevice3::GetCurrentViewport(IDirect3DViewport3** viewport)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::GetCurrentViewport"))
        return hr;
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    *viewport = m_current;
    if (m_current)
        m_current->AddRef();
    return DD_OK;
}

HRESULT IDirect3DDevice3::BeginScene()
{
    if (HRESULT hr = Enter("IDirect3DDevice3::BeginScene"))
        return hr;
    Record("BeginScene", {});
    if (m_inScene)
        return D3DERR_SCENE_IN_SCENE;
    m_inScene = true;
    return DD_OK;
}

HRESULT IDirect3DDevice3::EndScene()
{
    if (HRESULT hr = Enter("IDirect3DDevice3::EndScene"))
        return hr;
    Record("EndScene", {});
    if (!m_inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    m_inScene = false;
    return DD_OK;
}

HRESULT IDirect3DDevice3::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::SetRenderState"))
        return hr;
    Record("SetRenderState", { state, value });
    m_renderStates[state] = value;
    return DD_OK;
}

HRESULT IDirect3DDevice3::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::GetRenderState"))
        return hr;
    Record("GetRenderState", { state });
    if (!value)
        return DDERR_INVALIDPARAMS;
    auto it = m_renderStates.find(state);
    *value = it == m_renderStates.end() ? 0 : it->second;
    return DD_OK;
}

HRESULT IDirect3DDevice3::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::SetTextureStageState"))
        return hr;
    Record("SetTextureStageState", { stage, state, value });
    if (stage >= kStages)
        return DDERR_INVALIDPARAMS;
    m_stageStates[stage][state] = value;
    // The address mode of both directions at once.
    if (state == D3DTSS_ADDRESS)
        m_stageStates[stage][D3DTSS_ADDRESSU] = m_stageStates[stage][D3DTSS_ADDRESSV] = value;
    return DD_OK;
}

HRESULT IDirect3DDevice3::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::GetTextureStageState"))
        return hr;
    Record("GetTextureStageState", { stage, state });
    if (stage >= kStages || !value)
        return DDERR_INVALIDPARAMS;
    auto it = m_stageStates[stage].find(state);
    *value = it == m_stageStates[stage].end() ? 0 : it->second;
    return DD_OK;
}

HRESULT IDirect3DDevice3::SetTexture(DWORD stage, IDirect3DTexture2* texture)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::SetTexture"))
        return hr;
    Record("SetTexture", { stage }, texture);
    if (stage >= kStages)
        return DDERR_INVALIDPARAMS;
    if (texture)
        texture->AddRef();
    if (m_textures[stage])
        m_textures[stage]->Release();
    m_textures[stage] = texture;
    return DD_OK;
}

HRESULT IDirect3DDevice3::GetTexture(DWORD stage, IDirect3DTexture2** texture)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::GetTexture"))
        return hr;
    if (stage >= kStages || !texture)
        return DDERR_INVALIDPARAMS;
    *texture = m_textures[stage];
    if (*texture)
        (*texture)->AddRef();
    return DD_OK;
}

HRESULT IDirect3DDevice3::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::SetTransform"))
        return hr;
    if (!matrix) {
        Record("SetTransform", { state });
        return DDERR_INVALIDPARAMS;
    }
    const float* values = &matrix->_11;
    if (D3DCALLRECORD* call = Record("SetTransform", { state }))
        for (int i = 0; i < 16; ++i)
            call->args.push_back(FloatBits(values[i]));
    m_transforms[state] = *matrix;
    return DD_OK;
}

HRESULT IDirect3DDevice3::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::GetTransform"))
        return hr;
    if (!matrix)
        return DDERR_INVALIDPARAMS;
    auto it = m_transforms.find(state);
    if (it != m_transforms.end()) {
        *matrix = it->second;
    } else {
        *matrix = {};
        matrix->_11 = matrix->_22 = matrix->_33 = matrix->_44 = 1.0f;
    }
    return DD_OK;
}

HRESULT IDirect3DDevice3::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD count,
    DWORD flags)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::DrawPrimitive"))
        return hr;
    D3DCALLRECORD* call = Record("DrawPrimitive", { type, vertexFormat, count, flags });
    DWORD size = VertexSizeOfFVF(vertexFormat);
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN || size == 0 || (count > 0 && !vertices))
        return DDERR_INVALIDPARAMS;
    const BYTE* bytes = static_cast<const BYTE*>(vertices);
    if (call)
        call->vertices.assign(bytes, bytes + static_cast<size_t>(size) * count);
    if (!m_inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    if (count > 0 && d3dgl::PixelsOn())
        Draw(type, vertexFormat, bytes, count);
    return DD_OK;
}

void IDirect3DDevice3::Draw(D3DPRIMITIVETYPE type, DWORD vertexFormat, const BYTE* vertices, DWORD count)
{
    d3dgl::DrawState state {};
    for (const auto& [name, value] : m_renderStates)
        if (name < 64)
            state.render[name] = value;
    for (int stage = 0; stage < 2; ++stage) {
        for (const auto& [name, value] : m_stageStates[stage])
            if (name < 32)
                state.stage[stage][name] = value;
        state.texture[stage] = m_textures[stage] ? m_textures[stage]->Surface() : nullptr;
    }
    state.target = m_target;
    for (IDirectDrawSurface4* s : m_target->m_attachments)
        if (s->m_caps.dwCaps & DDSCAPS_ZBUFFER)
            state.depth = s;
    if (m_current && m_current->m_set) {
        const D3DVIEWPORT2& v = m_current->m_viewport;
        state.viewport = { static_cast<LONG>(v.dwX), static_cast<LONG>(v.dwY), static_cast<LONG>(v.dwX + v.dwWidth),
            static_cast<LONG>(v.dwY + v.dwHeight) };
    } else {
        state.viewport = { 0, 0, static_cast<LONG>(m_target->m_width), static_cast<LONG>(m_target->m_height) };
    }
    d3dgl::Draw(state, type, vertexFormat, vertices, count);
}

HRESULT IDirect3DDevice3::GetRenderTarget(IDirectDrawSurface4** target)
{
    if (HRESULT hr = Enter("IDirect3DDevice3::GetRenderTarget"))
        return hr;
    if (!target)
        return DDERR_INVALIDPARAMS;
    m_target->AddRef();
    *target = m_target;
    return DD_OK;
}

// ---- Direct3D ----------------------------------------------------------------------------

IDirect3D3::IDirect3D3(IDirectDraw4* directDraw)
    : m_directDraw(directDraw)
{
    m_directDraw->AddRef();
}

IDirect3D3::~IDirect3D3() { m_directDraw->Release(); }

HRESULT IDirect3D3::EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context)
{
    if (HRESULT hr = Enter("IDirect3D3::EnumDevices"))
        return hr;
    if (!callback)
        return DDERR_INVALIDPARAMS;
    std::vector<dxstandin::DeviceInfo> devices = GetMachine().devices;
    for (dxstandin::DeviceInfo& d : devices) {
        std::string description = d.description, name = d.name;
        D3DDEVICEDESC* hardware = d.hasDescriptions ? &d.hardware : nullptr;
        D3DDEVICEDESC* software = d.hasDescriptions ? &d.software : nullptr;
        if (callback(d.hasGuid ? &d.guid : nullptr, description.data(), name.data(), hardware, software, context)
            == D3DENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT IDirect3D3::EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context)
{
    if (HRESULT hr = Enter("IDirect3D3::EnumZBufferFormats"))
        return hr;
    if (!callback)
        return DDERR_INVALIDPARAMS;
    const dxstandin::DeviceInfo* found = FindDevice(device);
    if (!found)
        return D3DERR_INVALID_DEVICE;
    std::vector<DDPIXELFORMAT> formats = found->depthFormats;
    for (DDPIXELFORMAT& f : formats)
        if (callback(&f, context) == D3DENUMRET_CANCEL)
            break;
    return DD_OK;
}

HRESULT IDirect3D3::CreateDevice(REFCLSID device, IDirectDrawSurface4* target, IDirect3DDevice3** result, void* outer)
{
    if (HRESULT hr = Enter("IDirect3D3::CreateDevice"))
        return hr;
    if (!result || !target || outer)
        return DDERR_INVALIDPARAMS;
    *result = nullptr;
    if (!FindDevice(device))
        return D3DERR_INVALID_DEVICE;
    if (!(target->Caps() & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    *result = new IDirect3DDevice3(device, target);
    return DD_OK;
}

HRESULT IDirect3D3::CreateViewport(IDirect3DViewport3** viewport, void* outer)
{
    if (HRESULT hr = Enter("IDirect3D3::CreateViewport"))
        return hr;
    if (!viewport || outer)
        return DDERR_INVALIDPARAMS;
    *viewport = new IDirect3DViewport3;
    return DD_OK;
}
