// The ".db" animation record as the scene reader hands it over: the key lists
// of one animated node, each in the order of the file (increasing time).
#pragma once

#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <cstdint>
#include <string>
#include <vector>

struct CDbSplineRotationKey {
    int32_t time = 0;
    CQuaternion value;
    CQuaternion inControl; // incoming control quaternion
    CQuaternion outControl; // outgoing control quaternion
    float further[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    float easeTo = 0.0f;
    float easeFrom = 0.0f;
};

struct CDbSplinePositionKey {
    int32_t time = 0;
    C3DVector value;
    C3DVector inTangent;
    C3DVector outTangent;
    float further[3] = { 0.0f, 0.0f, 0.0f };
    float easeTo = 0.0f;
    float easeFrom = 0.0f;
};

struct CDbSplineScaleKey {
    int32_t time = 0;
    float value = 1.0f;
    float further[7] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
};

struct CDbRotationKey {
    int32_t time = 0;
    CQuaternion value;
};

struct CDbPositionKey {
    int32_t time = 0;
    C3DVector value;
};

struct CDbScaleKey {
    int32_t time = 0;
    float value = 1.0f;
    float further[2] = { 0.0f, 0.0f };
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

struct CDbTimedRecord {
    int32_t time = 0;
    uint8_t data[16] = {};
};

struct CDbAnimation {
    std::string name;
    uint32_t flags = 0; // the word after the name: the animation's length in frames
    std::string secondName;
    std::vector<CDbSplineRotationKey> splineRotationKeys;
    std::vector<CDbSplinePositionKey> splinePositionKeys;
    std::vector<CDbSplineScaleKey> splineScaleKeys;
    std::vector<CDbRotationKey> rotationKeys;
    std::vector<CDbPositionKey> positionKeys;
    std::vector<CDbScaleKey> scaleKeys;
    std::vector<CDbMorphKey> morphKeys;
    std::vector<CDbEventKey> eventKeys;
    std::vector<CDbTimedRecord> timedRecords; // none from a file: its events are the event keys
};
