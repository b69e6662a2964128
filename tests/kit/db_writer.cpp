/*
 * Turns scenes into file bytes in memory, and derives from the same writer a file whose face
 * counts are far larger than its data.
 */
#include "kit/db_writer.h"

#include "os/bytes.h"

#include <cstdio>

std::vector<uint8_t> KitWriteDb(const CDbScene& scene, KitDbVersions versions)
{
    std::vector<uint8_t> out;
    CByteWriter w(out);
    WriteDbLayout(scene, w, versions.file, versions.record);
    return out;
}

void KitDbString(std::vector<uint8_t>& out, const std::string& text)
{
    CByteWriter w(out);
    // The count includes the zero: "kit" is written as 4, then its three letters and the zero.
    w.U32(uint32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::vector<uint8_t> KitDbFaceCountBomb(uint32_t meshes)
{
    CDbScene scene;
    for (uint32_t i = 0; i < meshes; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "m%04u", unsigned(i));
        scene.meshes[key] = CDbMesh();
    }
    const KitDbVersions old { 1, 1 };
    // The face count is a fixed-size word: the file's size does not depend on it.
    const size_t size = KitWriteDb(scene, old).size();
    // A first write measures the file; the second then carries that size in every mesh.
    for (auto& [key, mesh] : scene.meshes)
        mesh.faceCount = uint32_t(size);
    return KitWriteDb(scene, old);
}
