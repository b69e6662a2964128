#include "render/RenderState.h"

#include "gfx2d/QuadBatch.h"
#include "gfx2d/Texture.h"
#include "math3d/Material.h"
#include "pixel/PixelFormat.h"
#include "platform/DirectX.h"

namespace {

// The device calls of the material set-up, made on the process's device (none
// without one).
struct CDeviceStates {
    IDirect3DDevice3* device = g_D3DDevice;
    void Render(DWORD state, DWORD value) const
    {
        if (device)
            D3DSaid(device->SetRenderState(state, value), "IDirect3DDevice3::SetRenderState");
    }
    void Stage(DWORD stage, DWORD state, DWORD value) const
    {
        if (device)
            D3DSaid(device->SetTextureStageState(stage, state, value), "IDirect3DDevice3::SetTextureStageState");
    }
    void Texture(const CTexture* texture) const
    {
        if (device)
            D3DSaid(device->SetTexture(0, texture->m_texture), "IDirect3DDevice3::SetTexture");
    }
    // Opacity cuts out the texels of alpha 0; without it nothing is cut.
    void AlphaTest(const C3DMaterial& material) const
    {
        if (material.flags & MATERIAL_OPACITY) {
            Render(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
            Render(D3DRENDERSTATE_ALPHAREF, 1);
            Render(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        } else {
            Render(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        }
    }
    // Stage 0 alone: colour and alpha each `op` of the texture and `arg2`;
    // stages 1 and 2 off, colour then alpha.
    void TextureStageAlone(DWORD op, DWORD arg2) const
    {
        Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        Stage(0, D3DTSS_COLOROP, op);
        Stage(0, D3DTSS_COLORARG2, arg2);
        Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        Stage(0, D3DTSS_ALPHAOP, op);
        Stage(0, D3DTSS_ALPHAARG2, arg2);
        Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        Stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        Stage(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        Stage(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    void Blend(DWORD source, DWORD destination) const
    {
        Render(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        Render(D3DRENDERSTATE_SRCBLEND, source);
        Render(D3DRENDERSTATE_DESTBLEND, destination);
    }
};

void SetSwitches(CQuadBatch* batch, bool colour, bool alpha)
{
    if (!batch)
        return;
    batch->m_useColor = colour ? 1 : 0;
    batch->m_useAlpha = alpha ? 1 : 0;
}

void SetColourSwitch(CQuadBatch* batch, bool colour)
{
    if (batch)
        batch->m_useColor = colour ? 1 : 0;
}

// The overrides take the material colour: the vertices take all of it while the
// colour switch is on, its alpha while the alpha switch alone is.
void SetColourFromMaterial(CQuadBatch* batch, const C3DMaterial& material)
{
    if (batch)
        batch->SetVertexColor(PackARGB(material.BaseColor()));
}

bool DefersAlone(const C3DMaterial& material)
{
    return (material.flags & MATERIAL_VARIABLE_TRANSPARENCY) != 0
        && (material.flags & (MATERIAL_ADDITIVE | MATERIAL_SUBTRACTIVE)) == 0;
}

// A texture with a real alpha channel (two bits or more) makes a material translucent.
bool HasAlphaChannel(const CTexture& texture)
{
    return CountMaskBits(texture.m_format.aMask) >= 2;
}

// Additive and subtractive materials: the texture alone, or the texture times
// the material colour times 2 with variable transparency.
void SetAddedColour(const CDeviceStates& d, CQuadBatch* batch, const C3DMaterial& material)
{
    if (material.flags & MATERIAL_VARIABLE_TRANSPARENCY) {
        SetColourFromMaterial(batch, material);
        SetColourSwitch(batch, true);
        d.Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    } else {
        SetColourSwitch(batch, false);
        d.Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    }
}

} // namespace

void D3DStageZeroSelectsDiffuse(IDirect3DDevice3* device)
{
    D3DSaid(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), "IDirect3DDevice3::SetTextureStageState");
    D3DSaid(device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2), "IDirect3DDevice3::SetTextureStageState");
}

void CD3DRenderState::Reset()
{
    if (IDirect3DDevice3* device = g_D3DDevice) {
        D3DSaid(device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP), "IDirect3DDevice3::SetTextureStageState");
        D3DSaid(device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), "IDirect3DDevice3::SetTextureStageState");
        D3DSaid(device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE), "IDirect3DDevice3::SetRenderState");
        D3DStageZeroSelectsDiffuse(device);
        D3DSaid(device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE), "IDirect3DDevice3::SetRenderState");
        D3DSaid(device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE), "IDirect3DDevice3::SetRenderState");
        D3DSaid(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR), "IDirect3DDevice3::SetTextureStageState");
        D3DSaid(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR), "IDirect3DDevice3::SetTextureStageState");
    }
    missingColor = 0;
}

