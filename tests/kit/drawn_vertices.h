// The vertices of a recorded draw call, read back in the quad batch's format.
#pragma once

#include "gfx2d/QuadBatch.h"
#include "os/d3d.h"

#include <cstring>
#include <vector>

namespace kit {

// The call's vertex bytes as batch records (a partial record at the end is dropped).
inline std::vector<CQuadVertex> DrawnVertices(const D3DCALLRECORD& call)
{
    std::vector<CQuadVertex> vertices(call.vertices.size() / sizeof(CQuadVertex));
    if (!vertices.empty())
        std::memcpy(vertices.data(), call.vertices.data(), vertices.size() * sizeof(CQuadVertex));
    return vertices;
}

} // namespace kit
