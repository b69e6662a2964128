// The records of the ".db" scene files that the 3D foundation reads. The
// scene reader fills them; only the fields used here are declared.
#pragma once

#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <string>

struct CDbMaterial {
    std::string name;
    std::string textureName;
    uint32_t colors[4] = { 0, 0, 0, 0 }; // ARGB words, in record order
    float value1 = 0.0f; // the float before the transparency
    float transparency = 0.0f; // 0 opaque to 1
    uint32_t flags = 0;
    float value2 = 0.0f; // the float after the flag word
};

struct CDbCamera {
    std::string name;
    CQuaternion orientation;
    C3DVector position;
    float fieldOfView = 0.0f; // radians
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
};
