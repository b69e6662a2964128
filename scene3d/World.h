// The 3D world, in the form the layers below it use so far: the quad batch at
// its head, through which every flat, already projected polygon is drawn in
// hardware mode. Scenes, meshes, textures and the renderers join it later.
#pragma once

#include "gfx2d/QuadBatch.h"

class C3DWorld : public CQuadBatch {
public:
    C3DWorld() = default;
};
