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

// Flag bits of a render light.
enum : uint32_t {
    LIGHT_AMBIENT = 0x1, // its ambient colour reaches every vertex
    LIGHT_DIRECTIONAL = 0x2, // shines along its frame's +z axis
    LIGHT_PARALLEL_POINT = 0x4, // a point light taken as one direction per object
    LIGHT_POINT = 0x8,
    LIGHT_SPOT = 0x10, // a cone about its frame's +z axis
    LIGHT_SPECULAR = 0x100, // has a specular part
    LIGHT_ATTENUATION_CONSTANT = 0x1000,
    LIGHT_ATTENUATION_LINEAR = 0x2000,
    LIGHT_ATTENUATION_QUADRATIC = 0x4000,
    LIGHT_ATTENUATION = 0x7000,
    LIGHT_OFF = 0x10000000,
    LIGHT_RANGE = 0x20000000, // a point or spot with a finite range and a smooth falloff
};

struct C3DLight {
    uint32_t flags = 0;
    C3DFrame frame; // the light's position and direction
    C3DVector4 colour1, colour2, colour3; // ambient, diffuse, specular: r, g, b, a in 0..1
    // The constant, linear and quadratic attenuation; a range light's inner
    // radius, outer radius (the range) and inner-cone cosine.
    float value1 = 0.0f, value2 = 0.0f, value3 = 0.0f;
    float coneAngle = 0.0f; // radians
    float coneCosine = 0.0f;
    float exponent = 0.0f;
    float spare = 0.0f;
    std::string name;
};
