// The software renderer's state block and the material set-up of the software
// path: a face group's material becomes the rasteriser's flat colour, texture,
// palette, colour key, light colour and state word, or is left for the deferred
// queue; the texture it locked is released when the group is done.
#pragma once

#include <cstdint>

class CSoftRasterizer;
struct C3DMaterial;

// What ApplyMaterial answers.
enum : int {
    SOFT_DRAW_NOW = 1, // draw the group's faces now, with the rasteriser as set
    SOFT_DEFER = 2, // queue them for the end of the frame; the rasteriser untouched
};

struct CSoftRenderState {
    uint8_t gouraud = 0; // set by the world's Gouraud-shading switch
    uint8_t depth = 1; // textured faces test and write the depth buffer
    uint32_t mask = 0; // 0xFFFF from every software frame on
    uint8_t textureLevel = 0; // the mipmap level textures are locked at (0: the largest)

    // Sets the rasteriser up for the faces of one material (null: opaque white,
    // flat). A material of variable transparency that is neither additive nor
    // subtractive is deferred before anything is touched. Otherwise: the flat
    // colour from the material's colour; untextured, the flat state; textured,
    // its memory image (the texture surface itself when the memory image is
    // empty, as the 3D world loads them) locked at the texture level (the last
    // level when there are fewer) and bound, with its palette when it is paletted, a perspective
    // depth-interpolated state with the colour key (black, or index 0) for an
    // opacity material, the depth buffer by the depth flag, the variable-light
    // state with the second colour as the light, and one of additive,
    // subtractive or (by the Gouraud flag) intensity shading.
    int ApplyMaterial(CSoftRasterizer* rasterizer, const C3DMaterial* material) const;

    // Sets the rasteriser up for polygons drawn one by one from the deferred
    // queue: no material, opaque white and flat; untextured, the material's
    // colour and flat; otherwise the image locked and bound as ApplyMaterial
    // binds it, with its palette and colour key, a perspective
    // depth-interpolated state of mono intensity, the depth buffer by the depth
    // flag, and for a material of variable transparency (what the queue holds)
    // that blend with the second colour as the light. Returns the state word
    // selected.
    uint32_t ApplyQueuedMaterial(CSoftRasterizer* rasterizer, const C3DMaterial* material) const;

private:
    // Locks the material's image at the texture level (the last level when
    // there are fewer) and binds it, with its palette when it is paletted, and
    // the colour key (black, or index 0) of an opacity material. Returns the
    // state bits that follow: RASTER_TEXTURE8, RASTER_OPACITY.
    uint32_t BindTexture(CSoftRasterizer* rasterizer, const C3DMaterial& material) const;
};

// Releases what ApplyMaterial locked and bound for the same material: the
// image's lock bits cleared, the image unlocked and unbound, and the same for
// its palette. Colours, key, light and state word stay.
void UnbindMaterialTexture(CSoftRasterizer* rasterizer, const C3DMaterial* material);
