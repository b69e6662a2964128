// The ".db" animation record as the scene reader hands it over: the key lists
// of one animated node, each in the order of the file (increasing time). Spline
// keys carry five parameters: continuity, bias and tension (which the tangents
// of the version upgrade read), then the ease into and out of the key.
#pragma once

#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <string>
#include <vector>

struct CDbRotationSplineKey {
    int32_t time = 0;
    CQuaternion value;
    CQuaternion inTangent;
    CQuaternion outTangent;
    uint32_t word = 0; // stored with the key
    float parameters[5] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
};

struct CDbScaleSplineKey {
    int32_t time = 0;
    C3DVector value; // x: a uniform scale, where 0 stands for 1
    float parameters[5] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
};

struct CDbPositionSplineKey {
    int32_t time = 0;
    C3DVector value;
    C3DVector inTangent;
    C3DVector outTangent;
    float parameters[5] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
};

// A named shape key: a stored word, its vectors and its spline parameters.
struct CDbMorphKey {
    std::string name;
    uint32_t word = 0;
    std::vector<C3DVector> vectors;
    float parameters[5] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
};

// A text at a time of the animation.
struct CDbEventKey {
    int32_t time = 0;
    std::string text;
};

struct CDbRotationKey {
    int32_t time = 0;
    CQuaternion value;
};

// A position, or a scale in x (a uniform scale, where 0 stands for 1).
struct CDbVectorKey {
    int32_t time = 0;
    C3DVector value;
};

// The spline tracks serve when any of them has keys, else the plain ones; the
// event keys serve in both cases.
struct CDbAnimation {
    std::string name;
    uint32_t frameCount = 0;
    std::string secondName;
    std::vector<CDbRotationSplineKey> rotationSplineKeys;
    std::vector<CDbScaleSplineKey> scaleSplineKeys;
    std::vector<CDbPositionSplineKey> positionSplineKeys;
    std::vector<CDbMorphKey> morphKeys;
    std::vector<CDbEventKey> eventKeys;
    std::vector<CDbRotationKey> rotationKeys;
    std::vector<CDbVectorKey> scaleKeys;
    std::vector<CDbVectorKey> positionKeys;

    bool HasSplines() const
    {
        return !rotationSplineKeys.empty() || !scaleSplineKeys.empty() || !positionSplineKeys.empty();
    }
};
