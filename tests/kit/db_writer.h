// Scene databases (".db" files) for tests and the sample game, written from
// the engine's in-memory scene by the engine's one layout of the format
// (WriteDbLayout): the newest layout by default, or an older file version and
// record version with the fields their gates hold (the fields older records
// carried and the reader drops are written as zeros, a mesh's face normals
// from its face planes).
#pragma once

#include "scene3d/DbScene.h"

#include <cstdint>
#include <vector>

struct KitDbVersions {
    uint32_t file = 11;
    uint32_t record = 11; // of every mesh, node, material and animation record
};

std::vector<uint8_t> KitWriteDb(const CDbScene& scene, KitDbVersions versions = {});

// A string as the format writes it: its length with the terminating zero, the bytes, the zero.
void KitDbString(std::vector<uint8_t>& out, const std::string& text);

// A version-1 scene of `meshes` mesh records without lists ("m0000", "m0001", ...),
// each claiming as many faces as the file has bytes: an old mesh rebuilds its face
// planes from its face count, so a reader without a budget for the whole file
// would take 16 bytes x meshes x the file's size.
std::vector<uint8_t> KitDbFaceCountBomb(uint32_t meshes);
