// The panorama cube: eight corners and six quads around the viewer, turned by
// the inverse of the view camera's orientation, cut at the near plane z = 2,
// projected and filled with their face pictures, either as polygons handed to
// the warp renderer (software) or as pretransformed textured triangles
// (Direct3D). Both paths share the geometry arithmetic.
#pragma once

#include "math3d/Camera.h"
#include "math3d/Vector.h"
#include "pixel/PixelBuffer.h"

#include <cstdint>
#include <vector>

class CQuadBatch;
class CWarpRenderer;

// Corner flags.
constexpr uint32_t WARP_CORNER_BEHIND = 0x10;
constexpr uint32_t WARP_CORNER_PROJECTED = 0x80;
// The near plane of the cube, in camera space.
constexpr float WARP_CUBE_NEAR = 2.0f;
constexpr int WARP_CUBE_FACES = 6;
// A face cut at the near plane has at most five corners.
constexpr int WARP_CUBE_MAX_POLYGON = 5;

// One vertex of a drawn face: screen position, 1 / camera z, texture coordinates.
struct SWarpCubeVertex {
    float x, y, w, u, v;
};

class CWarpCube {
public:
    // The software cube draws through the renderer; the hardware cube through
    // the batch, saving the depth states into `m_savedStates` (two words).
    CWarpRenderer* m_renderer = nullptr;
    CQuadBatch* m_batch = nullptr;
    uint32_t* m_savedStates = nullptr;
    std::vector<C3DVector> m_corners;
    std::vector<C3DVector> m_viewCorners;
    std::vector<C3DVector> m_screenCorners; // screen x, screen y, 1 / camera z
    std::vector<uint32_t> m_cornerFlags;
    std::vector<C3DVector2> m_texCoords; // four per face
    std::vector<uint16_t> m_indices; // four corners per face
    int32_t m_faceSize = 0; // the face pictures' size the coordinates were built for

    CWarpCube();

    // Texture coordinates one texel inside each border of a size-pixel face.
    void BuildGeometry(int32_t size);
    // The same for a face filling the top-left corner of a larger square texture.
    void BuildGeometryInTexture(int32_t textureSize, int32_t faceSize);
    // After TransformCorners: the point in camera space where a face's picture shows
    // its coordinates (u, v) in texels (texel k covers k to k + 1), as the software
    // cube lays a picture of the size last built on the face.
    C3DVector ViewPoint(int face, float u, float v) const;
    int32_t FaceSize() const { return m_faceSize; }

    // `faces` are six pictures, face i for quad i (null: not drawn). Software: the
    // renderer has a locked target; each face is locked while it is drawn.
    void DrawSoftware(const C3DCamera& camera, CPixelBuffer* const* faces);
    // Direct3D: between the device's BeginScene and EndScene; the faces are
    // DirectDraw surfaces whose textures are set.
    void DrawHardware(const C3DCamera& camera, CPixelBuffer* const* faces);

    // The steps both paths share: turns the corners into camera space and marks
    // those behind the near plane; then the polygon of one face (0 when the face
    // lies wholly behind), with the OR of its corners' flags.
    void TransformCorners(const C3DCamera& camera);
    int ClipFace(const C3DCamera& camera, int face, SWarpCubeVertex* out, uint32_t& orFlags);

private:
    void SetCoordinates(float lo, float hi);
    const C3DVector& Project(const C3DCamera& camera, int corner);
};