void CD3DRenderState::SetMissingMaterial(CQuadBatch* batch)
{
    missingColor += 0x102030;
    if (batch) {
        batch->SetVertexColor(missingColor);
        batch->m_useColor = 1;
    }
    const CDeviceStates d;
    d.Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d.Render(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
}

void CD3DRenderState::SetDepth(bool write) const
{
    const CDeviceStates d;
    if (write)
        d.Render(D3DRENDERSTATE_ZWRITEENABLE, depth ? TRUE : FALSE);
    d.Render(D3DRENDERSTATE_ZENABLE, depth ? depthEnable : D3DZB_FALSE);
}

void CD3DRenderState::SetD3DMaterial(CQuadBatch* batch, const C3DMaterial* material, uintptr_t, uint32_t)
{
    if (!material) {
        SetMissingMaterial(batch);
        return;
    }
    const CDeviceStates d;
    const C3DMaterial& m = *material;
    if (!m.texture) {
        d.Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        d.Render(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        // A deferred group of variable transparency without texture is drawn
        // through this step alone: its colour and blending, not the last polygon's.
        if (DefersAlone(m)) {
            SetColourFromMaterial(batch, m);
            SetSwitches(batch, false, true);
            d.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        }
        return;
    }
    d.Texture(m.texture);
    if (m.flags & MATERIAL_ADDITIVE) {
        SetAddedColour(d, batch, m);
        d.Blend(D3DBLEND_ONE, D3DBLEND_ONE);
        d.Render(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        return;
    }
    if (m.flags & MATERIAL_TEXTURE_FACTOR) {
        // The texture modulated by the material colour through the texture factor.
        d.TextureStageAlone(D3DTOP_MODULATE, D3DTA_TFACTOR);
        d.Render(D3DRENDERSTATE_TEXTUREFACTOR, PackARGB(m.BaseColor()));
        d.Blend(D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA);
        d.AlphaTest(m);
        return;
    }
    if (HasAlphaChannel(*m.texture)) {
        // The texture as it is, blended by its own alpha.
        SetSwitches(batch, false, false);
        d.TextureStageAlone(D3DTOP_SELECTARG1, D3DTA_CURRENT);
        d.Blend(D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA);
        return;
    }
    // The vertices keep their colour and take the material colour's alpha.
    SetSwitches(batch, false, true);
    SetColourFromMaterial(batch, m);
    d.Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    d.AlphaTest(m);
}

int CD3DRenderState::ApplyMaterial(CQuadBatch* batch, const C3DMaterial* material, uintptr_t, uint32_t)
{
    if (!material) {
        SetMissingMaterial(batch);
        return D3D_DRAW_NOW;
    }
    const bool defer = (caps & D3D_CAPS_DEVICE) != 0;
    const CDeviceStates d;
    const C3DMaterial& m = *material;
    if (DefersAlone(m)) {
        if (defer)
            return D3D_DEFER;
        SetD3DMaterial(batch, material, 0, 0);
    }
    if (!m.texture) {
        SetColourSwitch(batch, false);
        d.Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        d.Render(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        // Depth and alpha test as an opaque textured group has them, so that no
        // earlier group's state decides whether this one is depth-tested.
        SetDepth(true);
        d.Render(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
        return D3D_DRAW_NOW;
    }
    if (HasAlphaChannel(*m.texture)) {
        if (defer)
            return D3D_DEFER;
        SetD3DMaterial(batch, material, 0, 0);
    }
    d.Texture(m.texture);
    if (m.flags & (MATERIAL_ADDITIVE | MATERIAL_SUBTRACTIVE)) {
        const bool additive = (m.flags & MATERIAL_ADDITIVE) != 0;
        SetAddedColour(d, batch, m);
        d.Blend(additive ? D3DBLEND_ONE : D3DBLEND_ZERO, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCCOLOR);
        d.Render(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        SetDepth(false);
        return D3D_DRAW_NOW;
    }
    d.Render(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    SetDepth(true);
    SetSwitches(batch, false, false);
    d.Stage(0, D3DTSS_COLOROP, gouraud ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
    if (m.flags & MATERIAL_OPACITY) {
        // Every vertex fully opaque, so that the texture's alpha alone is tested.
        if (batch) {
            batch->m_useAlpha = 1;
            batch->SetVertexColor(0xFFFFFFFF);
        }
        d.Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }
    d.AlphaTest(m);
    return D3D_DRAW_NOW;
}
