// Scene databases from any bytes: every section and record read as far as the
// bytes go, counts checked against what is left and the file's budget. What
// reads is written again and must read back the same, then every mesh is built
// into a render mesh (with each option, as read and once upgraded), the scene is
// upgraded (meshes' tables, spline tangents, flattened) and dumped as text.
#include "os/bytes.h"
#include "render/Mesh.h"
#include "scene3d/DbScene.h"
#include "scene3d/MeshBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

void BuildMeshes(const CDbScene& scene, uint32_t options)
{
    for (const auto& entry : scene.meshes) {
        C3DMesh built;
        BuildMesh(entry.second, built, options);
        // Whatever was built, its lists end with their markers.
        if (built.positions.empty() || built.corners.empty() || built.corners.back() != kMeshListEnd
            || built.facePlanes.empty() || built.vertexBlocks.empty() || built.facePlaneBlocks.empty())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDbScene scene;
    if (!scene.Load(data, size))
        return 0;
    std::vector<uint8_t> written;
    CByteWriter out(written);
    if (!scene.Write(out))
        std::abort();
    CDbScene again;
    if (!again.Load(written.data(), written.size()))
        std::abort();
    std::vector<uint8_t> rewritten;
    CByteWriter out2(rewritten);
    again.Write(out2);
    if (rewritten != written)
        std::abort();
    BuildMeshes(again, MESH_BUILD_EDGE_PLANES | MESH_BUILD_RENDER_DATA | MESH_BUILD_MARKS);
    again.Upgrade(DB_UPGRADE_FLATTEN);
    BuildMeshes(again, MESH_BUILD_RENDER_DATA);
    std::ostringstream text;
    text << again;
    return 0;
}
