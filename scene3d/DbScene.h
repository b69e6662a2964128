// Scene databases: the ".db" files under "db\" that hold one 3D scene (meshes,
// a hierarchy of named nodes, materials, animations, cameras, lights and an
// environment of name and text pairs). In memory a scene is seven tables keyed
// by name in byte order of the records of math3d/DbRecords.h and
// math3d/AnimRecords.h; every record keeps what the file gives, the fields the
// engine does not interpret included, so that nothing read is lost.
//
// The file: the magic word (ignored), the version (0 to 11), then the sections
// the version has, each a count and that many {key, record}. Mesh, node,
// material and animation records start with a version of their own that gates
// their fields. Older records are converted on the way in (face planes from the
// face normals, a material's last value 1.0); the writer writes version 11
// alone, and Upgrade brings older records to what version 11 expects.
#pragma once

#include "math3d/AnimRecords.h"
#include "math3d/DbRecords.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class CByteReader;
class CByteWriter;

// What reading a scene database may allocate, per byte of the file: a file of
// the smallest records (a mesh record of its version word alone under a key of
// no text is 8 bytes on file, some 900 in memory) stays well within it; the
// face planes that older meshes rebuild from their face count are charged to it
// too, so that no file of n bytes makes the reader take more than this many
// times n, plus a constant.
constexpr size_t kDbBytesPerByte = 128;

// Options of CDbScene::Upgrade.
enum : uint8_t {
    DB_UPGRADE_FLATTEN = 1, // the spline tracks become plain tracks
};

class CDbScene {
public:
    static constexpr uint32_t kNewestVersion = 11;

    // Empties the tables, then reads one file.
    bool Load(const uint8_t* data, size_t size);
    // Reads one file into the tables as they are. False, with `error` saying why,
    // for a version above 11 (the tables untouched, the version kept), for a file
    // that ends early or whose counts cannot fit in what is left, and for one that
    // would take more memory than its budget, kDbBytesPerByte bytes a byte of the
    // file (what was read stays). An allocation the system refuses refuses the
    // file the same way.
    bool Read(CByteReader& in);
    // Empties the tables; the version stays.
    void Clear();

    // The whole file in version 11, every record of version 11 with all its
    // fields (whatever the scene's version). False when the writer fails.
    bool Write(CByteWriter& out) const;
    // Writes the file at `path` (a host path) whole or not at all; false when it
    // could not be written, the file at `path` then as it was.
    bool Save(const char* path) const;

    // Brings the records to what version 11 expects: each mesh gets its group
    // face counts and render-vertex tables (DbUpgradeMesh) and loses its face
    // planes, edge planes, face groups and corner normals; each animation's
    // spline tangents are worked out (DbSplineTangents); with DB_UPGRADE_FLATTEN
    // the spline tracks become plain tracks. The version becomes 11. A mesh that
    // cannot be converted stays as read, with an error line.
    void Upgrade(uint8_t options);

    uint32_t version = 0;
    // Why the last Load or Read refused its file: the record it stopped in and the
    // reason, in the log's words; empty when it read the file whole.
    std::string error;
    std::map<std::string, std::string> environment;
    std::map<std::string, CDbMesh> meshes;
    std::map<std::string, CDbNode> hierarchy;
    std::map<std::string, CDbMaterial> materials;
    std::map<std::string, CDbAnimation> animations;
    std::map<std::string, CDbCamera> cameras;
    std::map<std::string, CDbLight> lights;
};

// The layout of any file version with records of any version, fields that
// records of that version drop written as zeros and the face normals of older
// meshes from their face planes: CDbScene::Write is version 11 of both; the
// older ones make the files of older versions for tests.
void WriteDbLayout(const CDbScene& scene, CByteWriter& out, uint32_t fileVersion, uint32_t recordVersion);

// The scene as text, for inspection: the environment and version, the
// materials with their flags, the meshes with their sizes, the hierarchy as a
// tree, the animations with their key counts, the cameras and the lights with
// their colours. Numbers in the "C" form, whatever the stream's locale; the
// texts as the scene holds them (bytes of the game's code page).
std::ostream& operator<<(std::ostream& out, const CDbScene& scene);
