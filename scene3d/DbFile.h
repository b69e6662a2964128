// Scene databases (".db" files under "db\"), in the form the decors use so
// far: the named hierarchy nodes with their placement. The reader of the whole
// database comes with the 3D scenes; until then no database loads.
#pragma once

#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <string>
#include <vector>

struct CSceneDbNode {
    std::string name;
    C3DVector position;
    CQuaternion orientation;
    float scale = 1.0f;
};

// Loads "db\<name>.db" and hands back its hierarchy nodes in name order.
bool LoadDbFile(const char* name, std::vector<CSceneDbNode>& nodes);
