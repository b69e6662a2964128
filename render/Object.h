// What a 3D scene places: its objects (a frame with an optional render mesh)
// and its lights, in the form the renderer lists and lights with.
#pragma once

#include "math3d/Frame.h"
#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <string>

class C3DMesh;

class C3DObject {
public:
    // A frame under `parent` (the world root when null) with the given local
    // placement; the name is the scene node's, `mesh` a registered render mesh
    // (not owned; null when the node names none).
    C3DObject(C3DMesh* mesh, C3DFrame* parent, const std::string& name, const CQuaternion& orientation,
        const C3DVector& position, float scale, uint32_t flags);
    // The frame under the other's parent with its local placement; the rest copied.
    C3DObject(const C3DObject& other) = default;
    C3DObject& operator=(const C3DObject& other) = default;
    // The frame hands its children to its parent, keeping their world placement.
    ~C3DObject() = default;

    C3DFrame frame;
    std::string name;
    uint32_t flags = 0; // the scene node's flags
    C3DMesh* mesh = nullptr;
};

struct C3DLight {
    uint32_t flags = 0;
    C3DFrame frame; // the light's position and direction
    C3DVector4 colour1, colour2, colour3; // r, g, b, a in 0..1
    float value1 = 0.0f, value2 = 0.0f, value3 = 0.0f;
    float coneAngle = 0.0f; // radians
    float coneCosine = 0.0f;
    float exponent = 0.0f;
    float spare = 0.0f;
    std::string name;
};
