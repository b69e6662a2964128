/*
 * Turns animation records into key tracks and plays them onto a frame. Build copies a record's key
 * lists; the Apply and Blend forms then run one shared routine that finds the keys around time t
 * for each channel, interpolates and sets the frame relative to its parent. They differ in the
 * interpolations they hand over and in whether a weight mixes in the frame's current values. Keys
 * must be in increasing time, for the search is a bisection.
 */
#include "math3d/AnimTrack.h"

#include "math3d/AnimRecords.h"
#include "math3d/Frame.h"

#include <algorithm>

namespace {

// The value of a channel at time t: the last key beyond the end, the found
// key at its own time or before the first key, else the interpolation.
template <class Key, class Value, class Interpolate>
bool ChannelValue(const std::vector<Key>& keys, float t, Interpolate interpolate, Value& value)
{
    // False leaves value unset, and the callers then do not touch that channel of the frame.
    if (keys.empty())
        return false;
    auto k = FindKey(keys, t);
    // With keys at 0, 10 and 20, t = 25 takes the key at 20, t = -5 the key at 0, and t = 15
    // interpolates between 10 and 20. There t lies strictly between the two times, so the
    // interpolations never divide by a zero span.
    if (k == keys.end())
        value = keys.back().value;
    else if (k->time == t || k == keys.begin())
        value = k->value;
    else
        value = interpolate(*(k - 1), t, *k);
    return true;
}

// Runs the three channels in the order rotation, position, scale. With blend
// the key values are mixed into the frame's current ones by weight.
template <class Track, class RotateAt, class PositionAt, class ScaleAt>
void ApplyChannels(const Track& track, float t, C3DFrame& frame, uint32_t flags, bool blend, float weight,
    RotateAt rotateAt, PositionAt positionAt, ScaleAt scaleAt)
{
    if ((flags & 7) == 0)
        flags |= 7;
    const C3DFrame* parent = frame.GetParent();
    if (flags & ANIM_ROTATION) {
        CQuaternion q;
        if (ChannelValue(track.rotationKeys, t, rotateAt, q))
            frame.SetOrientation(parent, blend ? Slerp(frame.GetOrientation(parent), q, weight) : q);
    }
    if (flags & ANIM_POSITION) {
        C3DVector p;
        if (ChannelValue(track.positionKeys, t, positionAt, p)) {
            if (blend) {
                const C3DVector c = frame.GetPosition(parent);
                p = c + (p - c) * weight;
            }
            frame.SetPosition(parent, p);
        }
    }
    if (flags & ANIM_SCALE) {
        float s;
        if (ChannelValue(track.scaleKeys, t, scaleAt, s)) {
            if (blend) {
                const float c = frame.GetScale(parent);
                s = c + (s - c) * weight;
                // The mix can land on 0: from 1 towards -1 at weight 0.5 it does, and becomes 1.
                if (s == 0.0f)
                    s = 1.0f;
            }
            frame.SetScale(parent, s);
        }
    }
}

inline float ScaleFromFile(float s)
{
    return s == 0.0f ? 1.0f : s;
}

} // namespace

// A parabola, a straight line and a parabola, with k chosen so that the pieces meet and the last
// ends at 1. For s = d = 0.25, k is 2/3: u = 0.25 gives 1/6 and u = 0.5 gives 0.5.
float EaseCurve(float u, float d, float s)
{
    const float sum = s + d;
    if (sum == 0.0f)
        return u;
    // Eases that would overlap are shrunk to share the segment: 1 and 1 become 0.5 and 0.5, which
    // makes k = 1.
    if (sum > 1.0f) {
        s /= sum;
        d /= sum;
    }
    const float k = 1.0f / (2.0f - s - d);
    // With s = 0 no u from 0 on enters here, so k / s is not reached.
    if (u < s)
        return k / s * u * u;
    // Without an arrival ease the middle piece runs to the end (and reaches 1 at u = 1).
    if (u < 1.0f - d || d == 0.0f)
        return k * (2.0f * u - s);
    return 1.0f - k / d * (1.0f - u) * (1.0f - u);
}

C3DVector HermiteKeyPosition(const C3DSplinePositionKey& k1, float t, const C3DSplinePositionKey& k2)
{
    const float u = (t - k1.time) / (k2.time - k1.time);
    const float e = EaseCurve(u, k2.easeTo, k1.easeFrom);
    const float e2 = e * e;
    const float e3 = e2 * e;
    // The weights give k1.value at e = 0 and k2.value at e = 1; at e = 0.5 they are 0.5, 0.5,
    // 0.125 and -0.125.
    const float h1 = 2.0f * e3 - 3.0f * e2 + 1.0f;
    const float h2 = -2.0f * e3 + 3.0f * e2;
    const float h3 = e3 - 2.0f * e2 + e;
    const float h4 = e3 - e2;
    return k1.value * h1 + k2.value * h2 + k1.outTangent * h3 + k2.inTangent * h4;
}

