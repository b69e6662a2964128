/*
 * Builds small scene-file meshes in code, turns them into render meshes, and sets up a matching
 * camera. The triangle makers all end in KitDbTriangles, which fills vertices, normals, groups,
 * counts and bounds together. The two cube variants start from KitDbCube(false) and add per-corner
 * colours or per-vertex bones.
 */
#include "kit/pipeline_meshes.h"

#include "kit/db_meshes.h"
#include "scene3d/MeshBuilder.h"

#include <cmath>
#include <utility>

CDbMesh KitDbTriangle(const C3DVector& a, const C3DVector& b, const C3DVector& c)
{
    CDbMesh m = KitDbTriangles({ a, b, c });
    m.name = "triangle";
    return m;
}

CDbMesh KitDbTriangles(const std::vector<C3DVector>& corners)
{
    CDbMesh m;
    m.name = "triangles";
    const uint32_t faces = uint32_t(corners.size() / 3);
    // One or two corners left over are dropped: 7 corners give 2 faces and 6 vertices.
    m.positions.assign(corners.begin(), corners.begin() + 3 * faces);
    for (uint32_t f = 0; f < faces; ++f) {
        const C3DVector &a = corners[3 * f], &b = corners[3 * f + 1], &c = corners[3 * f + 2];
        // All three corners share the face's normal, so it is flat, and its direction follows the
        // corner order.
        const C3DVector n = CrossProduct(b - a, c - a).Normalize();
        for (uint32_t k = 0; k < 3; ++k) {
            // Corner indices are 16-bit, which holds for up to 21845 faces.
            m.corners.push_back(uint16_t(3 * f + k));
            m.cornerNormals.push_back(n);
        }
        m.faceGroups.push_back(0);
    }
    m.groupMaterials = { "flat" };
    m.vertexCount = 3 * faces;
    m.faceCount = faces;
    m.cornerCount = 3 * faces;
    // The bounds: the axis-aligned box of the corners.
    C3DVector low = m.positions.empty() ? C3DVector() : m.positions[0], high = low;
    for (const C3DVector& p : m.positions) {
        low = C3DVector(std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z));
        high = C3DVector(std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z));
    }
    m.bounds.centre = (low + high) * 0.5f;
    m.bounds.axes[0] = C3DVector(1, 0, 0);
    m.bounds.axes[1] = C3DVector(0, 1, 0);
    m.bounds.axes[2] = C3DVector(0, 0, 1);
    const C3DVector half = (high - low) * 0.5f;
    m.bounds.halfExtents[0] = half.x;
    m.bounds.halfExtents[1] = half.y;
    m.bounds.halfExtents[2] = half.z;
    // The radius is half the box's diagonal: a box of side 2 gives the square root of 3, about
    // 1.73.
    m.bounds.radius = std::sqrt(half.SquaredLength());
    return m;
}

// Takes the corners by value, so the swaps do not reach the caller's vector.
CDbMesh KitDbFacingTriangles(std::vector<C3DVector> corners, const C3DVector& eye)
{
    for (size_t f = 0; f + 2 < corners.size(); f += 3) {
        const C3DVector &a = corners[f], &b = corners[f + 1], &c = corners[f + 2];
        // A product of 0 or more means the normal points away from the eye or the face is edge-on.
        // For an eye at the origin and a face at z = 10 with normal +z it is 10, and swapping two
        // corners reverses the normal.
        if (DotProduct(CrossProduct(b - a, c - a), a - eye) >= 0.0f)
            std::swap(corners[f + 1], corners[f + 2]);
    }
    return KitDbTriangles(corners);
}

CDbMesh KitDbFacingTriangle(const C3DVector& a, const C3DVector& b, const C3DVector& c)
{
    return KitDbFacingTriangles({ a, b, c });
}

CDbMesh KitDbTwoFrameCube()
{
    CDbMesh m = KitDbCube(false);
    m.name = "two-frame cube";
    // Colours are stored per corner, so each one looks up its vertex's height; the marked corners
    // have a top byte of 0.
    for (uint16_t c : m.corners)
        m.cornerColours.push_back(m.positions[c].y > 0.0f ? 0x00FF0000u : 0xFFFFFFFFu);
    return m;
}

CDbMesh KitDbBonedCube()
{
    CDbMesh m = KitDbCube(false);
    m.name = "boned cube";
    m.boneNames = { "lower", "upper" };
    // The values index boneNames: 0 is "lower", 1 is "upper".
    for (const C3DVector& p : m.positions)
        m.vertexBones.push_back(p.y > 0.0f ? 1 : 0);
    return m;
}

C3DMesh KitRenderMesh(const CDbMesh& source)
{
    C3DMesh mesh;
    BuildMesh(source, mesh, MESH_BUILD_EDGE_PLANES | MESH_BUILD_RENDER_DATA | MESH_BUILD_MARKS);
    return mesh;
}

void KitPipelineCamera(C3DCamera& camera, int32_t mode, const C3DVector& eye)
{
    camera.SetViewport(CScreenRect(0, 0, 639, 479));
    camera.SetMode(mode);
    camera.SetEyePoint(eye);
    camera.SetCenter(320, 240);
    camera.SetFocal(C3DVector2(100, 100));
    camera.SetNear(1);
    // With the default eye at z = -10 this gives -111 in CAMERA_EYE_FAR mode and 101 in the
    // others.
    camera.SetFar(mode == CAMERA_EYE_FAR ? eye.z - 101 : 101);
}
