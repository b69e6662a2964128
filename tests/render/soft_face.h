// One face in a software renderer's pipeline arrays, for the clippers and the
// queue: three corners placed in camera space (clip codes from the camera's
// near and far planes, screen records for the corners between them), with
// colour words and two stages of texture pairs, the renderer's cursors on it,
// and a recording rasteriser as its output.
#pragma once

#include "kit/recording_rasterizer.h"
#include "math3d/Camera.h"
#include "render/Renderer.h"
#include "render/soft/SoftRenderState.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>

namespace softface {

// The float nearest 1/255, as the colours are scaled.
inline float ByteScale()
{
    return std::bit_cast<float>(0x3B808081u);
}

// The camera of the software path's tests: focal 320, centre (320, 240),
// near 1, far 100.
inline void TestCamera(C3DCamera& camera)
{
    camera.SetCenter(320, 240);
    camera.SetFocal(C3DVector2(320, 320));
    camera.SetNear(1);
    camera.SetFar(100);
}

struct Face {
    kit::RecordingRasterizer raster;
    CSoftRenderState state;
    C3DRenderer renderer { nullptr };
    C3DCamera camera;
    uint16_t positions[3] = { 0, 1, 2 };
    uint16_t colours[3] = { 2, 0, 1 }; // colour indices apart from the position indices
    uint8_t code = 0;
    uint32_t diffuse[3] = { 0xFF102030, 0x80405060, 0x00708090 };
    uint32_t specular[3] = { 0x11223344, 0x55667788, 0x99AABBCC };
    C3DVector2 uv0[3] = { C3DVector2(0, 0), C3DVector2(1, 0), C3DVector2(0, 1) };
    C3DVector2 uv1[3] = { C3DVector2(2, 4), C3DVector2(6, 8), C3DVector2(10, 12) };
    C3DVector corner[3];

    Face()
    {
        TestCamera(camera);
        renderer.m_output = C3DSoftOutput { &raster, &state };
        renderer.m_currentDiffuse = diffuse;
        renderer.m_currentSpecular = specular;
        renderer.m_stageCoords[0] = uv0;
        renderer.m_stageCoords[1] = uv1;
        renderer.m_face = C3DFaceCursor { positions, colours, &code };
        g_nRasterCachedState = RASTER_FLAT;
        raster.Arm();
    }

    // Places corner k at p; a corner beyond a plane gets a screen record the
    // clippers must not read.
    void Place(const C3DVector (&p)[3])
    {
        code = 0;
        for (int k = 0; k < 3; ++k) {
            corner[k] = p[k];
            const uint8_t c = uint8_t(camera.ClipDepthBits(p[k]));
            renderer.m_positions[k] = C3DVector4(p[k].x, p[k].y, p[k].z, 1.0f);
            renderer.m_clipCodes[k] = c;
            renderer.m_screen[k] = c ? C3DVector4(-9999, -9999, -9999, -9999) : camera.ProjectVertex(p[k]);
            code = uint8_t(code | c);
        }
    }

    // Colour word of corner k.
    uint32_t Diffuse(int k) const { return diffuse[colours[k]]; }
    uint32_t Specular(int k) const { return specular[colours[k]]; }
};

// Where an edge from corner a to corner b meets the plane z = d, as a
// fraction of the way from `from` (a or b).
inline float CrossingT(const C3DVector& from, const C3DVector& to, float d)
{
    return (d - from.z) / (to.z - from.z);
}

inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

inline float Channel(uint32_t word, int shift)
{
    return float((word >> shift) & 0xFF) * ByteScale();
}

} // namespace softface
