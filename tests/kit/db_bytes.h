// Scene databases (".db" files) of every file version, written byte by byte
// from the format's tables without the engine's layout code, so that a reader
// whose version gates are wrong cannot pass by sharing them with its writer.
#pragma once

#include <cstdint>
#include <vector>

// A scene of file version `version` (0 to 11), every mesh, node, material and
// animation record of the same record version, holding the values that
// KitDbBytesExpect (tests/scene3d) looks for: one entry per section the
// version has ("author" = "kit"; mesh "m"; node "n"; material "w"; animation
// "a"; camera "c" and light "l" from version 2; an index list from 3 to 8).
// The fields a record of that version lacks are left out; the ones it carries
// and a reader drops (old lists, the older spline keys' extra value) are written
// with values that must not land anywhere.
std::vector<uint8_t> KitDbBytes(uint32_t version);
