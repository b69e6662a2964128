// The runtime material: colours, texture, transparency and the flag word that
// selects a polygon batch's drawing mode.
#pragma once

#include "math3d/Vector.h"

#include <cstdint>
#include <string>

class CTexture; // a texture of the 3D world
struct CDbMaterial;

// Material flag bits named by the scene files.
enum : uint32_t {
    MATERIAL_OPACITY = 0x1,
    MATERIAL_ADDITIVE = 0x2,
    MATERIAL_SUBTRACTIVE = 0x4,
    MATERIAL_TILE = 0x8,
    MATERIAL_CLAMP = 0x10,
    MATERIAL_MIRROR = 0x20,
    MATERIAL_TEXTURE_FACTOR = 0x8000,
    MATERIAL_MIPMAP = 0x40000,
    MATERIAL_FRAME_COPY = 0x1000000,
    MATERIAL_VARIABLE_TRANSPARENCY = 0x2000000,
};

struct C3DMaterial {
    std::string name;
    C3DVector4 color1; // r, g, b, a in 0..1; a = 1 - transparency
    C3DVector4 color2; // the material colour of the Direct3D path
    C3DVector4 color3;
    C3DVector4 color4;
    float value1 = 0.0f;
    float value2 = 0.0f;
    uint32_t flags = 0;
    int32_t opacity = 127; // 0 (transparent) to 127 (opaque)
    uint32_t reserved = 0;
    CTexture* texture = nullptr; // not owned: textures belong to the 3D world

    // What the colours and values mean to the vertex lighting and the
    // Direct3D path: read them through these, never through the numbers.
    const C3DVector4& Diffuse() const { return color1; } // alpha = opacity
    const C3DVector4& BaseColor() const { return color2; }
    const C3DVector4& Ambient() const { return color3; }
    const C3DVector4& Specular() const { return color4; }
    float Power() const { return value1; }
};

// A packed ARGB word (alpha in bits 24-31, red 16-23, green 8-15, blue 0-7) as
// four float channels r, g, b, a in 0..1: each byte times the float nearest 1/255.
C3DVector4 UnpackARGB(uint32_t argb);
// Four float channels as a packed ARGB word: each channel times 255, truncated
// toward zero to a 32-bit integer that is taken as unsigned, anything above 255
// giving 255 (so 1.5 gives 255, and a channel of -1/255 or below gives 255 too).
uint32_t PackARGB(float r, float g, float b, float a);
inline uint32_t PackARGB(const C3DVector4& colour) { return PackARGB(colour.x, colour.y, colour.z, colour.w); }

// Fills every field but the texture from a scene file's material record; the
// 3D world sets the texture from the record's texture name.
void FillMaterialFromDb(C3DMaterial& material, const CDbMaterial& record);
