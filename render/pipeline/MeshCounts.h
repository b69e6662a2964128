// How much of a mesh the pipeline's passes read: each count of the mesh bounded
// by the list that holds its elements.
#pragma once

#include "render/Mesh.h"

#include <algorithm>
#include <cstdint>

// The vertices of the mesh that its lists hold.
inline uint32_t MeshVertexCount(const C3DMesh& mesh)
{
    return uint32_t(std::min<size_t>(mesh.vertexCount, mesh.positions.size()));
}

// The faces of the mesh that its corner list holds (and its plane list, for
// the passes that read the face planes).
inline uint32_t MeshFaceCount(const C3DMesh& mesh, bool planes)
{
    size_t faces = std::min<size_t>(mesh.faceCount, mesh.corners.size() / 3);
    if (planes)
        faces = std::min(faces, mesh.facePlanes.size());
    return uint32_t(faces);
}

// The shading vertices whose position index, normal and normal slot the mesh holds.
inline uint32_t MeshShadingCount(const C3DMesh& mesh)
{
    const size_t lists = std::min(
        { mesh.renderVertexPositions.size(), mesh.normals.size(), mesh.renderVertexNormals.size() });
    return uint32_t(std::min<size_t>(mesh.renderVertexCount, lists));
}
