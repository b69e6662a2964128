// Vertex lighting: one light's contribution to a colour worked on the 0..255
// scale, and the packing of such a colour into the A8R8G8B8 word the draw
// variants read.
#pragma once

#include "math3d/Vector.h"

#include <cstdint>

struct C3DPreparedLight;

// Each channel truncated toward zero, below 0 (or not a number) 0, above 255
// 255; alpha to bits 24-31, red 16-23, green 8-15, blue 0-7.
uint32_t PackLitColour(const C3DVector4& colour);

// Adds the light's diffuse part at a vertex of position p and unit normal n
// (both in the light record's space) to the colour: a factor times the
// record's diffuse product, by the light's kind and attenuation.
void LightVertexDiffuse(
    C3DVector4& colour, const C3DPreparedLight& light, const C3DVector& p, const C3DVector& n);
// Adds the light's specular part seen from the eye: the power of the cosine
// between the normal and the half vector, divided by the attenuation when it
// has one, times the record's specular product.
void LightVertexSpecular(C3DVector4& colour, const C3DPreparedLight& light, const C3DVector& eye,
    const C3DVector& p, const C3DVector& n);
