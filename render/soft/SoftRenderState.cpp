/*
 * Translates a material into rasteriser settings: colour, texture, palette, colour key, light and
 * state bits. Faces drawn at once go through one routine, which may instead ask for the group to
 * be deferred, and queued faces go through another; both share the texture binding. Binding locks
 * the image and its palette, so each textured material applied has to be released by the unbinding
 * function before the next is bound.
 */
#include "render/soft/SoftRenderState.h"

#include "gfx2d/Texture.h"
#include "math3d/Material.h"
#include "raster/SoftRasterizer.h"

namespace {

bool IsPaletted(const CPixelBuffer& image)
{
    return (image.m_format.flags & PF_PALETTED) != 0;
}

// What the rasteriser reads a texture through: its memory image when it holds
// one, else the texture surface itself (where the 3D world loads its images);
// and the palette of a paletted memory image.
struct CTextureBuffers {
    CPixelBuffer* image;
    CMemPixelBuffer* palette;
};

// A width of zero marks an absent memory image. Binding and unbinding each resolve the buffers
// anew, so the memory image must not appear or vanish between them, or the wrong surface would be
// unlocked.
CTextureBuffers TextureBuffers(CTexture& texture)
{
    CMemorySurface& memory = texture.memoryImage;
    if (memory.m_width == 0)
        return { &texture, nullptr };
    return { &memory, IsPaletted(memory) ? &memory.Palette() : nullptr };
}

} // namespace

int CSoftRenderState::ApplyMaterial(CSoftRasterizer* rasterizer, const C3DMaterial* material) const
{
    if (!material) {
        rasterizer->SetColor(CColor(255, 255, 255, 255));
        rasterizer->SetState(RASTER_FLAT);
        return SOFT_DRAW_NOW;
    }
    const uint32_t flags = material->flags;
    const bool additive = (flags & MATERIAL_ADDITIVE) != 0;
    const bool subtractive = (flags & MATERIAL_SUBTRACTIVE) != 0;
    const bool variable = (flags & MATERIAL_VARIABLE_TRANSPARENCY) != 0;
    // Deferral is decided before the rasteriser is touched, so nothing is locked and a deferred
    // group needs no release. Variable transparency combined with an additive or subtractive blend
    // is drawn at once.
    if (variable && !additive && !subtractive)
        return SOFT_DEFER;

    rasterizer->SetColor(CColor::FromValue(PackARGB(material->Diffuse())));
    if (!material->texture) {
        // Flat also under Gouraud shading: the rasteriser has no intensity
        // routine without a texture, and would draw outlines.
        rasterizer->SetState(RASTER_FLAT);
        return SOFT_DRAW_NOW;
    }

    uint32_t state = RASTER_PERSPECTIVE | RASTER_TEXTURE | RASTER_DEPTH | BindTexture(rasterizer, *material);
    if (depth)
        state |= RASTER_DEPTH | RASTER_ZBUFFER;
    if (variable) {
        state |= RASTER_VAR;
        const C3DVector4& light = material->BaseColor();
        rasterizer->SetLight(light.x, light.y, light.z, light.w);
    }
    // At most one of these modes is set, additive before subtractive, and Gouraud shading only
    // when neither blend applies.
    if (additive)
        state |= RASTER_ADD;
    else if (subtractive)
        state |= RASTER_DESTSUBSRC;
    else if (gouraud)
        state |= RASTER_GOURAUDMONO;
    rasterizer->SetState(state);
    return SOFT_DRAW_NOW;
}

uint32_t CSoftRenderState::BindTexture(CSoftRasterizer* rasterizer, const C3DMaterial& material) const
{
    const CTextureBuffers buffers = TextureBuffers(*material.texture);
    CPixelBuffer& image = *buffers.image;
    // The level is clamped to the last one the image has: level 5 of an image with 3 levels
    // becomes 2, and an image reporting none uses 0.
    const uint32_t level = textureLevel < image.m_levels ? textureLevel
        : image.m_levels                                 ? image.m_levels - 1
                                                         : 0;
    image.LockWithFlags(PB_LOCK_READ, level);
    rasterizer->SetTexture(&image);

    // Opacity keys out one colour: index 0 for a paletted image, black for the rest.
    const bool keyed = (material.flags & MATERIAL_OPACITY) != 0;
    uint32_t state = 0;
    if (CMemPixelBuffer* palette = buffers.palette) {
        palette->LockWithFlags(PB_LOCK_WRITE, 0);
        rasterizer->SetPalette(palette);
        state |= RASTER_TEXTURE8;
        if (keyed)
            rasterizer->SetColorKeyIndex(0);
    } else if (keyed) {
        rasterizer->SetColorKey(CColor(0, 0, 0, 255));
    }
    if (keyed)
        state |= RASTER_OPACITY;
    return state;
}

// Queued faces are past the choice of deferring, so this never asks for it. Textured ones are
// always given Gouraud shading, and additive or subtractive flags are not looked at.
uint32_t CSoftRenderState::ApplyQueuedMaterial(CSoftRasterizer* rasterizer, const C3DMaterial* material) const
{
    uint32_t state = RASTER_FLAT;
    if (!material) {
        rasterizer->SetColor(CColor(255, 255, 255, 255));
    } else if (!material->texture) {
        rasterizer->SetColor(CColor::FromValue(PackARGB(material->Diffuse())));
    } else {
        state = RASTER_PERSPECTIVE | RASTER_TEXTURE | RASTER_DEPTH | BindTexture(rasterizer, *material)
            | RASTER_GOURAUDMONO;
        if (depth)
            state |= RASTER_DEPTH | RASTER_ZBUFFER;
        if (material->flags & MATERIAL_VARIABLE_TRANSPARENCY) {
            // The blend takes its factor from the light: this material's, not
            // whatever the last material left.
            state |= RASTER_VAR;
            const C3DVector4& light = material->BaseColor();
            rasterizer->SetLight(light.x, light.y, light.z, light.w);
        }
    }
    rasterizer->SetState(state);
    return state;
}

void UnbindMaterialTexture(CSoftRasterizer* rasterizer, const C3DMaterial* material)
{
    // These are the cases in which applying a material locks nothing, so there is nothing to
    // unlock.
    if (!material || !material->texture)
        return;
    const CTextureBuffers buffers = TextureBuffers(*material->texture);
    // Flags outside the kept mask are cleared before the unlock, and the rasteriser then loses its
    // pointer so that it cannot read an unlocked image.
    buffers.image->m_flags &= PB_KEEP_ON_UNLOCK;
    buffers.image->Unlock();
    rasterizer->SetTexture(nullptr);
    if (CMemPixelBuffer* palette = buffers.palette) {
        palette->m_flags &= PB_KEEP_ON_UNLOCK;
        palette->Unlock();
        rasterizer->SetPalette(nullptr);
    }
}