CQuaternion SquadKeyRotation(const C3DSplineRotationKey& k1, float t, const C3DSplineRotationKey& k2)
{
    const float u = (t - k1.time) / (k2.time - k1.time);
    const float e = EaseCurve(u, k2.easeTo, k1.easeFrom);
    const CQuaternion p = Slerp(k1.value, k2.value, e);
    const CQuaternion s = Slerp(k1.outControl, k2.inControl, e);
    // The weight is 0 at both ends, so the keys' own rotations are met there, and rises to 0.5
    // midway, where the controls pull hardest.
    return Slerp(p, s, 2.0f * e * (1.0f - e));
}

void C3DAnimTrack::Build(const CDbAnimation& record, C3DAnimTrack& track)
{
    track.name = record.name;
    track.frameCount = record.frameCount;
    // The choice covers the whole record: with rotation splines alone, plain position keys are
    // passed over and that channel stays empty. Keys are appended, so the track must come in
    // without any.
    if (record.HasSplines()) {
        for (const auto& k : record.rotationSplineKeys)
            track.rotationKeys.push_back({ static_cast<float>(k.time), k.value });
        for (const auto& k : record.positionSplineKeys)
            track.positionKeys.push_back({ static_cast<float>(k.time), k.value });
        for (const auto& k : record.scaleSplineKeys)
            track.scaleKeys.push_back({ static_cast<float>(k.time), ScaleFromFile(k.value.x) });
    } else {
        for (const auto& k : record.rotationKeys)
            track.rotationKeys.push_back({ static_cast<float>(k.time), k.value });
        for (const auto& k : record.positionKeys)
            track.positionKeys.push_back({ static_cast<float>(k.time), k.value });
        for (const auto& k : record.scaleKeys)
            track.scaleKeys.push_back({ static_cast<float>(k.time), ScaleFromFile(k.value.x) });
    }
}

void C3DAnimTrack::Apply(float t, C3DFrame& frame, uint32_t channels) const
{
    ApplyChannels(*this, t, frame, channels, false, 0.0f, SlerpRotationKey<C3DRotationKey>,
        LerpPositionKey<C3DPositionKey>, LerpScaleKey<C3DScaleKey>);
}

void C3DAnimTrack::Blend(float t, float weight, C3DFrame& frame, uint32_t channels) const
{
    ApplyChannels(*this, t, frame, channels, true, weight, SlerpRotationKey<C3DRotationKey>,
        LerpPositionKey<C3DPositionKey>, LerpScaleKey<C3DScaleKey>);
}

void C3DSplineAnimTrack::Build(const CDbAnimation& record, C3DSplineAnimTrack& track)
{
    track.name = record.name;
    track.frameCount = record.frameCount;
    // The last two spline parameters ease the segment into and out of the key.
    for (const auto& k : record.rotationSplineKeys)
        track.rotationKeys.push_back({ static_cast<float>(k.time), k.value, k.inTangent, k.outTangent,
            k.parameters[3], k.parameters[4] });
    for (const auto& k : record.positionSplineKeys)
        track.positionKeys.push_back({ static_cast<float>(k.time), k.value, k.inTangent, k.outTangent,
            k.parameters[3], k.parameters[4] });
}

void C3DSplineAnimTrack::Apply(float t, C3DFrame& frame, uint32_t channels) const
{
    // Scales stay linear even here: LerpScaleKey reads a key's time and value, not its further
    // numbers.
    ApplyChannels(*this, t, frame, channels, false, 0.0f, SquadKeyRotation, HermiteKeyPosition,
        LerpScaleKey<C3DSplineScaleKey>);
}

void C3DSplineAnimTrack::Blend(float t, float weight, C3DFrame& frame, uint32_t channels) const
{
    ApplyChannels(*this, t, frame, channels, true, weight, SquadKeyRotation, HermiteKeyPosition,
        LerpScaleKey<C3DSplineScaleKey>);
}

void C3DSplineAnimTrack::ApplyLinear(float t, C3DFrame& frame, uint32_t channels) const
{
    // Tangents, controls and eases go unread, so the speed is constant between two keys and can
    // jump at a key.
    ApplyChannels(*this, t, frame, channels, false, 0.0f, SlerpRotationKey<C3DSplineRotationKey>,
        LerpPositionKey<C3DSplinePositionKey>, LerpScaleKey<C3DSplineScaleKey>);
}

void C3DSplineAnimTrack::BlendLinear(float t, float weight, C3DFrame& frame, uint32_t channels) const
{
    ApplyChannels(*this, t, frame, channels, true, weight, SlerpRotationKey<C3DSplineRotationKey>,
        LerpPositionKey<C3DSplinePositionKey>, LerpScaleKey<C3DSplineScaleKey>);
}
