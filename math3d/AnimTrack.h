// Keyframe animation tracks: the keys of one animated node, taken from a ".db"
// animation record, applied to a frame (relative to its parent) at a time in
// the file's units (frame numbers).
#pragma once

#include "math3d/Quaternion.h"
#include "math3d/Vector.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class C3DFrame;
struct CDbAnimation;

// Channels selected by the flags of Apply and Blend; none set means all three.
enum : uint32_t {
    ANIM_ROTATION = 1,
    ANIM_POSITION = 2,
    ANIM_SCALE = 4,
};

struct C3DRotationKey {
    float time;
    CQuaternion value;
};

struct C3DPositionKey {
    float time;
    C3DVector value;
};

struct C3DScaleKey {
    float time;
    float value; // never 0
};

struct C3DSplineRotationKey {
    float time;
    CQuaternion value;
    CQuaternion inControl;
    CQuaternion outControl;
    float easeTo;
    float easeFrom;
};

struct C3DSplinePositionKey {
    float time;
    C3DVector value;
    C3DVector inTangent;
    C3DVector outTangent;
    float easeTo;
    float easeFrom;
};

struct C3DSplineScaleKey {
    float time;
    float value;
    float further[4];
};

// Records carried from the file under their time; nothing here reads them.
using C3DTimedRecords = std::map<float, std::array<uint8_t, 16>>;

// The first key whose time is not less than t (a bisection over keys in
// increasing time); end() when t lies beyond the last key.
template <class Key> typename std::vector<Key>::const_iterator FindKey(const std::vector<Key>& keys, float t)
{
    auto first = keys.begin();
    auto n = keys.size();
    while (n > 0) {
        auto middle = first + static_cast<std::ptrdiff_t>(n / 2);
        if (t > middle->time) {
            first = middle + 1;
            n = n - n / 2 - 1;
        } else {
            n = n / 2;
        }
    }
    return first;
}

// Interpolations between the key before (k1) and the key found (k2); the
// linear ones read only the time and the value, so they serve both key kinds.
template <class Key> CQuaternion SlerpRotationKey(const Key& k1, float t, const Key& k2)
{
    return Slerp(k1.value, k2.value, (t - k1.time) / (k2.time - k1.time));
}

template <class Key> C3DVector LerpPositionKey(const Key& k1, float t, const Key& k2)
{
    return k1.value + (k2.value - k1.value) * (t - k1.time) * (1.0f / (k2.time - k1.time));
}

template <class Key> float LerpScaleKey(const Key& k1, float t, const Key& k2)
{
    const float s = k1.value + (k2.value - k1.value) * (t - k1.time) / (k2.time - k1.time);
    return s == 0.0f ? 1.0f : s;
}

// The eased segment parameter: d slows the arrival at the end, s the departure
// at the start.
float EaseCurve(float u, float d, float s);
C3DVector HermiteKeyPosition(const C3DSplinePositionKey& k1, float t, const C3DSplinePositionKey& k2);
CQuaternion SquadKeyRotation(const C3DSplineRotationKey& k1, float t, const C3DSplineRotationKey& k2);

class C3DAnimTrack {
public:
    // Fills the track from the record: the spline lists' times and values when
    // any of them has keys, else the linear lists; a scale of 0 becomes 1.0.
    static void Build(const CDbAnimation& record, C3DAnimTrack& track);

    // Sets the selected channels of the frame (relative to its parent) from the
    // keys at time t; a channel without keys is left alone.
    void Apply(float t, C3DFrame& frame, uint32_t flags) const;
    // Moves the frame's current values towards the keys at time t by weight.
    void Blend(float t, float weight, C3DFrame& frame, uint32_t flags) const;

    std::string name;
    uint32_t frameCount = 0; // the record's length in frames
    std::vector<C3DPositionKey> positionKeys;
    std::vector<C3DRotationKey> rotationKeys;
    std::vector<C3DScaleKey> scaleKeys;
    C3DTimedRecords timedRecords;
};

// Hermite positions, squad rotations and ease curves between the keys.
class C3DSplineAnimTrack {
public:
    // Fills the track from the record's spline lists; the scale keys are not
    // filled (the record's events are its event keys: no timed record comes from it).
    static void Build(const CDbAnimation& record, C3DSplineAnimTrack& track);

    void Apply(float t, C3DFrame& frame, uint32_t flags) const;
    void Blend(float t, float weight, C3DFrame& frame, uint32_t flags) const;
    // The same with plain linear interpolation of the keys' values.
    void ApplyLinear(float t, C3DFrame& frame, uint32_t flags) const;
    void BlendLinear(float t, float weight, C3DFrame& frame, uint32_t flags) const;

    std::string name;
    uint32_t frameCount = 0;
    std::vector<C3DSplineRotationKey> rotationKeys;
    std::vector<C3DSplinePositionKey> positionKeys;
    std::vector<C3DSplineScaleKey> scaleKeys;
    C3DTimedRecords timedRecords;
};
